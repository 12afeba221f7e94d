/*
 * Builds a tabbed editor for one report definition and moves that definition between the
 * repository session and the widgets. LoadReport clears the form, records the session's newest
 * change id, reads the definition and fills every tab, then makes the form read-only when another
 * user holds the report. Definition reads the boxes back over a copy of the loaded definition, so
 * fields without a box pass through unchanged; Save checks that result, asks before overwriting a
 * newer change, and writes it. The m_filling flag is raised while code fills widgets, so their
 * change signals do not write back into the column list. Each column lives in a tree row, and the
 * editor boxes below the list mirror the current row.
 */
#include "DocProp.h"

#include "repository/NameRule.h"
#include "repository/RepositorySession.h"
#include "reportengine/ReportWriter.h"
#include "shell/AppState.h"
#include "shell/ItemData.h"
#include "shell/Prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Sets the object name and returns the same widget, so creating, naming and storing a widget fit
// in one expression.
template <typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Text shown in the Hidden and Total cells when the flag is on; ColumnOfRow reads a flag back by
// comparing with this same string, so a row's text is its only store for both flags.
const QString Yes = QStringLiteral("Yes");

// Column indexes of lstCols, in the order of the header labels the constructor sets.
enum ColColumn { ColName, ColType, ColWidth, ColHide, ColAutoSum };
} // namespace

const QString DocProp::ReportChangedText =
    QStringLiteral("The report was changed in the repository since this window loaded it.\rOverwrite those changes with yours?");

// Adds the tabs in the order General, Data source, Worksheet, Columns, Macros; Save relies on
// General being index 0.
DocProp::DocProp(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    tabDoc = named(new QTabWidget(this), "tabDoc");
    outer->addWidget(tabDoc);

    // General
    auto *general = new QWidget(tabDoc);
    auto *gf = new QFormLayout(general);
    txtName = named(new QLineEdit(general), "txtName");
    txtFilePath = named(new QLineEdit(general), "txtFilePath");
    cmbVersion = named(new QComboBox(general), "cmbVersion");
    // Editable so that setCurrentText in LoadReport can show a stored type that is not one of the
    // three choices; NoInsert keeps typed text out of the list.
    cmbVersion->setEditable(true);
    cmbVersion->setInsertPolicy(QComboBox::NoInsert);
    cmbVersion->addItems({QStringLiteral("Velmora"), QStringLiteral("Excel"), QStringLiteral("Text")});
    txtDescription = named(new QPlainTextEdit(general), "txtDescription");
    chkDestinationFileAtRuntime = named(new QCheckBox(QStringLiteral("Ask for the destination file at run time"), general),
                                        "chkDestinationFileAtRuntime");
    chkDelExSheet = named(new QCheckBox(QStringLiteral("Delete the existing sheet"), general), "chkDelExSheet");
    chkShowDeleted = named(new QCheckBox(QStringLiteral("Show deleted"), general), "chkShowDeleted");
    lblCheckOut = named(new QLabel(general), "lblCheckOut");
    lblModified = named(new QLabel(general), "lblModified");
    gf->addRow(QStringLiteral("Name :"), txtName);
    gf->addRow(QStringLiteral("Destination file :"), txtFilePath);
    gf->addRow(QStringLiteral("Type :"), cmbVersion);
    gf->addRow(QStringLiteral("Description :"), txtDescription);
    gf->addRow(QString(), chkDestinationFileAtRuntime);
    gf->addRow(QString(), chkDelExSheet);
    gf->addRow(QString(), chkShowDeleted);
    gf->addRow(QStringLiteral("Check Out :"), lblCheckOut);
    gf->addRow(QStringLiteral("Modified :"), lblModified);
    tabDoc->addTab(general, QStringLiteral("General"));

    // Data source
    auto *source = new QWidget(tabDoc);
    auto *sf = new QFormLayout(source);
    cmbDataSource = named(new QComboBox(source), "cmbDataSource");
    txtSQLView = named(new QPlainTextEdit(source), "txtSQLView");
    txtSQLView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    txtSQLView->setLineWrapMode(QPlainTextEdit::NoWrap);
    sf->addRow(QStringLiteral("Data source :"), cmbDataSource);
    sf->addRow(QStringLiteral("SQL :"), txtSQLView);
    tabDoc->addTab(source, QStringLiteral("Data source"));

    // Worksheet
    auto *sheet = new QWidget(tabDoc);
    auto *wf = new QFormLayout(sheet);
    txtSheetName = named(new QLineEdit(sheet), "txtSheetName");
    txtReportTitle = named(new QLineEdit(sheet), "txtReportTitle");
    txtFontName = named(new QLineEdit(sheet), "txtFontName");
    txtFontSize = named(new QDoubleSpinBox(sheet), "txtFontSize");
    txtFontSize->setRange(0, 409);
    txtFontSize->setSpecialValueText(QStringLiteral("Default")); // 0: the workbook's own size
    txtFontSize->setDecimals(1);
    chkShowGridLines = named(new QCheckBox(QStringLiteral("Grid lines"), sheet), "chkShowGridLines");
    chkShowToolTips = named(new QCheckBox(QStringLiteral("Tool tips"), sheet), "chkShowToolTips");
    chkShowAutoFilters = named(new QCheckBox(QStringLiteral("Auto filters"), sheet), "chkShowAutoFilters");
    txtFreezPanel = named(new QLineEdit(sheet), "txtFreezPanel");
    txtFreezPanel->setPlaceholderText(QStringLiteral("a cell such as B3, or 1 to freeze below the header"));
    txtGroupCols = named(new QLineEdit(sheet), "txtGroupCols");
    wf->addRow(QStringLiteral("Sheet name :"), txtSheetName);
    wf->addRow(QStringLiteral("Title :"), txtReportTitle);
    wf->addRow(QStringLiteral("Font :"), txtFontName);
    wf->addRow(QStringLiteral("Font size :"), txtFontSize);
    wf->addRow(QString(), chkShowGridLines);
    wf->addRow(QString(), chkShowToolTips);
    wf->addRow(QString(), chkShowAutoFilters);
    wf->addRow(QStringLiteral("Frozen panes :"), txtFreezPanel);
    wf->addRow(QStringLiteral("Column grouping :"), txtGroupCols);
    tabDoc->addTab(sheet, QStringLiteral("Worksheet"));

    // Columns
    auto *columns = new QWidget(tabDoc);
    auto *cg = new QGridLayout(columns);
    lstCols = named(new QTreeWidget(columns), "lstCols");
    lstCols->setRootIsDecorated(false);
    lstCols->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Width"),
                              QStringLiteral("Hidden"), QStringLiteral("Total")});
    // Every section sizes to its contents except Name, which takes the spare width, so the last
    // section's own stretch is turned off.
    lstCols->header()->setStretchLastSection(false);
    lstCols->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    lstCols->header()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    cmdAddCol = named(new QPushButton(QStringLiteral("&Add"), columns), "cmdAddCol");
    cmdRemoveCol = named(new QPushButton(QStringLiteral("&Remove"), columns), "cmdRemoveCol");
    cmdColUp = named(new QPushButton(QStringLiteral("&Up"), columns), "cmdColUp");
    cmdColDown = named(new QPushButton(QStringLiteral("Do&wn"), columns), "cmdColDown");
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {cmdAddCol, cmdRemoveCol, cmdColUp, cmdColDown}) {
        // Kept from being auto-default so Enter in an editor box does not press them when the
        // control sits in a dialog.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto *editor = new QFormLayout;
    txtColName = named(new QLineEdit(columns), "txtColName");
    cmbColType = named(new QComboBox(columns), "cmbColType");
    // The item data is the stored type code; ColumnTypeIndex finds rows by this data, not by
    // position, and adds rows for codes not listed here.
    cmbColType->addItem(QStringLiteral("Auto"), 0);
    cmbColType->addItem(QStringLiteral("Text"), 1);
    cmbColType->addItem(QStringLiteral("Number"), 2);
    cmbColType->addItem(QStringLiteral("Date"), 3);
    cmbColType->addItem(QStringLiteral("Amount"), 4);
    txtColWidth = named(new QSpinBox(columns), "txtColWidth");
    txtColWidth->setRange(0, INT_MAX);
    chkColHide = named(new QCheckBox(QStringLiteral("Hidden"), columns), "chkColHide");
    chkColAutoSum = named(new QCheckBox(QStringLiteral("Total"), columns), "chkColAutoSum");
    editor->addRow(QStringLiteral("Column name :"), txtColName);
    editor->addRow(QStringLiteral("Type :"), cmbColType);
    editor->addRow(QStringLiteral("Width :"), txtColWidth);
    auto *flags = new QHBoxLayout;
    flags->addWidget(chkColHide);
    flags->addWidget(chkColAutoSum);
    flags->addStretch();
    editor->addRow(QString(), flags);
    cg->addWidget(lstCols, 0, 0);
    cg->addLayout(buttons, 0, 1);
    cg->addLayout(editor, 1, 0, 1, 2);
    tabDoc->addTab(columns, QStringLiteral("Columns"));

    // Macros
    auto *macros = new QWidget(tabDoc);
    auto *ml = new QVBoxLayout(macros);
    lstMacros = named(new QTreeWidget(macros), "lstMacros");
    lstMacros->setRootIsDecorated(false);
    lstMacros->setHeaderLabels({QStringLiteral("Macros used by the report")});
    ml->addWidget(lstMacros);
    tabDoc->addTab(macros, QStringLiteral("Macros"));

    connect(cmdAddCol, &QPushButton::clicked, this, &DocProp::cmdAddCol_Click);
    connect(cmdRemoveCol, &QPushButton::clicked, this, &DocProp::cmdRemoveCol_Click);
    connect(cmdColUp, &QPushButton::clicked, this, &DocProp::cmdColUp_Click);
    connect(cmdColDown, &QPushButton::clicked, this, &DocProp::cmdColDown_Click);
    // Only the new current row matters; the previous one is dropped.
    connect(lstCols, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { lstCols_ItemChanged(current); });
    // textEdited fires only on user typing, so setText in lstCols_ItemChanged does not write back;
    // the other four editors also signal on changes made by code and rely on m_filling instead.
    connect(txtColName, &QLineEdit::textEdited, this, &DocProp::ColumnEditorChanged);
    connect(cmbColType, &QComboBox::currentIndexChanged, this, &DocProp::ColumnEditorChanged);
    connect(txtColWidth, &QSpinBox::valueChanged, this, &DocProp::ColumnEditorChanged);
    connect(chkColHide, &QCheckBox::toggled, this, &DocProp::ColumnEditorChanged);
    connect(chkColAutoSum, &QCheckBox::toggled, this, &DocProp::ColumnEditorChanged);
    // Starts with no current row, which disables the column editor and the Remove, Up and Down
    // buttons.
    lstCols_ItemChanged(nullptr);
}

// Resets every box and the state left by the last load and save; m_filling stays up while boxes
// are emptied so no editor signal writes into a column row.
void DocProp::Clear()
{
    m_filling = true;
    m_loaded = ReportDefinitionItem();
    m_unlistedMacros.clear();
    m_wasSaved = false;
    m_saved = ReportItem();
    for (QLineEdit *e : findChildren<QLineEdit *>())
        e->clear();
    for (QPlainTextEdit *e : findChildren<QPlainTextEdit *>())
        e->clear();
    for (QCheckBox *c : findChildren<QCheckBox *>())
        c->setChecked(false);
    cmbDataSource->clear();
    // Font size returns to 8, not to the special value 0.
    txtFontSize->setValue(8);
    lstCols->clear();
    lstMacros->clear();
    lblCheckOut->clear();
    lblModified->clear();
    m_filling = false;
    // Called after m_filling drops so the editor boxes empty and disable to match the emptied
    // list.
    lstCols_ItemChanged(nullptr);
}

void DocProp::LoadReport(int reportId, const QString &name, const QString &checkOutText)
{
    // SetReadOnly(false) resets m_readOnly from a previous report, so the column editor is filled
    // as editable; the held state is applied only at the end.
    Clear();
    SetReadOnly(false);
    RepositorySession &session = App::session();
    // Read before the definition: a change after it is one this window has not seen.
    m_seenChange = session.LastChangeId();
    const ReportDefinitionItem d = session.GetReportDefinition(reportId);
    const bool heldByOther = session.IsCheckedOutByOther(reportId);
    // m_loaded is the base Definition copies and the reference Save compares names, sheet names
    // and stamps with.
    m_loaded = d;
    // Name and check-out text are kept so the Show theirs answer in Save can call LoadReport again
    // with the same arguments.
    m_loadedName = name;
    m_loadedCheckOut = checkOutText;
    m_filling = true;

    // An empty stored name falls back to the name the caller passed.
    txtName->setText(d.Name.isEmpty() ? name : d.Name);
    txtFilePath->setText(d.FilePath);
    cmbVersion->setCurrentText(d.Version);
    txtDescription->setPlainText(d.Description);
    chkDestinationFileAtRuntime->setChecked(d.DestinationFileAtRuntime);
    chkDelExSheet->setChecked(d.DelExSheet);
    chkShowDeleted->setChecked(d.ShowDeleted);
    lblCheckOut->setText(checkOutText);
    lblModified->setText(ItemData::dateText(d.Modified));

    // Every key is k plus the id, with the id also given as the row's value, so the definition's
    // id finds its row by key; e.g. IdDataSource 7 looks for k7, and 0 finds the (none) row.
    ItemData::addComboItem(cmbDataSource, QStringLiteral("k0"), QStringLiteral("(none)"), 0);
    for (const auto &[id, dsName] : session.GetReportDataSourceChoices())
        ItemData::addComboItem(cmbDataSource, QStringLiteral("k") + QString::number(id), dsName, id);
    int index = ItemData::findComboKey(cmbDataSource, QStringLiteral("k") + QString::number(d.IdDataSource));
    if (index < 0) {
        // A link to a data source that no longer exists stays as it is until the user picks another.
        ItemData::addComboItem(cmbDataSource, QStringLiteral("k") + QString::number(d.IdDataSource),
                               QStringLiteral("(missing data source %1)").arg(d.IdDataSource), d.IdDataSource);
        // The appended entry is the last row, so it becomes current.
        index = cmbDataSource->count() - 1;
    }
    cmbDataSource->setCurrentIndex(index);
    txtSQLView->setPlainText(d.SQLView);

    txtSheetName->setText(d.SheetName);
    txtReportTitle->setText(d.ReportTitle);
    txtFontName->setText(d.FontName);
    txtFontSize->setValue(d.FontSize);
    // Each setting is turned into a tick with its own true or false argument; Definition passes
    // the same argument back to SettingText, grid lines with true and the other two with false.
    chkShowGridLines->setChecked(ReportDefinitionItem::SettingIsOn(d.ShowGridLines, true));
    chkShowToolTips->setChecked(ReportDefinitionItem::SettingIsOn(d.ShowToolTips, false));
    chkShowAutoFilters->setChecked(ReportDefinitionItem::SettingIsOn(d.ShowAutoFilters, false));
    txtFreezPanel->setText(d.FreezPanel);
    txtGroupCols->setText(d.GroupCols);

    // The constructor of each item appends it to lstCols, so rows keep the stored column order.
    for (const ReportColumnDefinition &c : d.Columns)
        SetColumnRow(new QTreeWidgetItem(lstCols), c);

    // Set of referenced macro ids, for lookups while ticking the library rows.
    const QSet<int> used(d.MacroIds.cbegin(), d.MacroIds.cend());
    QSet<int> listed;
    // Each library entry is an id, IdNameSeparator, then a name: the text before the separator
    // gives the id and the text after it the row label; e.g. 12, the separator, then Totals gives
    // id 12 and label Totals. If the separator is absent, cut is -1 and left returns the whole
    // entry.
    for (const QString &entry : session.GetMacroList(0)) {
        const int cut = entry.indexOf(IdNameSeparator);
        const int id = entry.left(cut).toInt();
        auto *item = new QTreeWidgetItem(lstMacros, {entry.mid(cut + IdNameSeparator.size())});
        // The id is stored both as key and as tag; Definition reads the tag to learn which macros
        // are ticked.
        ItemData::setKey(item, QStringLiteral("k") + QString::number(id));
        ItemData::setTag(item, id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, used.contains(id) ? Qt::Checked : Qt::Unchecked);
        listed.insert(id);
    }
    // Referenced ids the library did not list have no row to tick, so they are kept in
    // m_unlistedMacros and Definition carries them over unchanged.
    for (int id : d.MacroIds)
        if (!listed.contains(id))
            m_unlistedMacros.append(id);

    // Selecting the first column fires currentItemChanged, which fills the column editor from that
    // row.
    m_filling = false;
    if (lstCols->topLevelItemCount() > 0)
        lstCols->setCurrentItem(lstCols->topLevelItem(0));
    // Also called directly, since an empty column list makes no current row and so fires no
    // signal.
    lstCols_ItemChanged(lstCols->currentItem());
    // Applied last so it also reaches the macro rows created above, removing their checkable flag
    // when another user holds the report.
    SetReadOnly(heldByOther);
}

ReportDefinitionItem DocProp::Definition() const
{
    // Starting from m_loaded keeps the ids, the category, the modified stamp and every field
    // without a box at their loaded values.
    ReportDefinitionItem d = m_loaded;
    d.Name = txtName->text();
    d.FilePath = txtFilePath->text();
    d.Version = cmbVersion->currentText();
    d.Description = txtDescription->toPlainText();
    d.DestinationFileAtRuntime = chkDestinationFileAtRuntime->isChecked();
    d.DelExSheet = chkDelExSheet->isChecked();
    d.ShowDeleted = chkShowDeleted->isChecked();
    // With no row chosen the data source is 0, as for (none); otherwise it is the id stored with
    // the row, which for a missing source is its old id.
    d.IdDataSource = cmbDataSource->currentIndex() < 0 ? 0 : cmbDataSource->currentData(ItemData::TagRole).toInt();
    d.SQLView = txtSQLView->toPlainText();
    d.SheetName = txtSheetName->text();
    d.ReportTitle = txtReportTitle->text();
    d.FontName = txtFontName->text();
    d.FontSize = txtFontSize->value();
    // Each setting gets its tick, the loaded text and the same default LoadReport used.
    d.ShowGridLines = ReportDefinitionItem::SettingText(chkShowGridLines->isChecked(), m_loaded.ShowGridLines, true);
    d.ShowToolTips = ReportDefinitionItem::SettingText(chkShowToolTips->isChecked(), m_loaded.ShowToolTips, false);
    d.ShowAutoFilters = ReportDefinitionItem::SettingText(chkShowAutoFilters->isChecked(), m_loaded.ShowAutoFilters, false);
    d.FreezPanel = txtFreezPanel->text();
    d.GroupCols = txtGroupCols->text();
    // Columns are rebuilt in list order, so Up and Down change the saved order.
    d.Columns.clear();
    for (int i = 0; i < lstCols->topLevelItemCount(); ++i)
        d.Columns.append(ColumnOfRow(lstCols->topLevelItem(i)));
    // Macros keep the order they were referenced in; newly ticked ones follow in list order.
    QSet<int> ticked;
    QList<int> tickedInList;
    for (int i = 0; i < lstMacros->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lstMacros->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked) {
            const int id = ItemData::tag(item).toInt();
            ticked.insert(id);
            tickedInList.append(id);
        }
    }
    // E.g. loaded [5, 9, 3] with 5 ticked, 9 unticked, 3 not in the library and 7 newly ticked
    // gives [5, 3] from the loop below, then [5, 3, 7].
    const QSet<int> unlisted(m_unlistedMacros.cbegin(), m_unlistedMacros.cend());
    d.MacroIds.clear();
    for (int id : m_loaded.MacroIds)
        if (ticked.contains(id) || unlisted.contains(id))
            d.MacroIds.append(id);
    for (int id : tickedInList)
        if (!d.MacroIds.contains(id))
            d.MacroIds.append(id);
    return d;
}

void DocProp::Save()
{
    // Reset first so a refused or aborted save reads as not saved; the host reads WasSaved and
    // SavedReport after calling. It returns quietly when read-only or when the loaded definition
    // has no positive report id.
    m_wasSaved = false;
    if (m_readOnly || m_loaded.IdReport <= 0)
        return;
    ReportDefinitionItem d = Definition();
    if (d.Name.trimmed().isEmpty()) {
        tabDoc->setCurrentIndex(0);
        txtName->setFocus();
        prompter().message(QStringLiteral("Enter the report name!"), AppTitle, Prompter::Icon::Exclamation);
        return;
    }
    // A name the workbook cannot carry is said here, not changed quietly when the report runs.
    if (const QString problem = SheetNameProblem(d.SheetName); !problem.isEmpty() && d.SheetName != m_loaded.SheetName) {
        // The sheet name box's parent is the Worksheet page, so this opens that tab.
        tabDoc->setCurrentWidget(txtSheetName->parentWidget());
        txtSheetName->setFocus();
        prompter().message(QStringLiteral("The sheet name '%1' cannot be used: %2.").arg(d.SheetName, problem), AppTitle,
                           Prompter::Icon::Exclamation);
        return;
    }
    RepositorySession &session = App::session();
    // Only a changed name is looked up, in the report's category with its own id excluded.
    if (d.Name != m_loaded.Name && session.ReportNameExists(d.Name, d.IdCateg, d.IdReport)) {
        tabDoc->setCurrentIndex(0);
        txtName->setFocus();
        prompter().message(NameRule::reportTakenText(), AppTitle, Prompter::Icon::Exclamation);
        return;
    }
    // Saving needs no check-out: another administrator (or an import) may have saved the report
    // meanwhile. The change log says who and when; without it the stamp tells that it changed.
    const ChangeLog::Change theirs = session.ChangedSince(QLatin1Char('r'), d.IdReport, m_seenChange);
    if (session.HasChangeLog() ? theirs.id != 0 : session.ReportChangedSince(d.IdReport, m_loaded.Modified)) {
        const QString text = theirs.id != 0
            ? theirs.passiveText() + QStringLiteral("\rOverwrite those changes with yours?")
            : ReportChangedText;
        // Answers are 0 Yes, 1 No, 2 Show theirs. Show theirs reloads the report, dropping the
        // edits and taking a new m_seenChange, then returns as No does; only Yes goes on to save.
        const int answer = prompter().choose(text, QStringLiteral("Confirmation"), Prompter::Icon::Question,
                                             {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Show theirs")});
        if (answer == 2)
            LoadReport(d.IdReport, m_loadedName, m_loadedCheckOut);
        if (answer != 0)
            return;
    }
    session.SaveReportDefinition(d);
    // The written definition becomes the new base for Definition and for the next save's
    // comparisons, and the report row read back is what SavedReport returns.
    m_loaded = d;
    m_saved = session.GetReport(d.IdReport);
    m_wasSaved = true;
    lblModified->setText(ItemData::dateText(d.Modified));
}

void DocProp::SetReadOnly(bool readOnly)
{
    // Combo boxes, check boxes and buttons have no read-only mode, so they are disabled instead;
    // macro rows lose their user-checkable flag so their ticks cannot change.
    m_readOnly = readOnly;
    // Texts stay selectable and scrollable; everything that would change the definition is off.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        e->setReadOnly(readOnly);
    for (QPlainTextEdit *e : findChildren<QPlainTextEdit *>())
        e->setReadOnly(readOnly);
    // Spin boxes, including the font size and column width, keep their value visible but reject
    // edits.
    for (QAbstractSpinBox *e : findChildren<QAbstractSpinBox *>())
        e->setReadOnly(readOnly);
    for (QWidget *w : std::initializer_list<QWidget *>{cmbVersion, cmbDataSource, chkDestinationFileAtRuntime,
                                                        chkDelExSheet, chkShowDeleted, chkShowGridLines,
                                                        chkShowToolTips, chkShowAutoFilters, cmbColType, chkColHide,
                                                        chkColAutoSum, cmdAddCol, cmdRemoveCol, cmdColUp, cmdColDown})
        w->setEnabled(!readOnly);
    for (int i = 0; i < lstMacros->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lstMacros->topLevelItem(i);
        item->setFlags(readOnly ? item->flags() & ~Qt::ItemIsUserCheckable : item->flags() | Qt::ItemIsUserCheckable);
    }
    // Turning read-only off re-enables the column editor only as far as the current row allows,
    // e.g. Up stays off on the first row.
    if (!readOnly)
        lstCols_ItemChanged(lstCols->currentItem());
}

// A row keeps the type code in the Type cell's UserRole with its label as text, the width as text
// and the flags as Yes or empty; ColumnOfRow reads exactly these back.
void DocProp::SetColumnRow(QTreeWidgetItem *item, const ReportColumnDefinition &c)
{
    item->setText(ColName, c.Name);
    // ColumnTypeIndex may add a Code entry first, so even an unknown code gets a label.
    item->setText(ColType, cmbColType->itemText(ColumnTypeIndex(c.Type)));
    item->setData(ColType, Qt::UserRole, c.Type);
    item->setText(ColWidth, QString::number(c.Width));
    item->setText(ColHide, c.Hide ? Yes : QString());
    item->setText(ColAutoSum, c.AutoSum ? Yes : QString());
}

ReportColumnDefinition DocProp::ColumnOfRow(const QTreeWidgetItem *item) const
{
    ReportColumnDefinition c;
    c.Name = item->text(ColName);
    c.Type = item->data(ColType, Qt::UserRole).toInt();
    // Width text that is not a number reads as 0.
    c.Width = item->text(ColWidth).toInt();
    c.Hide = item->text(ColHide) == Yes;
    c.AutoSum = item->text(ColAutoSum) == Yes;
    return c;
}

// Copies the current row into the editor boxes and enables the column controls to suit it.
// m_filling is saved and restored, not just cleared, so a caller that is already filling stays
// filling.
void DocProp::lstCols_ItemChanged(QTreeWidgetItem *current)
{
    const bool had = m_filling;
    m_filling = true;
    // With no current row the boxes show a default-constructed column.
    const ReportColumnDefinition c = current ? ColumnOfRow(current) : ReportColumnDefinition();
    txtColName->setText(c.Name);
    cmbColType->setCurrentIndex(ColumnTypeIndex(c.Type));
    txtColWidth->setValue(c.Width);
    chkColHide->setChecked(c.Hide);
    chkColAutoSum->setChecked(c.AutoSum);
    m_filling = had;
    const bool editable = current && !m_readOnly;
    for (QWidget *w : std::initializer_list<QWidget *>{txtColName, cmbColType, txtColWidth, chkColHide, chkColAutoSum,
                                                        cmdRemoveCol})
        w->setEnabled(editable);
    // E.g. with 3 rows, row 0 disables Up and row 2 disables Down, since 2 is not less than 3 - 1.
    const int row = current ? lstCols->indexOfTopLevelItem(current) : -1;
    cmdColUp->setEnabled(editable && row > 0);
    cmdColDown->setEnabled(editable && row >= 0 && row < lstCols->topLevelItemCount() - 1);
    cmdAddCol->setEnabled(!m_readOnly);
}

// Writes the whole editor back into the current row on any edit; ignored while code is filling,
// when read-only, or with no current row.
void DocProp::ColumnEditorChanged()
{
    QTreeWidgetItem *item = lstCols->currentItem();
    if (m_filling || m_readOnly || !item)
        return;
    ReportColumnDefinition c;
    c.Name = txtColName->text();
    // The item data is the type code, not the combo position.
    c.Type = cmbColType->currentData().toInt();
    c.Width = txtColWidth->value();
    c.Hide = chkColHide->isChecked();
    c.AutoSum = chkColAutoSum->isChecked();
    SetColumnRow(item, c);
}

// Finds the row whose data is the code. An unknown code, e.g. 7, gets a new row Code 7 at the end,
// so saving keeps 7 instead of turning it into Auto. m_filling is raised around addItem so any
// index signal it causes writes nothing into a row.
int DocProp::ColumnTypeIndex(int type)
{
    const int index = cmbColType->findData(type);
    if (index >= 0)
        return index;
    const bool had = m_filling;
    m_filling = true;
    cmbColType->addItem(QStringLiteral("Code %1").arg(type), type);
    m_filling = had;
    return cmbColType->count() - 1;
}

void DocProp::cmdAddCol_Click()
{
    if (m_readOnly)
        return;
    ReportColumnDefinition c;
    // E.g. with 3 rows the new name is Column4; it is not checked against existing names.
    c.Name = QStringLiteral("Column%1").arg(lstCols->topLevelItemCount() + 1);
    c.Width = 10;
    QTreeWidgetItem *current = lstCols->currentItem();
    // Filled before insertion; making it current afterwards fires currentItemChanged, which loads
    // it into the editor.
    auto *item = new QTreeWidgetItem;
    SetColumnRow(item, c);
    // A new column goes after the selected one, or last.
    const int at = current ? lstCols->indexOfTopLevelItem(current) + 1 : lstCols->topLevelItemCount();
    lstCols->insertTopLevelItem(at, item);
    lstCols->setCurrentItem(item);
    txtColName->setFocus();
    txtColName->selectAll();
}

void DocProp::cmdRemoveCol_Click()
{
    QTreeWidgetItem *item = lstCols->currentItem();
    if (m_readOnly || !item)
        return;
    // Deleting the item removes it from the tree; the row at the same index, or the new last one,
    // becomes current. E.g. removing index 3 of 4 rows leaves 3 rows and selects index 2.
    const int row = lstCols->indexOfTopLevelItem(item);
    delete item;
    const int count = lstCols->topLevelItemCount();
    if (count > 0)
        lstCols->setCurrentItem(lstCols->topLevelItem(qMin(row, count - 1)));
    // Called directly to cover the emptied list, where no row becomes current.
    lstCols_ItemChanged(lstCols->currentItem());
}

void DocProp::MoveColumn(int delta)
{
    QTreeWidgetItem *item = lstCols->currentItem();
    if (m_readOnly || !item)
        return;
    const int row = lstCols->indexOfTopLevelItem(item);
    const int to = row + delta;
    if (to < 0 || to >= lstCols->topLevelItemCount())
        return;
    // Take and insert move the same item object, so all its cell data moves with it; it is then
    // made current again.
    lstCols->takeTopLevelItem(row);
    lstCols->insertTopLevelItem(to, item);
    lstCols->setCurrentItem(item);
    // Called directly because the current item may be unchanged and fire no signal, yet Up and
    // Down must follow its new position.
    lstCols_ItemChanged(item);
}

// Up moves by -1 and Down by +1; MoveColumn ignores a move past either end.
void DocProp::cmdColUp_Click() { MoveColumn(-1); }
void DocProp::cmdColDown_Click() { MoveColumn(1); }
