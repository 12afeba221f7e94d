/*
 * Lists the repository's data sources in a tree and shows the variables of one of them, the shown
 * data source held in m_shownDs, in a VariablesGrid below. LoadVariables sets m_shownDs, while
 * ClearGridReadOnly and a deletion reset it to 0. Each move away from the shown source (picking
 * another row, adding a source, closing) first passes ConfirmLeaveGrid, which offers to store
 * pending grid edits through SaveGrid. SaveGrid checks the names, takes change records from the
 * grid, appends the lookup SQL and sort number, and hands them with the deleted ids to the
 * session. Selections made by code run under QSignalBlocker so they do not re-enter
 * lstDSN_ItemClick.
 */
#include "frmDSN.h"

#include "VariablesGrid.h"
#include "frmDS.h"
#include "frmDependences.h"
#include "frmEditSQLString.h"

#include "repository/RepositorySession.h"
#include "shell/AppState.h"
#include "shell/ErrorBox.h"
#include "shell/ExactText.h"
#include "shell/ItemData.h"
#include "shell/Prompter.h"
#include "shell/Settings.h"
#include "shell/UnsavedWork.h"

#include <QAction>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Six cells: an untitled sort-number column 0, four blanks wide, then Name, Type, Caption, Default
// value and Lookup SQL String, all left-aligned ("<"), their blanks giving the relative widths.
const QString GridFormat = QStringLiteral("    |") + QStringLiteral("<Name                          |")
                         + QStringLiteral("<Type             |") + QStringLiteral("<Caption                    |")
                         + QStringLiteral("<Default value        |") + QStringLiteral("<Lookup SQL String   ");
// Keys of the Type drop-down (column 2); LoadVariables shows a variable with a null type as key
// "1", and GetChanges refuses a row whose type is not one of these.
const QStringList TypeEntries{QStringLiteral("1#$#String"), QStringLiteral("2#$#Numeric"), QStringLiteral("3#$#Date")};

// Every button gets autoDefault off, so pressing Return in the dialog does not click whichever
// button last had focus.
QPushButton *button(QWidget *parent, const QString &caption, const QString &name)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}
} // namespace

frmDSN::frmDSN(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDSN"));
    setWindowTitle(QStringLiteral(" Data Source Name"));
    auto *outer = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    lstDSN = new QTreeWidget(this);
    lstDSN->setObjectName(QStringLiteral("lstDSN"));
    lstDSN->setRootIsDecorated(false);
    lstDSN->setAllColumnsShowFocus(true);
    lstDSN->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Connection String"), QStringLiteral("Description"),
                             QStringLiteral("Jet")});
    // The columns share the list's width: no scroll bar for a list that fits.
    lstDSN->header()->setStretchLastSection(false);
    // Only column 1 stretches to take the spare width; column 3 fits its "Yes" or "No".
    lstDSN->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    lstDSN->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    lstDSN->header()->setSectionResizeMode(2, QHeaderView::Interactive);
    lstDSN->header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    lstDSN->setColumnWidth(0, 160);
    lstDSN->setColumnWidth(2, 180);
    lstDSN->header()->setSectionsClickable(true);
    lstDSN->installEventFilter(this);
    top->addWidget(lstDSN, 1);
    auto *side = new QVBoxLayout;
    cmdAdd = button(this, QStringLiteral("&Add"), QStringLiteral("cmdAdd"));
    cmdEdit = button(this, QStringLiteral("&Edit"), QStringLiteral("cmdEdit"));
    cmdDelete = button(this, QStringLiteral("&Delete"), QStringLiteral("cmdDelete"));
    side->addWidget(cmdAdd);
    side->addWidget(cmdEdit);
    side->addWidget(cmdDelete);
    side->addStretch();
    top->addLayout(side);
    outer->addLayout(top, 1);

    auto *bottom = new QHBoxLayout;
    TabStrip1 = new QTabWidget(this);
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
    // Made without a parent; addTab gives the grid to the tab widget.
    grdVariabile = new VariablesGrid;
    grdVariabile->setObjectName(QStringLiteral("grdVariabile"));
    TabStrip1->addTab(grdVariabile, QStringLiteral("Var"));
    bottom->addWidget(TabStrip1, 1);
    auto *arrows = new QVBoxLayout;
    cmdUp = button(this, QString(QChar(0x25B2)), QStringLiteral("cmdUp"));
    cmdDown = button(this, QString(QChar(0x25BC)), QStringLiteral("cmdDown"));
    cmdUp->setToolTip(QStringLiteral("Up"));
    cmdDown->setToolTip(QStringLiteral("Down"));
    cmdDelVar = button(this, QString(), QStringLiteral("cmdDelVar"));
    cmdDelVar->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    cmdDelVar->setToolTip(QStringLiteral("Delete variable"));
    mnuDeleteVariable = new QAction(QStringLiteral("&Delete variable"), this);
    mnuDeleteVariable->setObjectName(QStringLiteral("mnuDeleteVariable"));
    // A right-click on the grid offers mnuDeleteVariable, which is connected to the same slot as
    // cmdDelVar.
    grdVariabile->setContextMenuPolicy(Qt::ActionsContextMenu);
    grdVariabile->addAction(mnuDeleteVariable);
    arrows->addStretch();
    arrows->addWidget(cmdUp);
    arrows->addWidget(cmdDown);
    arrows->addSpacing(12);
    arrows->addWidget(cmdDelVar);
    arrows->addStretch();
    bottom->addLayout(arrows);
    outer->addLayout(bottom, 1);

    auto *buttons = new QHBoxLayout;
    // Alt+D is "&Delete"'s; P is the next letter of the word that no other control of the window takes.
    cmdReferences = button(this, QStringLiteral("De&pendences"), QStringLiteral("cmdReferences"));
    cmdSave = button(this, QStringLiteral("&Save"), QStringLiteral("cmdSave"));
    cmdClose = button(this, QStringLiteral("&Close"), QStringLiteral("cmdClose"));
    buttons->addWidget(cmdReferences);
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdClose);
    outer->addLayout(buttons);

    connect(cmdAdd, &QPushButton::clicked, this, &frmDSN::cmdAdd_Click);
    connect(cmdEdit, &QPushButton::clicked, this, &frmDSN::cmdEdit_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmDSN::cmdDelete_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmDSN::cmdClose_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmDSN::cmdSave_Click);
    connect(cmdUp, &QPushButton::clicked, this, &frmDSN::cmdUp_Click);
    connect(cmdDown, &QPushButton::clicked, this, &frmDSN::cmdDown_Click);
    connect(cmdReferences, &QPushButton::clicked, this, &frmDSN::cmdReferences_Click);
    // Both mouse and keyboard moves in the list arrive here; the previous item argument is
    // dropped.
    connect(lstDSN, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) { lstDSN_ItemClick(item); });
    connect(cmdDelVar, &QPushButton::clicked, this, &frmDSN::cmdDelVar_Click);
    connect(mnuDeleteVariable, &QAction::triggered, this, &frmDSN::cmdDelVar_Click);
    connect(lstDSN, &QTreeWidget::itemDoubleClicked, this, &frmDSN::lstDSN_DblClick);
    connect(lstDSN->header(), &QHeaderView::sectionClicked, this, &frmDSN::lstDSN_ColumnClick);
    connect(grdVariabile, &VariablesGrid::rowAdded, this, &frmDSN::grdVariabile_RowAdded);
    connect(grdVariabile, &VariablesGrid::beforeDeleteRow, this, &frmDSN::grdVariabile_BeforeDeleteRow);
    // The grid reports each activated cell; EditMemo itself keeps only column 5 of a variable row.
    connect(grdVariabile, &VariablesGrid::cellActivated, this, &frmDSN::EditMemo);

    resize(820, 560);
    // Runs last, once every widget and connection exists.
    RunCommand(QStringLiteral("Form_Load()"), [this] { Form_Load(); });
}

void frmDSN::Form_Load()
{
    // The grid's columns are set before any rows are loaded into it.
    SetupGrid();
    // Blocked so that filling the list and choosing its first row do not run lstDSN_ItemClick and
    // its leave check; the variables are loaded directly below.
    const QSignalBlocker block(lstDSN);
    lstDSN->clear();
    for (const DataSourceItem &d : App::session().GetDataSourceList())
        fillRow(new QTreeWidgetItem(lstDSN), d.IdDataSource, d.Name, d.ConnectionString, d.Description, d.IsJet);
    // Without a data source there is nothing to edit, delete or save.
    setRowButtons(lstDSN->topLevelItemCount() > 0);
    if (lstDSN->topLevelItemCount() > 0) {
        lstDSN->setCurrentItem(lstDSN->topLevelItem(0));
        LoadVariables(selectedId());
    } else {
        ClearGridReadOnly();
    }
}

// Columns 1 to 4 are typed into in place, column 2 through the TypeEntries drop-down; column 5 is
// not edited in place but through EditMemo's editor.
void frmDSN::SetupGrid()
{
    grdVariabile->setFormatString(GridFormat);
    grdVariabile->setColumnKind(1, false, true);
    grdVariabile->setColumnKind(2, true, true);
    grdVariabile->setColumnKind(3, false, true);
    grdVariabile->setColumnKind(4, false, true);
    grdVariabile->setColumnKind(5, false, false);
    grdVariabile->setColumnList(2, TypeEntries);
}

// With m_shownDs at 0, ConfirmLeaveGrid and SaveGrid both return true at once, so nothing is asked
// or saved for the empty grid.
void frmDSN::ClearGridReadOnly()
{
    grdVariabile->clearGrid();
    grdVariabile->setEditable(false);
    cmdDelVar->setEnabled(false);
    mnuDeleteVariable->setEnabled(false);
    m_shownDs = 0;
}

// Save goes with Edit and Delete, as SaveGrid has nothing to store without a shown source.
void frmDSN::setRowButtons(bool enabled)
{
    cmdDelete->setEnabled(enabled);
    cmdEdit->setEnabled(enabled);
    cmdSave->setEnabled(enabled);
}

void frmDSN::fillRow(QTreeWidgetItem *item, int id, const QString &name, const QString &conn,
                     const QString &description, int isJet)
{
    item->setText(0, name);
    item->setText(1, conn);
    item->setText(2, description);
    item->setText(3, isJet == 0 ? QStringLiteral("No") : QStringLiteral("Yes"));
    // The id kept on the row is what selectedId, shownName and selectShownRow read back; isJet 0
    // shows "No", any other value "Yes".
    ItemData::setTag(item, id);
}

int frmDSN::selectedId() const
{
    QTreeWidgetItem *item = lstDSN->currentItem();
    // 0 when the list has no current row.
    return item ? ItemData::tag(item).toInt() : 0;
}

// Undoes ClearGridReadOnly: the grid becomes editable and the delete controls are enabled again.
void frmDSN::LoadVariables(int idDataSource)
{
    grdVariabile->clearGrid();
    grdVariabile->setEditable(true);
    cmdDelVar->setEnabled(true);
    mnuDeleteVariable->setEnabled(true);
    // Header plus the blank row; each AddItem(i, ...) then inserts at grid row i, ahead of the
    // blank row. Two variables give rows 1 and 2 with their ids as row values, blank row 3, Rows()
    // = 4.
    grdVariabile->setRows(2);
    grdVariabile->setRedraw(false);
    m_shownDs = idDataSource;
    const VariableRows rows = App::session().GetVariableRows(idDataSource, 0);
    // AddItem is not an edit: loaded rows start unchanged.
    int i = 0;
    for (const VariableRow &v : rows) {
        ++i;
        // A null sort number shows as "0" and a null type as key "1".
        grdVariabile->AddItem(i, {QString::number(v.SortNr.isNull() ? 0 : v.SortNr.toInt()), v.Name,
                                  v.Type.isNull() ? QStringLiteral("1") : v.Type.toString(), v.Caption, v.DefaultValue,
                                  v.LookupSQLString});
        grdVariabile->setRowValue(i, v.IdVar);
    }
    grdVariabile->setRedraw(true);
    grdVariabile->update();
}

// Empty when no row carries m_shownDs, as when it is 0.
QString frmDSN::shownName() const
{
    for (int i = 0; i < lstDSN->topLevelItemCount(); ++i)
        if (ItemData::tag(lstDSN->topLevelItem(i)).toInt() == m_shownDs)
            return lstDSN->topLevelItem(i)->text(0);
    return {};
}

void frmDSN::lstDSN_ItemClick(QTreeWidgetItem *item)
{
    RunCommand(QStringLiteral("lstDSN_ItemClick()"), [&] {
        if (!item)
            return;
        const int id = ItemData::tag(item).toInt();
        // Picking the source already on screen reloads nothing and asks nothing.
        if (id == m_shownDs)
            return;
        // Staying puts the list back on the data source whose variables are still on screen, also
        // once the click that chose the other one has been handled.
        auto stay = [this] {
            selectShownRow();
            // selectShownRow blocks the list's signals, so neither call re-enters this handler.
            QTimer::singleShot(0, this, [this] { selectShownRow(); });
        };
        // LoadVariables runs only when LeaveOrStay returns true; ConfirmLeaveGrid is its question
        // and stay is passed along with it.
        if (LeaveOrStay([this] { return ConfirmLeaveGrid(); }, stay))
            LoadVariables(id);
    });
}

void frmDSN::selectShownRow()
{
    // Does nothing when no row carries m_shownDs, as after a deletion set it to 0.
    for (int i = 0; i < lstDSN->topLevelItemCount(); ++i)
        if (ItemData::tag(lstDSN->topLevelItem(i)).toInt() == m_shownDs) {
            const QSignalBlocker block(lstDSN);
            lstDSN->setCurrentItem(lstDSN->topLevelItem(i));
            return;
        }
}

bool frmDSN::ConfirmLeaveGrid()
{
    if (m_shownDs == 0 || !grdVariabile->HasChanges())
        return true;
    // AskToSaveWork gets SaveGrid as its save step, so a refused name or type can keep the user on
    // the current source.
    return AskToSaveWork(QStringLiteral("The variables of data source '%1' were changed.").arg(shownName())
                             + QLatin1Char('\r') + QStringLiteral("Do you want to save the changes?"),
                         [this] { return SaveGrid(); });
}

void frmDSN::cmdAdd_Click()
{
    RunCommand(QStringLiteral("cmdAdd_Click()"), [this] {
        frmDS dlg(this);
        dlg.AddDataSource();
        dlg.exec();
        // Cancel is read after exec: a cancelled dialog leaves the list unchanged.
        if (dlg.Cancel)
            return;
        const DataSourceItem &d = dlg.DS;
        auto *item = new QTreeWidgetItem(lstDSN);
        fillRow(item, d.IdDataSource, d.Name, d.ConnectionString, d.Description, d.IsJet);
        // The new data source is added in any case; the grid moves to it only when the user lets
        // the variables on screen go.
        if (ConfirmLeaveGrid()) {
            {
                const QSignalBlocker block(lstDSN);
                lstDSN->setCurrentItem(item);
            }
            LoadVariables(d.IdDataSource);
        }
        // A first row re-enables the buttons that an empty list had turned off.
        if (lstDSN->topLevelItemCount() == 1)
            setRowButtons(true);
        lstDSN->setFocus();
    });
}

void frmDSN::cmdEdit_Click()
{
    RunCommand(QStringLiteral("cmdEdit_Click()"), [this] { EditSelected(); });
}

// Shared by the Edit button, a double-click and Return in the list. The source is read afresh from
// the session by its id, and only the row's texts are rewritten after OK; the grid is left as it
// is.
void frmDSN::EditSelected()
{
    QTreeWidgetItem *item = lstDSN->currentItem();
    if (!item)
        return;
    frmDS dlg(this);
    dlg.DS = App::session().GetDataSource(ItemData::tag(item).toInt());
    dlg.hasDS = true;
    dlg.EditDataSource();
    dlg.setWindowTitle(QStringLiteral("Edit Data Source"));
    dlg.exec();
    if (dlg.Cancel)
        return;
    const DataSourceItem &d = dlg.DS;
    fillRow(item, d.IdDataSource, d.Name, d.ConnectionString, d.Description, d.IsJet);
}

void frmDSN::lstDSN_DblClick()
{
    RunCommand(QStringLiteral("lstDSN_DblClick()"), [this] { EditSelected(); });
}

void frmDSN::cmdDelete_Click()
{
    RunCommand(QStringLiteral("cmdDelete_Click()"), [this] {
        QTreeWidgetItem *item = lstDSN->currentItem();
        if (!item)
            return;
        RepositorySession &session = App::session();
        const int id = ItemData::tag(item).toInt();
        const QString name = item->text(0);
        // Reports that read the data source would be left without one: refuse.
        const int reports = session.DataSourceReportCount(id);
        // The count is checked before asking anything, so a source still in use never reaches the
        // question.
        if (reports > 0) {
            prompter().message(QStringLiteral("The data source '%1' is used by %2 report(s) and cannot be deleted.\r"
                                              "Reports in the Recycle Bin count too.")
                                   .arg(name, QString::number(reports)),
                               AppTitle, Prompter::Icon::Exclamation);
            return;
        }
        QString question = QStringLiteral("Are you sure you want to delete") + QLatin1Char('\r')
                         + QStringLiteral("data source '") + name + QStringLiteral("' ?");
        const int variables = session.DataSourceVariableCount(id);
        if (variables > 0)
            question += QStringLiteral("\rIts %1 variable(s) and their dependences are deleted with it.").arg(variables);
        if (prompter().message(question, AppTitle, Prompter::Icon::Question, Prompter::Buttons::YesNo)
            != Prompter::Answer::Yes)
            return;
        // The source to delete is built from the id and the row's texts; when Delete returns false
        // the list and grid stay as they were.
        DataSourceItem d(session);
        d.IdDataSource = id;
        d.Name = name;
        d.ConnectionString = item->text(1);
        d.Description = item->text(2);
        if (!d.Delete())
            return;
        // The grid is emptied and m_shownDs reset without asking, so unsaved variable edits are
        // dropped and the LoadVariables below loads with no leave check.
        grdVariabile->clearGrid();
        m_shownDs = 0;
        {
            const QSignalBlocker block(lstDSN);
            delete item;
        }
        // The first remaining row becomes current with its variables loaded; with none left the
        // grid turns read-only and the row buttons go off.
        if (lstDSN->topLevelItemCount() > 0) {
            QTreeWidgetItem *first = lstDSN->topLevelItem(0);
            {
                const QSignalBlocker block(lstDSN);
                lstDSN->setCurrentItem(first);
            }
            LoadVariables(ItemData::tag(first).toInt());
        } else {
            ClearGridReadOnly();
            setRowButtons(false);
        }
    });
}

void frmDSN::lstDSN_ColumnClick(int column)
{
    // Each header click flips the direction whatever the column, so a click on a new column sorts
    // it opposite to the last sort.
    m_sortAscending = !m_sortAscending;
    lstDSN->sortItems(column, m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void frmDSN::cmdClose_Click() { reject(); }

void frmDSN::reject()
{
    // "&Close", Escape and the window's frame all leave the grid.
    bool leave = false;
    // leave is set only when ConfirmLeaveGrid returns inside RunCommand; otherwise the window
    // stays open.
    RunCommand(QStringLiteral("cmdClose_Click()"), [&] { leave = ConfirmLeaveGrid(); });
    if (leave)
        QDialog::reject();
}

bool frmDSN::eventFilter(QObject *watched, QEvent *event)
{
    // Return or Enter in the list opens the edit dialog and is consumed there; every other event
    // goes to the base filter.
    if (watched == lstDSN && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            RunCommand(QStringLiteral("lstDSN_KeyDown()"), [this] { EditSelected(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmDSN::done(int result)
{
    // Runs on each way out, accept after Save as well as reject, before the base class closes the
    // window.
    SaveWindowPlacement(this);
    QDialog::done(result);
}

// ---- variables

void frmDSN::grdVariabile_RowAdded(int row)
{
    // A prefilled sort number is kept. Otherwise row 1 gets 1 and any later row the previous row's
    // number plus one: after "7" a new row gets "8"; a previous cell that is not a number counts
    // as 0, giving 1.
    if (!grdVariabile->TextMatrix(row, 0).isEmpty())
        return;
    const int nr = row == 1 ? 1 : grdVariabile->TextMatrix(row - 1, 0).toInt() + 1;
    grdVariabile->setTextMatrix(row, 0, QString::number(nr));
}

void frmDSN::cmdUp_Click()
{
    try {
        // Variable rows are 1 to Rows()-2; Row() is 0 when no cell is current.
        const int row = grdVariabile->Row();
        // The blank row stays last.
        if (row <= 1 || row >= grdVariabile->Rows() - 1)
            return;
        // When ExchangeRows moves whole rows, swapping the column-0 texts back leaves each
        // position its old sort number: the variable moved from row 3 (sort 3) to row 2 takes sort
        // 2.
        grdVariabile->ExchangeRows(row, row - 1);
        const QString a = grdVariabile->TextMatrix(row, 0);
        grdVariabile->setTextMatrix(row, 0, grdVariabile->TextMatrix(row - 1, 0));
        grdVariabile->setTextMatrix(row - 1, 0, a);
        // The current cell follows the moved row; Col() is -1 without a current cell, hence the
        // qMax.
        grdVariabile->setCurrentCell(row - 1, qMax(0, grdVariabile->Col()));
    } catch (...) {
    }
}

void frmDSN::cmdDown_Click()
{
    try {
        const int row = grdVariabile->Row();
        // Only rows 1 to Rows()-3 may move down: with Rows() = 5 (variables 1 to 3, blank row 4)
        // that is rows 1 and 2.
        if (row < 1 || row >= grdVariabile->Rows() - 2)
            return;
        grdVariabile->ExchangeRows(row, row + 1);
        const QString a = grdVariabile->TextMatrix(row, 0);
        grdVariabile->setTextMatrix(row, 0, grdVariabile->TextMatrix(row + 1, 0));
        grdVariabile->setTextMatrix(row + 1, 0, a);
        grdVariabile->setCurrentCell(row + 1, qMax(0, grdVariabile->Col()));
    } catch (...) {
    }
}

void frmDSN::EditMemo()
{
    RunCommand(QStringLiteral("EditMemo()"), [this] {
        // m_memo is non-null while an editor is open, so a second activation does nothing; the
        // blank row is refused, so a new variable must be started in another column first.
        if (m_memo || grdVariabile->Col() != 5 || grdVariabile->Row() < 1
            || grdVariabile->Row() >= grdVariabile->Rows() - 1)
            return;
        const int row = grdVariabile->Row();
        frmEditSQLString memo(this);
        m_memo = &memo;
        ExactText::show(memo.txtEdit, grdVariabile->TextMatrix(row, 5));
        const QRect cell = grdVariabile->CellRect(row, 5);
        const QPoint offset = grdVariabile->mapTo(this, QPoint(0, 0));
        const QRect frame = frameGeometry();
        // The editor's place is worked out in twips from the window frame's corner, the cell's
        // rectangle and the grid's offset inside the dialog.
        QPoint at = frmEditSQLString::Position(
            PixelsToTwips(frame.left()), PixelsToTwips(frame.top()),
            QRect(PixelsToTwips(cell.left()), PixelsToTwips(cell.top()), PixelsToTwips(cell.width()),
                  PixelsToTwips(cell.height())),
            PixelsToTwips(offset.x()), PixelsToTwips(offset.y()));
        // Keep the editor on the screen when the cell is near its edge.
        if (const QScreen *screen = this->screen()) {
            const QRect avail = screen->availableGeometry();
            // qMax keeps the upper bound from falling below the left edge when the editor is wider
            // than the screen; with an available area 0..1919 and an editor 600 wide, an x of 1500
            // becomes 1319.
            at.setX(qBound(avail.left(), at.x(), qMax(avail.left(), avail.right() - memo.width())));
            at.setY(qBound(avail.top(), at.y(), qMax(avail.top(), avail.bottom() - memo.height())));
        }
        memo.move(at);
        memo.exec();
        m_memo = nullptr;
        if (memo.Cancel)
            return;
        const QString text = ExactText::text(memo.txtEdit);
        grdVariabile->setTextMatrix(row, 5, text);
        // A stored row's id is turned negative to mark its lookup text as changed; a new row's 0
        // stays 0.
        grdVariabile->setRowValue(row, -qAbs(grdVariabile->RowValue(row)));
    });
    // Cleared again after RunCommand, so m_memo is null even when the lambda did not reach its own
    // reset.
    m_memo = nullptr;
}

namespace {
// "1", "1 and 3", "1, 3 and 4"
QString rowList(const QList<int> &rows)
{
    QStringList n;
    for (int r : rows)
        n << QString::number(r);
    // No rows give an empty string, one row its number alone.
    if (n.size() < 2)
        return n.join(QString());
    const QString last = n.takeLast();
    return n.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}
} // namespace

bool frmDSN::SaveGrid()
{
    const int id = m_shownDs;
    // With no shown source there is nothing to store, and leaving counts as done.
    if (id == 0)
        return true;
    // Commits the cell being typed in, so its text is part of the checks and the records.
    grdVariabile->CommitEdit();
    // Variables are bound by name (case aside): a nameless or a shared name would bind the wrong value.
    QList<int> nameless;
    QList<QString> names;
    QHash<QString, QList<int>> rowsByName;
    // The blank row (Rows()-1) is left out. Names are trimmed and compared case-folded; names
    // keeps each name's first spelling in grid order, so the message lists the groups in that
    // order.
    for (int row = 1; row < grdVariabile->Rows() - 1; ++row) {
        const QString name = grdVariabile->TextMatrix(row, 1).trimmed();
        if (name.isEmpty()) {
            nameless << row;
            continue;
        }
        const QString key = name.toCaseFolded();
        if (!rowsByName.contains(key))
            names << name;
        rowsByName[key] << row;
    }
    QStringList problems;
    int firstRow = nameless.isEmpty() ? 0 : nameless.first();
    if (!nameless.isEmpty())
        problems << (nameless.size() == 1 ? QStringLiteral("Row %1 has no name.") : QStringLiteral("Rows %1 have no name."))
                        .arg(rowList(nameless));
    for (const QString &name : names) {
        const QList<int> rows = rowsByName.value(name.toCaseFolded());
        if (rows.size() < 2)
            continue;
        problems << QStringLiteral("Rows %1 are named '%2'.").arg(rowList(rows), name);
        // The cell to focus is the lowest of the first nameless row and the second row of each
        // shared name. Nameless row 4, "b" at rows 1 and 3, "A" at rows 2 and 5: 4, then min(4,3)
        // = 3, then min(3,5) = 3, so row 3 column 1 gets focus.
        firstRow = firstRow == 0 ? rows.at(1) : qMin(firstRow, rows.at(1));
    }
    if (!problems.isEmpty()) {
        prompter().message(QStringLiteral("Variables are bound by their names: every variable needs a name of its own.\r")
                               + problems.join(QLatin1Char('\r')),
                           AppTitle, Prompter::Icon::Exclamation);
        grdVariabile->setCurrentCell(firstRow, 1);
        grdVariabile->setFocus();
        return false;
    }

    BusyCursor busy;
    QStringList records;
    // A refused row keeps the window open with everything typed, and says which row to mend.
    if (!grdVariabile->GetChanges(records, 4, 5)) {
        const int row = grdVariabile->RefusedRow();
        prompter().message(QStringLiteral("Row %1 has the type '%2', which is not one of String, Numeric or Date.\r"
                                          "Choose its type from the list; nothing was saved.")
                               .arg(row)
                               .arg(grdVariabile->TextMatrix(row, 2)),
                           AppTitle, Prompter::Icon::Exclamation);
        grdVariabile->setCurrentCell(row, 2);
        grdVariabile->setFocus();
        return false;
    }
    QStringList changes;
    for (const QString &r : records) {
        // The text before the first IdNameSeparator is the record's grid row, read back here to
        // fetch that row's memo and sort cells.
        const int row = r.left(r.indexOf(IdNameSeparator)).toInt();
        const QString sortCell = grdVariabile->TextMatrix(row, 0);
        // An empty sort cell is stored as 0, and so is one that is not a number.
        changes << r + IdNameSeparator + ChangeRecord::escape(grdVariabile->TextMatrix(row, 5)) + IdNameSeparator
                       + (sortCell.isEmpty() ? QStringLiteral("0") : QString::number(sortCell.toInt()));
    }
    // When the session refuses, the grid keeps all its edits so that nothing typed is lost.
    if (!App::session().SaveVariables(id, changes, grdVariabile->DeletedRows())) {
        prompter().message(QStringLiteral("The data source '%1' no longer exists: another window or console deleted it.\r"
                                          "Its variables were not saved.")
                               .arg(shownName()),
                           AppTitle, Prompter::Icon::Exclamation);
        return false;
    }
    for (const QString &c : changes) {
        const QStringList f = ChangeRecord::split(c);
        // Each record's second field is written back as the row value of the grid row named in its
        // first field.
        grdVariabile->setRowValue(f.at(0).toInt(), f.at(1).toInt());
    }
    return true;
}

void frmDSN::cmdSave_Click()
{
    bool saved = true;
    // saved starts true so that only a SaveGrid that returned false, or a failed command, keeps
    // the window open; with no shown source Save just closes.
    const bool ok = RunCommand(QStringLiteral("cmdSave_Click()"), [&] { saved = SaveGrid(); });
    // A failure keeps the window open with the grid as it was; so does a name to correct.
    if (ok && saved)
        accept();
}

void frmDSN::cmdDelVar_Click()
{
    RunCommand(QStringLiteral("cmdDelVar_Click()"), [this] {
        // A read-only grid (no data source) ignores the request; DeleteRow first asks
        // beforeDeleteRow, handled by grdVariabile_BeforeDeleteRow.
        if (grdVariabile->isEditable())
            grdVariabile->DeleteRow(grdVariabile->Row());
    });
}

void frmDSN::cmdReferences_Click()
{
    RunCommand(QStringLiteral("cmdReferences_Click()"), [this] {
        const int row = grdVariabile->Row();
        if (row < 1 || row >= grdVariabile->Rows() - 1)
            return;
        // qAbs undoes the negative mark EditMemo puts on stored rows; 0 is a row not yet saved,
        // which has no id for dependences, so a message is shown and nothing opens.
        const int idVar = qAbs(grdVariabile->RowValue(row));
        if (idVar == 0) {
            prompter().message(QStringLiteral("Salvati modificarile efectuate si reveniti ..."), QStringLiteral("ZAT"),
                               Prompter::Icon::Exclamation);
            return;
        }
        QTreeWidgetItem *ds = lstDSN->currentItem();
        if (!ds)
            return;
        auto dlg = std::make_unique<frmDependences>(this);
        dlg->txtDSN->setText(ds->text(0));
        dlg->LoadReferences(ItemData::tag(ds).toInt(), idVar, true);
        if (dlg->Cancel)
            return;
        // The checked ids are read before the dialog is destroyed; SaveDependences runs once it is
        // gone and pending events are handled.
        const QList<int> ids = dlg->CheckedIds();
        dlg.reset();
        QCoreApplication::processEvents();
        App::session().SaveDependences(idVar, ids);
    });
}

void frmDSN::grdVariabile_BeforeDeleteRow(bool &cancel)
{
    // When the check itself fails, the row stays.
    cancel = true;
    RunCommand(QStringLiteral("grdVariabile_BeforeDeleteRow()"), [&] {
        const int idVar = qAbs(grdVariabile->RowValue(grdVariabile->Row()));
        cancel = idVar != 0 && !App::session().GetDependenceRows(idVar, false).isEmpty();
        if (!cancel)
            return;
        prompter().message(QStringLiteral("Aceasta variabila are dependente catre alte variabile!") + QStringLiteral("\r\n")
                               + QStringLiteral("Anulati aceste dependente si incercati din nou."),
                           AppTitle, Prompter::Icon::Information);
        QTreeWidgetItem *ds = lstDSN->currentItem();
        if (!ds)
            return;
        auto dlg = std::make_unique<frmDependences>(this);
        dlg->cmdSave->setText(QStringLiteral("Remuve all dependences"));
        dlg->txtDSN->setText(ds->text(0));
        dlg->LoadReferences(ItemData::tag(ds).toInt(), idVar, false);
        if (dlg->Cancel)
            return;
        if (prompter().message(QStringLiteral("Are you sure you want to remuve all this dependences ?"), AppTitle,
                               Prompter::Icon::Question, Prompter::Buttons::YesNo)
            == Prompter::Answer::Yes) {
            // Dependences are removed from the repository here, at once, and not when the grid is
            // saved; the row is deleted only after that.
            App::session().DeleteDependences(idVar);
            cancel = false;
        }
    });
}

void ShowDataSources(QWidget *parent)
{
    // Modal: returns when the window closes.
    frmDSN window(parent);
    window.exec();
}
