/*
 * Tests the repository session library and the main navigator window built on it. Library tests
 * drive RepositorySession directly, once per backend from TestDb::addBackends, through categories,
 * reports, the recycle bin, clipboard markers and deep copies, and read the results back with SQL
 * counts. Window tests build a new frmMain over a fresh repository with openMain and act on it as
 * a user would: mouse clicks, keys, menu actions and modal windows handled through onModal. They
 * then read the tree twRep, the list lstRep, the menus and the status panels. A ScriptedPrompter
 * records every message box and supplies the queued answers, choices and file names, so no box
 * waits for a person. Item keys are "c" or "r" followed by an id, with c1 the root and c2 the
 * recycle bin, and cleanup destroys the window after every test.
 */
#include "ModalAction.h"
#include "RowDump.h"
#include "ScriptedPrompter.h"
#include "TestDb.h"

#include "navigator/DocProp.h"
#include "navigator/frmCatProp.h"
#include "navigator/frmMain.h"
#include "navigator/frmRepProp.h"
#include "repository/AppError.h"
#include "repository/Sql.h"
#include "shell/AppState.h"
#include "shell/ConnectDialog.h"
#include "shell/ItemData.h"
#include "shell/Settings.h"
#include "shell/frmOptions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStatusBar>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>
#include <functional>

namespace {

// Runs a single-value query, usually a Count(*), and returns it as an int.
int count(RepositorySession &s, const QString &sql) { return Sql::scalar(s.Connection(), sql).toInt(); }

// A report with every row that hangs on it: sheet settings, columns, data-source link and view,
// macro reference, role grant.
int fullReport(RepositorySession &s, int category, const QString &name)
{
    // Builds a report with one row in each table that refers to it, so delete, empty and copy
    // tests can count what follows the report.
    QSqlDatabase db = s.Connection();
    const int id = s.NewReport(category, RepositorySession::KindExcel, name).IdReport;
    Sql::insert(db, "ZAT_ExcelSheetSettings", "IdSetting", {{"IdReport", id}, {"SheetName", "Sheet"}, {"FontSize", 9}});
    Sql::insert(db, "ZAT_ReportCols", "IdReportCol", {{"IdReport", id}, {"Name", "A"}, {"Width", 10}});
    Sql::insert(db, "ZAT_ReportCols", "IdReportCol", {{"IdReport", id}, {"Name", "B"}, {"Width", 20}});
    // Every call makes its own data source and view, so two full reports do not share a view
    // unless a test links one on purpose.
    const int ds = Sql::insert(db, "ZAT_DataSource", "IdDataSource", {{"Name", "ds"}});
    const int view = Sql::insert(db, "ZAT_SQLViews", "IdSQLView", {{"strSQLView", "Select 1"}});
    Sql::insert(db, "ZAT_ReportDS", "IdReportDS", {{"IdReport", id}, {"IdSQLView", view}, {"IdDataSource", ds}});
    // The macro and role are new rows each call; the reference and the role grant tie them to this
    // report only.
    const int macro = Sql::insert(db, "ZAT_Macros", "IdMacro", {{"MacroName", "m"}});
    Sql::insert(db, "ZAT_References", "IdReference", {{"IdSource", id}, {"IdMacro", macro}, {"Tip", "r"}});
    const int role = Sql::insert(db, "ZAT_Role", "IdRole", {{"Role", "r"}});
    Sql::insert(db, "ZAT_Role_Report", "IdLeg", {{"IdRole", role}, {"IdReport", id}});
    // The two values are bound to the placeholders in order: a 50-character SyncronizeCode and the
    // macro text "body". The copy test expects a copy to drop the first and keep the second.
    Sql::exec(db, QStringLiteral("Update ZAT_Report Set SyncronizeCode = ?, Macro = ? Where IdReport = %1").arg(id),
              {QString(50, QChar('7')), "body"});
    return id;
}

QList<int> ids(const RepositorySession::CategoryList &list)
{
    // Keeps the list order, so a comparison checks the order as well as the members.
    QList<int> r;
    for (const auto &c : list)
        r << c.IdCategory;
    return r;
}

QList<int> ids(const RepositorySession::ReportList &list)
{
    // Report ids in the order the session returned them.
    QList<int> r;
    for (const auto &c : list)
        r << c.IdReport;
    return r;
}

QList<int> liveReports(RepositorySession &s, int category)
{
    // Ids of the live reports in a category; the tests pass -1 to get the live reports of every
    // category.
    QList<int> r;
    for (const ReportRow &row : s.GetReportRows(category))
        r << row.IdReport;
    return r;
}

QStringList texts(QTreeWidget *list)
{
    // Column 0 of each top-level row in display order, so a comparison also checks sorting.
    QStringList r;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        r << list->topLevelItem(i)->text(0);
    return r;
}

QTreeWidgetItem *listItem(frmMain *m, const QString &key)
{
    // Linear search by ItemData key. It returns nullptr when the row is not shown, which tests use
    // to check that a row went away.
    for (int i = 0; i < m->lstRep->topLevelItemCount(); ++i)
        if (ItemData::key(m->lstRep->topLevelItem(i)) == key)
            return m->lstRep->topLevelItem(i);
    return nullptr;
}

// Viewport coordinates of the item's centre, which is where synthesized mouse events are sent; the
// item must be scrolled into view first.
QPoint centre(QTreeWidget *view, QTreeWidgetItem *item) { return view->visualItemRect(item).center(); }

} // namespace

// Holds the main window under test in m, which is reset to null whenever the window is destroyed,
// so cleanup only touches a window that still exists.
class TestNavigator : public QObject {
    Q_OBJECT

    frmMain *m = nullptr;

    // A fresh repository on backend and a new main window showing it.
    frmMain *openMain(const QString &backend = QStringLiteral("sqlite"))
    {
        // The previous window goes before the session is replaced, so no window is left showing
        // the old repository.
        frmMain::destroyInstance();
        TestDb::freshAppSession(backend);
        m = frmMain::instance();
        m->show();
        // Only a warning: activation can fail on some platforms, and the tests that need an active
        // window call activateMain themselves.
        if (!QTest::qWaitForWindowActive(m))
            qWarning("main window not active");
        return m;
    }

    // Window shortcuts act in the active window; a modal window that closed may have left none.
    void activateMain()
    {
        // Keyboard shortcuts reach only the active window, so key tests after a modal window call
        // this first.
        QApplication::setActiveWindow(m);
        QTRY_VERIFY(QApplication::activeWindow() == m);
    }
    void focusList()
    {
        // Focus decides which view a command acts on, so the helper waits until the window reports
        // the list as focused.
        m->lstRep->setFocus();
        QTRY_VERIFY(m->listHasFocus());
    }
    void focusTree()
    {
        // Same as focusList for the tree; commands such as Cut or Delete then act on the tree's
        // node.
        m->twRep->setFocus();
        QTRY_VERIFY(m->treeHasFocus());
    }
    void clickNode(const QString &key)
    {
        // Tree items can be collapsed away; findByKey returning null fails here rather than in the
        // click.
        QTreeWidgetItem *node = ItemData::findByKey(m->twRep, key);
        QVERIFY(node);
        // Scrolling first keeps the centre point inside the viewport, so the click reaches the
        // item.
        m->twRep->scrollToItem(node);
        QTest::mouseClick(m->twRep->viewport(), Qt::LeftButton, {}, centre(m->twRep, node));
        // A click that missed or was ignored fails here, at the click, rather than later.
        QCOMPARE(m->selectedNodeKey(), key);
    }
    void selectOnly(const QStringList &keys)
    {
        // Selection is set directly, so the current item does not move and no click, edit or
        // double-click timing is involved.
        m->lstRep->clearSelection();
        for (const QString &k : keys) {
            QTreeWidgetItem *item = listItem(m, k);
            // A missing row fails the check and returns from this helper only; the test goes on
            // with the rows that were found.
            QVERIFY2(item, qPrintable(k));
            item->setSelected(true);
        }
    }
    QLineEdit *openEditor(QTreeWidget *view)
    {
        // The item editor is a QLineEdit child of the viewport; only a visible one counts, as a
        // closed editor may still exist hidden.
        for (QLineEdit *e : view->viewport()->findChildren<QLineEdit *>())
            if (e->isVisible())
                return e;
        return nullptr;
    }
    // Types text into the open editor of view and ends the edit with Enter (committed queued).
    void commitEdit(QTreeWidget *view, const QString &text, bool keep = false)
    {
        // Null when no edit is open, for example when a refused command never opened one.
        QLineEdit *editor = openEditor(view);
        QVERIFY(editor);
        // With keep set the editor's text is left as it is, so Enter commits the name unchanged.
        if (!keep)
            editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The commit runs later from the event loop, so the helper waits until the editor has
        // closed.
        QTRY_VERIFY(!openEditor(view));
    }
    void rightClick(QTreeWidget *view, const QPoint &pos)
    {
        // Right-click at a viewport point, which opens the context menu that the row or the empty
        // area under it has.
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, pos);
    }
    void closeMenus()
    {
        // Hides every context menu the tests open, so an open popup cannot take the next click or
        // stay visible into the next check.
        for (QMenu *menu : {m->mnuFile, m->mnuCategory, m->mnuCategory2, m->mnuOthers, m->mnuDelItem})
            menu->hide();
    }
    // A click on one cell of a list row, as a person makes it (no double-click).
    void clickCell(QTreeWidgetItem *item, int column)
    {
        // Index of the given column in the item's row, so the click lands on that cell and not on
        // the row's first column.
        const QModelIndex index = m->lstRep->model()->index(m->lstRep->indexOfTopLevelItem(item), column);
        QTest::mouseClick(m->lstRep->viewport(), Qt::LeftButton, {}, m->lstRep->visualRect(index).center());
    }
    // Long enough for a click on a selected row to have started its delayed label edit.
    static void waitPastDoubleClick() { QTest::qWait(QApplication::doubleClickInterval() + 150); }
    // Another administrator's console on the repository the main window shows.
    static void connectOther(RepositorySession &other)
    {
        // A second session on the same repository: a file database is opened by path and a server
        // by the same connection details, with an empty password.
        RepositorySession &s = App::session();
        if (s.DatabaseKind() == RepositorySession::FileDatabase)
            other.OpenFile(s.DatabasePath());
        else
            other.OpenServer(s.ServerName(), s.ServerPort(), s.DatabaseName(), s.UserName(), QString());
    }

private Q_SLOTS:
    // Opening another repository closes the old connection before removing it.
    void init() { QTest::failOnWarning(QRegularExpression("removeDatabase")); }
    void cleanup()
    {
        // Menus are hidden only while a window still exists; then the window is destroyed so each
        // test starts from openMain.
        if (m)
            closeMenus();
        frmMain::destroyInstance();
        m = nullptr;
    }

    // ---- library

    void newItemsAndNames_data() { TestDb::addBackends(); }
    void newItemsAndNames()
    {
        // Each library test runs once per backend row added by TestDb::addBackends.
        QFETCH(QString, backend);
        RepositorySession s;
        TestDb::freshRepository(s, backend);
        // The name mixes a single quote, a percent sign, double quotes and non-ASCII letters, so
        // quoting or encoding faults would change it on the way through SQL.
        const QString odd = QStringLiteral("O'Brien 100% \"ș日本\"");
        const CategoryItem a = s.NewCategory(1, odd);
        const CategoryItem b = s.NewCategory(1, "B");
        const CategoryItem c = s.NewCategory(a.IdCategory, "C");
        QCOMPARE(a.Name, odd);
        // The name check is per parent: the name exists under the root, where it was created, but
        // not inside the new category itself.
        QVERIFY(s.CategoryNameExists(odd, 1));
        QVERIFY(!s.CategoryNameExists(odd, a.IdCategory));
        // Only whole names match: a shorter name in other letters is not taken for this one.
        QVERIFY(!s.CategoryNameExists("o'brien", 1));
        // Parents before children, siblings in creation order.
        QCOMPARE(ids(s.GetCategoryList(-1, RepositorySession::Live)), (QList<int>{1, a.IdCategory, c.IdCategory, b.IdCategory, 2}));
        // With -1 the whole tree comes back depth-first, so root 1, then A, its child C, then B,
        // then bin 2; with a parent id, only that parent's children in creation order.
        QCOMPARE(ids(s.GetCategoryList(1, RepositorySession::Live)), (QList<int>{a.IdCategory, b.IdCategory}));
        // Each new category gets exactly one ZAT_Sort row of type 'c'.
        QCOMPARE(count(s, QStringLiteral("Select Count(*) From ZAT_Sort Where ItemType = 'c' And IdItem = %1").arg(c.IdCategory)), 1);

        const ReportItem own = s.NewReport(a.IdCategory, RepositorySession::KindVelmora, odd);
        const ReportItem text = s.NewReport(a.IdCategory, RepositorySession::KindText, "T");
        const ReportItem excel = s.NewReport(a.IdCategory, RepositorySession::KindExcel, "E");
        QCOMPARE(own.Name, odd);
        // Version and IdExtension follow from the kind passed to NewReport.
        QCOMPARE(own.Version, QStringLiteral("Velmora"));
        QCOMPARE(own.IdExtension, 10);
        QCOMPARE(text.Version, QStringLiteral("Text"));
        QCOMPARE(text.IdExtension, 5);
        QCOMPARE(excel.Version, QStringLiteral("Excel"));
        QVERIFY(own.Modified.isValid());
        QVERIFY(s.ReportNameExists(odd, a.IdCategory));
        QVERIFY(!s.ReportNameExists(odd, 1));
        // Reports are listed in creation order and numbered from 1, so the third has SortNr 3.
        QCOMPARE(liveReports(s, a.IdCategory), (QList<int>{own.IdReport, text.IdReport, excel.IdReport}));
        QCOMPARE(s.GetReportRows(a.IdCategory).first().SortNr, 1);
        QCOMPARE(s.GetReportRows(a.IdCategory).last().SortNr, 3);
        // Kind 77 is not one of the kinds the session accepts, so NewReport throws AppError.
        QVERIFY_THROWS_EXCEPTION(AppError, s.NewReport(1, 77, "x"));
        // Descriptions survive an item read from the list and saved.
        Sql::exec(s.Connection(), QStringLiteral("Update ZAT_Category Set Description = 'kept' Where IdCateg = %1").arg(b.IdCategory));
        CategoryItem fromList = s.GetCategoryList(1, RepositorySession::Live).last();
        fromList.Name = "B2";
        // Save returns true on success; only the name was changed in the item.
        QVERIFY(fromList.Save());
        QCOMPARE(s.GetCategory(b.IdCategory).Description, QStringLiteral("kept"));
    }

    void deleteAndRestore_data() { TestDb::addBackends(); }
    void deleteAndRestore()
    {
        QFETCH(QString, backend);
        RepositorySession s;
        TestDb::freshRepository(s, backend);
        // Chain A > B > C under the root, one report in each, so deleting and restoring can be
        // checked level by level.
        const int a = s.NewCategory(1, "A").IdCategory;
        const int b = s.NewCategory(a, "B").IdCategory;
        const int c = s.NewCategory(b, "C").IdCategory;
        const int ra = s.NewReport(a, 1, "ra").IdReport;
        const int rb = s.NewReport(b, 1, "rb").IdReport;
        const int rc = s.NewReport(c, 1, "rc").IdReport;
        QVERIFY(s.IsRecycleBinEmpty());

        // rb on its own first, then the whole of A; the root and the bin are never deleted.
        s.DeleteItems({rb}, {});
        // A's deletion takes B, C and their reports along; ids 1 and 2 in the same call are
        // ignored.
        s.DeleteItems({}, {a, 1, 2});
        QVERIFY(!s.IsRecycleBinEmpty());
        // After both deletions only the root and the bin are live, and no live report is left.
        QCOMPARE(ids(s.GetCategoryList(-1, RepositorySession::Live)), (QList<int>{1, 2}));
        QCOMPARE(liveReports(s, -1), QList<int>());
        // The Deleted list names only items deleted in their own right: A, and rb, which went
        // before A. B and C went with A and are not listed.
        QCOMPARE(ids(s.GetCategoryList(-1, RepositorySession::Deleted)), QList<int>{a});
        QCOMPARE(ids(s.GetReportList(-1, RepositorySession::Deleted)), QList<int>{rb});

        // A comes back with what went with it; rb stays in the bin until restored itself.
        QVERIFY(s.RestoreItems({a}, {}));
        // Restoring A brings back everything that went with it; rb is not among them, as it was
        // deleted on its own.
        QCOMPARE(ids(s.GetCategoryList(-1, RepositorySession::Live)), (QList<int>{1, a, b, c, 2}));
        QCOMPARE(liveReports(s, -1), (QList<int>{ra, rc}));
        QCOMPARE(ids(s.GetReportList(-1, RepositorySession::Deleted)), QList<int>{rb});
        QVERIFY(s.RestoreItems({}, {rb}));
        // rb returns to B, its own category, since B is live again.
        QCOMPARE(s.GetReport(rb).IdCateg, b);
        // A second restore finds nothing to restore and returns false.
        QVERIFY(!s.RestoreItems({}, {rb})); // nothing left to restore

        // C deleted on its own, then its parent B: C comes back under the root, with its report.
        s.DeleteItems({}, {c});
        // C was deleted on its own first, so both it and B now appear in the Deleted list.
        s.DeleteItems({}, {b});
        QCOMPARE(ids(s.GetCategoryList(-1, RepositorySession::Deleted)), (QList<int>{b, c}));
        QVERIFY(s.RestoreItems({c}, {}));
        // C's parent B is still in the bin, so C is restored under the root.
        QCOMPARE(s.GetCategory(c).IdParent, 1);
        QCOMPARE(liveReports(s, c), QList<int>{rc});
        // rb was live under B when B was deleted, so it went with B and cannot be restored by
        // itself.
        QVERIFY(!s.RestoreItems({}, {rb})); // rb went with B, not on its own
        QVERIFY(!s.RestoreItems({c}, {})); // already live
        // A report whose category is still in the bin comes back under the root.
        s.DeleteItems({ra}, {});
        // ra went first on its own, then its category A.
        s.DeleteItems({}, {a});
        // ra's category is still in the bin, so it is restored under the root.
        QVERIFY(s.RestoreItems({}, {ra}));
        QCOMPARE(s.GetReport(ra).IdCateg, 1);
        QVERIFY(liveReports(s, 1).contains(ra));
    }

    void emptyRecycleBin_data() { TestDb::addBackends(); }
    void emptyRecycleBin()
    {
        QFETCH(QString, backend);
        RepositorySession s;
        TestDb::freshRepository(s, backend);
        // Emptying an empty bin returns false.
        QVERIFY(!s.EmptyRecycleBin());
        const int a = s.NewCategory(1, "A").IdCategory;
        const int sub = s.NewCategory(a, "sub").IdCategory;
        // Two full reports: one deep inside the category to delete, one at the root that stays.
        const int gone = fullReport(s, sub, "gone");
        const int kept = fullReport(s, 1, "kept");
        // A second report reading the same view keeps the view alive.
        const int sharedView = Sql::scalar(s.Connection(), QStringLiteral("Select IdSQLView From ZAT_ReportDS Where IdReport = %1").arg(kept)).toInt();
        // Reads the same view as kept, so emptying the bin must delete this report's link to the
        // view but not the view.
        const int alsoGone = s.NewReport(a, 1, "alsoGone").IdReport;
        Sql::insert(s.Connection(), "ZAT_ReportDS", "IdReportDS", {{"IdReport", alsoGone}, {"IdSQLView", sharedView}});
        s.DeleteItems({}, {a});
        // Counts a table's rows at the time of each call, not before the empty.
        const auto before = [&](const QString &table) { return count(s, "Select Count(*) From " + table); };
        // The number of views before the empty, for the one-view-less check below.
        const int views = before("ZAT_SQLViews");
        // Deletes A, its sub-category and both reports in it, with their dependent rows.
        QVERIFY(s.EmptyRecycleBin());
        QVERIFY(s.IsRecycleBinEmpty());
        // Each full report added one row to each of these tables, so after the empty only kept's
        // row is left in each.
        for (const char *table : {"ZAT_ExcelSheetSettings", "ZAT_ReportDS", "ZAT_Role_Report"})
            QCOMPARE(before(table), 1);
        // kept's two columns, A and B.
        QCOMPARE(before("ZAT_ReportCols"), 2);
        QCOMPARE(before("ZAT_References"), 1);
        // kept's macro reference survives, so the reference deleted was gone's.
        QCOMPARE(count(s, QStringLiteral("Select Count(*) From ZAT_References Where IdSource = %1").arg(kept)), 1);
        // gone's own view is deleted; the shared view stays because kept still reads it.
        QCOMPARE(before("ZAT_SQLViews"), views - 1);
        QCOMPARE(count(s, QStringLiteral("Select Count(*) From ZAT_SQLViews Where IdSQLView = %1").arg(sharedView)), 1);
        QCOMPARE(count(s, QStringLiteral("Select Count(*) From ZAT_Report Where IdReport In (%1, %2)").arg(gone).arg(alsoGone)), 0);
        QCOMPARE(count(s, QStringLiteral("Select Count(*) From ZAT_Category Where IdCateg In (%1, %2)").arg(a).arg(sub)), 0);
        // No sort row is left pointing at a deleted report or category.
        QCOMPARE(count(s, QStringLiteral("Select Count(*) From ZAT_Sort Where (ItemType = 'e' And IdItem Not In (Select IdReport From ZAT_Report)) "
                                         "Or (ItemType = 'c' And IdItem Not In (Select IdCateg From ZAT_Category))")), 0);
        // The fixed categories, the macros, roles and data sources stay.
        QCOMPARE(before("ZAT_Category"), 2);
        // Macros, roles and data sources are not deleted with a report: both full reports' macros
        // and roles stay, 2 of each.
        QCOMPARE(before("ZAT_Macros"), 2);
        QCOMPARE(before("ZAT_Role"), 2);
        QCOMPARE(liveReports(s, -1), QList<int>{kept});
    }

    void cutAndPaste_data() { TestDb::addBackends(); }
    void cutAndPaste()
    {
        QFETCH(QString, backend);
        RepositorySession s;
        TestDb::freshRepository(s, backend);
        // A fixed path makes the repository location inside the marker predictable.
        s.setDatabasePath("repo-path");
        const int a = s.NewCategory(1, "A").IdCategory;
        const int b = s.NewCategory(a, "B").IdCategory;
        const int t = s.NewCategory(1, "T").IdCategory;
        const int r1 = s.NewReport(1, 1, "r1").IdReport;
        s.NewReport(t, 1, "existing");

        // CutItems returns the clipboard marker text: "ZAT#$#", the repository location, "#$#",
        // then the cut items.
        const QString marker = s.CutItems({r1}, {a});
        QVERIFY(marker.startsWith(QStringLiteral("ZAT#$#") + s.RepositoryLocation() + QStringLiteral("#$#")));
        // The same item part under another location is not ours.
        QVERIFY(!s.IsOurClipboard(QStringLiteral("ZAT#$#other#$#") + marker.section(QStringLiteral("#$#"), 2)));
        QVERIFY(s.IsOurClipboard(marker));
        // Markers missing their item part or their exact prefix are rejected, and the prefix is
        // compared with its letter case.
        QVERIFY(!s.IsOurClipboard(QStringLiteral("ZAT#$#other")));
        QVERIFY(!s.IsOurClipboard(QStringLiteral("ZAT")));
        QVERIFY(!s.IsOurClipboard(QStringLiteral("zat#$#repo-path")));
        // Into itself or below itself: refused, nothing moves.
        QVERIFY_THROWS_EXCEPTION(AppError, s.PasteItems(a));
        // Pasting A into itself, into its child B or into the bin (2) throws; nothing moves.
        QVERIFY_THROWS_EXCEPTION(AppError, s.PasteItems(b));
        QVERIFY_THROWS_EXCEPTION(AppError, s.PasteItems(2));
        // Target 0 means no category; the paste returns false and nothing moves.
        QVERIFY(!s.PasteItems(0));
        QCOMPARE(s.GetCategory(a).IdParent, 1);
        // A moves under T with its child B, and r1 moves too.
        QVERIFY(s.PasteItems(t));
        QCOMPARE(s.GetCategory(a).IdParent, t);
        QCOMPARE(s.GetCategory(b).IdParent, a);
        QCOMPARE(s.GetReport(r1).IdCateg, t);
        // Pasted reports go after the reports already in the target.
        QCOMPARE(s.GetReport(r1).SortNr, 2); // after "existing"
        // A cut set is used up by its first paste; pasting again returns false and nothing moves.
        QVERIFY(!s.PasteItems(1)); // a cut set is pasted once
        QCOMPARE(s.GetCategory(a).IdParent, t);
    }

    void copyIsDeep_data() { TestDb::addBackends(); }
    void copyIsDeep()
    {
        QFETCH(QString, backend);
        RepositorySession s;
        TestDb::freshRepository(s, backend);
        QSqlDatabase db = s.Connection();
        const int a = s.NewCategory(1, "A").IdCategory;
        const int b = s.NewCategory(a, "B").IdCategory;
        const int src = fullReport(s, b, "src");
        const int user = s.CurrentUserId();
        // src is checked out by the current user before the copy, so the copies' check-out can be
        // compared with the original's.
        s.CheckOutReports({src}, false);

        // Copying leaves the source in place; the set can be pasted more than once.
        s.CopyItems({src}, {});
        // The target already holds "src", so the copy is named src(1) and the next one src(2).
        QVERIFY(s.PasteItems(b)); // same category: the copy gets a free name
        QVERIFY(s.PasteItems(b));
        const ReportRows rows = s.GetReportRows(b);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1].Name, QStringLiteral("src(1)"));
        QCOMPARE(rows[2].Name, QStringLiteral("src(2)"));
        const int copy = rows[1].IdReport;
        // Copies start checked in, while the original keeps its check-out.
        QCOMPARE(rows[1].IdUserAppCheckOut, 0);
        QCOMPARE(s.GetReport(src).IdUserAppCheckOut, user);
        // The copy gets no SyncronizeCode but keeps the macro text.
        QVERIFY(Sql::scalar(db, QStringLiteral("Select SyncronizeCode From ZAT_Report Where IdReport = %1").arg(copy)).toString().isEmpty());
        QCOMPARE(Sql::scalar(db, QStringLiteral("Select Macro From ZAT_Report Where IdReport = %1").arg(copy)).toString(), QStringLiteral("body"));
        // Each dependent table has as many rows for the copy as for the source.
        for (const char *table : {"ZAT_ExcelSheetSettings", "ZAT_ReportDS", "ZAT_ReportCols"})
            QCOMPARE(count(s, QStringLiteral("Select Count(*) From %1 Where IdReport = %2").arg(table).arg(copy)),
                     count(s, QStringLiteral("Select Count(*) From %1 Where IdReport = %2").arg(table).arg(src)));
        // The macro reference is copied too, pointing from the copy.
        QCOMPARE(count(s, QStringLiteral("Select Count(*) From ZAT_References Where Tip = 'r' And IdSource = %1").arg(copy)), 1);
        // Its own view: editing the copy's SQL leaves the original alone.
        const int viewSrc = Sql::scalar(db, QStringLiteral("Select IdSQLView From ZAT_ReportDS Where IdReport = %1").arg(src)).toInt();
        // Each copy gets its own view row, so editing the copy's SQL leaves the original alone.
        const int viewCopy = Sql::scalar(db, QStringLiteral("Select IdSQLView From ZAT_ReportDS Where IdReport = %1").arg(copy)).toInt();
        QVERIFY(viewCopy != viewSrc);
        QCOMPARE(Sql::scalar(db, QStringLiteral("Select strSQLView From ZAT_SQLViews Where IdSQLView = %1").arg(viewCopy)).toString(), QStringLiteral("Select 1"));
        // Sql::scalar returns the first row, here the first column by insert order, which must be
        // "A" as in the source.
        QCOMPARE(Sql::scalar(db, QStringLiteral("Select Name From ZAT_ReportCols Where IdReport = %1 Order By IdReportCol").arg(copy)).toString(), QStringLiteral("A"));

        // A whole sub-tree, copied into a sibling; not into itself.
        const int t = s.NewCategory(1, "T").IdCategory;
        // A copy of the whole sub-tree A with B and B's three reports.
        s.CopyItems({}, {a});
        // B lies inside A, so pasting A's copy there throws.
        QVERIFY_THROWS_EXCEPTION(AppError, s.PasteItems(b));
        QVERIFY(s.PasteItems(t));
        // The copy arrives as one category A holding one category B.
        const auto copies = s.GetCategoryList(t, RepositorySession::Live);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies[0].Name, QStringLiteral("A"));
        const auto inner = s.GetCategoryList(copies[0].IdCategory, RepositorySession::Live);
        QCOMPARE(inner.size(), 1);
        QCOMPARE(inner[0].Name, QStringLiteral("B"));
        // B's copy holds the same three reports, and the original B still has its three.
        QCOMPARE(s.GetReportRows(inner[0].IdCategory).size(), 3);
        QCOMPARE(s.GetReportRows(b).size(), 3);
        // Pasting the same set again next to itself names the copy A(1).
        QVERIFY(s.PasteItems(1));
        // A is pasted next to itself, so the new copy is named A(1) and comes last under the root.
        QCOMPARE(s.GetCategoryList(1, RepositorySession::Live).last().Name, QStringLiteral("A(1)"));
    }

    // ---- window

    void loadAndImages_data() { TestDb::addBackends(); }
    void loadAndImages()
    {
        QFETCH(QString, backend);
        // Each backend gets a new window over a fresh repository.
        openMain(backend);
        RepositorySession &s = App::session();
        QSqlDatabase db = s.Connection();
        const int a = s.NewCategory(1, "A").IdCategory;
        const int nameless = s.NewCategory(1, "x").IdCategory;
        // A category without a name is shown as "Unknown".
        Sql::exec(db, QStringLiteral("Update ZAT_Category Set Name = Null Where IdCateg = %1").arg(nameless));
        const int r = s.NewReport(1, 1, "rep").IdReport;
        const int bare = s.NewReport(1, 1, "bare").IdReport;
        // A report without kind or name; it is listed as "Unknown" and gets its own image.
        Sql::exec(db, QStringLiteral("Update ZAT_Report Set IdExtension = Null, Name = Null Where IdReport = %1").arg(bare));
        const int other = Sql::insert(db, "ZAT_UserApp", "IdUserApp", {{"UserFName", "Ana"}, {"UserLName", "Pop"}});
        // A user with a first name only, for the holder column.
        const int single = Sql::insert(db, "ZAT_UserApp", "IdUserApp", {{"UserFName", "Ion"}});
        // The C++ escapes give the single-backslash path C:\x.xls, which the list must show as
        // stored.
        Sql::exec(db, QStringLiteral("Update ZAT_Report Set IdUserAppCheckOut = %1, FilePath = 'C:\\x.xls' Where IdReport = %2").arg(other).arg(r));
        Sql::exec(db, QStringLiteral("Update ZAT_Report Set IdUserAppCheckOut = %1 Where IdReport = %2").arg(single).arg(bare));
        // The rows were changed with SQL behind the window's back, so the views are reloaded.
        m->RefreshMe();

        // The title is compared exactly, leading blanks included.
        QCOMPARE(m->windowTitle(), QStringLiteral("  Document Management System"));
        // After loading, the root is selected and its contents are listed.
        QCOMPARE(m->selectedNodeKey(), QStringLiteral("c1"));
        QCOMPARE(m->txtRep->text(), QStringLiteral("Reports"));
        // Panel 1 counts the list: categories A and the nameless one, reports rep and bare.
        QCOMPARE(m->panelText(1), QStringLiteral("No. Categories : 2  /  No. Reports : 2"));
        // Categories are listed before reports, each in creation order.
        QCOMPARE(texts(m->lstRep), (QStringList{"A", "Unknown", "rep", "Unknown"}));
        QTreeWidgetItem *root = ItemData::findByKey(m->twRep, "c1");
        // The image indices of root, bin and a plain category; a plain category also has a
        // separate image for when it is selected.
        QCOMPARE(root->data(0, frmMain::ImageRole).toInt(), 30);
        QCOMPARE(ItemData::findByKey(m->twRep, "c2")->data(0, frmMain::ImageRole).toInt(), 26);
        QTreeWidgetItem *nodeA = ItemData::findByKey(m->twRep, QStringLiteral("c%1").arg(a));
        QCOMPARE(nodeA->data(0, frmMain::ImageRole).toInt(), 24);
        QCOMPARE(nodeA->data(0, frmMain::SelectedImageRole).toInt(), 25);
        QCOMPARE(ItemData::findByKey(m->twRep, QStringLiteral("c%1").arg(nameless))->text(0), QStringLiteral("Unknown"));
        QTreeWidgetItem *rep = listItem(m, QStringLiteral("r%1").arg(r));
        QCOMPARE(rep->data(0, frmMain::ImageRole).toInt(), 10);
        // List columns: 1 the file path, 2 the kind, 3 the modified time, 4 the holder's name.
        QCOMPARE(rep->text(1), QStringLiteral("C:\\x.xls"));
        QCOMPARE(rep->text(2), QStringLiteral("Excel"));
        QVERIFY(!rep->text(3).isEmpty());
        QCOMPARE(rep->text(4), QStringLiteral("Ana Pop"));
        QTreeWidgetItem *b = listItem(m, QStringLiteral("r%1").arg(bare));
        QCOMPARE(b->data(0, frmMain::ImageRole).toInt(), 18);
        // With no last name the holder is shown as the first name alone.
        QCOMPARE(b->text(4), QStringLiteral("Ion"));
        QCOMPARE(listItem(m, QStringLiteral("c%1").arg(a))->data(0, frmMain::ImageRole).toInt(), 24);

        // The bin, empty and then holding items.
        clickNode("c2");
        // The bin is empty, so both counts are 0 and nothing is listed.
        QCOMPARE(m->panelText(1), QStringLiteral("No. Categories : 0  /  No. Reports : 0"));
        QCOMPARE(m->lstRep->topLevelItemCount(), 0);
        QCOMPARE(m->txtRep->text(), QStringLiteral("Recycle Bin"));
        const int text = s.NewReport(1, RepositorySession::KindText, "t").IdReport;
        const int own = s.NewReport(1, RepositorySession::KindVelmora, "v").IdReport;
        // Check-out by another user blocks deletion, so the holder is cleared before the report
        // goes to the bin.
        Sql::exec(db, QStringLiteral("Update ZAT_Report Set IdUserAppCheckOut = Null Where IdReport = %1").arg(r)); // Ana gave it back
        // A goes together with three reports of different kinds, so the bin shows one category and
        // three reports.
        s.DeleteItems({r, text, own}, {a});
        clickNode("c2");
        QCOMPARE(m->panelText(1), QStringLiteral("No. Categories : 1  /  No. Reports : 3"));
        // The bin node's image changes once it holds items.
        QCOMPARE(ItemData::findByKey(m->twRep, "c2")->data(0, frmMain::ImageRole).toInt(), 6);
        QCOMPARE(listItem(m, QStringLiteral("c%1").arg(a))->data(0, frmMain::ImageRole).toInt(), 1);
        // In the bin each report kind keeps an image of its own, and the file path column is still
        // filled.
        QCOMPARE(listItem(m, QStringLiteral("r%1").arg(r))->data(0, frmMain::ImageRole).toInt(), 10);
        QCOMPARE(listItem(m, QStringLiteral("r%1").arg(text))->data(0, frmMain::ImageRole).toInt(), 5);
        QCOMPARE(listItem(m, QStringLiteral("r%1").arg(own))->data(0, frmMain::ImageRole).toInt(), 18);
        QCOMPARE(listItem(m, QStringLiteral("r%1").arg(r))->text(1), QStringLiteral("C:\\x.xls"));
    }

    void refreshKeepsAndFallsBack()
    {
        openMain();
        ScriptedPrompter p;
        RepositorySession &s = App::session();
        // Nested A > B with one report in B, so the refresh can keep a node deep in the tree.
        const int a = s.NewCategory(1, "A").IdCategory;
        const int b = s.NewCategory(a, "B").IdCategory;
        const int r = s.NewReport(b, 1, "r").IdReport;
        m->RefreshMe();
        // A is expanded so B can be clicked.
        ItemData::findByKey(m->twRep, QStringLiteral("c%1").arg(a))->setExpanded(true);
        clickNode(QStringLiteral("c%1").arg(b));
        selectOnly({QStringLiteral("r%1").arg(r)});
        s.NewReport(b, 1, "r2");
        // A report added elsewhere; the refresh must keep the selected node, A's expansion and the
        // selected list row.
        m->RefreshMe();
        QCOMPARE(m->selectedNodeKey(), QStringLiteral("c%1").arg(b));
        QVERIFY(ItemData::findByKey(m->twRep, QStringLiteral("c%1").arg(a))->isExpanded());
        QCOMPARE(ItemData::key(m->selectedListItem()), QStringLiteral("r%1").arg(r));
        QCOMPARE(m->lstRep->topLevelItemCount(), 2);
        // The path above the list names the node from the root down, separated by backslashes.
        QCOMPARE(m->txtRep->text(), QStringLiteral("Reports\\A\\B"));

        // Deleted elsewhere: the root is selected and listed.
        s.DeleteItems({}, {a});
        // The selected node B was deleted with A, so the refresh falls back to the root, with no
        // message.
        m->RefreshMe();
        QCOMPARE(m->selectedNodeKey(), QStringLiteral("c1"));
        QCOMPARE(texts(m->lstRep), QStringList());
        QCOMPARE(m->panelText(1), QStringLiteral("No. Categories : 0  /  No. Reports : 0"));
        QCOMPARE(p.messages(), QStringList());

        // A category whose parent is missing is reported and left out.
        const int lost = Sql::insert(s.Connection(), "ZAT_Category", "IdCateg", {{"Name", "Lost"}, {"IdParent", 9999}, {"IsDeleted", 0}});
        // The category with parent 9999 has no parent in the tree, so the refresh reports it and
        // leaves it out.
        m->RefreshMe();
        // The message text, title and icon are compared exactly.
        QCOMPARE(p.messages(), QStringList{QStringLiteral("Eroare la categoria Lost cu ID - ul %1 si parintele 9999!").arg(lost)});
        QCOMPARE(p.last().title, QStringLiteral("ZAT"));
        QCOMPARE(p.last().icon, Prompter::Icon::Exclamation);
        QVERIFY(!ItemData::findByKey(m->twRep, QStringLiteral("c%1").arg(lost)));
        // The rest of the tree still loads, the bin included.
        QVERIFY(ItemData::findByKey(m->twRep, "c2"));

        // With nothing shown, a refresh shows the repository from its root.
        m->ClearViews();
        // Once ClearViews has emptied both views there is no node to keep, so the refresh has to
        // start again from the root.
        p.clear();
        // The orphan row is removed so this refresh has nothing to report.
        Sql::exec(s.Connection(), QStringLiteral("Delete From ZAT_Category Where IdCateg = %1").arg(lost));
        m->RefreshMe();
        QCOMPARE(m->selectedNodeKey(), QStringLiteral("c1"));
        QCOMPARE(m->txtRep->text(), QStringLiteral("Reports"));
        QCOMPARE(m->panelText(1), QStringLiteral("No. Categories : 0  /  No. Reports : 0"));
        QCOMPARE(p.calls.size(), 0);
    }

    void sortingStaysOn()
    {
        openMain();
        RepositorySession &s = App::session();
        for (const char *n : {"b", "c", "a"})
            s.NewReport(1, 1, n);
        m->RefreshMe();
        // Before any header click, rows are in creation order.
        QCOMPARE(texts(m->lstRep), (QStringList{"b", "c", "a"}));
        QHeaderView *header = m->lstRep->header();
        // The click lands 5 pixels inside column 0's header; the first click sorts ascending.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
        QCOMPARE(texts(m->lstRep), (QStringList{"a", "b", "c"}));
        // A second click on the same header reverses the order.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
        QCOMPARE(texts(m->lstRep), (QStringList{"c", "b", "a"}));
        // Another column also reverses the direction.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
        // The direction flips on every header click: descending on column 0 becomes ascending on
        // column 2.
        QCOMPARE(header->sortIndicatorSection(), 2);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        // Back on column 0 the next flip makes it descending.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        s.NewReport(1, 1, "d");
        m->RefreshMe();
        // The sort survives a refresh: the new report "d" comes first in descending order.
        QCOMPARE(texts(m->lstRep), (QStringList{"d", "c", "b", "a"}));
        clickNode("c1");
        // Clicking a node reloads the list, still sorted.
        QCOMPARE(texts(m->lstRep), (QStringList{"d", "c", "b", "a"}));
    }

    void importDestinationIsTheSelectedNode()
    {
        openMain();
        // A name with a quote and a blank, which must reach the import dialog's destination text
        // unchanged.
        const int a = App::session().NewCategory(1, "A 'x'").IdCategory;
        m->RefreshMe();
        clickNode("c1");
        // The left click on the root lists it, so the path shows the root alone.
        QCOMPARE(m->txtRep->text(), QStringLiteral("Reports"));
        // A right click selects the node without listing it; the import still names that node.
        rightClick(m->twRep, centre(m->twRep, ItemData::findByKey(m->twRep, QStringLiteral("c%1").arg(a))));
        // The right-click on A opened A's node menu, so A is the selected node.
        QTRY_VERIFY(m->mnuCategory2->isVisible());
        closeMenus();
        QString destination;
        bool done = false;
        // Runs inside the import dialog's modal loop; the dialog is closed so the trigger below
        // returns.
        QTimer::singleShot(0, this, [&] {
            QWidget *w = QApplication::activeModalWidget();
            QVERIFY(w);
            // The destination is read from the dialog's txtDestination field by object name.
            destination = w->findChild<QLineEdit *>("txtDestination")->text();
            w->close();
            done = true;
        });
        // Opens the import dialog modally; the timer above reads it and closes it.
        m->mnuImport->trigger();
        QTRY_VERIFY(done);
        // The import names the right-clicked node A, not the node that is listed.
        QCOMPARE(destination, QStringLiteral("Reports\\A 'x'"));
    }

    void contextMenus()
    {
        openMain();
        RepositorySession &s = App::session();
        const int a = s.NewCategory(1, "A").IdCategory;
        const int own = s.NewReport(1, RepositorySession::KindVelmora, "own").IdReport;
        const int excel = s.NewReport(1, RepositorySession::KindExcel, "excel").IdReport;
        m->RefreshMe();
        // A marker from another repository location, so every Paste that depends on our marker
        // starts disabled.
        QGuiApplication::clipboard()->setText("ZAT#$#somewhere else#$#copy");

        rightClick(m->twRep, centre(m->twRep, ItemData::findByKey(m->twRep, "c1")));
        // The root has no node context menu.
        QVERIFY(!m->mnuCategory2->isVisible());

        rightClick(m->twRep, centre(m->twRep, ItemData::findByKey(m->twRep, "c2")));
        QTRY_VERIFY(m->mnuCategory2->isVisible());
        // On the bin the delete entry is captioned to empty the bin, and it is disabled while the
        // bin is empty.
        QCOMPARE(m->mnuCCDelete->text(), QStringLiteral("Empty Recycle Binn"));
        QVERIFY(!m->mnuCCDelete->isEnabled());
        // Cut and Paste are hidden for the bin node.
        QVERIFY(!m->mnuCat1Cut->isVisible());
        QVERIFY(!m->mnuCat1Paste->isVisible());
        closeMenus();

        rightClick(m->twRep, centre(m->twRep, ItemData::findByKey(m->twRep, QStringLiteral("c%1").arg(a))));
        QTRY_VERIFY(m->mnuCategory2->isVisible());
        QCOMPARE(m->mnuCCDelete->text(), QStringLiteral("Delete"));
        QVERIFY(m->mnuCat1Cut->isVisible());
        // Paste is disabled here, as the clipboard holds another repository's marker.
        QVERIFY(!m->mnuCat1Paste->isEnabled());
        // The right-click also selected A in the tree.
        QCOMPARE(m->selectedNodeKey(), QStringLiteral("c%1").arg(a));
        closeMenus();

        clickNode("c1");
        // The root is listed again so its report rows can be right-clicked.
        QTreeWidgetItem *ownItem = listItem(m, QStringLiteral("r%1").arg(own));
        rightClick(m->lstRep, centre(m->lstRep, ownItem));
        QTRY_VERIFY(m->mnuFile->isVisible());
        // The report of kind KindVelmora shows the workbook entries.
        QVERIFY(m->mnuOpNewRep->isVisible() && m->mnuOpExRep->isVisible() && m->mnuProcessRep->isVisible());
        QVERIFY(!m->mnuRPaste->isEnabled());
        // A report nobody holds can be checked out but not checked in.
        QVERIFY(m->mnuCheckOut->isEnabled());
        QVERIFY(!m->mnuCheckIn->isEnabled());
        QVERIFY(m->mnuPaste->isEnabled()); // the Edit menu's Paste stays available
        closeMenus();

        // Our own marker enables Paste; another type hides the workbook entries.
        focusList();
        selectOnly({QStringLiteral("r%1").arg(own)});
        // Copy in the focused list puts this repository's marker on the clipboard.
        m->mnuCopy->trigger();
        QVERIFY(m->IsOurClipboard());
        rightClick(m->lstRep, centre(m->lstRep, listItem(m, QStringLiteral("r%1").arg(excel))));
        QTRY_VERIFY(m->mnuFile->isVisible());
        // An Excel report hides the workbook entries and the separator before them.
        QVERIFY(!m->mnuOpNewRep->isVisible() && !m->mnuOpExRep->isVisible() && !m->mnuProcessRep->isVisible());
        QVERIFY(!m->sepWorkbook1->isVisible());
        QVERIFY(m->mnuRPaste->isEnabled());
        // The right-click selected the row it was made on.
        QCOMPARE(m->selectedListItem()->text(0), QStringLiteral("excel"));
        closeMenus();

        rightClick(m->lstRep, centre(m->lstRep, listItem(m, QStringLiteral("c%1").arg(a))));
        QTRY_VERIFY(m->mnuCategory->isVisible());
        // A category row's Paste is enabled with our marker.
        QVERIFY(m->mnuCatPaste->isEnabled());
        closeMenus();

        // A point near the bottom of the viewport, below the few rows, is the empty area: it opens
        // mnuOthers and clears the selection.
        rightClick(m->lstRep, QPoint(5, m->lstRep->viewport()->height() - 3));
        QTRY_VERIFY(m->mnuOthers->isVisible());
        QVERIFY(m->mnuLPaste->isEnabled());
        QVERIFY(m->mnuImportDocs->isVisible());
        QCOMPARE(m->selectedListItem(), nullptr);
        closeMenus();

        // Putting a report in the bin gives the bin list a row to right-click.
        s.DeleteItems({own}, {});
        clickNode("c2");
        rightClick(m->lstRep, centre(m->lstRep, m->lstRep->topLevelItem(0)));
        // In the bin, rows get the deleted-item menu.
        QTRY_VERIFY(m->mnuDelItem->isVisible());
        closeMenus();
        rightClick(m->lstRep, QPoint(5, m->lstRep->viewport()->height() - 3));
        // The bin's empty area has no menu.
        QVERIFY(!m->mnuOthers->isVisible());
        rightClick(m->twRep, centre(m->twRep, ItemData::findByKey(m->twRep, "c2")));
        QTRY_VERIFY(m->mnuCategory2->isVisible());
        // The bin now holds an item, so its delete entry, which empties the bin, is enabled.
        QVERIFY(m->mnuCCDelete->isEnabled());
    }

    void menusAndToolbar()
    {
        openMain();
        // The quick-search menu exists but its menu-bar entry is hidden.
        QVERIFY(!m->mnuQSearch->menuAction()->isVisible());
        QStringList bar;
        for (QAction *a : m->menuBar()->actions())
            if (a->isVisible())
                bar << a->text();
        // Visible top-level menus in menu-bar order.
        QCOMPARE(bar, (QStringList{"&File", "&Edit", "&View", "&Tools", "&Help"}));
        const QList<QPair<QAction *, QString>> captions = {
            {m->mnuNewDB, "&Database"}, {m->mnuNewCategory, "&Category"}, {m->mnuNewExcel, "&Excel Report"},
            {m->mnuOpen45, "O&pen DB"}, {m->mnuSave, "&Save"}, {m->mnuOptions, "&Options"}, {m->mnuExit, "&Exit"},
            {m->mnuCut, "&Cut"}, {m->mnuCopy, "C&opy"}, {m->mnuPaste, "&Paste"}, {m->mnuDelete, "&Delete"},
            {m->mnuCheckIn1, "Check In"}, {m->mnuCheckOut1, "Check Out"}, {m->mnuWorkingFiles1, "Working Files"},
            {m->mnuFind, "&Find"}, {m->mnuViewRefresh, "&Refresh"}, {m->mnuViewProp, "&Properties"},
            {m->mnuDSN, "&DSN"}, {m->mnuMacro, "&Macro Editor"}, {m->mnuRights, "&User rights"},
            {m->mnuUserRep, "User &reports"}, {m->mnuImport, "&Import reports"}, {m->mnuExport, "&Export reports"},
            {m->mnuZATHelp, "&Contents"}, {m->mnuAboutUs, "&About Velmora"},
            {m->mnuRepProp, "Properties"}, {m->mnuCatProp, "Properties"}, {m->mnuOpen, "Open"}, {m->mnuOpen2, "&Open"},
            {m->mnuRestoreItem, "&Restore"}, {m->mnuImportDocs, "&Import"}, {m->mnuDrepturi, "&User rights"},
        };
        // Each caption, mnemonic included, is checked, and the first child found by the action's
        // object name must be that very action.
        for (const auto &[action, caption] : captions) {
            QCOMPARE(action->text(), caption);
            QCOMPARE(m->findChild<QAction *>(action->objectName()), action);
        }
        // Standard shortcuts for cut and paste.
        QCOMPARE(m->mnuCut->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
        QCOMPARE(m->mnuPaste->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_V));
        QStringList keys, tips;
        for (QAction *a : m->Toolbar1->actions())
            if (!a->isSeparator()) {
                // Toolbar buttons carry their key string in data(); separators have none and are
                // skipped.
                keys << a->data().toString();
                tips << a->toolTip();
            }
        QCOMPARE(keys, (QStringList{"Exit", "keyOpen", "keySave", "Cut", "Copy", "Paste", "Delete", "Refresh", "Find",
                                    "Properties", "DSN", "keyMacro", "keyUsers", "keyUserRep", "keyImport", "keyExport", "keyHelp"}));
        // Tooltip indices follow the key list: 0 Exit, 1 keyOpen, 2 keySave, and 13 keyUserRep.
        QCOMPARE(tips.mid(0, 3), (QStringList{"Exit", "Open database", "Save"}));
        QCOMPARE(tips[13], QStringLiteral("User / Reports"));
        // Starting mode of the two workbook entries.
        QCOMPARE(m->mnuOpNewRep->isChecked(), !App::OpenInExistingWorkbook);
        // The two workbook entries start marked by App::OpenInExistingWorkbook, one checked and
        // the other not.
        QCOMPARE(m->mnuOpExRep->isChecked(), App::OpenInExistingWorkbook);
    }

    // The window goes away (exit, another repository) while a view holds the focus or an edit is
    // open: closing it moves the focus, which must not reach the half-destroyed window.
    void destroyedWhileInUse_data()
    {
        // The state the window is in when it is destroyed.
        QTest::addColumn<QString>("state");
        QTest::newRow("list focused") << QStringLiteral("list");
        QTest::newRow("tree focused") << QStringLiteral("tree");
        QTest::newRow("name being edited") << QStringLiteral("edit");
    }
    void destroyedWhileInUse()
    {
        QFETCH(QString, state);
        openMain();
        ScriptedPrompter p;
        // One report row, so the list has an item to focus or edit.
        const int id = App::session().NewReport(1, 1, "rep").IdReport;
        m->RefreshMe();
        if (state == QLatin1String("tree")) {
            focusTree();
        } else {
            focusList();
            if (state == QLatin1String("edit")) {
                // Opens the name editor and types a new name without committing it.
                m->lstRep->editItem(m->lstRep->topLevelItem(0), 0);
                QLineEdit *editor = openEditor(m->lstRep);
                QVERIFY(editor);
                editor->setText("renamed");
            }
        }
        // A QPointer becomes null when its object is deleted, so it shows whether the list went
        // with the window.
        QPointer<QTreeWidget> list = m->lstRep;
        frmMain::destroyInstance();
        m = nullptr;
        QVERIFY(list.isNull());
        // The window itself no longer exists either.
        QVERIFY(!frmMain::exists());
        QApplication::processEvents(); // nothing queued may still point at the window
        // An edit left open is dropped: no rename runs from a window being destroyed.
        QCOMPARE(App::session().GetReport(id).Name, QStringLiteral("rep"));
        // No message box came from the destroyed window.
        QCOMPARE(p.calls.size(), 0);
    }

    void newItemsAndRename()
    {
        openMain();
        ScriptedPrompter p;
        RepositorySession &s = App::session();
        // "New Report(1)" already exists, but the base name is still free, so CreateReportName
        // returns "New Report".
        s.NewReport(1, 1, "New Report(1)");
        m->RefreshMe();
        QCOMPARE(m->CreateReportName(1, "New Report"), QStringLiteral("New Report"));
        // New Excel Report adds a row and opens its name editor with the generated name.
        m->mnuNewExcel->trigger();
        QLineEdit *editor = openEditor(m->lstRep);
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("New Report"));
        commitEdit(m->lstRep, QString(), true); // unchanged: the generated name stays
        QTreeWidgetItem *created = m->selectedListItem();
        QCOMPARE(created->text(0), QStringLiteral("New Report"));
        // The new row's image index and kind column are fixed by this test.
        QCOMPARE(created->data(0, frmMain::ImageRole).toInt(), 17);
        QCOMPARE(created->text(2), QStringLiteral("Velmora"));
        // "New Report" and "New Report(1)" are now taken, so the next free name is "New
        // Report(2)".
        QCOMPARE(m->CreateReportName(1, "New Report"), QStringLiteral("New Report(2)"));
        // The id is read from the row key "r<id>".
        const int reportId = ItemData::idOfKey(ItemData::key(created));

        // Renaming in the list: 255 characters pass, 256 and empty are refused.
        const QString long255(255, QChar(u'ș'));
        // The 255 copies of a two-byte letter make 510 bytes in UTF-8, so the limit must count
        // characters; one more character makes 256.
        m->lstRep->editItem(created, 0);
        commitEdit(m->lstRep, long255 + "x");
        // Refused with this message; the row and the stored name keep "New Report".
        QCOMPARE(p.messages(), QStringList{"The report name is too long ! (maximum 255 characters)"});
        QCOMPARE(p.last().title, QStringLiteral("Velmora"));
        QCOMPARE(p.last().icon, Prompter::Icon::Exclamation);
        QCOMPARE(created->text(0), QStringLiteral("New Report"));
        QCOMPARE(s.GetReport(reportId).Name, QStringLiteral("New Report"));
        m->lstRep->editItem(created, 0);
        // An empty name is refused with its own message, title and icon.
        commitEdit(m->lstRep, "");
        QCOMPARE(p.last().text, QStringLiteral("No 0-length string allowed!"));
        QCOMPARE(p.last().title, QStringLiteral("Error"));
        QCOMPARE(p.last().icon, Prompter::Icon::Critical);
        m->lstRep->editItem(created, 0);
        // Exactly 255 characters are accepted and saved.
        commitEdit(m->lstRep, long255);
        QCOMPARE(created->text(0), long255);
        QCOMPARE(s.GetReport(reportId).Name, long255);

        // A new category appears in tree and list; renaming it renames the node too.
        p.clear();
        // New Category opens an editor on a new list row; the name typed holds quotes.
        m->mnuNewCategory->trigger();
        commitEdit(m->lstRep, "Sales 'Q1'");
        const QString key = ItemData::key(m->selectedListItem());
        QCOMPARE(s.GetCategory(ItemData::idOfKey(key)).Name, QStringLiteral("Sales 'Q1'"));
        QCOMPARE(ItemData::findByKey(m->twRep, key)->text(0), QStringLiteral("Sales 'Q1'"));
        // The new category also appears in the tree, under the root.
        QCOMPARE(ItemData::findByKey(m->twRep, key)->parent(), ItemData::findByKey(m->twRep, "c1"));
        // The category was renamed, so the base name is free again.
        QCOMPARE(m->CreateCategName(1, "New Category"), QStringLiteral("New Category"));
        const QString long300(300, QChar('c'));
        m->lstRep->editItem(m->selectedListItem(), 0);
        // The list refuses 300 characters for a category, as it does for a report.
        commitEdit(m->lstRep, long300);
        QCOMPARE(p.last().text, QStringLiteral("The category name is too long ! (maximum 255 characters)"));

        // The tree has no length limit of its own; the root and the bin cannot be renamed.
        QTreeWidgetItem *node = ItemData::findByKey(m->twRep, key);
        // The same 300 characters pass when the category is renamed in the tree.
        m->twRep->editItem(node, 0);
        commitEdit(m->twRep, long300);
        QCOMPARE(s.GetCategory(ItemData::idOfKey(key)).Name, long300);
        QCOMPARE(node->text(0), long300);
        // Root and bin are not editable in the tree.
        QVERIFY(!(ItemData::findByKey(m->twRep, "c1")->flags() & Qt::ItemIsEditable));
        QVERIFY(!(ItemData::findByKey(m->twRep, "c2")->flags() & Qt::ItemIsEditable));
    }

    void deleteEmptyRestore()
    {
        openMain();
        ScriptedPrompter p;
        RepositorySession &s = App::session();
        const int a = s.NewCategory(1, "A").IdCategory;
        const int r = s.NewReport(1, 1, "r").IdReport;
        const int keep = s.NewReport(1, 1, "keep").IdReport;
        m->RefreshMe();

        // The root in the tree: nothing asked, nothing done.
        focusTree();
        // Delete on the root in the tree asks nothing and does nothing.
        QTest::keyClick(m->twRep, Qt::Key_Delete);
        QCOMPARE(p.calls.size(), 0);
        // Another node: its category goes to the bin after one question.
        const int t = s.NewCategory(1, "T").IdCategory;
        // The new category must be loaded into the tree before it can be clicked.
        m->RefreshMe();
        clickNode(QStringLiteral("c%1").arg(t));
        focusTree();
        // One question is asked, and afterwards T is in the bin; the tree drops its node and
        // selects the root.
        QTest::keyClick(m->twRep, Qt::Key_Delete);
        QCOMPARE(p.calls.size(), 1);
        QCOMPARE(ids(s.GetCategoryList(-1, RepositorySession::Deleted)), QList<int>{t});
        QVERIFY(!ItemData::findByKey(m->twRep, QStringLiteral("c%1").arg(t)));
        QCOMPARE(m->selectedNodeKey(), QStringLiteral("c1"));
        // T is restored, given a parent that does not exist and deleted again, so the later
        // restore finds its parent gone.
        QVERIFY(s.RestoreItems({t}, {}));
        Sql::exec(s.Connection(), QStringLiteral("Update ZAT_Category Set IdParent = 9999 Where IdCateg = %1").arg(t));
        s.DeleteItems({}, {t});
        m->RefreshMe();
        // The calls so far are cleared, so the checks below count only the next prompts.
        p.clear();

        focusList();
        // A category and a report selected together go to the bin as one command.
        selectOnly({QStringLiteral("c%1").arg(a), QStringLiteral("r%1").arg(r)});
        // The queued No is the answer to the question below, which leaves the items live.
        p.answers.enqueue(Prompter::Answer::No);
        m->mnuDelete->trigger();
        // One question with a '\r' line break; the title, buttons and icon are compared too.
        QCOMPARE(p.messages(), QStringList{"Are you sure you want to move\rselected items in to Recycle Bin ?"});
        QCOMPARE(p.last().title, QStringLiteral("Confirmation"));
        QCOMPARE(p.last().buttons, Prompter::Buttons::YesNo);
        QCOMPARE(p.last().icon, Prompter::Icon::Question);
        QVERIFY(!s.GetReport(r).IsDeleted);
        p.answers.enqueue(Prompter::Answer::Yes);
        // The Delete key runs the same command; this time the queued Yes sends both items to the
        // bin.
        QTest::keyClick(m->lstRep, Qt::Key_Delete);
        QCOMPARE(p.calls.size(), 2);
        QCOMPARE(ids(s.GetReportList(-1, RepositorySession::Deleted)), QList<int>{r});
        // A joins T in the bin, and only "keep" is left in the root's list.
        QCOMPARE(ids(s.GetCategoryList(-1, RepositorySession::Deleted)), (QList<int>{a, t}));
        QCOMPARE(texts(m->lstRep), (QStringList{"keep"}));
        // Nothing is created inside the bin.
        clickNode("c2");
        // With the bin selected, New Excel Report and New Category create nothing.
        m->mnuNewExcel->trigger();
        m->mnuNewCategory->trigger();
        QCOMPARE(s.GetReportRows(2).size(), 0);
        QCOMPARE(s.GetSubCategoryRows(2).size(), 0);

        // Restore the report from the bin.
        clickNode("c2");
        // The bin is listed and the list is focused, so Restore acts on the row selected in the
        // list.
        focusList();
        selectOnly({QStringLiteral("r%1").arg(r)});
        // After the restore the bin stays selected and lists what is left in it.
        m->mnuRestoreItem->trigger();
        QCOMPARE(m->selectedNodeKey(), QStringLiteral("c2"));
        QCOMPARE(texts(m->lstRep), (QStringList{"A", "T"}));
        QCOMPARE(s.GetReport(r).IsDeleted, false);
        // A category whose parent is gone comes back under the root.
        selectOnly({QStringLiteral("c%1").arg(t)});
        // T's parent does not exist, so it comes back under the root, in the tree as well.
        m->mnuRestoreItem->trigger();
        QCOMPARE(s.GetCategory(t).IdParent, 1);
        QCOMPARE(ItemData::findByKey(m->twRep, QStringLiteral("c%1").arg(t))->parent(), ItemData::findByKey(m->twRep, "c1"));

        // Delete in the list of the bin empties it, whatever is selected; No keeps it.
        p.clear();
        // The No is queued first; the Delete below asks about the whole bin whatever row is
        // selected.
        p.answers.enqueue(Prompter::Answer::No);
        QTest::keyClick(m->lstRep, Qt::Key_Delete);
        QCOMPARE(p.messages(), QStringList{"Are you sure you want to empty the Recycle Binn ?"});
        QVERIFY(!s.IsRecycleBinEmpty());
        p.answers.enqueue(Prompter::Answer::Yes);
        // The Delete menu command, answered Yes this time, empties the bin.
        m->mnuDelete->trigger();
        QVERIFY(s.IsRecycleBinEmpty());
        QCOMPARE(m->selectedNodeKey(), QStringLiteral("c2"));
        QCOMPARE(m->lstRep->topLevelItemCount(), 0);
        // The bin node shows its empty image again, and the bin stays selected with an empty list.
        QCOMPARE(ItemData::findByKey(m->twRep, "c2")->data(0, frmMain::ImageRole).toInt(), 26);
        // Already empty: nothing is asked.
        p.clear();
        // The bin is already empty, so Delete asks nothing.
        m->mnuDelete->trigger();
        QCOMPARE(p.calls.size(), 0);
        // The root's report "keep" is not affected.
        QVERIFY(s.GetReport(keep).IdReport == keep);
    }

    void clipboardCommands()
    {
        openMain();
        ScriptedPrompter p;
        RepositorySession &s = App::session();
        const int a = s.NewCategory(1, "A").IdCategory;
        const int b = s.NewCategory(1, "B").IdCategory;
        const int r1 = s.NewReport(1, 1, "r1").IdReport;
        const int r2 = s.NewReport(1, 1, "r2").IdReport;
        m->RefreshMe();

        // Cut in the list ghosts the items and puts our marker on the clipboard.
        focusList();
        // Cut in the focused list acts on the list's selection.
        selectOnly({QStringLiteral("r%1").arg(r1)});
        m->mnuCut->trigger();
        // A cut row stays listed but is marked with GhostRole until it is pasted.
        QVERIFY(listItem(m, QStringLiteral("r%1").arg(r1))->data(0, frmMain::GhostRole).toBool());
        // The marker names the database path as the repository location.
        QVERIFY(QGuiApplication::clipboard()->text().startsWith("ZAT#$#" + s.DatabasePath() + "#$#"));
        // Pasting onto a category row of the list: into that category.
        selectOnly({QStringLiteral("c%1").arg(a)});
        // With a category row selected the paste goes into that category, and the cut row leaves
        // the root's list.
        m->mnuPaste->trigger();
        QCOMPARE(s.GetReport(r1).IdCateg, a);
        QVERIFY(!listItem(m, QStringLiteral("r%1").arg(r1)));

        // Copy; pasting onto a report row pastes into the category shown in the tree.
        clickNode(QStringLiteral("c%1").arg(a));
        // Copy in A's list, then paste from the root's list with a report row selected.
        focusList();
        selectOnly({QStringLiteral("r%1").arg(r1)});
        m->Toolbar1_ButtonClick("Copy");
        clickNode("c1");
        focusList();
        selectOnly({QStringLiteral("r%1").arg(r2)});
        // With a report row selected the paste goes into the node in the tree: the root now has r2
        // and the copy of r1, and A keeps r1.
        m->Toolbar1_ButtonClick("Paste");
        QCOMPARE(s.GetReportRows(1).size(), 2);
        QCOMPARE(s.GetReportRows(a).size(), 1);
        QVERIFY(texts(m->lstRep).contains("r1"));

        // Cut in the tree takes the node only; pasting onto its own child is refused with a message.
        const int child = s.NewCategory(a, "child").IdCategory;
        // The new child must be loaded into the tree before it can be clicked.
        m->RefreshMe();
        clickNode(QStringLiteral("c%1").arg(a));
        focusList();
        selectOnly({QStringLiteral("r%1").arg(r1)});
        focusTree();
        // With the tree focused, Cut takes the tree's node A and ignores the list's selection, so
        // r1's row is not ghosted.
        m->mnuCut->trigger();
        QVERIFY(!listItem(m, QStringLiteral("r%1").arg(r1))->data(0, frmMain::GhostRole).toBool());
        clickNode(QStringLiteral("c%1").arg(child));
        focusTree();
        // Pasting A into its own child is refused with one message that names the command and the
        // reason; A stays under the root.
        m->mnuPaste->trigger();
        QCOMPARE(p.calls.size(), 1);
        QVERIFY(p.last().text.contains("Origin : Paste"));
        QVERIFY(p.last().text.contains("cannot be pasted into itself"));
        QCOMPARE(s.GetCategory(a).IdParent, 1);
        clickNode(QStringLiteral("c%1").arg(b));
        focusTree();
        // Pasting into B moves A with its contents; r1 stays in A.
        m->mnuPaste->trigger();
        QCOMPARE(s.GetCategory(a).IdParent, b);
        QCOMPARE(s.GetReport(r1).IdCateg, a);
        QCOMPARE(m->selectedNodeKey(), QStringLiteral("c%1").arg(b));
        // B stays selected after the paste and lists A.
        QCOMPARE(texts(m->lstRep), QStringList{"A"});

        // Nothing selected anywhere: target 0, nothing happens.
        m->twRep->clearSelection();
        // Both selections are cleared, so the paste has no target.
        focusList();
        m->lstRep->clearSelection();
        p.clear();
        m->mnuPaste->trigger();
        // With no target nothing happens and nothing is said.
        QCOMPARE(p.calls.size(), 0);
    }

    // Another administrator's check-out keeps the report, and what holds it, from every change of
    // ours: each refusal leaves the repository exactly as it was. A change refused part-way by
    // the database leaves no half state.
    void checkOutProtectsFromOthers_data() { TestDb::addBackends(); }
    void checkOutProtectsFromOthers()
    {
        // Runs once per backend, on the window's own session.
        QFETCH(QString, backend);
        openMain(backend);
        ScriptedPrompter p;
        RepositorySession &s = App::session();
        QSqlDatabase db = s.Connection();
        const int folder = s.NewCategory(1, "Finance").IdCategory;
        const int target = s.NewCategory(1, "Target").IdCategory;
        const int held = s.NewReport(folder, 1, "Budget").IdReport;
        const int free = s.NewReport(1, 1, "Free").IdReport;
        const int ana = Sql::insert(db, "ZAT_UserApp", "IdUserApp", {{"User", "ana"}, {"UserFName", "Ana"}, {"UserLName", "Pop"}});
        // The report is given to the other user directly in the table.
        Sql::exec(db, QStringLiteral("Update ZAT_Report Set IdUserAppCheckOut = %1 Where IdReport = %2").arg(ana).arg(held));
        // The exact description every refused command below must carry.
        const QString why = QStringLiteral("'Budget' is checked out by ana (Ana Pop).");
        auto refused = [&](const char *what, const std::function<void()> &change) {
            // A dump of every row before the change; the change must throw AppError, and the dump
            // after must match.
            const QStringList before = RowDump::all(db);
            try {
                change();
                // Reached only when the change did not throw; it fails the test and leaves the
                // lambda.
                QFAIL(what);
            } catch (const AppError &e) {
                QCOMPARE(e.number, ErrorNumber::CheckedOut);
                QCOMPARE(e.description, why);
            }
            QCOMPARE(RowDump::all(db), before);
        };
        ReportItem r = s.GetReport(held);
        r.Name = QStringLiteral("Renamed");
        // Even a rename is refused while another user holds the report.
        refused("rename", [&] { r.Save(); });
        refused("delete", [&] { s.DeleteItems({held}, {}); });
        // The folder holding the report and a free report in one call: the whole call is refused,
        // the free report included.
        refused("delete the category", [&] { s.DeleteItems({free}, {folder}); });
        s.CutItems({}, {folder});
        // Moving the folder that holds the report is refused at the paste.
        refused("move", [&] { s.PasteItems(target); });
        // The report is put in the bin directly, which the session itself would refuse, so restore
        // and empty can be tried on it.
        Sql::exec(db, QStringLiteral("Update ZAT_Report Set IsDeleted = 1 Where IdReport = %1").arg(held));
        refused("restore", [&] { s.RestoreItems({}, {held}); });
        refused("empty", [&] { s.EmptyRecycleBin(); });

        // The console says so before it asks, and the bin names the holder.
        m->RefreshMe();
        clickNode("c2");
        // The holder column shows the login followed by the full name in parentheses.
        QCOMPARE(listItem(m, QStringLiteral("r%1").arg(held))->text(4), QStringLiteral("ana (Ana Pop)"));
        focusList();
        // Delete in the bin list would empty it; the console says why it cannot, and the bin keeps
        // its item.
        QTest::keyClick(m->lstRep, Qt::Key_Delete);
        QCOMPARE(p.messages(), QStringList{"The Recycle Bin cannot be emptied:\r" + why});
        QVERIFY(!s.IsRecycleBinEmpty());
        // Back out of the bin, so the folder can be tried from the tree.
        Sql::exec(db, QStringLiteral("Update ZAT_Report Set IsDeleted = 0 Where IdReport = %1").arg(held));
        m->RefreshMe();
        clickNode(QStringLiteral("c%1").arg(folder));
        p.clear();
        focusTree();
        QTest::keyClick(m->twRep, Qt::Key_Delete);
        // Deleting the folder from the tree is refused with the holder named, and the folder stays
        // live.
        QCOMPARE(p.messages(), QStringList{"The selected items cannot be moved to the Recycle Bin:\r" + why});
        QCOMPARE(s.GetCategory(folder).IsDeleted, false);

        // A statement the database refuses part-way: the category stays out of the bin with its
        // reports (on a server, a login without the right to change reports).
        Sql::exec(db, QStringLiteral("Update ZAT_Report Set IdUserAppCheckOut = Null"));
        // A second session whose writes the database refuses part-way, with no check-out left to
        // block them first.
        RepositorySession bob;
        if (backend == QLatin1String("postgres")) {
            // On the server, a login allowed everything except updating ZAT_Report.
            Sql::exec(db, QStringLiteral("Drop Role If Exists velmora_bob"));
            Sql::exec(db, QStringLiteral("Create Role velmora_bob Login"));
            Sql::exec(db, QStringLiteral("Grant Usage On Schema public To velmora_bob"));
            Sql::exec(db, QStringLiteral("Grant Select, Insert, Update, Delete On All Tables In Schema public To velmora_bob"));
            Sql::exec(db, QStringLiteral("Grant Usage On All Sequences In Schema public To velmora_bob"));
            Sql::exec(db, QStringLiteral("Revoke Update On ZAT_Report From velmora_bob"));
            bob.OpenServer(s.ServerName(), s.ServerPort(), s.DatabaseName(), QStringLiteral("velmora_bob"), QString());
        } else {
            // On SQLite, a trigger aborts any update of ZAT_Report.IsDeleted, the column a move to
            // the bin changes.
            Sql::exec(db, QStringLiteral("Create Trigger refuse Before Update Of IsDeleted On ZAT_Report "
                                         "Begin Select Raise(Abort, 'refused'); End"));
            // The second session opens the same file.
            connectOther(bob);
        }
        // Called before the dump, so any row this first use of the session needs is already there
        // when rows are compared.
        bob.CurrentUserId();
        const QStringList before = RowDump::all(db);
        // Both deletes fail inside the database, and nothing they did before the failure may
        // remain.
        QVERIFY_THROWS_EXCEPTION(AppError, bob.DeleteItems({}, {folder}));
        QVERIFY_THROWS_EXCEPTION(AppError, bob.DeleteItems({free}, {}));
        QCOMPARE(RowDump::all(db), before);
        if (backend == QLatin1String("postgres")) {
            // The second session lets go of its connection before its login is removed.
            bob.ResetConnection();
            // Drop Owned removes the grants held by the login, so Drop Role can then succeed.
            Sql::exec(db, QStringLiteral("Drop Owned By velmora_bob"));
            Sql::exec(db, QStringLiteral("Drop Role velmora_bob"));
        }
    }

    // A server that dropped the console's connection (a restart) is reconnected on the next
    // command without a word; one that stays away is said as a lost connection, and the views
    // keep what they showed.
    void lostServerConnection()
    {
        // Needs a server whose connections can be ended from outside.
        openMain("postgres");
        ScriptedPrompter p;
        RepositorySession &s = App::session();
        // Set to 0 for this test and set back to 1000 at its end.
        s.setIdleCheck(0);
        s.NewReport(1, 1, "before");
        m->RefreshMe();
        // A separate session ends every other connection to the database, the console's included.
        auto dropConnections = [] {
            RepositorySession admin;
            connectOther(admin);
            Sql::exec(admin.Connection(), QStringLiteral("Select pg_terminate_backend(pid) From pg_stat_activity "
                                                         "Where datname = current_database() And pid <> pg_backend_pid()"));
        };
        dropConnections();
        focusList();
        // Refresh after the connection was ended: it reconnects without a message and the list
        // keeps its row.
        QTest::keyClick(m->lstRep, Qt::Key_F5);
        QCOMPARE(p.messages(), QStringList());
        QVERIFY(texts(m->lstRep).contains("before"));

        const int port = s.ServerPort();
        // What the views show before the failed refresh, for comparing afterwards.
        const QStringList shown = texts(m->lstRep);
        const QString counts = m->panelText(1);
        dropConnections();
        // Port 1, so reconnecting cannot succeed.
        s.setServer(s.ServerName(), 1, s.DatabaseName(), s.UserName(), QString()); // nothing listens there
        QTest::keyClick(m->lstRep, Qt::Key_F5);
        QCOMPARE(p.messages().size(), 1);
        // One message, naming the lost connection.
        QVERIFY2(p.messages().first().contains("Description : The connection to the server was lost and could not be opened "
                                                "again ("),
                 qPrintable(p.messages().first()));
        // Three '\r' separators give the four lines of the box, and no '\n' may appear.
        QCOMPARE(p.messages().first().count('\r'), 3); // the four lines of the error box
        QVERIFY(!p.messages().first().contains('\n'));
        // After the failure the list and panel 1 still show what they showed before it.
        QCOMPARE(texts(m->lstRep), shown);
        QCOMPARE(m->panelText(1), counts);
        // The real port and idle check are set back on the session.
        s.setServer(s.ServerName(), port, s.DatabaseName(), s.UserName(), QString());
        s.setIdleCheck(1000);
    }

    void checkInAndOut()
    {
        openMain();
        RepositorySession &s = App::session();
        const int r = s.NewReport(1, 1, "r").IdReport;
        const int held = s.NewReport(1, 1, "held").IdReport;
        const int other = Sql::insert(s.Connection(), "ZAT_UserApp", "IdUserApp", {{"UserFName", "Ana"}});
        // The second report is held by another user.
        Sql::exec(s.Connection(), QStringLiteral("Update ZAT_Report Set IdUserAppCheckOut = %1 Where IdReport = %2").arg(other).arg(held));
        m->RefreshMe();
        focusList();
        selectOnly({QStringLiteral("r%1").arg(r)});
        // Updates the Edit menu's entries for the current selection, as opening the menu would.
        m->mnuEdit_Click();
        QVERIFY(m->mnuCheckOut1->isEnabled());
        QVERIFY(!m->mnuCheckIn1->isEnabled());
        // Check Out gives the report to the current user and fills the holder column, and the row
        // stays selected.
        m->mnuCheckOut1->trigger();
        QCOMPARE(s.GetReport(r).IdUserAppCheckOut, s.CurrentUserId());
        QVERIFY(!listItem(m, QStringLiteral("r%1").arg(r))->text(4).isEmpty());
        QCOMPARE(ItemData::key(m->selectedListItem()), QStringLiteral("r%1").arg(r));
        m->mnuEdit_Click();
        QVERIFY(!m->mnuCheckOut1->isEnabled());
        QVERIFY(m->mnuCheckIn1->isEnabled());
        // Check In clears the holder, stored as 0.
        m->mnuCheckIn1->trigger();
        QCOMPARE(s.GetReport(r).IdUserAppCheckOut, 0);

        // Held by another user: the context menu disables Check In and Check In does nothing.
        rightClick(m->lstRep, centre(m->lstRep, listItem(m, QStringLiteral("r%1").arg(held))));
        // The right-click on the report held by another user opens its menu with Check In and
        // Check Out both disabled.
        QTRY_VERIFY(m->mnuFile->isVisible());
        QVERIFY(!m->mnuCheckIn->isEnabled());
        QVERIFY(!m->mnuCheckOut->isEnabled());
        closeMenus();
        // Triggered anyway, Check In leaves the other user's check-out in place.
        m->mnuCheckIn->trigger();
        QCOMPARE(s.GetReport(held).IdUserAppCheckOut, other);
        // Nothing selected: the Edit menu's entries are off.
        m->lstRep->clearSelection();
        // With nothing selected both Edit entries are off.
        m->mnuEdit_Click();
        QVERIFY(!m->mnuCheckOut1->isEnabled() && !m->mnuCheckIn1->isEnabled());
    }

    void listKeys()
    {
        openMain();
        RepositorySession &s = App::session();
        const int a = s.NewCategory(1, "A").IdCategory;
        s.NewReport(a, 1, "inside");
        s.NewReport(1, 1, "r");
        m->RefreshMe();
        focusList();
        // Ctrl+A selects every row: the category and the root's report.
        QTest::keyClick(m->lstRep, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(m->lstRep->selectedItems().size(), 2);
        selectOnly({QStringLiteral("c%1").arg(a)});
        // Makes A current without changing the selection, so Return acts on it.
        m->lstRep->setCurrentItem(listItem(m, QStringLiteral("c%1").arg(a)), 0, QItemSelectionModel::NoUpdate);
        // Return on a category row opens it: the tree selects A and the list shows its contents.
        QTest::keyClick(m->lstRep, Qt::Key_Return);
        QCOMPARE(m->selectedNodeKey(), QStringLiteral("c%1").arg(a));
        QCOMPARE(texts(m->lstRep), QStringList{"inside"});
        QCOMPARE(m->txtRep->text(), QStringLiteral("Reports\\A"));
        // Double-click on a category row opens it as well.
        clickNode("c1");
        // The signal is emitted directly, with no mouse involved, from the root's list.
        emit m->lstRep->itemDoubleClicked(listItem(m, QStringLiteral("c%1").arg(a)), 0);
        QCOMPARE(m->selectedNodeKey(), QStringLiteral("c%1").arg(a));
        QCOMPARE(m->txtRep->text(), QStringLiteral("Reports\\A"));

        // With neither workbook entry checked a report's double-click does nothing.
        ScriptedPrompter p;
        // Neither workbook entry checked, so a report's double-click has no mode to run.
        m->mnuOpExRep->setChecked(false);
        m->mnuOpNewRep->setChecked(false);
        QTreeWidgetItem *inside = m->lstRep->topLevelItem(0);
        emit m->lstRep->itemDoubleClicked(inside, 0);
        QCOMPARE(p.calls.size(), 0);
        // No message and no modal window came from it.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);

        // In the recycle bin it opens the row's properties instead.
        s.DeleteItems({ItemData::idOfKey(ItemData::key(inside))}, {});
        // The report is now in the bin, and the bin is listed.
        clickNode("c2");
        QString opened;
        // Runs once the event loop turns, inside the properties window's modal loop; it records
        // the window's object name and closes it.
        QTimer::singleShot(0, [&] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                opened = w->objectName();
                w->close();
            }
        });
        emit m->lstRep->itemDoubleClicked(m->lstRep->topLevelItem(0), 0);
        // In the bin a double-click opens the report's properties window.
        QTRY_COMPARE(opened, QStringLiteral("frmRepProp"));
    }

    // ---- editing and clipboard as an administrator uses them

    // Only the name column is edited in place, whatever cell was clicked or is current.
    void onlyTheNameIsEditedInPlace_data() { TestDb::addBackends(); }
    void onlyTheNameIsEditedInPlace()
    {
        QFETCH(QString, backend);
        // Runs per backend on the window's session.
        openMain(backend);
        ScriptedPrompter p;
        RepositorySession &s = App::session();
        const int cat = s.NewCategory(1, "cat").IdCategory;
        const int rep = s.NewReport(1, RepositorySession::KindVelmora, "rep").IdReport;
        // A file path, so the test can check that renaming does not touch the destination file
        // column.
        Sql::exec(s.Connection(), QStringLiteral("Update ZAT_Report Set FilePath = 'C:\\out.xlsx' Where IdReport = %1").arg(rep));
        m->RefreshMe();
        focusList();
        QTreeWidgetItem *row = listItem(m, QStringLiteral("r%1").arg(rep));
        // The first click selects the row; later clicks on a selected row could start a delayed
        // edit.
        clickCell(row, 0);
        QVERIFY(row->isSelected());

        // A click on the selected row's "Type" and "Destination file" cells starts no edit.
        for (int column : {2, 1}) {
            // Column 2 first, then column 1, each followed by a wait past the double-click
            // interval, which is when a delayed edit would have opened.
            clickCell(row, column);
            waitPastDoubleClick();
            QVERIFY2(!openEditor(m->lstRep), qPrintable(QStringLiteral("column %1").arg(column)));
        }
        // F2 with another cell current edits the name.
        QCOMPARE(m->lstRep->currentIndex().column(), 1);
        // The last click left column 1 current, yet F2 edits the name column.
        QTest::keyClick(m->lstRep, Qt::Key_F2);
        QLineEdit *editor = openEditor(m->lstRep);
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("rep"));
        commitEdit(m->lstRep, "renamed");
        QCOMPARE(s.GetReport(rep).Name, QStringLiteral("renamed"));
        QCOMPARE(row->text(0), QStringLiteral("renamed"));
        QCOMPARE(row->text(2), QStringLiteral("Velmora"));
        // The file path stays as it was after the rename.
        QCOMPARE(s.GetReport(rep).FilePath, QStringLiteral("C:\\out.xlsx"));

        // A category row's empty cells neither: no "No 0-length string allowed!".
        QTreeWidgetItem *catRow = listItem(m, QStringLiteral("c%1").arg(cat));
        // A category row's column 3 cell is empty; clicking it must open no editor, so no
        // empty-name message can follow.
        clickCell(catRow, 0);
        clickCell(catRow, 3);
        waitPastDoubleClick();
        QVERIFY(!openEditor(m->lstRep));
        QTest::keyClick(m->lstRep, Qt::Key_F2);
        QVERIFY(openEditor(m->lstRep));
        QCOMPARE(openEditor(m->lstRep)->text(), QStringLiteral("cat"));
        // Committing the name unchanged asks nothing and writes nothing.
        commitEdit(m->lstRep, QString(), true);
        QCOMPARE(p.calls.size(), 0);
        QCOMPARE(s.GetCategory(cat).Name, QStringLiteral("cat"));

        // The slow click on the selected row's name still renames.
        clickCell(row, 0);
        // A second click on the selected row's name, after the double-click interval, opens the
        // editor.
        waitPastDoubleClick();
        clickCell(row, 0);
        QTRY_VERIFY(openEditor(m->lstRep));
        commitEdit(m->lstRep, QString(), true);
    }

    // A rename starts only when asked: keys pressed after a second click on the selected item go
    // to their command, a double-click runs the report without an editor, and an editor closed
    // unchanged writes nothing.
    void renameStartsOnlyWhenAsked()
    {
        // Single-window test on the default backend.
        openMain();
        RepositorySession &s = App::session();
        const int cat = s.NewCategory(1, "cat").IdCategory;
        const int rep = s.NewReport(1, RepositorySession::KindExcel, "rep").IdReport;
        const QDateTime old(QDate(2020, 1, 2), QTime(3, 4, 5));
        // A fixed old Modified time; any write to the report would change it.
        Sql::exec(s.Connection(), QStringLiteral("Update ZAT_Report Set Modified = ? Where IdReport = %1").arg(rep),
                  {Sql::dateValue(old)});
        m->RefreshMe();

        // A second click on the selected node, then Delete and "y" in the real question box.
        clickNode(QStringLiteral("c%1").arg(cat));
        // The wait makes the second click a slow one, which on a selected node would start a
        // delayed rename.
        waitPastDoubleClick();
        clickNode(QStringLiteral("c%1").arg(cat));
        QString asked;
        bool answered = false, editorBehindTheBox = true;
        // Runs inside the question box: it records the title, waits past the point when the
        // delayed edit would open, checks no tree editor opened behind the box, and answers Y by
        // key.
        onModal([&](QWidget *box) {
            asked = box->windowTitle();
            QTest::qWait(QApplication::doubleClickInterval() + 150); // the box stays open a while
            editorBehindTheBox = openEditor(m->twRep) != nullptr;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y);
        }, &answered);
        // Delete comes before the delayed edit would open.
        QTest::keyClick(m->twRep, Qt::Key_Delete);
        QTRY_VERIFY(answered);
        QCOMPARE(asked, QStringLiteral("Confirmation"));
        QVERIFY(!editorBehindTheBox);
        waitPastDoubleClick();
        // After the box has closed no editor opens either: the category went to the bin with its
        // name unchanged.
        QVERIFY(!openEditor(m->twRep));
        QCOMPARE(s.GetCategory(cat).Name, QStringLiteral("cat"));
        QVERIFY(ids(s.GetCategoryList(-1, RepositorySession::Deleted)).contains(cat));

        ScriptedPrompter p;
        // Closing the box may have left no active window.
        activateMain();
        clickNode(QStringLiteral("c1"));
        focusList();
        QTreeWidgetItem *row = listItem(m, QStringLiteral("r%1").arg(rep));
        clickCell(row, 0);
        waitPastDoubleClick();
        // A slow first click, then a double-click: the report runs and no editor opens. The
        // prompter takes whatever the run says.
        QTest::mouseDClick(m->lstRep->viewport(), Qt::LeftButton, {}, centre(m->lstRep, row));
        waitPastDoubleClick();
        QVERIFY(!openEditor(m->lstRep));

        // F2, then Enter on the unchanged name: nothing is written.
        activateMain();
        focusList();
        row = listItem(m, QStringLiteral("r%1").arg(rep));
        // F2 edits the current item, so the row is made current.
        m->lstRep->setCurrentItem(row);
        QTest::keyClick(m->lstRep, Qt::Key_F2);
        commitEdit(m->lstRep, QString(), true);
        // The unchanged Modified time shows nothing was saved.
        QCOMPARE(s.GetReport(rep).Modified, old);
        QCOMPARE(s.GetReport(rep).Name, QStringLiteral("rep"));
    }

    // Using a workbook entry does not change the double-click mode its mark shows.
    void workbookEntriesKeepTheirMarks()
    {
        // One report of kind KindVelmora, which shows the workbook entries.
        openMain();
        ScriptedPrompter p;
        const int rep = App::session().NewReport(1, RepositorySession::KindVelmora, "rep").IdReport;
        m->RefreshMe();
        // New-report mode: mnuOpNewRep checked.
        SetOpenMode(m, false);
        focusList();
        selectOnly({QStringLiteral("r%1").arg(rep)});
        // Both entries run their command for the selected report; neither may change the marks.
        m->mnuOpNewRep->trigger();
        m->mnuOpExRep->trigger();
        QVERIFY(m->mnuOpNewRep->isChecked());
        QVERIFY(!m->mnuOpExRep->isChecked());
        // The mode flag follows the marks, not the last entry used.
        QVERIFY(!App::OpenInExistingWorkbook);
        // A double-click still runs the checked entry.
        const QPoint at = centre(m->lstRep, listItem(m, QStringLiteral("r%1").arg(rep)));
        p.clear();
        // A single click, then a double-click at the same point, as a person makes it.
        QTest::mouseClick(m->lstRep->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(m->lstRep->viewport(), Qt::LeftButton, {}, at);
        // (It has no data source, so it says so, from the double-click.)
        QCOMPARE(p.messages().size(), 1);
        QVERIFY2(p.last().text.endsWith("Origin : modMain.lstRep_DblClick()"), qPrintable(p.last().text));
    }

    // Items cut in one repository are not pasted into another one opened meanwhile.
    void pasteBelongsToItsRepository_data() { TestDb::addBackends(); }
    void pasteBelongsToItsRepository()
    {
        QFETCH(QString, backend);
        // A's session is the window's; B is built as a file next to it.
        openMain(backend);
        ScriptedPrompter p;
        RepositorySession &a = App::session();
        const int aReport = a.NewReport(1, 1, "in A").IdReport;
        m->RefreshMe();
        // Repository B: a file holding a report of the same id and a category to paste into.
        const QString bPath = QDir(TestDb::tempDir()).filePath(QStringLiteral("b-%1.mdb").arg(backend));
        // Id of B's category that the pastes below aim at.
        int bTarget = 0;
        {
            // The scope ends B's session before the window opens the file.
            RepositorySession b;
            b.CreateDatabase(bPath);
            b.OpenFile(bPath);
            // Adds reports to B until the last new id reaches A's report id, so B holds a report
            // with that same id; e.g. for id 3 it makes "in B 1", "in B 2" and "in B 3".
            for (int id = 0; id < aReport;)
                id = b.NewReport(1, 1, QStringLiteral("in B %1").arg(id + 1)).IdReport;
            bTarget = b.NewCategory(1, "Target").IdCategory;
        }
        focusList();
        selectOnly({QStringLiteral("r%1").arg(aReport)});
        // Cut in A: the marker names A's location and the report's id.
        m->mnuCut->trigger();

        // Opens a file repository through the Open DB dialog, filled and confirmed inside its
        // modal loop.
        auto openRepository = [&](const QString &path) {
            bool done = false;
            onModal([&](QWidget *w) {
                auto *dlg = qobject_cast<ConnectDialog *>(w);
                QVERIFY(dlg);
                dlg->optFile->setChecked(true);
                dlg->txtFile->setText(path);
                QTest::mouseClick(dlg->cmdOK, Qt::LeftButton);
            }, &done);
            m->mnuOpen45->trigger();
            QTRY_VERIFY(done);
            QCOMPARE(App::session().DatabasePath(), path);
        };
        // The window now shows B, while the clipboard still holds A's marker.
        openRepository(bPath);
        clickNode(QStringLiteral("c%1").arg(bTarget));
        focusList();
        p.clear();
        m->mnuPaste->trigger();
        // Refused with this message, because the marker's location is not B's.
        QCOMPARE(p.messages(), QStringList{"The items on the clipboard were cut or copied in another repository; they cannot "
                                           "be pasted here."});
        QCOMPARE(p.last().icon, Prompter::Icon::Exclamation);
        // The session is now B's. Its report with A's id kept its category and its own name, so
        // nothing from A was applied to it.
        QCOMPARE(App::session().GetReport(aReport).IdCateg, 1);
        QCOMPARE(App::session().GetReport(aReport).Name, QStringLiteral("in B %1").arg(aReport));
        // The context menus' Paste is off for that marker.
        rightClick(m->lstRep, QPoint(5, m->lstRep->viewport()->height() - 3));
        // The empty-area menu's Paste is disabled for a foreign marker.
        QTRY_VERIFY(m->mnuOthers->isVisible());
        QVERIFY(!m->mnuLPaste->isEnabled());
        closeMenus();

        // The clipboard names the items, not the connection: reopened, the repository takes them.
        clickNode("c1");
        // The report with that id in B is cut, and then B is opened again.
        focusList();
        selectOnly({QStringLiteral("r%1").arg(aReport)});
        m->mnuCut->trigger();
        openRepository(bPath);
        clickNode(QStringLiteral("c%1").arg(bTarget));
        focusList();
        p.clear();
        // B's own marker is accepted after reopening, and the report moves without a message.
        m->mnuPaste->trigger();
        QCOMPARE(p.calls.size(), 0);
        QCOMPARE(App::session().GetReport(aReport).IdCateg, bTarget);
        // The last file repository opened is offered at the next start.
        ConnectDialog next(App::session());
        // The Open DB dialog starts on the last file repository opened.
        QVERIFY(next.optFile->isChecked());
        QCOMPARE(next.txtFile->text(), bPath);
    }

    // A new database that cannot be created leaves the console on its repository and says why.
    void failedNewDatabaseKeepsTheRepository_data() { TestDb::addBackends(); }
    void failedNewDatabaseKeepsTheRepository()
    {
        QFETCH(QString, backend);
        openMain(backend);
        ScriptedPrompter p;
        RepositorySession &s = App::session();
        // A report that must still be listed after the failed attempt.
        const int rep = s.NewReport(1, 1, "still here").IdReport;
        m->RefreshMe();
        const QString location = s.RepositoryLocation();
        // Panel 2 text before the attempt, compared after it.
        const QString panel2 = m->panelText(2);
        // The file dialog's answer: a path in a folder that does not exist.
        p.files.enqueue(QDir(TestDb::tempDir()).filePath("no-such-folder/new"));
        m->mnuNewDB->trigger();
        // One message, saying the database cannot be created and naming the menu handler as
        // origin.
        QCOMPARE(p.messages().size(), 1);
        QVERIFY2(p.last().text.contains("cannot be created"), qPrintable(p.last().text));
        QVERIFY(p.last().text.endsWith("Origin : mnuNewDB_Click()"));
        // The session keeps its repository and panel 2 its text.
        QCOMPARE(s.RepositoryLocation(), location);
        QCOMPARE(m->panelText(2), panel2);
        // The next refresh works on the repository still shown.
        p.clear();
        // The refresh gives no message and still lists the report.
        QTest::keyClick(m->lstRep, Qt::Key_F5);
        QCOMPARE(p.calls.size(), 0);
        QVERIFY(listItem(m, QStringLiteral("r%1").arg(rep)));
    }

    // Options opens on the mode and file server in force, so OK alone changes nothing.
    void optionsOpenOnWhatIsInForce_data() { TestDb::addBackends(); }
    void optionsOpenOnWhatIsInForce()
    {
        QFETCH(QString, backend);
        openMain(backend);
        RepositorySession &s = App::session();
        // The company whose file server is set; it is reset to 0 after the dialog.
        App::CurrentCompanyId = Sql::scalar(s.Connection(), "Select Min(IdAuthor) From ZAT_Company").toInt();
        // A UNC path with a blank and a non-ASCII letter, which must come back unchanged.
        const QString server = QStringLiteral("\\\\files\\rapoarte ș");
        s.SetFileServer(App::CurrentCompanyId, 3, "", "", server);
        // Existing-workbook mode is in force before the dialog opens.
        SetOpenMode(m, true);
        bool existing = false;
        QString shown;
        bool done = false;
        // Inside the Options dialog: reads the mode option and the file server field, then
        // confirms with OK.
        onModal([&](QWidget *w) {
            auto *options = qobject_cast<frmOptions *>(w);
            QVERIFY(options);
            existing = options->optExistingReport->isChecked();
            shown = options->txtFileDir->text();
            QTest::mouseClick(options->cmdOK, Qt::LeftButton);
        }, &done);
        m->mnuOptions->trigger();
        QTRY_VERIFY(done);
        App::CurrentCompanyId = 0;
        QVERIFY(existing);
        QCOMPARE(shown, server);
        // OK alone leaves the stored file server, the mode flag and the menu mark as they were.
        QCOMPARE(s.GetFileServer(Sql::scalar(s.Connection(), "Select Min(IdAuthor) From ZAT_Company").toInt()), server);
        QVERIFY(App::OpenInExistingWorkbook);
        QVERIFY(m->mnuOpExRep->isChecked());
        // The next start of this program begins in new-report mode again.
        SaveSetting("DB", "ExistingReport", "0");
        // Puts the in-memory mode and menu marks back to new-report mode.
        SetOpenMode(m, false);
    }

    // One name rule for renaming, moving and copying: letter case and surrounding blanks ignored.
    void oneNameRule_data() { TestDb::addBackends(); }
    void oneNameRule()
    {
        QFETCH(QString, backend);
        // Runs per backend.
        openMain(backend);
        ScriptedPrompter p;
        RepositorySession &s = App::session();
        const int sales = s.NewCategory(1, "Sales").IdCategory;
        const int costs = s.NewCategory(1, "Costs").IdCategory;
        const int alpha = s.NewReport(1, 1, "Alpha").IdReport;
        const int beta = s.NewReport(1, 1, "beta").IdReport;
        // The name with a trailing blank in Sales, for the paste checks below.
        s.NewReport(sales, 1, "alpha ");
        m->RefreshMe();
        // Letter case and surrounding blanks are ignored when names are compared.
        QVERIFY(s.ReportNameExists(" ALPHA", 1));
        // The third argument leaves that report out of the check, so its own name does not count
        // as taken.
        QVERIFY(!s.ReportNameExists("Alpha", 1, alpha)); // itself

        // Renaming a report in the list.
        focusList();
        // Renaming beta to " ALPHA " matches Alpha in the same folder.
        selectOnly({QStringLiteral("r%1").arg(beta)});
        QTest::keyClick(m->lstRep, Qt::Key_F2);
        commitEdit(m->lstRep, " ALPHA ");
        // Refused with this message; the stored name and the row keep "beta".
        QCOMPARE(p.messages(), QStringList{"A report with this name already exists in this folder!"});
        QCOMPARE(p.last().icon, Prompter::Icon::Exclamation);
        QCOMPARE(s.GetReport(beta).Name, QStringLiteral("beta"));
        QCOMPARE(listItem(m, QStringLiteral("r%1").arg(beta))->text(0), QStringLiteral("beta"));
        // Its own name in other letters is fine.
        selectOnly({QStringLiteral("r%1").arg(alpha)});
        // A report may take its own name in other letters; the name is saved as typed.
        QTest::keyClick(m->lstRep, Qt::Key_F2);
        commitEdit(m->lstRep, "ALPHA");
        QCOMPARE(s.GetReport(alpha).Name, QStringLiteral("ALPHA"));

        // Renaming a category in the tree and in the list.
        p.clear();
        // Renaming Costs to "sales" in the tree matches Sales.
        QTreeWidgetItem *node = ItemData::findByKey(m->twRep, QStringLiteral("c%1").arg(costs));
        m->twRep->editItem(node, 0);
        commitEdit(m->twRep, "sales");
        QCOMPARE(p.messages(), QStringList{"A category with this name already exists in this folder!"});
        QCOMPARE(s.GetCategory(costs).Name, QStringLiteral("Costs"));
        QCOMPARE(node->text(0), QStringLiteral("Costs"));
        focusList();
        selectOnly({QStringLiteral("c%1").arg(costs)});
        // The list refuses it too: two messages in all, Costs unchanged.
        QTest::keyClick(m->lstRep, Qt::Key_F2);
        commitEdit(m->lstRep, "SALES");
        QCOMPARE(p.calls.size(), 2);
        QCOMPARE(s.GetCategory(costs).Name, QStringLiteral("Costs"));

        // Cut and paste into a category holding the name: refused, nothing moves.
        p.clear();
        // Cut ALPHA from the root; Sales already holds "alpha ".
        selectOnly({QStringLiteral("r%1").arg(alpha)});
        m->mnuCut->trigger();
        selectOnly({QStringLiteral("c%1").arg(sales)});
        m->mnuPaste->trigger();
        // The paste is refused and the report stays in the root.
        QCOMPARE(p.messages(), QStringList{"A report with this name already exists in this folder!"});
        QCOMPARE(s.GetReport(alpha).IdCateg, 1);
        // The refused paste did not use up the cut set, so the session still holds it and throws
        // again for Sales.
        QVERIFY_THROWS_EXCEPTION(AppError, s.PasteItems(sales));
        QCOMPARE(s.GetReport(alpha).IdCateg, 1);
        // Copy and paste takes a free name by the same rule.
        p.clear();
        focusList();
        selectOnly({QStringLiteral("r%1").arg(alpha)});
        m->mnuCopy->trigger();
        selectOnly({QStringLiteral("c%1").arg(sales)});
        // The copy takes a free name built from the current name: "ALPHA(1)".
        m->mnuPaste->trigger();
        QCOMPARE(p.calls.size(), 0);
        QStringList names;
        for (const ReportRow &r : s.GetReportRows(sales))
            names << r.Name;
        QCOMPARE(names, (QStringList{"alpha ", "ALPHA(1)"}));
        // A category moved next to one of its name.
        const int inner = s.NewCategory(costs, "SALES ").IdCategory;
        // "SALES " inside Costs, cut from the tree and pasted at the root, where Sales lives.
        m->RefreshMe();
        clickNode(QStringLiteral("c%1").arg(inner));
        focusTree();
        m->mnuCut->trigger();
        clickNode("c1");
        focusTree();
        m->mnuPaste->trigger();
        // Refused; the category stays in Costs.
        QCOMPARE(p.messages(), QStringList{"A category with this name already exists in this folder!"});
        QCOMPARE(s.GetCategory(inner).IdParent, costs);
    }

    // Ctrl+V while a name is edited pastes text, never the marker of cut or copied items.
    void nameEditorPastesTextOnly()
    {
        // Single-window test on the default backend.
        openMain();
        const int rep = App::session().NewReport(1, 1, "rep").IdReport;
        m->RefreshMe();
        focusList();
        selectOnly({QStringLiteral("r%1").arg(rep)});
        // The clipboard now holds this repository's marker.
        m->mnuCopy->trigger();
        QVERIFY(m->IsOurClipboard());
        QTest::keyClick(m->lstRep, Qt::Key_F2);
        QLineEdit *editor = openEditor(m->lstRep);
        QVERIFY(editor);
        // Moves the cursor to the end, so pasted text would be appended.
        editor->end(false);
        // With our marker on the clipboard Ctrl+V inserts nothing.
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(editor->text(), QStringLiteral("rep"));
        // Plain text on the clipboard is pasted as usual.
        QGuiApplication::clipboard()->setText(QStringLiteral(" 2026"));
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(editor->text(), QStringLiteral("rep 2026"));
        commitEdit(m->lstRep, QString(), true);
        // The pasted text is saved as part of the new name.
        QCOMPARE(App::session().GetReport(rep).Name, QStringLiteral("rep 2026"));

        // The same in the tree, where a slow click on the selected node starts the rename.
        const int cat = App::session().NewCategory(1, "cat").IdCategory;
        // A category loaded into the tree; the marker is put back on the clipboard before the tree
        // edit.
        m->RefreshMe();
        focusList();
        selectOnly({QStringLiteral("r%1").arg(rep)});
        m->mnuCopy->trigger();
        clickNode(QStringLiteral("c%1").arg(cat));
        // After the double-click interval a second click on the selected node starts the rename.
        waitPastDoubleClick();
        QTreeWidgetItem *node = ItemData::findByKey(m->twRep, QStringLiteral("c%1").arg(cat));
        QTest::mouseClick(m->twRep->viewport(), Qt::LeftButton, {}, centre(m->twRep, node));
        QTRY_VERIFY(openEditor(m->twRep));
        editor = openEditor(m->twRep);
        editor->end(false);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        // The tree editor ignores the marker as well, and the name is saved unchanged.
        QCOMPARE(editor->text(), QStringLiteral("cat"));
        commitEdit(m->twRep, QString(), true);
        QCOMPARE(App::session().GetCategory(cat).Name, QStringLiteral("cat"));
    }

    // Saving a report's definition that another administrator changed meanwhile asks first.
    void reportSaveAsksBeforeOverwriting_data() { TestDb::addBackends(); }
    void reportSaveAsksBeforeOverwriting()
    {
        QFETCH(QString, backend);
        // Runs per backend; the other session writes to the same repository.
        openMain(backend);
        ScriptedPrompter p;
        RepositorySession &s = App::session();
        const int rep = s.NewReport(1, RepositorySession::KindVelmora, "rep").IdReport;
        m->RefreshMe();
        RepositorySession other;
        connectOther(other);

        // Selects the report, opens its properties modally, runs act inside, and closes the window
        // if act left it open.
        auto openProperties = [&](std::function<void(frmRepProp *)> act) {
            focusList();
            selectOnly({QStringLiteral("r%1").arg(rep)});
            bool done = false;
            onModal([&](QWidget *w) {
                auto *window = qobject_cast<frmRepProp *>(w);
                QVERIFY(window);
                act(window);
                if (window->isVisible())
                    window->close();
            }, &done);
            m->mnuViewProp->trigger();
            QTRY_VERIFY(done);
        };
        // Nobody else saved: no question.
        openProperties([&](frmRepProp *w) {
            // Nobody else saved since the window loaded, so Save writes without a question.
            w->DocProp1->txtDescription->setPlainText("mine 1");
            QTest::mouseClick(w->cmdSave, Qt::LeftButton);
        });
        QCOMPARE(p.calls.size(), 0);
        QCOMPARE(s.GetReportDefinition(rep).Description, QStringLiteral("mine 1"));

        openProperties([&](frmRepProp *w) {
            // The other session saves a new SQL while this window is open.
            ReportDefinitionItem theirs = other.GetReportDefinition(rep);
            theirs.SQLView = QStringLiteral("Select 'theirs'");
            other.SaveReportDefinition(theirs);
            w->DocProp1->txtDescription->setPlainText("mine 2");
            // Index 1 of the three choices: No.
            p.chosen.enqueue(1); // No
            QTest::mouseClick(w->cmdSave, Qt::LeftButton);
            // One choice prompt with the question at the end of its text, its title, icon and
            // three choices.
            QCOMPARE(p.calls.size(), 1);
            QCOMPARE(p.last().kind, QStringLiteral("choose"));
            QVERIFY2(p.last().text.startsWith("'rep' was changed by ") && p.last().text.endsWith("\rOverwrite those changes with yours?"),
                     qPrintable(p.last().text));
            QCOMPARE(p.last().title, QStringLiteral("Confirmation"));
            QCOMPARE(p.last().icon, Prompter::Icon::Question);
            QCOMPARE(p.last().choices, (QStringList{"Yes", "No", "Show theirs"}));
            // After No the window stays open and the repository keeps the other session's SQL.
            QVERIFY(w->isVisible());
            QCOMPARE(s.GetReportDefinition(rep).SQLView, QStringLiteral("Select 'theirs'"));
            // "Show theirs" shows the other version in the window; saved from there, nothing is asked.
            p.chosen.enqueue(2);
            // Choice 2, "Show theirs", loads the other version into the window, which stays open.
            QTest::mouseClick(w->cmdSave, Qt::LeftButton);
            QVERIFY(w->isVisible());
            QCOMPARE(w->DocProp1->txtSQLView->toPlainText(), QStringLiteral("Select 'theirs'"));
            w->DocProp1->txtDescription->setPlainText("mine 2");
            // Saved after showing theirs: no new question, and the window closes.
            QTest::mouseClick(w->cmdSave, Qt::LeftButton);
            QCOMPARE(p.calls.size(), 2);
            QVERIFY(!w->isVisible());
        });
        // The saved definition has this window's description and the other session's SQL.
        QCOMPARE(s.GetReportDefinition(rep).Description, QStringLiteral("mine 2"));
        QCOMPARE(s.GetReportDefinition(rep).SQLView, QStringLiteral("Select 'theirs'"));
    }

    // Two consoles on one repository (the other one a second connection): what one changes shows
    // in the other without a key press; a command on an item the other changed meanwhile says
    // who changed it and asks; a paste uses the ids the clipboard names; a synchronising import
    // is not overwritten unasked by a Properties window opened before it.
    void twoConsolesOnOneRepository_data() { TestDb::addBackends(); }
    void twoConsolesOnOneRepository()
    {
        QFETCH(QString, backend);
        // Runs per backend; the other session writes to the same repository.
        openMain(backend);
        ScriptedPrompter p;
        RepositorySession &s = App::session();
        const int budget = s.NewReport(1, 1, "Budget 2027").IdReport;
        const int y = s.NewCategory(1, "y").IdCategory;
        const int finance = s.NewCategory(1, "Finance").IdCategory;
        const int target = s.NewCategory(1, "Target").IdCategory;
        m->RefreshMe();
        RepositorySession other;
        connectOther(other);
        // Renames a report through the given session and checks that Save succeeded.
        auto rename = [&](RepositorySession &who, int id, const QString &name) {
            ReportItem r = who.GetReport(id);
            r.Name = name;
            QVERIFY(r.Save());
        };

        // Live: the other console's rename shows within five seconds, and the status bar says so.
        rename(other, budget, "Budget 2028");
        // Live updates pick up the other session's rename within five seconds, with no key
        // pressed.
        QTRY_VERIFY_WITH_TIMEOUT(texts(m->lstRep).contains("Budget 2028"), 5000);
        // The status bar says what changed, with the old and new names.
        QVERIFY2(m->statusBar()->currentMessage().startsWith("Updated: ")
                     && m->statusBar()->currentMessage().endsWith(" renamed 'Budget 2027' to 'Budget 2028'"),
                 qPrintable(m->statusBar()->currentMessage()));

        // With live updates off the list stays as it was; a rename there is asked about.
        SaveSetting("Settings", "LiveUpdates", "0");
        // LiveUpdates is turned off in the settings, so this rename does not reach the list.
        rename(other, budget, "Budget 2029");
        QTest::qWait(100);
        QVERIFY(texts(m->lstRep).contains("Budget 2028"));
        focusList();
        selectOnly({QStringLiteral("r%1").arg(budget)});
        // Makes the row current without changing the selection, so F2 edits it.
        m->lstRep->setCurrentItem(listItem(m, QStringLiteral("r%1").arg(budget)), 0, QItemSelectionModel::NoUpdate);
        // The queued No answers the rename question.
        p.answers.enqueue(Prompter::Answer::No);
        QTest::keyClick(m->lstRep, Qt::Key_F2);
        commitEdit(m->lstRep, "Mine");
        QCOMPARE(p.calls.size(), 1);
        // The question names the old and new name and asks whether to go on.
        QVERIFY2(p.last().text.startsWith("'Budget 2028' was renamed to 'Budget 2029' by ")
                     && p.last().text.endsWith(".\rRename it anyway?"),
                 qPrintable(p.last().text));
        // After No the other session's name stays, and the list then shows it.
        QCOMPARE(s.GetReport(budget).Name, QStringLiteral("Budget 2029"));
        QTRY_VERIFY(texts(m->lstRep).contains("Budget 2029")); // shown as it is now

        // Deleted by the other console meanwhile: said, not asked, nothing renamed.
        other.DeleteItems({budget}, {});
        // The other session has put the report in the bin; the rename is told, not asked, and the
        // row goes away.
        p.clear();
        selectOnly({QStringLiteral("r%1").arg(budget)});
        m->lstRep->setCurrentItem(listItem(m, QStringLiteral("r%1").arg(budget)), 0, QItemSelectionModel::NoUpdate);
        QTest::keyClick(m->lstRep, Qt::Key_F2);
        commitEdit(m->lstRep, "Mine");
        QCOMPARE(p.calls.size(), 1);
        QVERIFY2(p.last().text.startsWith("'Budget 2029' was deleted by "), qPrintable(p.last().text));
        QCOMPARE(s.GetReport(budget).Name, QStringLiteral("Budget 2029"));
        QTRY_VERIFY(!listItem(m, QStringLiteral("r%1").arg(budget)));
        // Turns live updates back on for the rest of the test.
        SaveSetting("Settings", "LiveUpdates", "1");

        // Paste: this console cut "y", the other copied "Finance" since: the paste copies Finance.
        p.clear();
        // Cut y here, then the clipboard is replaced by the other session's copy marker for
        // Finance.
        selectOnly({QStringLiteral("c%1").arg(y)});
        m->mnuCut->trigger();
        QGuiApplication::clipboard()->setText(other.CopyItems({}, {finance}));
        clickNode(QStringLiteral("c%1").arg(target));
        focusList();
        m->lstRep->clearSelection();
        // Pasting onto the empty area goes into Target and uses the ids on the clipboard: Finance
        // is copied and y stays where it was.
        m->mnuPaste->trigger();
        QCOMPARE(p.calls.size(), 0);
        QCOMPARE(s.GetCategory(y).IdParent, 1);
        QCOMPARE(s.GetSubCategoryRows(target).size(), 1);
        QCOMPARE(s.GetSubCategoryRows(target).first().Name, QStringLiteral("Finance"));
        // A marker whose items changed since the cut is refused, naming them.
        const QString stale = other.CutItems({}, {finance});
        // A third session renames Finance after the other session's cut.
        RepositorySession third;
        connectOther(third);
        CategoryItem c = third.GetCategory(finance);
        c.Name = QStringLiteral("Finance 2");
        QVERIFY(c.Save());
        QGuiApplication::clipboard()->setText(stale);
        m->mnuPaste->trigger();
        QCOMPARE(p.calls.size(), 1);
        // The fixed part of the message is compared up to " by ", and whatever follows is taken
        // from the message itself.
        QCOMPARE(p.last().text, QStringLiteral("These items cannot be pasted:\r'Finance' was renamed to 'Finance 2' by ")
                                    + p.last().text.section(" by ", 1));
        // The stale paste moves nothing.
        QCOMPARE(s.GetCategory(finance).IdParent, 1);
    }

    // The same for a category's properties; its name box is read-only, as its edits are not saved.
    void categorySaveAsksBeforeOverwriting_data() { TestDb::addBackends(); }
    void categorySaveAsksBeforeOverwriting()
    {
        QFETCH(QString, backend);
        // Runs per backend.
        openMain(backend);
        ScriptedPrompter p;
        RepositorySession &s = App::session();
        const int cat = s.NewCategory(1, "cat").IdCategory;
        m->RefreshMe();
        RepositorySession other;
        connectOther(other);
        // The right-click selects the category, whose properties the node menu then opens.
        rightClick(m->twRep, centre(m->twRep, ItemData::findByKey(m->twRep, QStringLiteral("c%1").arg(cat))));
        QTRY_VERIFY(m->mnuCategory2->isVisible());
        closeMenus();
        bool done = false;
        onModal([&](QWidget *w) {
            auto *window = qobject_cast<frmCatProp *>(w);
            QVERIFY(window);
            // The name box is read-only.
            QVERIFY(window->txtCategoryName->isReadOnly());
            // The other session saves a new description while this window is open.
            CategoryItem theirs = other.GetCategory(cat);
            theirs.Description = QStringLiteral("theirs");
            theirs.Save();
            window->txtCategoryDescription->setPlainText("mine");
            // Index 1, No: the window stays open and the repository keeps the other description.
            p.chosen.enqueue(1); // No
            QTest::mouseClick(window->cmdSave, Qt::LeftButton);
            QCOMPARE(p.last().text, QStringLiteral("The category was changed in the repository since this window loaded it.\r"
                                                   "Overwrite those changes with yours?"));
            QCOMPARE(p.last().title, QStringLiteral("Confirmation"));
            QVERIFY(window->isVisible());
            QCOMPARE(s.GetCategory(cat).Description, QStringLiteral("theirs"));
            // The second Save has no queued choice and saves this window's text, closing it.
            QTest::mouseClick(window->cmdSave, Qt::LeftButton); // Yes
            QVERIFY(!window->isVisible());
        }, &done);
        m->mnuCateg2Prop->trigger();
        QTRY_VERIFY(done);
        QCOMPARE(s.GetCategory(cat).Description, QStringLiteral("mine"));
        // Unchanged meanwhile: saved without a question.
        p.clear();
        // The second window loads the description now stored, so Save asks nothing.
        onModal([&](QWidget *w) {
            auto *window = qobject_cast<frmCatProp *>(w);
            QVERIFY(window);
            window->txtCategoryDescription->setPlainText("mine again");
            QTest::mouseClick(window->cmdSave, Qt::LeftButton);
        }, &done);
        m->mnuCateg2Prop->trigger();
        QTRY_VERIFY(done);
        QCOMPARE(p.calls.size(), 0);
        QCOMPARE(s.GetCategory(cat).Description, QStringLiteral("mine again"));
    }

    // ---- what an administrator expects of the window

    // Panel 1 counts what the list shows after every command that changes it.
    void countsFollowTheList_data() { TestDb::addBackends(); }
    void countsFollowTheList()
    {
        QFETCH(QString, backend);
        // Runs per backend.
        openMain(backend);
        ScriptedPrompter p;
        RepositorySession &s = App::session();
        const int folder = s.NewCategory(1, "folder").IdCategory;
        m->RefreshMe();
        // The empty folder is listed, so both counts start at 0.
        clickNode(QStringLiteral("c%1").arg(folder));
        QCOMPARE(m->panelText(1), QStringLiteral("No. Categories : 0  /  No. Reports : 0"));
        m->mnuNewCategory->trigger();
        // Each new item is committed with its generated name, and panel 1 counts it.
        commitEdit(m->lstRep, QString(), true);
        QCOMPARE(m->panelText(1), QStringLiteral("No. Categories : 1  /  No. Reports : 0"));
        m->mnuNewExcel->trigger();
        commitEdit(m->lstRep, QString(), true);
        m->mnuNewExcel->trigger();
        commitEdit(m->lstRep, QString(), true);
        QCOMPARE(m->panelText(1), QStringLiteral("No. Categories : 1  /  No. Reports : 2"));
        // Copy and paste a report onto the list's empty area.
        selectOnly({ItemData::key(m->lstRep->topLevelItem(1))});
        // Row 1 is the first report, since the category is listed first.
        m->mnuCopy->trigger();
        m->lstRep->clearSelection();
        // Pasted onto the empty area, so into the folder: 4 rows, 3 of them reports.
        m->mnuPaste->trigger();
        QCOMPARE(m->lstRep->topLevelItemCount(), 4);
        QCOMPARE(m->panelText(1), QStringLiteral("No. Categories : 1  /  No. Reports : 3"));
        // Delete two rows.
        selectOnly({ItemData::key(m->lstRep->topLevelItem(0)), ItemData::key(m->lstRep->topLevelItem(1))});
        // Rows 0 and 1 are the category and one report, so 0 categories and 2 reports remain.
        QTest::keyClick(m->lstRep, Qt::Key_Delete);
        QCOMPARE(m->panelText(1), QStringLiteral("No. Categories : 0  /  No. Reports : 2"));
        // Restore one of them from the bin.
        clickNode("c2");
        // The bin lists the two deleted rows.
        QCOMPARE(m->panelText(1), QStringLiteral("No. Categories : 1  /  No. Reports : 1"));
        focusList();
        selectOnly({ItemData::key(m->lstRep->topLevelItem(0))});
        // Row 0 of the bin is the category, so it goes back and the bin keeps one report.
        m->mnuRestoreItem->trigger();
        QCOMPARE(m->lstRep->topLevelItemCount(), 1);
        QCOMPARE(m->panelText(1), QStringLiteral("No. Categories : 0  /  No. Reports : 1"));
        // A document imported into the list is counted.
        const QString doc = QDir(TestDb::tempDir()).filePath(QStringLiteral("notes-%1.txt").arg(backend));
        // An empty file to import as a document.
        QFile f(doc);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        clickNode(QStringLiteral("c%1").arg(folder));
        // The file dialog's answer for Import.
        p.files.enqueue(doc);
        m->mnuImportDocs->trigger();
        // The restored category, the two reports and the imported document: 1 category and 3
        // reports.
        QCOMPARE(m->panelText(1), QStringLiteral("No. Categories : 1  /  No. Reports : 3"));
    }

    // F5, Alt+Enter and the context-menu key; columns show their whole content.
    void keysAndColumns()
    {
        openMain();
        RepositorySession &s = App::session();
        const int cat = s.NewCategory(1, "cat").IdCategory;
        const int rep = s.NewReport(1, 1, "rep").IdReport;
        // A modified time and a long UNC file path, so the columns have wide text to fit.
        Sql::exec(s.Connection(), QStringLiteral("Update ZAT_Report Set Modified = ?, FilePath = ? Where IdReport = %1").arg(rep),
                  {Sql::dateValue(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))),
                   QStringLiteral("\\\\files\\a rather long folder name\\and a long workbook name.xlsx")});
        m->RefreshMe();
        QTreeWidgetItem *row = listItem(m, QStringLiteral("r%1").arg(rep));
        // The modified column shows the year that was stored.
        QVERIFY2(row->text(3).contains("2026"), qPrintable(row->text(3)));
        const QFontMetrics metrics(m->lstRep->font());
        // Each column is at least as wide as its text in the list's font.
        for (int column : {0, 1, 2, 3})
            QVERIFY2(m->lstRep->columnWidth(column) >= metrics.horizontalAdvance(row->text(column)),
                     qPrintable(QStringLiteral("column %1").arg(column)));

        // A longer name after a rename is read whole too.
        focusList();
        // The row is selected and made current so F2 renames it.
        selectOnly({QStringLiteral("r%1").arg(rep)});
        m->lstRep->setCurrentItem(row);
        QTest::keyClick(m->lstRep, Qt::Key_F2);
        commitEdit(m->lstRep, QStringLiteral("a report name long enough to be cut off at the old width"));
        // The name column widens to the new, longer name.
        QTRY_VERIFY(m->lstRep->columnWidth(0) >= metrics.horizontalAdvance(row->text(0)));

        // Twelve levels down the last name is still there to read, the tree scrolling sideways.
        int parent = cat;
        // Eleven more levels under cat, which is level 1, so the deepest category is twelve levels
        // below the root.
        for (int level = 2; level <= 12; ++level)
            parent = s.NewCategory(parent, QStringLiteral("level %1 of a deep folder chain").arg(level)).IdCategory;
        m->RefreshMe();
        QTreeWidgetItem *deepest = ItemData::findByKey(m->twRep, QStringLiteral("c%1").arg(parent));
        QVERIFY(deepest);
        m->twRep->scrollToItem(deepest);
        // The tree gets a horizontal scroll range.
        QTRY_VERIFY(m->twRep->horizontalScrollBar()->maximum() > 0);
        const QRect cell = m->twRep->visualItemRect(deepest);
        // The deepest cell is as wide as its text.
        QVERIFY(cell.width() >= QFontMetrics(m->twRep->font()).horizontalAdvance(deepest->text(0)));

        // F5 shows what changed in the repository.
        s.NewReport(1, 1, "added elsewhere");
        // F5 reloads the list and shows the report added through the session.
        focusList();
        QTest::keyClick(m->lstRep, Qt::Key_F5);
        QVERIFY(texts(m->lstRep).contains("added elsewhere"));

        // The context-menu key: the selected row's menu, or the tree node's.
        selectOnly({QStringLiteral("r%1").arg(rep)});
        // The menu key on a selected report row opens the report menu, and on a category row the
        // category menu.
        QTest::keyClick(m->lstRep, Qt::Key_Menu);
        QTRY_VERIFY(m->mnuFile->isVisible());
        closeMenus();
        selectOnly({QStringLiteral("c%1").arg(cat)});
        QTest::keyClick(m->lstRep, Qt::Key_Menu);
        QTRY_VERIFY(m->mnuCategory->isVisible());
        closeMenus();
        clickNode(QStringLiteral("c%1").arg(cat));
        focusTree();
        // In the tree the menu key opens the node menu.
        QTest::keyClick(m->twRep, Qt::Key_Menu);
        QTRY_VERIFY(m->mnuCategory2->isVisible());
        closeMenus();

        // Alt+Enter opens the properties of the focused view's selection.
        QString opened;
        // Inside the modal window: records its object name and closes it.
        bool done = false;
        onModal([&](QWidget *w) {
            opened = w->objectName();
            w->close();
        }, &done);
        // Closing the menus may have left no active window, and the Alt+Enter shortcut needs one.
        activateMain();
        QTest::keyClick(m->twRep, Qt::Key_Return, Qt::AltModifier);
        QTRY_VERIFY(done);
        // The tree's selected node is the category, so its properties window opens.
        QCOMPARE(opened, QStringLiteral("frmCatProp"));
    }
};

// Creates the application object and runs every private slot as a test.
QTEST_MAIN(TestNavigator)
#include "test_navigator.moc"
