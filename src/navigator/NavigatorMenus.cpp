/*
 * Builds the main window's menu bar, toolbar and five context menus, and routes keys and
 * right-clicks from the tree and list to commands. Menu entries and toolbar buttons call the same
 * member slots, buildMenus wiring the entries and Toolbar1_ButtonClick mapping button keys.
 * eventFilter watches both views and their viewports: it records the view last used in
 * m_focusView, opens context menus on the menu key, Shift+F10 or a right-button release, and
 * passes other list keys to lstRep_KeyDown. Before a context menu pops up, showListMenu and
 * showTreeMenu select the row or node under it and enable, hide or retitle entries for its kind,
 * the bin and the clipboard.
 */
#include "frmMain.h"
#include "NavigatorInternal.h"

#include "repository/RepositorySession.h"
#include "shell/AppState.h"
#include "shell/ErrorBox.h"
#include "transfer/ui/frmTransferLog.h"
#include "ImageList1.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolBar>
#include <QTreeWidget>

// The menus, the toolbar, the context menus and the keys of the main window.

using namespace Navigator;

void frmMain::buildMenus()
{
    // Adds an entry with an object name and connects it only when a slot is given; entries made
    // without one do nothing when triggered from this code.
    auto act = [this](QMenu *menu, const char *name, const QString &caption, void (frmMain::*slot)() = nullptr) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        if (slot)
            connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // With a parent the menu becomes a submenu of it; without one it is a top-level menu owned by
    // the window.
    auto menu = [this](const char *name, const QString &caption, QMenu *parentMenu = nullptr) {
        QMenu *m = parentMenu ? parentMenu->addMenu(caption) : new QMenu(caption, this);
        m->setObjectName(QLatin1String(name));
        return m;
    };

    mnuApplication = menu("mnuApplication", QStringLiteral("&File"));
    mnuNew = menu("mnuNew", QStringLiteral("&New"), mnuApplication);
    mnuNewDB = act(mnuNew, "mnuNewDB", QStringLiteral("&Database"), &frmMain::mnuNewDB_Click);
    mnuNewSampleDB = act(mnuNew, "mnuNewSampleDB", QStringLiteral("&Sample database"), &frmMain::mnuNewSampleDB_Click);
    mnuNew->addSeparator();
    mnuNewCategory = act(mnuNew, "mnuNewCategory", QStringLiteral("&Category"), &frmMain::mnuNewCategory_Click);
    mnuNew->addSeparator();
    mnuNewExcel = act(mnuNew, "mnuNewExcel", QStringLiteral("&Excel Report"), &frmMain::mnuNewExcel_Click);
    mnuOpen45 = act(mnuApplication, "mnuOpen45", QStringLiteral("O&pen DB"), &frmMain::mnuOpen45_Click);
    mnuSave = act(mnuApplication, "mnuSave", QStringLiteral("&Save"));
    mnuOptions = act(mnuApplication, "mnuOptions", QStringLiteral("&Options"), &frmMain::mnuOptions_Click);
    mnuExit = act(mnuApplication, "mnuExit", QStringLiteral("&Exit"), &frmMain::mnuExit_Click);

    mnuEdit = menu("mnuEdit", QStringLiteral("&Edit"));
    mnuCut = act(mnuEdit, "mnuCut", QStringLiteral("&Cut"), &frmMain::mnuCut_Click);
    mnuCut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    mnuCopy = act(mnuEdit, "mnuCopy", QStringLiteral("C&opy"), &frmMain::mnuCopy_Click);
    mnuCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuPaste = act(mnuEdit, "mnuPaste", QStringLiteral("&Paste"), &frmMain::mnuPaste_Click);
    mnuPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    // The Cut, Copy and Paste keys act wherever focus is inside this window.
    for (QAction *a : {mnuCut, mnuCopy, mnuPaste})
        a->setShortcutContext(Qt::WindowShortcut);
    mnuDelete = act(mnuEdit, "mnuDelete", QStringLiteral("&Delete"), &frmMain::mnuRDelete_Click);
    // The tab text only shows F2 beside the entry; no shortcut is set here, and F2 in the list is
    // caught by eventFilter.
    mnuRename = act(mnuEdit, "mnuRename", QStringLiteral("Re&name\tF2"), &frmMain::mnuRename_Click);
    mnuCheckIn1 = act(mnuEdit, "mnuCheckIn1", QStringLiteral("Check In"), &frmMain::mnuCheckIn_Click);
    mnuCheckOut1 = act(mnuEdit, "mnuCheckOut1", QStringLiteral("Check Out"), &frmMain::mnuCheckOut_Click);
    mnuWorkingFiles1 = act(mnuEdit, "mnuWorkingFiles1", QStringLiteral("Working Files"), &frmMain::mnuWorkingFiles_Click);
    // The check entries are enabled or disabled just before the Edit menu opens, from the current
    // list row.
    connect(mnuEdit, &QMenu::aboutToShow, this, &frmMain::mnuEdit_Click);

    mnuView = menu("mnuView", QStringLiteral("&View"));
    mnuFind = act(mnuView, "mnuFind", QStringLiteral("&Find"));
    mnuViewRefresh = act(mnuView, "mnuViewRefresh", QStringLiteral("&Refresh"), &frmMain::mnuViewRefresh_Click);
    mnuViewRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    mnuViewProp = act(mnuView, "mnuViewProp", QStringLiteral("&Properties"), &frmMain::mnuViewProp_Click);
    // Alt with either Return key opens properties; lstRep_KeyDown leaves Enter with Alt alone so
    // these shortcuts get it.
    mnuViewProp->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)});

    mnuTools = menu("mnuTools", QStringLiteral("&Tools"));
    mnuDSN = act(mnuTools, "mnuDSN", QStringLiteral("&DSN"), &frmMain::mnuDSN_Click);
    mnuMacro = act(mnuTools, "mnuMacro", QStringLiteral("&Macro Editor"), &frmMain::mnuMacro_Click);
    mnuRights = act(mnuTools, "mnuRights", QStringLiteral("&User rights"), &frmMain::mnuRights_Click);
    mnuUserRep = act(mnuTools, "mnuUserRep", QStringLiteral("User &reports"), &frmMain::mnuUserRep_Click);
    mnuImport = act(mnuTools, "mnuImport", QStringLiteral("&Import reports"), &frmMain::mnuImport_Click);
    mnuExport = act(mnuTools, "mnuExport", QStringLiteral("&Export reports"), &frmMain::mnuExport_Click);
    QAction *mnuTransferLog = act(mnuTools, "mnuTransferLog", QStringLiteral("Transfer history"));
    // Opens the transfer history with the main window as its parent.
    connect(mnuTransferLog, &QAction::triggered, this, [this] { ShowTransferLog(this); });

    // The Quick Search entries are added without connections.
    mnuQSearch = menu("mnuQSearch", QStringLiteral("&Quick Search"));
    mnuQSearch->addAction(QStringLiteral("&Search"));
    QMenu *qsNew = mnuQSearch->addMenu(QStringLiteral("&New"));
    qsNew->addAction(QStringLiteral("&Search Category"));
    qsNew->addAction(QStringLiteral("Quick Search"));
    mnuQSearch->addAction(QStringLiteral("&Delete"));
    mnuQSearch->addAction(QStringLiteral("&Properties"));

    mnuHelp = menu("mnuHelp", QStringLiteral("&Help"));
    mnuZATHelp = act(mnuHelp, "mnuZATHelp", QStringLiteral("&Contents"));
    mnuAboutUs = act(mnuHelp, "mnuAboutUs", QStringLiteral("&About Velmora"), &frmMain::mnuAboutUs_Click);

    for (QMenu *m : {mnuApplication, mnuEdit, mnuView, mnuTools, mnuQSearch, mnuHelp})
        menuBar()->addMenu(m);

    // Report row
    mnuFile = menu("mnuFile", QStringLiteral("mnuFile"));
    // These two entries reflect the double-click mode, which the lambda below keeps in step.
    mnuOpNewRep = act(mnuFile, "mnuOpNewRep", QStringLiteral("Create new report"), &frmMain::mnuOpNewRep_Click);
    mnuOpExRep = act(mnuFile, "mnuOpExRep", QStringLiteral("Create report in existing workbook"), &frmMain::mnuOpExRep_Click);
    mnuOpNewRep->setCheckable(true);
    mnuOpExRep->setCheckable(true);
    // The marks show the double-click mode, which only Options changes: using an entry must not
    // flip its mark.
    for (QAction *a : {mnuOpNewRep, mnuOpExRep})
        connect(a, &QAction::triggered, this, [this] {
            // Runs after the entry's own slot, which was connected first, and sets both marks from
            // App::OpenInExistingWorkbook again, undoing the toggle a checkable action makes on
            // trigger.
            mnuOpExRep->setChecked(App::OpenInExistingWorkbook);
            mnuOpNewRep->setChecked(!App::OpenInExistingWorkbook);
        });
    // The separators are kept so that showListMenu can hide them with the workbook entries.
    sepWorkbook1 = mnuFile->addSeparator();
    mnuProcessRep = act(mnuFile, "mnuProcessRep", QStringLiteral("Process Report"), &frmMain::mnuProcessRep_Click);
    sepWorkbook2 = mnuFile->addSeparator();
    mnuRCut = act(mnuFile, "mnuRCut", QStringLiteral("&Cut"), &frmMain::mnuCut_Click);
    mnuRCopy = act(mnuFile, "mnuRCopy", QStringLiteral("C&opy"), &frmMain::mnuCopy_Click);
    mnuRPaste = act(mnuFile, "mnuRPaste", QStringLiteral("&Paste"), &frmMain::mnuPaste_Click);
    mnuFile->addSeparator();
    mnuRDelete = act(mnuFile, "mnuRDelete", QStringLiteral("&Delete"), &frmMain::mnuRDelete_Click);
    act(mnuFile, "mnuRRename", QStringLiteral("Re&name\tF2"), &frmMain::mnuRename_Click);
    mnuFile->addSeparator();
    mnuCheckIn = act(mnuFile, "mnuCheckIn", QStringLiteral("Check In"), &frmMain::mnuCheckIn_Click);
    mnuCheckOut = act(mnuFile, "mnuCheckOut", QStringLiteral("Check Out"), &frmMain::mnuCheckOut_Click);
    mnuWorkingFiles = act(mnuFile, "mnuWorkingFiles", QStringLiteral("Working Files"), &frmMain::mnuWorkingFiles_Click);
    mnuFile->addSeparator();
    mnuDrepturi = act(mnuFile, "mnuDrepturi", QStringLiteral("&User rights"), &frmMain::mnuRights_Click);
    mnuFile->addSeparator();
    mnuRepProp = act(mnuFile, "mnuRepProp", QStringLiteral("Properties"), &frmMain::mnuRepProp_Click);

    // Category row
    mnuCategory = menu("mnuCategory", QStringLiteral("mnuCategory"));
    mnuOpen = act(mnuCategory, "mnuOpen", QStringLiteral("Open"), &frmMain::mnuOpen_Click);
    mnuCategory->addSeparator();
    mnuCatCut = act(mnuCategory, "mnuCatCut", QStringLiteral("&Cut"), &frmMain::mnuCut_Click);
    mnuCatCopy = act(mnuCategory, "mnuCatCopy", QStringLiteral("C&opy"), &frmMain::mnuCopy_Click);
    mnuCatPaste = act(mnuCategory, "mnuCatPaste", QStringLiteral("&Paste"), &frmMain::mnuPaste_Click);
    mnuCategory->addSeparator();
    mnuCDelete = act(mnuCategory, "mnuCDelete", QStringLiteral("&Delete"), &frmMain::mnuRDelete_Click);
    act(mnuCategory, "mnuCRename", QStringLiteral("Re&name\tF2"), &frmMain::mnuRename_Click);
    mnuCategory->addSeparator();
    mnuCatProp = act(mnuCategory, "mnuCatProp", QStringLiteral("Properties"), &frmMain::mnuCatProp_Click);

    // Tree node
    mnuCategory2 = menu("mnuCategory2", QStringLiteral("mnuCategory2"));
    mnuOpen2 = act(mnuCategory2, "mnuOpen2", QStringLiteral("&Open"), &frmMain::mnuOpen2_Click);
    mnuCategory2->addSeparator();
    mnuCat1Cut = act(mnuCategory2, "mnuCat1Cut", QStringLiteral("&Cut"), &frmMain::mnuCut_Click);
    mnuCat1Copy = act(mnuCategory2, "mnuCat1Copy", QStringLiteral("C&opy"), &frmMain::mnuCopy_Click);
    mnuCat1Paste = act(mnuCategory2, "mnuCat1Paste", QStringLiteral("&Paste"), &frmMain::mnuPaste_Click);
    // Kept so showTreeMenu can hide it along with the entries it separates when the bin node is
    // clicked.
    sepCat1Paste = mnuCategory2->addSeparator();
    mnuCCDelete = act(mnuCategory2, "mnuCCDelete", QStringLiteral("&Delete"), &frmMain::mnuRDelete_Click);
    mnuCCRename = act(mnuCategory2, "mnuCCRename", QStringLiteral("Re&name\tF2"), &frmMain::mnuRename_Click);
    mnuCategory2->addSeparator();
    mnuCateg2Prop = act(mnuCategory2, "mnuCateg2Prop", QStringLiteral("&Properties"), &frmMain::mnuCateg2Prop_Click);

    // Empty list area
    mnuOthers = menu("mnuOthers", QStringLiteral("mnuOthers"));
    mnuOFind = act(mnuOthers, "mnuOFind", QStringLiteral("&Find"));
    mnuOthers->addSeparator();
    mnuLPaste = act(mnuOthers, "mnuLPaste", QStringLiteral("&Paste"), &frmMain::mnuPaste_Click);
    mnuOthers->addSeparator();
    mnuORefresh = act(mnuOthers, "mnuORefresh", QStringLiteral("&Refresh"), &frmMain::mnuViewRefresh_Click);
    mnuOthers->addSeparator();
    mnuONew = menu("mnuONew", QStringLiteral("&New"), mnuOthers);
    mnuONewCategory = act(mnuONew, "mnuONewCategory", QStringLiteral("&Category"), &frmMain::mnuNewCategory_Click);
    mnuONew->addSeparator();
    mnuONewExcelRep = act(mnuONew, "mnuONewExcelRep", QStringLiteral("&Excel Report"), &frmMain::mnuNewExcel_Click);
    // The Import entry of the empty-area menu sits under its own separator.
    sepImportDocs = mnuOthers->addSeparator();
    mnuImportDocs = act(mnuOthers, "mnuImportDocs", QStringLiteral("&Import"), &frmMain::mnuImportDocs_Click);

    // Recycle bin row
    mnuDelItem = menu("mnuDelItem", QStringLiteral("mnuDelItem"));
    mnuRestoreItem = act(mnuDelItem, "mnuRestoreItem", QStringLiteral("&Restore"), &frmMain::mnuRestoreItem_Click);
    mnuDelItem->addSeparator();
    mnuDelItemProp = act(mnuDelItem, "mnuDelItemProp", QStringLiteral("&Properties"), &frmMain::mnuDelItemProp_Click);
}

void frmMain::buildToolbar()
{
    Toolbar1 = addToolBar(QStringLiteral("Toolbar1"));
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setIconSize(QSize(16, 16));
    struct Button {
        const char *key;
        const char *tip;
        int image;
    };
    // An image of 0 makes the icon come from the button key through toolbarIcon instead of the
    // numbered list.
    const Button buttons[] = {
        {"Exit", "Exit", 0},         {"keyOpen", "Open database", 25}, {"keySave", "Save", 0},
        {"Cut", "Cut", 0},           {"Copy", "Copy", 0},              {"Paste", "Paste", 0},
        {"Delete", "Delete", 26},    {"Refresh", "Refresh", 0},        {"Find", "Find", 11},
        {"Properties", "Properties", 0}, {"DSN", "DSN", 8},            {"keyMacro", "Macro Editor", 9},
        {"keyUsers", "User rights", 30}, {"keyUserRep", "User / Reports", 13}, {"keyImport", "Import reports", 21},
        {"keyExport", "Export reports", 15}, {"keyHelp", nullptr, 0},
    };
    Toolbar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const Button &b : buttons) {
        const QString key = QLatin1String(b.key);
        // The caption doubles as the tooltip; a button without one has an empty caption too.
        QAction *a = Toolbar1->addAction(b.image ? ImageList1::icon(b.image) : ImageList1::toolbarIcon(key),
                                         b.tip ? QString::fromLatin1(b.tip) : QString());
        a->setObjectName(key);
        a->setData(key);
        // A button with no tip gets an empty tooltip.
        a->setToolTip(b.tip ? QString::fromLatin1(b.tip) : QString());
        connect(a, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key); });
        // A separator follows each of these five buttons, splitting the toolbar into groups.
        if (key == QLatin1String("keySave") || key == QLatin1String("Paste") || key == QLatin1String("Refresh")
            || key == QLatin1String("Properties") || key == QLatin1String("keyUserRep"))
            Toolbar1->addSeparator();
    }
}

void frmMain::Toolbar1_ButtonClick(const QString &key)
{
    RunCommand(QStringLiteral("Toolbar1_ButtonClick()"), [&] {
        // Keys missing from this table, such as keySave, Find and keyHelp, do nothing when
        // clicked.
        static const QHash<QString, void (frmMain::*)()> commands = {
            {QStringLiteral("Exit"), &frmMain::mnuExit_Click},
            {QStringLiteral("keyOpen"), &frmMain::mnuOpen45_Click},
            {QStringLiteral("Cut"), &frmMain::mnuCut_Click},
            {QStringLiteral("Copy"), &frmMain::mnuCopy_Click},
            {QStringLiteral("Paste"), &frmMain::mnuPaste_Click},
            {QStringLiteral("Delete"), &frmMain::mnuRDelete_Click},
            {QStringLiteral("Refresh"), &frmMain::mnuViewRefresh_Click},
            {QStringLiteral("Properties"), &frmMain::mnuViewProp_Click},
            {QStringLiteral("DSN"), &frmMain::mnuDSN_Click},
            {QStringLiteral("keyMacro"), &frmMain::mnuMacro_Click},
            {QStringLiteral("keyUsers"), &frmMain::mnuRights_Click},
            {QStringLiteral("keyUserRep"), &frmMain::mnuUserRep_Click},
            {QStringLiteral("keyImport"), &frmMain::mnuImport_Click},
            {QStringLiteral("keyExport"), &frmMain::mnuExport_Click},
        };
        auto it = commands.constFind(key);
        if (it != commands.cend())
            (this->*it.value())();
    });
}

bool frmMain::lstRep_KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // With no tree node selected no key is handled, so the event goes on to the list itself.
    if (!selectedNode())
        return false;
    bool handled = false;
    RunCommand(QStringLiteral("modMain.lstRep_KeyDown()"), [&] {
        const bool inBin = selectedNodeKey() == BinKey;
        // Ctrl+A selects all only with no Shift or Alt held as well.
        if (key == Qt::Key_A && (modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) == Qt::ControlModifier) {
            lstRep->selectAll();
            handled = true;
        } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(modifiers & Qt::AltModifier)) {
            QTreeWidgetItem *item = selectedListItem();
            if (!item)
                return;
            handled = true;
            const QString k = ItemData::key(item);
            // Enter on a bin row shows its properties.
            if (inBin) {
                mnuDelItemProp_Click();
            } else if (kindOf(k) == QLatin1Char('c')) {
                const int id = ItemData::idOfKey(k);
                // The category may have no tree node; the list is loaded all the same.
                QTreeWidgetItem *node = m_nodes.value(QStringLiteral("c%1").arg(id));
                if (node) {
                    selectNode(node);
                    twRep->scrollToItem(node);
                }
                LoadListView(id);
            } else if (kindOf(k) == QLatin1Char('r')) {
                BusyCursor busy;
                // Enter on a report opens it.
                OpenReportOnEnter(ItemData::idOfKey(k));
            }
        } else if (key == Qt::Key_Delete) {
            // Delete in the bin empties the whole bin, whatever rows are selected.
            handled = true;
            if (inBin)
                EmptyRecycleBin();
            else
                mnuRDelete_Click();
        }
    });
    return handled;
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    // m_focusView records which view the user last worked in, which listHasFocus and the commands
    // read.
    if (event->type() == QEvent::FocusIn && (watched == lstRep || watched == twRep))
        m_focusView = static_cast<QWidget *>(watched);
    // Keys that a label editor lets through (Enter ends the edit) are not commands.
    if (event->type() == QEvent::KeyPress && m_editing == 0) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The menu key, or Shift+F10 with no other modifier, opens the context menu at the centre
        // of the selected item, or at the top middle of the viewport when none is selected.
        const bool menuKey = key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
        if (menuKey && (watched == lstRep || watched == twRep)) {
            auto *view = static_cast<QTreeWidget *>(watched);
            m_focusView = view;
            QTreeWidgetItem *item = view == lstRep ? selectedListItem() : selectedNode();
            const QPoint at = item ? view->visualItemRect(item).center() : QPoint(view->viewport()->width() / 2, 0);
            // With no selected node the tree shows no menu, yet the key is still consumed.
            if (view == lstRep)
                showListMenu(item, view->viewport()->mapToGlobal(at));
            else if (item)
                showTreeMenu(item, view->viewport()->mapToGlobal(at));
            return true;
        }
        // F2 renames the row, whichever of its cells is current.
        if (watched == lstRep && key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier) {
            if (QTreeWidgetItem *item = selectedListItem())
                lstRep->editItem(item, 0);
            // F2 is consumed even when no row is selected.
            return true;
        }
        if (watched == lstRep) {
            m_focusView = lstRep;
            // Keys that lstRep_KeyDown leaves unhandled fall through to the list's own handling.
            if (lstRep_KeyDown(key->key(), key->modifiers()))
                return true;
        } else if (watched == twRep && key->key() == Qt::Key_Delete) {
            m_focusView = twRep;
            // Delete on the tree runs the same delete command as the menus.
            mnuRDelete_Click();
            return true;
        }
    }
    // Mouse events arrive at the viewports, not the views, so right-clicks are caught there on
    // release.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (watched == lstRep->viewport()) {
            m_focusView = lstRep;
            lstRep_MouseUp(pos);
            return true;
        }
        if (watched == twRep->viewport()) {
            m_focusView = twRep;
            twRep_MouseUp(pos);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- context menus

void frmMain::setCheckEntries(QAction *checkIn, QAction *checkOut, bool fromContextMenu)
{
    QTreeWidgetItem *item = selectedListItem();
    const bool reportRow = item && kindOf(ItemData::key(item)) == QLatin1Char('r');
    // From the Edit menu both entries are disabled unless the list has focus and a row is
    // selected.
    if (!fromContextMenu && (!listHasFocus() || !item)) {
        checkIn->setEnabled(false);
        checkOut->setEnabled(false);
        return;
    }
    // From a context menu with no row the entries keep their previous state.
    if (!item)
        return;
    // A row counts as held when its holder column, column 4, has text.
    const bool held = !item->text(4).isEmpty();
    checkOut->setEnabled(!held);
    if (!held)
        checkIn->setEnabled(false);
    else
        checkIn->setEnabled(!fromContextMenu || (reportRow && !App::session().IsCheckedOutByOther(ItemData::idOfKey(ItemData::key(item)))));
}

void frmMain::lstRep_MouseUp(const QPoint &pos)
{
    showListMenu(lstRep->itemAt(pos), lstRep->viewport()->mapToGlobal(pos));
}

void frmMain::showListMenu(QTreeWidgetItem *item, const QPoint &globalPos)
{
    RunCommand(QStringLiteral("lstRep_MouseUp"), [&] {
        if (item) {
            // Right-clicking an unselected row makes it the only selection; right-clicking a
            // selected row keeps a selection of several rows.
            if (!item->isSelected()) {
                lstRep->clearSelection();
                item->setSelected(true);
            }
            // The row becomes current without the selection being changed again.
            lstRep->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        } else {
            lstRep->clearSelection();
        }
        const QString nodeKey = selectedNodeKey();
        QMenu *menu = nullptr;
        const QChar kind = kindOf(ItemData::key(item));
        if (item && kind == QLatin1Char('r')) {
            // With no tree node selected no menu shows.
            if (nodeKey.isEmpty())
                return;
            if (nodeKey == BinKey) {
                menu = mnuDelItem;
            } else {
                mnuRPaste->setEnabled(IsOurClipboard());
                setCheckEntries(mnuCheckIn, mnuCheckOut, true);
                // The workbook entries and their two separators show only for rows whose version
                // column equals the session's report type.
                const bool own = item->text(2) == RepositorySession::VelmoraReportType();
                for (QAction *a : {mnuOpNewRep, mnuOpExRep, mnuProcessRep, sepWorkbook1, sepWorkbook2})
                    a->setVisible(own);
                menu = mnuFile;
            }
        } else if (item) {
            if (nodeKey.isEmpty())
                return;
            if (nodeKey == BinKey) {
                menu = mnuDelItem;
            } else {
                mnuCatPaste->setEnabled(IsOurClipboard());
                menu = mnuCategory;
            }
        } else {
            // A click on empty list space in the bin shows no menu.
            if (nodeKey.isEmpty() || nodeKey == BinKey)
                return;
            mnuLPaste->setEnabled(IsOurClipboard());
            menu = mnuOthers;
        }
        // popup returns at once; the chosen entry's slot runs later.
        menu->popup(globalPos);
    });
}

void frmMain::twRep_MouseUp(const QPoint &pos)
{
    showTreeMenu(twRep->itemAt(pos), twRep->viewport()->mapToGlobal(pos));
}

void frmMain::showTreeMenu(QTreeWidgetItem *node, const QPoint &globalPos)
{
    RunCommand(QStringLiteral("modMain.twRep_MouseUp()"), [&] {
        if (!node)
            return;
        // The node is selected first, so the menu's commands act on it; the root is selected too
        // but gets no menu.
        selectNode(node);
        const QString key = ItemData::key(node);
        if (key == RootKey)
            return;
        const bool bin = key == BinKey;
        // On the bin node the cut, copy, paste and rename entries and the paste separator are
        // hidden.
        for (QAction *a : {mnuCat1Cut, mnuCat1Copy, mnuCat1Paste, sepCat1Paste, mnuCCRename})
            a->setVisible(!bin);
        if (bin) {
            // On the bin node the delete entry becomes the empty-bin entry, disabled when the bin
            // is already empty.
            mnuCCDelete->setText(QStringLiteral("Empty Recycle Binn"));
            mnuCCDelete->setEnabled(!App::session().IsRecycleBinEmpty());
        } else {
            mnuCCDelete->setText(QStringLiteral("Delete"));
            mnuCCDelete->setEnabled(true);
            // Paste is enabled only when the clipboard holds items from this program.
            mnuCat1Paste->setEnabled(IsOurClipboard());
        }
        mnuCategory2->popup(globalPos);
    });
}

// The Edit menu passes false, so the list's focus and selection decide the check entries.
void frmMain::mnuEdit_Click() { setCheckEntries(mnuCheckIn1, mnuCheckOut1, false); }

// ---- commands

void frmMain::mnuViewRefresh_Click() { RefreshMe(); }

void frmMain::mnuOpen_Click()
{
    // Opens the selected row as a double-click would.
    lstRep_DblClick(selectedListItem());
}

void frmMain::mnuOpen2_Click()
{
    QTreeWidgetItem *node = selectedNode();
    if (!node)
        return;
    // Expands the node and shows its contents in the list.
    node->setExpanded(true);
    LoadListView(ItemData::idOfKey(ItemData::key(node)));
}

void frmMain::mnuRename_Click()
{
    if (listHasFocus()) {
        // In the list, bin rows cannot be renamed.
        if (QTreeWidgetItem *item = selectedListItem(); item && selectedNodeKey() != BinKey)
            startListEdit(item);
    } else if (QTreeWidgetItem *node = selectedNode(); node && (node->flags() & Qt::ItemIsEditable)) {
        twRep->setFocus();
        twRep->editItem(node, 0);
    }
}

void frmMain::lstRep_DblClick(QTreeWidgetItem *item)
{
    RunCommand(QStringLiteral("modMain.lstRep_DblClick()"), [&] {
        if (!item)
            return;
        // As with a right-click, an unselected row becomes the only selection.
        if (!item->isSelected()) {
            lstRep->clearSelection();
            item->setSelected(true);
        }
        lstRep->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        // In the bin a double-click shows properties instead of opening.
        if (selectedNodeKey() == BinKey) {
            mnuDelItemProp_Click();
            return;
        }
        const QString key = ItemData::key(item);
        const int id = ItemData::idOfKey(key);
        // A category row opens that category: the list is loaded and its tree node selected and
        // scrolled into view.
        if (kindOf(key) == QLatin1Char('c')) {
            LoadListView(id);
            if (QTreeWidgetItem *node = m_nodes.value(key)) {
                selectNode(node);
                twRep->scrollToItem(node);
                // The path box is set only for ids above 0.
                if (id > 0)
                    txtRep->setText(fullPath(node));
            }
        } else if (kindOf(key) == QLatin1Char('r')) {
            // A report opens in the mode chosen in Options, the one the report menu marks.
            OpenReportByMode(id);
        }
    });
}

