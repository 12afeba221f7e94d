/*
 * Shows a window for editing a macro library: a list of categories, the macros of the chosen
 * category, the chosen macro's body and the macros it references. A selection change in either
 * list goes through a guard that first offers to save an edited body, and puts the list back if
 * the user cancels. Code that fills or selects list items itself sets m_filling, so the guard
 * ignores those changes. m_bodyMacroId, m_bodyMacroName and m_storedBody record which macro the
 * editor shows and its stored text; ConfirmLeaveBody compares that text with the editor to detect
 * unsaved work, and SaveBody brings them back in step. Button handlers run inside RunCommand,
 * labelled with the handler's name.
 */
#include "frmMacros.h"

#include "frmReferences.h"
#include "repository/RepositorySession.h"
#include "shell/AppState.h"
#include "shell/ErrorBox.h"
#include "shell/ExactText.h"
#include "shell/ItemData.h"
#include "shell/MacroFillers.h"
#include "shell/Prompter.h"
#include "shell/Settings.h"
#include "shell/TextFile.h"
#include "shell/UnsavedWork.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Gives one flat column with single selection, so currentItem is the one selected entry that
// SelectedId reads.
QTreeWidget *makeList(QWidget *parent, const QString &name, const QString &column)
{
    auto *list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setHeaderLabels({column});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // No push button becomes the default, so pressing Enter in a list reaches the list's own key
    // filter.
    b->setAutoDefault(false);
    return b;
}

// The small picture buttons beside the lists: what they do is in their tool tips.
QPushButton *makeListButton(QWidget *parent, const QString &name, const QIcon &icon, const QString &tip)
{
    auto *b = makeButton(parent, name, QString());
    b->setIcon(icon);
    b->setToolTip(tip);
    // The fixed size keeps both picture buttons in a column equal whatever their icons.
    b->setFixedSize(30, 28);
    return b;
}

// A delete picture for each list: the list's own item (a folder or a page) with a red cross, so
// that the two delete buttons are told apart at a glance.
QIcon deleteIcon(bool folder)
{
    // The shapes use half-pixel coordinates so that the 1-pixel outline falls on whole pixels; the
    // cross sits in the lower-right quarter over the item drawn first.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    if (folder) {
        p.setBrush(QColor(240, 200, 90));
        p.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(6.5, 3.5), QPointF(8, 5.5), QPointF(14.5, 5.5),
                                 QPointF(14.5, 13.5), QPointF(1.5, 13.5)}));
    } else {
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(3.5, 1.5), QPointF(9.5, 1.5), QPointF(12.5, 4.5), QPointF(12.5, 14.5),
                                 QPointF(3.5, 14.5)}));
    }
    p.setPen(QPen(QColor(200, 0, 0), 2.2));
    p.drawLine(QPointF(8.5, 8.5), QPointF(14.5, 14.5));
    p.drawLine(QPointF(14.5, 8.5), QPointF(8.5, 14.5));
    p.end();
    return QIcon(pm);
}

} // namespace

frmMacros::frmMacros(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmMacros"));
    setWindowTitle(QStringLiteral("  Macro editor"));
    // The window frees itself on close, so the pointer ShowMacroEditor returns is valid only until
    // then.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(860, 600);

    lstCateg = makeList(this, QStringLiteral("lstCateg"), QStringLiteral("Categories"));
    lstMacro = makeList(this, QStringLiteral("lstMacro"), QStringLiteral("Macros"));
    lstRefMacro = makeList(this, QStringLiteral("lstRefMacro"), QStringLiteral("References"));
    cmdNewCateg = makeListButton(this, QStringLiteral("cmdNewCateg"), style()->standardIcon(QStyle::SP_FileDialogNewFolder),
                                 QStringLiteral("New macro category"));
    cmdDelCateg = makeListButton(this, QStringLiteral("cmdDelCateg"), deleteIcon(true),
                                 QStringLiteral("Delete macro category"));
    cmdNewMacro = makeListButton(this, QStringLiteral("cmdNewMacro"), style()->standardIcon(QStyle::SP_FileIcon),
                                 QStringLiteral("New macro"));
    cmdDelMacro = makeListButton(this, QStringLiteral("cmdDelMacro"), deleteIcon(false),
                                 QStringLiteral("Delete macro"));
    cmdEditMacro = makeButton(this, QStringLiteral("cmdEditMacro"), QStringLiteral("&Edit"));
    cmdEditMacro->setCheckable(true);
    cmdSaveMacro = makeButton(this, QStringLiteral("cmdSaveMacro"), QStringLiteral("&Save"));
    cmdReferences = makeButton(this, QStringLiteral("cmdReferences"), QStringLiteral("&References"));
    cmdExportMacro = makeButton(this, QStringLiteral("cmdExportMacro"), QStringLiteral("E&xport"));
    cmdImportMacro = makeButton(this, QStringLiteral("cmdImportMacro"), QStringLiteral("&Import"));
    cmdDelete = makeButton(this, QStringLiteral("cmdDelete"), QStringLiteral("&Delete"));

    txtMacro = new QPlainTextEdit(this);
    txtMacro->setObjectName(QStringLiteral("txtMacro"));
    txtMacro->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtMacro->setAutoFillBackground(true);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::TypeWriter);
    // When Courier New is not installed, the system's fixed-pitch font keeps the body in columns.
    if (!QFontDatabase::hasFamily(courier.family()))
        courier = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    txtMacro->setFont(courier);

    sbStatusBar = new QStatusBar(this);
    sbStatusBar->setObjectName(QStringLiteral("sbStatusBar"));
    sbStatusBar->setSizeGripEnabled(false);

    // The list spans three grid rows and the two buttons take the first two; the stretch on the
    // third keeps the buttons at the top as the list grows.
    auto listWithButtons = [this](QTreeWidget *list, QPushButton *add, QPushButton *del) {
        auto *box = new QWidget(this);
        auto *layout = new QGridLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(list, 0, 0, 3, 1);
        layout->addWidget(add, 0, 1);
        layout->addWidget(del, 1, 1);
        layout->setRowStretch(2, 1);
        return box;
    };
    auto *left = new QSplitter(Qt::Vertical, this);
    left->addWidget(listWithButtons(lstCateg, cmdNewCateg, cmdDelCateg));
    left->addWidget(listWithButtons(lstMacro, cmdNewMacro, cmdDelMacro));

    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {cmdEditMacro, cmdSaveMacro, cmdReferences, cmdExportMacro, cmdImportMacro, cmdDelete})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *editArea = new QSplitter(Qt::Vertical, right);
    editArea->addWidget(txtMacro);
    editArea->addWidget(lstRefMacro);
    // The body gets four parts of the height and the references list one.
    editArea->setStretchFactor(0, 4);
    editArea->setStretchFactor(1, 1);
    rightLayout->addLayout(buttons);
    rightLayout->addWidget(editArea);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(1, 3);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(4, 4, 4, 0);
    main->addWidget(split, 1);
    main->addWidget(sbStatusBar);

    // Choosing another category or macro first lets the user keep an edited body; Cancel puts
    // the list back on the entry the body belongs to.
    auto choose = [this](QTreeWidget *list, const char *origin, void (frmMacros::*handler)()) {
        connect(list, &QTreeWidget::currentItemChanged, this,
                [this, list, origin, handler](QTreeWidgetItem *, QTreeWidgetItem *previous) {
                    // Changes made while filling or putting an entry back are not the user's
                    // choice, so they skip the save prompt.
                    if (m_filling)
                        return;
                    // Also once the click that chose the other entry has been handled.
                    const QString key = ItemData::key(previous);
                    // putBack selects the previous entry by its key, with m_filling set so the
                    // guard does not fire again.
                    auto putBack = [this, list, key] {
                        auto select = [this, list, key] {
                            m_filling = true;
                            list->setCurrentItem(ItemData::findByKey(list, key));
                            m_filling = false;
                        };
                        select();
                        QTimer::singleShot(0, this, select);
                    };
                    RunCommand(QString::fromLatin1(origin), [&] {
                        // The handler runs only when LeaveOrStay returns true; putBack is handed
                        // to it along with the save prompt.
                        if (LeaveOrStay([this] { return ConfirmLeaveBody(); }, putBack))
                            (this->*handler)();
                    });
                });
    };
    choose(lstCateg, "lstCateg_ItemClick()", &frmMacros::lstCateg_ItemClick);
    choose(lstMacro, "lstMacro_ItemClick()", &frmMacros::lstMacro_ItemClick);
    // A double-click renames the entry; the event filter gives Enter the same meaning and makes
    // Delete press the list's delete button.
    connect(lstCateg, &QTreeWidget::itemDoubleClicked, this, &frmMacros::lstCateg_DblClick);
    connect(lstMacro, &QTreeWidget::itemDoubleClicked, this, &frmMacros::lstMacro_DblClick);
    lstCateg->installEventFilter(this);
    lstMacro->installEventFilter(this);

    // setChecked here undoes the toggle the click just made, so pressing Edit while it is on
    // leaves it on.
    connect(cmdEditMacro, &QPushButton::clicked, this, [this] {
        // A press always switches edit mode on; only choosing an empty category switches it off.
        cmdEditMacro->setChecked(true);
        cmdEditMacro_Click();
    });
    // Wraps each button's handler in RunCommand, labelled with the handler's name.
    auto trap = [this](QPushButton *button, void (frmMacros::*handler)(), const char *origin) {
        connect(button, &QPushButton::clicked, this,
                [this, handler, origin] { RunCommand(QString::fromLatin1(origin), [this, handler] { (this->*handler)(); }); });
    };
    trap(cmdNewCateg, &frmMacros::cmdNewCateg_Click, "cmdNewCateg_Click()");
    trap(cmdDelCateg, &frmMacros::cmdDelCateg_Click, "cmdDelCateg_Click()");
    trap(cmdNewMacro, &frmMacros::cmdNewMacro_Click, "cmdNewMacro_Click()");
    trap(cmdDelMacro, &frmMacros::cmdDelMacro_Click, "cmdDelMacro_Click()");
    trap(cmdSaveMacro, &frmMacros::cmdSaveMacro_Click, "cmdSaveMacro_Click()");
    trap(cmdExportMacro, &frmMacros::cmdExportMacro_Click, "cmdExportMacro_Click()");
    trap(cmdImportMacro, &frmMacros::cmdImportMacro_Click, "cmdImportMacro_Click()");
    trap(cmdReferences, &frmMacros::cmdReferences_Click, "cmdReferences_Click()");

    // The window starts read-only with Edit disabled; ChooseCategory turns Edit on once a macro is
    // current.
    SetEditValue(false);
    cmdEditMacro->setEnabled(false);
}

frmMacros *ShowMacroEditor()
{
    auto *w = new frmMacros;
    // LoadMe fills the lists and shows the window; the caller does not wait for it to close.
    w->LoadMe(0);
    return w;
}

void frmMacros::LoadMe(int idMacro)
{
    Q_UNUSED(idMacro);
    RunCommand(QStringLiteral("LoadMe()"), [this] { LoadCategories(); });
    show();
}

void frmMacros::LoadCategories()
{
    // The flag is cleared on the error path before the error is rethrown; left set, it would make
    // the guard ignore every later user selection.
    m_filling = true;
    try {
        FillMacroCategories(lstCateg);
    } catch (...) {
        m_filling = false;
        throw;
    }
    m_filling = false;
    // The categories are filled before this, so the macros listed belong to whatever category the
    // fill left current.
    ChooseCategory();
}

bool frmMacros::EditMode() const { return cmdEditMacro->isChecked(); }

int frmMacros::SelectedId(QTreeWidget *list) const
{
    QTreeWidgetItem *item = list->currentItem();
    // The tag holds the database id; with no current item the result is -1.
    return item ? ItemData::tag(item).toInt() : -1;
}

QTreeWidgetItem *frmMacros::AddItem(QTreeWidget *list, int id, const QString &name)
{
    auto *item = new QTreeWidgetItem(list, QStringList{name});
    // Both the key and the tag come from the id: id 42 gives key "k42" and tag 42. putBack finds
    // items again by this key.
    ItemData::setKey(item, QStringLiteral("k") + QString::number(id));
    ItemData::setTag(item, id);
    return item;
}

bool frmMacros::ConfirmLeaveBody()
{
    // With no macro shown (id 0), or with text equal to the stored body, there is nothing to lose.
    if (m_bodyMacroId == 0 || EditorText() == m_storedBody)
        return true;
    return AskToSaveWork(QStringLiteral("The text of macro '%1' was changed.").arg(m_bodyMacroName) + QLatin1Char('\r')
                             + QStringLiteral("Do you want to save the changes?"),
                         [this] { return SaveBody(); });
}

// Macro bodies are Windows text: a body typed from nothing gets its line breaks.
void frmMacros::ShowText(const QString &text) { ExactText::show(txtMacro, text, QStringLiteral("\r\n")); }

QString frmMacros::EditorText() const { return ExactText::text(txtMacro); }

// setChecked does not emit clicked, so the handler is called directly to apply the read-only
// state.
void frmMacros::SetEditValue(bool on)
{
    cmdEditMacro->setChecked(on);
    cmdEditMacro_Click();
}

void frmMacros::cmdEditMacro_Click()
{
    const bool on = cmdEditMacro->isChecked();
    // Off means read-only with the window colour as background; on means writable on white, and
    // the five body buttons enabled.
    txtMacro->setReadOnly(!on);
    QPalette pal = txtMacro->palette();
    pal.setColor(QPalette::Base, on ? QColor(Qt::white) : palette().color(QPalette::Window));
    txtMacro->setPalette(pal);
    for (QPushButton *b : {cmdDelete, cmdExportMacro, cmdImportMacro, cmdSaveMacro, cmdReferences})
        b->setEnabled(on);
    if (on)
        txtMacro->setFocus();
}

void frmMacros::ChooseCategory()
{
    // The body is cleared and m_bodyMacroId reset first, so ConfirmLeaveBody finds nothing to save
    // while no macro is shown.
    ShowText(QString());
    m_bodyMacroId = 0;
    lstRefMacro->clear();
    m_filling = true;
    try {
        // qMax turns "no category" (-1) into 0 before the list is filled.
        FillMacroList(qMax(0, SelectedId(lstCateg)), lstMacro);
    } catch (...) {
        m_filling = false;
        throw;
    }
    m_filling = false;
    // If the fill left no current macro, editing is switched off and Edit disabled until a macro
    // appears.
    if (!lstMacro->currentItem()) {
        SetEditValue(false);
        cmdEditMacro->setEnabled(false);
        setWindowTitle(QStringLiteral("  Macro editor")); // no macro is shown any more
        return;
    }
    ChooseMacro();
    cmdEditMacro->setEnabled(true);
}

void frmMacros::ChooseMacro()
{
    QTreeWidgetItem *item = lstMacro->currentItem();
    if (!item)
        return;
    const int id = ItemData::tag(item).toInt();
    const QString body = App::session().GetMacroBody(id);
    ShowText(body);
    // Id, name and text are recorded together so ConfirmLeaveBody and SaveBody refer to the macro
    // actually shown.
    m_bodyMacroId = id;
    m_bodyMacroName = item->text(0);
    m_storedBody = body;
    setWindowTitle(QStringLiteral("Macro [") + item->text(0) + QStringLiteral("]"));
    FillReferences(id);
}

void frmMacros::FillReferences(int macroId)
{
    lstRefMacro->clear();
    // Each entry holds an id and a name; only the name is listed.
    const QStringList refs = App::session().GetReferencedMacros(macroId, QStringLiteral("m"));
    for (const QString &entry : refs)
        new QTreeWidgetItem(lstRefMacro, QStringList{ItemData::splitIdAndName(entry).name});
}

void frmMacros::lstCateg_ItemClick()
{
    // Runs only when a category is current; the list can change to having none current.
    if (lstCateg->currentItem())
        ChooseCategory();
}

void frmMacros::lstMacro_ItemClick() { ChooseMacro(); }

void frmMacros::cmdNewCateg_Click()
{
    bool ok = false;
    const QString name = prompter().inputText(QStringLiteral("Enter category name :"), AppTitle, QString(), &ok);
    // The name is asked for before ConfirmLeaveBody, so cancelling the name prompt leaves an
    // edited body as it was.
    if (!ok || name.isEmpty() || !ConfirmLeaveBody())
        return;
    QString reason;
    const int id = App::session().SaveMacroCategory(name, 0, &reason);
    // An id of 0 or less means nothing was stored; a reason is shown only when the session gives
    // one.
    if (id <= 0) {
        if (!reason.isEmpty())
            prompter().message(reason, AppTitle, Prompter::Icon::Exclamation);
        return;
    }
    QTreeWidgetItem *item = AddItem(lstCateg, id, name);
    // The guard is muted here because the body was already confirmed above.
    m_filling = true;
    lstCateg->setCurrentItem(item);
    m_filling = false;
    lstCateg->scrollToItem(item);
    ChooseCategory();
}

void frmMacros::cmdNewMacro_Click()
{
    const int category = SelectedId(lstCateg);
    // A new macro needs a current category with a positive id.
    if (category <= 0)
        return;
    bool ok = false;
    const QString name = prompter().inputText(QStringLiteral("Enter macro name :"), AppTitle, QString(), &ok);
    if (!ok || name.isEmpty() || !ConfirmLeaveBody())
        return;
    QString reason;
    const int id = App::session().SaveMacro(name, category, 0, &reason);
    if (id <= 0) {
        if (!reason.isEmpty())
            prompter().message(reason, AppTitle, Prompter::Icon::Exclamation);
        return;
    }
    QTreeWidgetItem *item = AddItem(lstMacro, id, name);
    m_filling = true;
    lstMacro->setCurrentItem(item);
    m_filling = false;
    lstMacro->scrollToItem(item);
    cmdEditMacro->setEnabled(true);
    ChooseMacro();
    // The new macro is shown at once with editing switched on.
    SetEditValue(true);
}

void frmMacros::lstCateg_DblClick()
{
    RunCommand(QStringLiteral("lstCateg_DblClick()"), [this] {
        QTreeWidgetItem *item = lstCateg->currentItem();
        // Entries tagged 0 have no stored record behind them and cannot be renamed.
        if (!item || ItemData::tag(item).toInt() == 0)
            return;
        bool ok = false;
        const QString name = prompter().inputText(QStringLiteral("Modify category name :"), AppTitle, item->text(0), &ok);
        if (!ok || name.isEmpty())
            return;
        QString reason;
        // New categories are saved with 0 as the second argument; here the item's id is passed to
        // rename it.
        if (App::session().SaveMacroCategory(name, ItemData::tag(item).toInt(), &reason) > 0)
            item->setText(0, name);
        else if (!reason.isEmpty())
            prompter().message(reason, AppTitle, Prompter::Icon::Exclamation);
    });
}

void frmMacros::lstMacro_DblClick()
{
    RunCommand(QStringLiteral("lstMacro_DblClick()"), [this] {
        QTreeWidgetItem *item = lstMacro->currentItem();
        if (!item || ItemData::tag(item).toInt() == 0)
            return;
        bool ok = false;
        const QString name = prompter().inputText(QStringLiteral("Modify macro name :"), AppTitle, item->text(0), &ok);
        if (!ok || name.isEmpty())
            return;
        QString reason;
        if (App::session().SaveMacro(name, 0, ItemData::tag(item).toInt(), &reason) > 0) {
            item->setText(0, name);
            // The stored name is updated only when the renamed macro is the one shown, so the save
            // prompt names it correctly.
            if (m_bodyMacroId == ItemData::tag(item).toInt())
                m_bodyMacroName = name;
            setWindowTitle(QStringLiteral("Macro [") + name + QStringLiteral("]"));
        } else if (!reason.isEmpty()) {
            prompter().message(reason, AppTitle, Prompter::Icon::Exclamation);
        }
    });
}

void frmMacros::cmdDelCateg_Click()
{
    QTreeWidgetItem *item = lstCateg->currentItem();
    if (!item || ItemData::tag(item).toInt() == 0)
        return;
    const int id = ItemData::tag(item).toInt();
    const QString name = item->text(0);
    if (prompter().message(QStringLiteral("Are you sure you want to delete category '") + name + QStringLiteral("'?"),
                           AppTitle, Prompter::Icon::Question, Prompter::Buttons::YesNo)
        != Prompter::Answer::Yes)
        return;
    // The category's macros are read from the session after the question is answered, and any
    // macros at all block the delete.
    if (!App::session().GetMacroList(id).isEmpty()) {
        prompter().message(QStringLiteral("Cannot delete category '") + name + QStringLiteral("' because contains macros!"),
                           AppTitle, Prompter::Icon::Exclamation);
        return;
    }
    if (!App::session().DeleteMacroCategory(id))
        return;
    // Clearing the list changes its current item, so the guard is muted for it.
    m_filling = true;
    lstMacro->clear();
    m_filling = false;
    ShowText(QString());
    // Reloading picks a category again and refills the macro list from the session.
    LoadCategories();
}

void frmMacros::cmdDelMacro_Click()
{
    QTreeWidgetItem *item = lstMacro->currentItem();
    if (!item)
        return;
    if (prompter().message(QStringLiteral("Are you sure you want to delete macro '") + item->text(0) + QStringLiteral("'?"),
                           AppTitle, Prompter::Icon::Question, Prompter::Buttons::YesNo)
        != Prompter::Answer::Yes)
        return;
    // After a delete, the category's macros are listed again and the deleted body leaves the
    // screen.
    if (App::session().DeleteMacro(ItemData::tag(item).toInt()))
        ChooseCategory();
}

void frmMacros::cmdSaveMacro_Click()
{
    if (lstMacro->currentItem())
        SaveBody();
}

bool frmMacros::SaveBody()
{
    // With no macro shown, there is nothing to store and the caller may go on.
    if (m_bodyMacroId == 0)
        return true;
    const QString text = EditorText();
    // Another editor window may have deleted the macro; the typed text must not vanish unnoticed.
    if (!App::session().SaveMacroBody(m_bodyMacroId, text)) {
        prompter().message(QStringLiteral("The macro '") + m_bodyMacroName
                               + QStringLiteral("' no longer exists; its text was not saved."),
                           AppTitle, Prompter::Icon::Exclamation);
        return false;
    }
    // After a store, the editor and m_storedBody hold the same text, so ConfirmLeaveBody sees no
    // change.
    ShowText(text);
    m_storedBody = text;
    return true;
}

void frmMacros::cmdExportMacro_Click()
{
    const QString path = prompter().saveFile(QStringLiteral("Export file"),
                                             QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*.*"), QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    // Writes the editor's current text, saved or not.
    TextFile::write(path, EditorText());
}

void frmMacros::cmdImportMacro_Click()
{
    const QString path = prompter().openFile(QStringLiteral("Import file"),
                                             QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*.*"));
    if (path.isEmpty())
        return;
    // Only the editor changes; the macro keeps its stored body until Save, and ConfirmLeaveBody
    // will notice the difference.
    ShowText(TextFile::read(path));
}

void frmMacros::cmdReferences_Click()
{
    QTreeWidgetItem *item = lstMacro->currentItem();
    if (!item)
        return;
    const int id = ItemData::tag(item).toInt();
    const auto outcome = frmReferences::EditReferences(id, QStringLiteral("m"), this);
    if (outcome == frmReferences::Outcome::SourceMissing)
        prompter().message(QStringLiteral("The macro '") + item->text(0)
                               + QStringLiteral("' no longer exists; its references were not saved."),
                           AppTitle, Prompter::Icon::Exclamation);
    // The list is refreshed after any outcome except Cancelled, including SourceMissing.
    if (outcome != frmReferences::Outcome::Cancelled)
        FillReferences(id);
}

bool frmMacros::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == lstCateg || watched == lstMacro)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter renames the current entry.
            watched == lstCateg ? lstCateg_DblClick() : lstMacro_DblClick();
            return true;
        }
        if (key == Qt::Key_Delete) {
            (watched == lstCateg ? cmdDelCateg : cmdDelMacro)->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmMacros::closeEvent(QCloseEvent *event)
{
    // leave changes only when the confirmation finishes, so if it does not, the window stays open.
    bool leave = false;
    RunCommand(QStringLiteral("Form_Unload()"), [&] { leave = ConfirmLeaveBody(); });
    if (!leave) {
        event->ignore();
        return;
    }
    try {
        SaveWindowPlacement(this);
    } catch (...) {
        // Placement is a courtesy; the window closes in any case.
    }
    QWidget::closeEvent(event);
}
