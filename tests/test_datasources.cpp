/*
 * Tests the data-source layer end to end: DataSourceItem and RepositorySession storage of data
 * sources, variables and dependences, the ChangeRecord text format, TextFile's cp1252 and UTF-8
 * handling, and the frmDSN, frmDS, frmDependences and frmEditSQLString windows. Each test starts
 * from TestDb::freshAppSession, seeds rows through the helpers or raw Sql, then drives the code
 * directly or by clicks and keys. ScriptedPrompter records every prompt and hands out queued
 * answers and file names. Modal dialogs are scripted with onNextModal before the blocking call.
 * Slots with a `_data` companion built by TestDb::addBackends run once per back-end.
 */
#include "ScriptedPrompter.h"
#include "TestDb.h"

#include "datasources/VariablesGrid.h"
#include "datasources/frmDS.h"
#include "datasources/frmDSN.h"
#include "datasources/frmDependences.h"
#include "datasources/frmEditSQLString.h"
#include "repository/AppError.h"
#include "repository/DataSourceItem.h"
#include "repository/Sql.h"
#include "shell/AppState.h"
#include "shell/ItemData.h"
#include "shell/TextFile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListView>
#include <QHeaderView>
#include <QScrollBar>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>
#include <functional>

namespace {

// Goes through DataSourceItem::Save rather than raw SQL, so seeded rows pass the same checks a
// user's would. An empty name or connection string makes Save return false, as dataSourceItem
// shows, and the AppError thrown here then aborts the test. Returns the id that Save assigned.
int addDataSource(RepositorySession &s, const QString &name, const QString &conn = QStringLiteral("DSN=x"))
{
    DataSourceItem d(s);
    d.Name = name;
    d.ConnectionString = conn;
    if (!d.Save())
        throw AppError(1, "data source not saved");
    return d.IdDataSource;
}

// Writes a ZAT_Var row directly, bypassing SaveVariables and the grid, so a test can set up state
// cheaply. Type is always 1, which the grid shows as "String". Caption is the name plus " caption"
// and the default value is empty; returns the new IdVar.
int addVariable(RepositorySession &s, int ds, const QString &name, int sortNr, const QString &lookup = {})
{
    return Sql::insert(s.Connection(), "ZAT_Var", "IdVar",
                       {{"IdDataSource", ds}, {"Name", name}, {"Type", 1}, {"Caption", name + " caption"},
                        {"DefaultValue", ""}, {"LookupSQLString", lookup}, {"SortNr", sortNr}});
}

// Change record as the window sends it: row, value, Name, Type, Caption, Default, Lookup, SortNr.
QString record(int row, int value, const QString &name, const QString &type, const QString &lookup, int sortNr)
{
    // Field 1 follows the convention the tests rely on: 0 for a new row, the negated IdVar for a
    // changed stored row, a positive id otherwise. For example, record(2, -7, "x", "3", "", 4)
    // yields the fields "2", "-7", "x", "3", "x?", "d", "", "4".
    return ChangeRecord::join({QString::number(row), QString::number(value), name, type, name + "?", "d", lookup,
                               QString::number(sortNr)});
}

QStringList variableNames(RepositorySession &s, int ds)
{
    // Keeps the order GetVariableRows returns, which the tests read as sort-number order.
    QStringList out;
    for (const VariableRow &v : s.GetVariableRows(ds))
        out << v.Name;
    return out;
}

QList<int> dependenceIds(const DependenceRows &rows)
{
    // Sorted so that comparisons do not depend on the order in which the query returns dependence
    // rows.
    QList<int> ids;
    for (const DependenceRow &r : rows)
        ids << r.IdVar;
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Runs `act` on the modal window that the next modal call shows; `ran` tells it happened.
void onNextModal(bool &ran, std::function<void(QWidget *)> act)
{
    // Reset first so that a true left over from an earlier dialog cannot satisfy the caller's
    // QTRY_VERIFY.
    ran = false;
    // A zero-delay timer fires only once an event loop runs, which here is the loop of the modal
    // dialog opened by the caller's next line. `ran` is captured by reference, so it must be a
    // local that the caller waits on before leaving scope.
    QTimer::singleShot(0, [&ran, act] {
        QWidget *w = QApplication::activeModalWidget();
        // With no modal up when the timer fires, nothing runs and `ran` stays false, so the
        // caller's QTRY_VERIFY fails on its timeout instead of hanging.
        if (!w)
            return;
        act(w);
        // Set only after `act` has returned, so the caller's wait ends once the script has closed
        // or driven the dialog.
        ran = true;
    });
}

QStringList gridRow(VariablesGrid *g, int row)
{
    QStringList out;
    // The six columns are sort number, Name, Type, Caption, Default and Lookup SQL String, as
    // gridLoadingAndNumbering reads them back.
    for (int c = 0; c < 6; ++c)
        out << g->TextMatrix(row, c);
    return out;
}

void typeCell(VariablesGrid *g, int row, int col, const QString &text)
{
    // The row number is 1-based, as TextMatrix and setCurrentCell use it, while item() takes the
    // 0-based table row. Grid row 3, for example, is item(2, col).
    g->setCurrentCell(row, col);
    g->item(row - 1, col)->setText(text); // as an in-place edit commits it
}

// A mouse click on a list row or a grid cell, where the user clicks.
void clickRow(QTreeWidget *list, QTreeWidgetItem *item)
{
    // Clicks the centre of the row's rectangle, so the list must be shown and laid out for the
    // point to hit the item.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

void clickCell(VariablesGrid *g, int row, int col)
{
    // Converts the 1-based grid row to the 0-based model row before taking the cell rectangle.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(row - 1, col)).center());
}

void showActive(QWidget *w)
{
    // Keys sent to the focus widget only arrive once the window is active. A failed wait only
    // warns, so the test continues and fails on its own checks.
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w))
        qWarning("window not active");
}

// Keys as a person types them: to whichever widget has the focus (an open cell editor included).
void typeKeys(const QString &text)
{
    // Sends one character per call and looks up the focus widget each time, so a cell editor
    // opened by the first key receives the rest.
    for (const QChar c : text)
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
}

int typeNumber(const QString &text)
{
    // Maps drop-down texts to the stored numbers: "String" is 1, "Numeric" is 2, and anything else
    // is 3, which these tests only use for "Date".
    return text == QLatin1String("String") ? 1 : text == QLatin1String("Numeric") ? 2 : 3;
}

void pressKey(Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget(), key);
}

// The drop-down the grid opened: closed editors linger until deleted, so it is the focused one.
QComboBox *openCombo()
{
    // Returns null when the focused widget is not a combo box, which the caller's QVERIFY then
    // reports.
    return qobject_cast<QComboBox *>(QApplication::focusWidget());
}

} // namespace

// Slots run in declaration order, grouped as library, text files, windows, and both-back-end
// administrator workflows. Each window test builds its own session and ScriptedPrompter, so no
// state carries from one slot to the next.
class TestDataSources : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- library

    void dataSourceItem_data() { TestDb::addBackends(); }
    // Round-trips awkward text on each back-end, checks list order and in-place updates, and
    // checks the refusals. An empty required field, an unknown id and a row deleted behind the
    // item's back each fail without storing anything.
    void dataSourceItem()
    {
        QFETCH(QString, backend);
        RepositorySession &s = TestDb::freshAppSession(backend);
        DataSourceItem d(s);
        // Quotes, a percent sign, backslashes and non-Latin letters exercise value quoting and
        // encoding on every back-end.
        d.Name = QStringLiteral("Zed 'quoted' 100% ș日本");
        d.ConnectionString = QStringLiteral("Provider=x;Data Source='c:\\a b'");
        d.NetConnectionString = QStringLiteral("Server=.;Database=y");
        d.Description = QStringLiteral("line1\nline2");
        // IsJet is read back as qint16, hence qint16(3) in the comparison below, so that
        // QCOMPARE's two types match.
        d.IsJet = 3;
        QVERIFY(d.Save());
        QVERIFY(d.IdDataSource > 0);
        const int first = addDataSource(s, QStringLiteral("Alpha"));

        const DataSourceList list = s.GetDataSourceList();
        QCOMPARE(list.size(), 2);
        // "Alpha" was inserted second but sorts before "Zed", so list[0] shows the list is ordered
        // by name and not by id.
        QCOMPARE(list[0].IdDataSource, first); // by name
        const DataSourceItem back = s.GetDataSource(d.IdDataSource);
        QCOMPARE(back.Name, d.Name);
        QCOMPARE(back.ConnectionString, d.ConnectionString);
        QCOMPARE(back.NetConnectionString, d.NetConnectionString);
        QCOMPARE(back.Description, d.Description);
        QCOMPARE(back.IsJet, qint16(3));

        // Update in place; empty required fields are refused without a change.
        DataSourceItem edit = s.GetDataSource(first);
        edit.Name = QStringLiteral("Beta");
        QVERIFY(edit.Save());
        QCOMPARE(s.GetDataSource(first).Name, QStringLiteral("Beta"));
        edit.ConnectionString.clear();
        // Save returns false, and the check below shows the stored connection string is still the
        // seeded "DSN=x".
        QVERIFY(!edit.Save());
        QCOMPARE(s.GetDataSource(first).ConnectionString, QStringLiteral("DSN=x"));
        QVERIFY_THROWS_EXCEPTION(AppError, s.GetDataSource(99999));

        // A vanished row is an error, not a silent insert.
        DataSourceItem ghost = s.GetDataSource(first);
        // A raw delete stands in for another window removing the row while `ghost` still holds it.
        Sql::exec(s.Connection(), QStringLiteral("Delete From ZAT_DataSource Where IdDataSource = %1").arg(first));
        QVERIFY_THROWS_EXCEPTION(AppError, ghost.Save());
    }

    void deleteDataSource_data() { TestDb::addBackends(); }
    // A report link blocks deletion even when the report sits in the recycle bin, and the refusal
    // leaves the variables in place. Once the report is gone, Delete removes the data source, its
    // variables and their dependences, and touches nothing of the other data source.
    void deleteDataSource()
    {
        QFETCH(QString, backend);
        RepositorySession &s = TestDb::freshAppSession(backend);
        QSqlDatabase db = s.Connection();
        const int used = addDataSource(s, "used");
        const int other = addDataSource(s, "other");
        const int a = addVariable(s, used, "a", 1);
        const int b = addVariable(s, used, "b", 2);
        const int keep1 = addVariable(s, other, "k1", 1);
        const int keep2 = addVariable(s, other, "k2", 2);
        // One dependence per data source, so the count of 1 after the delete proves that only the
        // deleted source's row went.
        QVERIFY(s.SaveDependences(b, {a}));
        QVERIFY(s.SaveDependences(keep2, {keep1}));

        // A report in the recycle bin still holds it.
        const int report = Sql::insert(db, "ZAT_Report", "IdReport", {{"Name", "r"}, {"IdCateg", 2}, {"IsDeleted", 1}});
        Sql::insert(db, "ZAT_ReportDS", "IdReportDS", {{"IdReport", report}, {"IdDataSource", used}});
        QCOMPARE(s.DataSourceReportCount(used), 1);
        QCOMPARE(s.DataSourceVariableCount(used), 2);
        DataSourceItem d = s.GetDataSource(used);
        // Delete returns false, and the variable count stays at 2.
        QVERIFY(!d.Delete());
        QCOMPARE(s.DataSourceVariableCount(used), 2);

        Sql::exec(db, QStringLiteral("Delete From ZAT_Report Where IdReport = %1").arg(report));
        QCOMPARE(s.DataSourceReportCount(used), 0); // a link without its report does not hold it
        QVERIFY(d.Delete());
        QCOMPARE(Sql::scalar(db, "Select Count(*) From ZAT_DataSource Where IdDataSource = ?", {used}).toInt(), 0);
        QCOMPARE(s.DataSourceVariableCount(used), 0);
        QCOMPARE(Sql::scalar(db, "Select Count(*) From ZAT_Dependences").toInt(), 1); // other's stays
        QCOMPARE(variableNames(s, other), (QStringList{"k1", "k2"}));
    }

    void saveVariables_data() { TestDb::addBackends(); }
    // SaveVariables applies change records for one data source in a single call: updates, inserts
    // and deletes. It writes the resulting ids back into the records and refuses a missing data
    // source or a malformed record.
    void saveVariables()
    {
        QFETCH(QString, backend);
        RepositorySession &s = TestDb::freshAppSession(backend);
        QSqlDatabase db = s.Connection();
        const int ds = addDataSource(s, "ds");
        const int other = addDataSource(s, "other");
        const int stay = addVariable(s, ds, "stay", 1);
        const int change = addVariable(s, ds, "change", 2);
        const int gone = addVariable(s, ds, "gone", 3);
        const int foreign = addVariable(s, other, "foreign", 1);
        QVERIFY(s.SaveDependences(stay, {gone}));

        // The lookup text contains the record separator, quotes, a percent sign, a backslash and a
        // non-Latin letter, so it must survive both the record escaping and the SQL.
        const QString tricky = QStringLiteral("Select * From t Where a = '#$#' And b Like '100%\\' -- ș");
        // Row 2 updates `change`, marked by its negated id. Rows 4 and 5 are new, marked by 0. Row
        // 4 has no type, and row 5's name holds the separator and a trailing backslash.
        QStringList changes{record(2, -change, "changed", "3", tricky, 4),
                            record(4, 0, "new 'one'", "", "", 5),
                            record(5, 0, "new#$#two\\", "2", "x", 6)};
        // The delete list holds this source's `gone`, another source's `foreign` and a 0. The
        // checks below show that only `gone` is removed, and its dependence goes with it.
        QVERIFY(s.SaveVariables(ds, changes, {gone, foreign, 0}));

        // Ids written back into field 1 of each record, other fields kept.
        const QStringList f0 = ChangeRecord::split(changes[0]);
        QCOMPARE(f0.at(1).toInt(), change);
        QCOMPARE(f0.at(6), tricky);
        const int newOne = ChangeRecord::split(changes[1]).at(1).toInt();
        const int newTwo = ChangeRecord::split(changes[2]).at(1).toInt();
        // newTwo > newOne shows that the records are inserted in the order given.
        QVERIFY(newOne > 0 && newTwo > newOne);

        // Sorted by SortNr: stay (1), changed (4), new one (5), new two (6).
        const VariableRows rows = s.GetVariableRows(ds);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].IdVar, stay);
        QCOMPARE(rows[1].Name, QStringLiteral("changed"));
        QCOMPARE(rows[1].Type.toInt(), 3);
        QCOMPARE(rows[1].LookupSQLString, tricky);
        QCOMPARE(rows[1].SortNr.toInt(), 4);
        QCOMPARE(rows[2].Name, QStringLiteral("new 'one'"));
        QCOMPARE(rows[2].Type.toInt(), 1); // no type chosen: String
        QCOMPARE(rows[3].Name, QStringLiteral("new#$#two\\"));
        // The deleted variable went with its dependences; another data source's variable did not.
        QCOMPARE(Sql::scalar(db, "Select Count(*) From ZAT_Var Where IdVar = ?", {gone}).toInt(), 0);
        QCOMPARE(Sql::scalar(db, "Select Count(*) From ZAT_Dependences").toInt(), 0);
        QCOMPARE(variableNames(s, other), QStringList{"foreign"});

        // Leaving one out; nulls stay null.
        Sql::exec(db, QStringLiteral("Update ZAT_Var Set Type = Null, SortNr = Null, Caption = Null Where IdVar = %1").arg(stay));
        // The second argument leaves out `change`, so 3 of the 4 rows come back.
        const VariableRows without = s.GetVariableRows(ds, change);
        QCOMPARE(without.size(), 3);
        QCOMPARE(without[0].IdVar, stay); // null SortNr sorts as 0
        QVERIFY(without[0].Type.isNull());
        QVERIFY(without[0].SortNr.isNull());
        QCOMPARE(without[0].Caption, QString());

        // A variable removed meanwhile is stored again; a missing data source refuses.
        Sql::exec(db, QStringLiteral("Delete From ZAT_Var Where IdVar = %1").arg(change));
        QStringList again{record(1, change, "back", "1", "", 1)};
        QVERIFY(s.SaveVariables(ds, again, {}));
        QVERIFY(ChangeRecord::split(again[0]).at(1).toInt() != change);
        QStringList none;
        // A data source id with no row makes SaveVariables return false, even for an empty change
        // list.
        QVERIFY(!s.SaveVariables(98765, none, {}));
        // A record of only three fields is malformed and throws AppError instead of being saved in
        // part.
        QStringList broken{QStringLiteral("1#$#0#$#x")};
        QVERIFY_THROWS_EXCEPTION(AppError, s.SaveVariables(ds, broken, {}));
    }

    void dependences_data() { TestDb::addBackends(); }
    // Covers storing dependence sets (deduplicated and replaced as a whole), reading them in
    // either direction, cycle detection and refusals, and removing every dependence that touches a
    // variable.
    void dependences()
    {
        QFETCH(QString, backend);
        RepositorySession &s = TestDb::freshAppSession(backend);
        const int ds = addDataSource(s, "ds");
        const int a = addVariable(s, ds, "A", 1);
        const int b = addVariable(s, ds, "B", 2);
        const int c = addVariable(s, ds, "C", 3);
        const int d = addVariable(s, ds, "D", 4);
        const int elsewhere = addVariable(s, addDataSource(s, "other"), "X", 1);

        // The duplicate b collapses, so the stored set is {b, c}.
        QVERIFY(s.SaveDependences(a, {b, c, b}));
        QCOMPARE(dependenceIds(s.GetDependenceRows(a, true)), (QList<int>{b, c}));
        QVERIFY(s.SaveDependences(b, {c}));
        // Each dependence row also carries the target variable's Name.
        QCOMPARE(s.GetDependenceRows(b, true).first().Name, QStringLiteral("C"));
        // Replacing the set.
        QVERIFY(s.SaveDependences(a, {b}));
        QCOMPARE(dependenceIds(s.GetDependenceRows(a, true)), QList<int>{b});
        // In the way of deleting: both directions.
        QCOMPARE(dependenceIds(s.GetDependenceRows(b, false)), (QList<int>{a, c}));
        QCOMPARE(dependenceIds(s.GetDependenceRows(d, false)), QList<int>{});

        // Cycles, direct and through others, and foreign or own ids are refused unchanged.
        QCOMPARE(s.DependenceCycle(c, {a}), (QStringList{"A", "B", "C"}));
        QCOMPARE(s.DependenceCycle(b, {a}), (QStringList{"A", "B"}));
        // d depends on nothing, so c on d closes no loop.
        QCOMPARE(s.DependenceCycle(c, {d}), QStringList{});
        QCOMPARE(s.DependenceCycle(a, {b}), QStringList{}); // its own edges are being replaced
        // A cycle through a, a self-dependence and a variable of another data source are each
        // refused whole. Even d from {d, a} is not stored, as the next check confirms.
        QVERIFY(!s.SaveDependences(c, {d, a}));
        QVERIFY(!s.SaveDependences(c, {c}));
        QVERIFY(!s.SaveDependences(c, {elsewhere}));
        QCOMPARE(dependenceIds(s.GetDependenceRows(c, true)), QList<int>{});
        QVERIFY(s.SaveDependences(c, {d}));

        // Removing: everything in the way, and nothing else.
        s.DeleteDependences(b);
        QCOMPARE(dependenceIds(s.GetDependenceRows(b, false)), QList<int>{});
        QCOMPARE(dependenceIds(s.GetDependenceRows(c, true)), QList<int>{d});
        // An empty set clears c's last dependence, which leaves the table empty.
        QVERIFY(s.SaveDependences(c, {}));
        QCOMPARE(Sql::scalar(s.Connection(), "Select Count(*) From ZAT_Dependences").toInt(), 0);
    }

    void changeRecords_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("plain") << QStringList{"1", "12", "Name", "2"};
        QTest::newRow("separator inside") << QStringList{"#$#", "a#$#b", "#", "$#$"};
        QTest::newRow("backslashes") << QStringList{"\\", "a\\#$#", "\\\\", ""};
        // Three empty fields join to two bare separators and must split back into three fields,
        // not none.
        QTest::newRow("empty fields") << QStringList{"", "", ""};
        QTest::newRow("unicode") << QStringList{QStringLiteral("日本ș€"), "'%'"};
    }
    // join and split must be inverse for every row, including fields that contain the separator or
    // backslashes.
    void changeRecords()
    {
        QFETCH(QStringList, fields);
        QCOMPARE(ChangeRecord::split(ChangeRecord::join(fields)), fields);
        // What the window appends joins the same way.
        const QString r = ChangeRecord::join(fields) + "#$#" + ChangeRecord::escape("x#$#y") + "#$#7";
        QCOMPARE(ChangeRecord::split(r), fields + QStringList({"x#$#y", "7"}));
    }

    // ---- text files

    void ansiDecode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // Each row pairs raw bytes with the text TextFile::decode must return. Bytes that are not
        // UTF-8 are read as cp1252, and a BOM or valid UTF-8 is read as UTF-8.
        QTest::newRow("cp1252 accents and euro") << QByteArray("Caf\xE9 \x80 \x9C") << QStringLiteral("Café € œ");
        QTest::newRow("ascii crlf") << QByteArray("a\r\nb") << QStringLiteral("a\r\nb");
        QTest::newRow("utf8 with bom") << QByteArray("\xEF\xBB\xBF\xE6\x97\xA5") << QStringLiteral("日");
        QTest::newRow("utf8 without bom") << QByteArray("\xC8\x99i") << QStringLiteral("și");
        // Empty input gives an empty string.
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void ansiDecode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(TextFile::decode(bytes), text);
    }

    void ansiRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cp1252");
        QTest::newRow("ascii") << QStringLiteral("Select 1\n") << true;
        QTest::newRow("cp1252") << QStringLiteral("Café €") << true;
        QTest::newRow("outside cp1252") << QStringLiteral("Café € ș 日本") << false;
        // This text's cp1252 bytes would also form valid UTF-8, so without a BOM decode would read
        // back different text. The expected value is false: encode must add the BOM.
        QTest::newRow("cp1252 that reads as utf8") << QStringLiteral("Ã©") << false;
    }
    void ansiRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(bool, cp1252);
        const QByteArray bytes = TextFile::encode(text);
        // The BOM is absent exactly when the text is expected to fit cp1252.
        QCOMPARE(!bytes.startsWith("\xEF\xBB\xBF"), cp1252);
        QCOMPARE(TextFile::decode(bytes), text);
        const QString path = TestDb::tempDir() + "/rt.txt";
        // The same must hold through a real file on disk via write and read.
        TextFile::write(path, text);
        QCOMPARE(TextFile::read(path), text);
    }

    // ---- windows

    void emptyRepositoryAndFirstAdd()
    {
        // Created before the window, and it lives for the whole test, so every prompt the window
        // raises is recorded or answered from its queue.
        ScriptedPrompter p;
        TestDb::freshAppSession("sqlite");
        frmDSN w;
        // An empty repository shows no rows, a read-only grid, and disabled Delete, Edit and Save
        // buttons.
        QCOMPARE(w.lstDSN->topLevelItemCount(), 0);
        QCOMPARE(w.grdVariabile->rowCount(), 0);
        QVERIFY(!w.grdVariabile->isEditable());
        QVERIFY(!w.cmdDelete->isEnabled() && !w.cmdEdit->isEnabled() && !w.cmdSave->isEnabled());
        QCOMPARE(w.grdVariabile->horizontalHeaderItem(1)->text(), QStringLiteral("Name"));
        QCOMPARE(w.grdVariabile->horizontalHeaderItem(5)->text(), QStringLiteral("Lookup SQL String"));

        bool ran = false;
        // The Add dialog is modal, so its script must be queued before the click that opens it.
        onNextModal(ran, [](QWidget *m) {
            auto *dlg = qobject_cast<frmDS *>(m);
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QStringLiteral("  Add Data Source"));
            dlg->txtName->setText("First");
            dlg->txtConnString->setPlainText("DSN=first");
            dlg->txtDescription->setPlainText("desc");
            dlg->chkJet->setChecked(true);
            dlg->cmdSave->click();
        });
        // Blocks in the dialog's event loop until the script's Save click closes it.
        w.cmdAdd->click();
        QTRY_VERIFY(ran);
        QCOMPARE(w.lstDSN->topLevelItemCount(), 1);
        QTreeWidgetItem *row = w.lstDSN->topLevelItem(0);
        QCOMPARE(row->text(0), QStringLiteral("First"));
        QCOMPARE(row->text(1), QStringLiteral("DSN=first"));
        QCOMPARE(row->text(2), QStringLiteral("desc"));
        // The ticked Jet box shows as "Yes".
        QCOMPARE(row->text(3), QStringLiteral("Yes"));
        // The row's tag holds the new IdDataSource.
        QVERIFY(ItemData::tag(row).toInt() > 0);
        QCOMPARE(w.lstDSN->currentItem(), row);
        QVERIFY(w.cmdDelete->isEnabled() && w.cmdEdit->isEnabled() && w.cmdSave->isEnabled());
        // Two grid rows mean only the header row and the blank row for typing, because the new
        // data source has no variables.
        QCOMPARE(w.grdVariabile->Rows(), 2);
        QVERIFY(w.grdVariabile->isEditable());

        // The queued Yes answers the delete confirmation.
        p.answers.enqueue(Prompter::Answer::Yes);
        w.cmdDelete->click();
        // Lines in prompt texts are broken with "\r".
        QCOMPARE(p.last().text, QStringLiteral("Are you sure you want to delete\rdata source 'First' ?"));
        QCOMPARE(p.last().title, QStringLiteral("Velmora"));
        QCOMPARE(p.last().icon, Prompter::Icon::Question);
        QCOMPARE(p.last().buttons, Prompter::Buttons::YesNo);
        QCOMPARE(w.lstDSN->topLevelItemCount(), 0);
        QCOMPARE(w.grdVariabile->rowCount(), 0);
        QVERIFY(!w.grdVariabile->isEditable());
        QVERIFY(!w.cmdDelete->isEnabled() && !w.cmdEdit->isEnabled() && !w.cmdSave->isEnabled());
        // App::session() is the session freshAppSession prepared, so this checks the store itself.
        QCOMPARE(App::session().GetDataSourceList().size(), 0);
    }

    void dsDialogChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("conn");
        QTest::addColumn<QString>("message");
        // The name is checked before the connection string, so with both empty only the name is
        // reported.
        QTest::newRow("both empty: name first") << "" << "" << "Complete the field 'Name' !";
        QTest::newRow("no connection") << "n" << "" << "Complete the field 'Connection string' !";
        // Blank-only values are accepted: the check does not trim.
        QTest::newRow("blanks pass") << " " << "  " << "";
    }
    void dsDialogChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, conn);
        QFETCH(QString, message);
        ScriptedPrompter p;
        TestDb::freshAppSession("sqlite");
        frmDS dlg;
        dlg.AddDataSource();
        dlg.txtName->setText(name);
        dlg.txtConnString->setPlainText(conn);
        // Called directly, without a click, so the dialog's exec loop is never needed.
        dlg.cmdSave_Click();
        if (message.isEmpty()) {
            QVERIFY(p.calls.isEmpty());
            QVERIFY(!dlg.Cancel);
            // After a successful save, Cancel is false and DS holds the stored id.
            QCOMPARE(App::session().GetDataSource(dlg.DS.IdDataSource).Name, name);
        } else {
            QCOMPARE(p.messages(), QStringList{message});
            QCOMPARE(p.last().icon, Prompter::Icon::Critical);
            QCOMPARE(p.last().title, QStringLiteral("Velmora"));
            QVERIFY(dlg.Cancel);
            QCOMPARE(dlg.txtName->text(), name); // typed values stay
            QCOMPARE(App::session().GetDataSourceList().size(), 0);
        }
    }

    // Editing a data source that another window deleted must fail with an error naming
    // cmdSave_Click. The dialog keeps what was typed, DS keeps its loaded values, and nothing is
    // inserted again.
    void editVanishedDataSource()
    {
        ScriptedPrompter p;
        RepositorySession &s = TestDb::freshAppSession("sqlite");
        const int id = addDataSource(s, "gone soon");
        frmDS dlg;
        dlg.DS = s.GetDataSource(id);
        // hasDS marks the dialog as holding a loaded data source, so EditDataSource fills its
        // fields from DS.
        dlg.hasDS = true;
        dlg.EditDataSource();
        dlg.txtName->setText("typed");
        Sql::exec(s.Connection(), "Delete From ZAT_DataSource");
        dlg.cmdSave_Click();
        QCOMPARE(p.calls.size(), 1);
        QVERIFY(p.last().text.endsWith("Origin : cmdSave_Click()"));
        QVERIFY(p.last().text.contains("no longer exists"));
        QVERIFY(dlg.Cancel);
        QCOMPARE(dlg.txtName->text(), QStringLiteral("typed"));
        QCOMPARE(dlg.DS.Name, QStringLiteral("gone soon"));
        QCOMPARE(s.GetDataSourceList().size(), 0); // not stored again behind the user's back
    }

    void memoKeys()
    {
        RepositorySession &s = TestDb::freshAppSession("sqlite");
        addVariable(s, addDataSource(s, "ds"), "v", 1, "Select 1");
        frmDSN w;
        w.show();
        VariablesGrid *g = w.grdVariabile;
        // Row 1, column 5 is the first variable's lookup query.
        g->setCurrentCell(1, 5);
        // Neither Ctrl+C nor an arrow key may open the memo editor, as the check after them shows.
        QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier); // a shortcut opens nothing
        QTest::keyClick(g, Qt::Key_Right);
        QVERIFY(!QApplication::activeModalWidget());
        bool ran = false;
        onNextModal(ran, [](QWidget *m) {
            auto *memo = qobject_cast<frmEditSQLString *>(m);
            QVERIFY(memo);
            // Action 0 cancels, so the cell keeps its text.
            memo->Toolbar1->actions().at(0)->trigger(); // keyCancel
        });
        // A printable key on the lookup cell opens the memo editor.
        QTest::keyClick(g, Qt::Key_A);
        QTRY_VERIFY(ran);
        QCOMPARE(g->TextMatrix(1, 5), QStringLiteral("Select 1"));
    }

    void editAndJetAndSorting()
    {
        ScriptedPrompter p;
        RepositorySession &s = TestDb::freshAppSession("sqlite");
        const int b = addDataSource(s, "b-source", "conn b");
        const int a = addDataSource(s, "a-source", "conn a");
        // IsJet -1 shows as "Yes"; the other source keeps 0, which shows as "No".
        Sql::exec(s.Connection(), QStringLiteral("Update ZAT_DataSource Set IsJet = -1 Where IdDataSource = %1").arg(b));
        frmDSN w;
        QCOMPARE(w.lstDSN->topLevelItemCount(), 2);
        QCOMPARE(w.lstDSN->topLevelItem(0)->text(3), QStringLiteral("No"));
        QCOMPARE(w.lstDSN->topLevelItem(1)->text(3), QStringLiteral("Yes"));
        // The window starts on the first listed row, which is a-source because the list is sorted
        // by name.
        QCOMPARE(w.shownDataSource(), a);

        // Any header click flips the direction.
        w.lstDSN_ColumnClick(0);
        QCOMPARE(w.lstDSN->topLevelItem(0)->text(0), QStringLiteral("a-source"));
        w.lstDSN_ColumnClick(1);
        QCOMPARE(w.lstDSN->topLevelItem(0)->text(0), QStringLiteral("b-source"));

        // Cancel leaves the row; save rewrites it.
        w.lstDSN->setCurrentItem(w.lstDSN->topLevelItem(0));
        bool ran = false;
        onNextModal(ran, [](QWidget *m) {
            auto *dlg = qobject_cast<frmDS *>(m);
            QCOMPARE(dlg->windowTitle(), QStringLiteral("Edit Data Source"));
            QCOMPARE(dlg->txtName->text(), QStringLiteral("b-source"));
            QVERIFY(dlg->chkJet->isChecked());
            dlg->txtName->setText("changed");
            dlg->cmdCancel->click();
        });
        w.cmdEdit->click();
        QTRY_VERIFY(ran);
        // Cancel leaves the row as it was, even though a new name was typed.
        QCOMPARE(w.lstDSN->topLevelItem(0)->text(0), QStringLiteral("b-source"));
        onNextModal(ran, [](QWidget *m) {
            auto *dlg = qobject_cast<frmDS *>(m);
            dlg->txtName->setText("renamed");
            dlg->txtConnStringNet->setPlainText("net");
            dlg->chkJet->setChecked(false);
            dlg->cmdSave->click();
        });
        w.cmdEdit->click();
        QTRY_VERIFY(ran);
        QCOMPARE(w.lstDSN->topLevelItem(0)->text(0), QStringLiteral("renamed"));
        QCOMPARE(w.lstDSN->topLevelItem(0)->text(3), QStringLiteral("No"));
        // The net connection string is only in the dialog, so it is read back from the store.
        QCOMPARE(s.GetDataSource(b).NetConnectionString, QStringLiteral("net"));

        // Enter in the list and a double-click edit too.
        onNextModal(ran, [](QWidget *m) { qobject_cast<frmDS *>(m)->cmdCancel->click(); });
        // Return on the list and a double-click open the same edit dialog. The signal is emitted
        // directly so no coordinates are needed.
        QTest::keyClick(w.lstDSN, Qt::Key_Return);
        QTRY_VERIFY(ran);
        onNextModal(ran, [](QWidget *m) { qobject_cast<frmDS *>(m)->cmdCancel->click(); });
        emit w.lstDSN->itemDoubleClicked(w.lstDSN->topLevelItem(0), 0);
        QTRY_VERIFY(ran);
        // None of these steps raises a prompt.
        QVERIFY(p.calls.isEmpty());
    }

    void deleteDataSourceInUse()
    {
        ScriptedPrompter p;
        RepositorySession &s = TestDb::freshAppSession("sqlite");
        const int ds = addDataSource(s, "used");
        addVariable(s, ds, "v1", 1);
        addVariable(s, ds, "v2", 2);
        // IsDeleted 0 is a live report, and it blocks deletion just as a recycled one does.
        const int report = Sql::insert(s.Connection(), "ZAT_Report", "IdReport", {{"Name", "r"}, {"IdCateg", 1}, {"IsDeleted", 0}});
        const int link = Sql::insert(s.Connection(), "ZAT_ReportDS", "IdReportDS", {{"IdReport", report}, {"IdDataSource", ds}});
        frmDSN w;
        // The first data source is already current when the window opens, so Delete acts on it
        // without a click.
        w.cmdDelete->click();
        QCOMPARE(p.messages(), QStringList{"The data source 'used' is used by 1 report(s) and cannot be deleted.\r"
                                           "Reports in the Recycle Bin count too."});
        QCOMPARE(p.last().icon, Prompter::Icon::Exclamation);
        QCOMPARE(w.lstDSN->topLevelItemCount(), 1);

        Sql::exec(s.Connection(), QStringLiteral("Delete From ZAT_ReportDS Where IdReportDS = %1").arg(link));
        // Clears the recorded prompts so p.last() below is the confirmation.
        p.clear();
        p.answers.enqueue(Prompter::Answer::No);
        w.cmdDelete->click();
        QCOMPARE(p.last().text, QStringLiteral("Are you sure you want to delete\rdata source 'used' ?\r"
                                               "Its 2 variable(s) and their dependences are deleted with it."));
        QCOMPARE(w.lstDSN->topLevelItemCount(), 1);
        // The answer queue is empty, and the existing comment notes the prompter then answers Yes.
        w.cmdDelete->click(); // default answer Yes
        QCOMPARE(w.lstDSN->topLevelItemCount(), 0);
        QCOMPARE(s.DataSourceVariableCount(ds), 0);
    }

    void gridLoadingAndNumbering()
    {
        ScriptedPrompter p;
        RepositorySession &s = TestDb::freshAppSession("sqlite");
        const int ds = addDataSource(s, "with nulls");
        const int empty = addDataSource(s, "without variables");
        // A row with only IdDataSource set leaves every other field null. The grid shows it as
        // number "0" and type "String", and the null sort number puts it first.
        const int v = Sql::insert(s.Connection(), "ZAT_Var", "IdVar", {{"IdDataSource", ds}});
        addVariable(s, ds, "second", 5, "Select 2");
        // Type 3 shows as "Date".
        Sql::exec(s.Connection(), "Update ZAT_Var Set Type = 3 Where Name = 'second'");
        frmDSN w;
        VariablesGrid *g = w.grdVariabile;
        QCOMPARE(w.shownDataSource(), ds);
        QCOMPARE(g->Rows(), 4);
        QCOMPARE(gridRow(g, 1), (QStringList{"0", "", "String", "", "", ""}));
        // RowValue holds the row's IdVar.
        QCOMPARE(g->RowValue(1), v);
        QCOMPARE(gridRow(g, 2), (QStringList{"5", "second", "Date", "second caption", "", "Select 2"}));
        QCOMPARE(gridRow(g, 3), (QStringList{"", "", "", "", "", ""}));
        // Freshly loaded rows are not marked as changed.
        QVERIFY(!g->RowChanged(1) && !g->RowChanged(2));

        // Typing a variable after the last one numbers it after it.
        typeCell(g, 3, 1, "third");
        QCOMPARE(g->Rows(), 5);
        QCOMPARE(g->TextMatrix(3, 0), QStringLiteral("6"));
        QCOMPARE(g->RowValue(3), 0);

        // A data source without variables: header and blank row; the first typed gets 1. (The
        // typed "third" is dropped, as the user answers.)
        p.answers.enqueue(Prompter::Answer::No);
        w.lstDSN->setCurrentItem(w.lstDSN->topLevelItem(1));
        QCOMPARE(w.shownDataSource(), empty);
        QCOMPARE(g->Rows(), 2);
        // Typing only a caption is enough to number the row 1.
        typeCell(g, 1, 3, "caption first");
        QCOMPARE(g->TextMatrix(1, 0), QStringLiteral("1"));
        typeCell(g, 1, 1, "first");
        typeCell(g, 2, 1, "next");
        QCOMPARE(g->TextMatrix(2, 0), QStringLiteral("2"));
        g->setCurrentCell(2, 2);
        // Setting the key "2" shows the text "Numeric".
        g->setTextMatrix(2, 2, "2"); // the drop-down shows the text of its key
        QCOMPARE(g->TextMatrix(2, 2), QStringLiteral("Numeric"));

        // Shown so that the isVisible check after Save proves the window closed.
        w.show();
        w.cmdSave->click();
        QVERIFY(!w.isVisible());
        // Save closes the dialog with Accepted.
        QCOMPARE(w.result(), int(QDialog::Accepted));
        const VariableRows rows = s.GetVariableRows(empty);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].Caption, QStringLiteral("caption first"));
        QCOMPARE(rows[0].SortNr.toInt(), 1);
        QCOMPARE(rows[1].Name, QStringLiteral("next"));
        QCOMPARE(rows[1].Type.toInt(), 2);
        QCOMPARE(rows[1].SortNr.toInt(), 2);
        QCOMPARE(g->RowValue(2), rows[1].IdVar); // ids written back
        QCOMPARE(p.calls.size(), 1); // only whether to save "third"
    }

    void moveRows()
    {
        RepositorySession &s = TestDb::freshAppSession("sqlite");
        const int ds = addDataSource(s, "ds");
        const int a = addVariable(s, ds, "a", 1);
        const int b = addVariable(s, ds, "b", 2);
        const int c = addVariable(s, ds, "c", 3);
        frmDSN w;
        VariablesGrid *g = w.grdVariabile;
        // Skips the header row and the trailing blank row, and joins number and name, as in "1a".
        auto order = [g] {
            QStringList o;
            for (int r = 1; r < g->Rows() - 1; ++r)
                o << g->TextMatrix(r, 0) + g->TextMatrix(r, 1);
            return o;
        };
        const QStringList before{"1a", "2b", "3c"};
        // Up on the first row, down on the last variable and up on the blank row change nothing
        // and mark no row as changed.
        g->setCurrentCell(1, 1);
        w.cmdUp->click();
        QCOMPARE(order(), before);
        g->setCurrentCell(3, 1);
        w.cmdDown->click(); // the last variable: the blank row stays last
        QCOMPARE(order(), before);
        g->setCurrentCell(4, 1);
        w.cmdUp->click(); // the blank row does not move
        QCOMPARE(order(), before);
        QVERIFY(!g->RowChanged(1) && !g->RowChanged(2) && !g->RowChanged(3));

        // Moving c up swaps the names while the numbers stay with the positions ("2c", "3b"). The
        // current row follows c to row 2.
        g->setCurrentCell(3, 1);
        w.cmdUp->click();
        QCOMPARE(order(), (QStringList{"1a", "2c", "3b"}));
        QCOMPARE(g->Row(), 2);
        QCOMPARE(g->RowValue(2), c);
        w.cmdDown->click();
        QCOMPARE(order(), before);
        QCOMPARE(g->RowValue(3), c);

        // A move is saved as new sort numbers.
        g->setCurrentCell(2, 1);
        w.cmdUp->click();
        w.cmdSave->click();
        const VariableRows rows = s.GetVariableRows(ds);
        QCOMPARE(rows[0].IdVar, b);
        QCOMPARE(rows[1].IdVar, a);
        QCOMPARE(rows[1].SortNr.toInt(), 2);
        QCOMPARE(rows[2].IdVar, c);
    }

    void memoEditor()
    {
        ScriptedPrompter p;
        RepositorySession &s = TestDb::freshAppSession("sqlite");
        const int ds = addDataSource(s, "ds");
        const int v = addVariable(s, ds, "v", 1, "Select old");
        frmDSN w;
        w.show();
        VariablesGrid *g = w.grdVariabile;

        // Never on columns 0 to 4, nor on the blank last row.
        for (int col = 0; col < 5; ++col) {
            g->setCurrentCell(1, col);
            w.EditMemo();
            QVERIFY(!QApplication::activeModalWidget());
        }
        g->setCurrentCell(2, 5);
        w.EditMemo();
        QVERIFY(!QApplication::activeModalWidget());

        // Cancel keeps everything.
        g->setCurrentCell(1, 5);
        bool ran = false;
        // The editor shows the cell's query, and Escape discards the edit.
        onNextModal(ran, [](QWidget *m) {
            auto *memo = qobject_cast<frmEditSQLString *>(m);
            QCOMPARE(memo->windowTitle(), QStringLiteral("<Memo>"));
            QCOMPARE(memo->txtEdit->toPlainText(), QStringLiteral("Select old"));
            memo->txtEdit->setPlainText("ignored");
            QTest::keyClick(memo->txtEdit, Qt::Key_Escape);
        });
        w.EditMemo();
        QTRY_VERIFY(ran);
        QCOMPARE(g->TextMatrix(1, 5), QStringLiteral("Select old"));
        QCOMPARE(g->RowValue(1), v);

        // Saving marks the stored row with its negated id.
        onNextModal(ran, [](QWidget *m) {
            auto *memo = qobject_cast<frmEditSQLString *>(m);
            memo->txtEdit->setPlainText("Select new\nFrom t");
            QTest::keyClick(memo->txtEdit, Qt::Key_S, Qt::ControlModifier);
        });
        w.EditMemo();
        QTRY_VERIFY(ran);
        QCOMPARE(g->TextMatrix(1, 5), QStringLiteral("Select new\nFrom t"));
        QCOMPARE(g->RowValue(1), -v);

        // A new row keeps 0.
        typeCell(g, 2, 1, "fresh");
        g->setCurrentCell(2, 5);
        onNextModal(ran, [](QWidget *m) {
            auto *memo = qobject_cast<frmEditSQLString *>(m);
            memo->txtEdit->setPlainText("Select fresh");
            memo->Toolbar1->actions().at(1)->trigger(); // keySave
        });
        w.EditMemo();
        QTRY_VERIFY(ran);
        QCOMPARE(g->RowValue(2), 0);

        // A cell still being edited when "&Save" is clicked keeps what was typed.
        g->setCurrentCell(2, 3);
        g->editItem(g->item(1, 3));
        auto *editor = g->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->setText("typed caption");
        w.cmdSave->click();
        // Both memo edits and the caption typed into the open editor are stored.
        const VariableRows rows = s.GetVariableRows(ds);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].LookupSQLString, QStringLiteral("Select new\nFrom t"));
        QCOMPARE(rows[1].LookupSQLString, QStringLiteral("Select fresh"));
        QCOMPARE(rows[1].Caption, QStringLiteral("typed caption"));
    }

    void memoFiles()
    {
        ScriptedPrompter p;
        frmEditSQLString memo;
        // The actions are found by object name, so renaming them breaks these lookups.
        QAction *keyNew = memo.Toolbar1->findChild<QAction *>("keyNew");
        QAction *keyImport = memo.Toolbar1->findChild<QAction *>("keyImport");
        QAction *keyExport = memo.Toolbar1->findChild<QAction *>("keyExport");
        QVERIFY(keyNew && keyImport && keyExport);

        const QString in = TestDb::tempDir() + "/old.txt";
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // cp1252 bytes with a CRLF ending.
        f.write("Select 'Caf\xE9' -- \x80\r\n");
        f.close();
        p.files.enqueue(in);
        keyImport->trigger();
        // Import decodes the file and shows its line end as "\n"; the prompt's kind records an
        // open dialog.
        QCOMPARE(memo.txtEdit->toPlainText(), QStringLiteral("Select 'Café' -- €\n"));
        QCOMPARE(p.last().kind, QStringLiteral("open"));
        // The file's line ends go back out as they came, also after a line is typed.
        const QString roundTrip = TestDb::tempDir() + "/round.txt";
        p.files.enqueue(roundTrip);
        keyExport->trigger();
        QCOMPARE(TextFile::read(roundTrip), QStringLiteral("Select 'Café' -- €\r\n"));
        QTest::keyClick(memo.txtEdit, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(memo.txtEdit, "x");
        QTest::keyClick(memo.txtEdit, Qt::Key_Return);
        p.files.enqueue(roundTrip);
        keyExport->trigger();
        QCOMPARE(TextFile::read(roundTrip), QStringLiteral("Select 'Café' -- €\r\nx\r\n"));

        // Cancelled dialog or unreadable file: text unchanged, nothing shown.
        keyImport->trigger();
        p.files.enqueue(TestDb::tempDir() + "/missing.txt");
        keyImport->trigger();
        QCOMPARE(memo.txtEdit->toPlainText(), QStringLiteral("Select 'Café' -- €\nx\n"));
        QVERIFY(p.messages().isEmpty());

        // Text outside cp1252 survives export and read, by way of the BOM ansiRoundTrip checks;
        // the save dialog proposes "txt".
        const QString out = TestDb::tempDir() + "/out.txt";
        memo.txtEdit->setPlainText(QStringLiteral("Select 'ș' -- 日本 €"));
        p.files.enqueue(out);
        keyExport->trigger();
        QCOMPARE(p.last().defaultText, QStringLiteral("txt"));
        QCOMPARE(TextFile::read(out), QStringLiteral("Select 'ș' -- 日本 €"));

        // A file that cannot be written is reported, as the macro export reports it.
        p.files.enqueue(TestDb::tempDir() + "/no/such/folder/out.txt");
        keyExport->trigger();
        QCOMPARE(p.last().icon, Prompter::Icon::Critical);
        QVERIFY(p.last().text.contains("Cannot write the file"));

        // New clears the text and leaves Cancel set.
        keyNew->trigger();
        QCOMPARE(memo.txtEdit->toPlainText(), QString());
        QVERIFY(memo.Cancel);

        // Just under the cell: 700 and 180 twips added to the sums.
        QCOMPARE(frmEditSQLString::Position(1500, 3000, QRect(300, 600, 900, 300), 150, 1500),
                 QPoint((1500 + 150 + 300 + 180) / 15, (3000 + 1500 + 600 + 300 + 700) / 15));
    }

    // Save closes the window when nothing is selected and when nothing changed, both without a
    // prompt. When the library refuses, the window stays open with the typed row and one message.
    void saveAlwaysCloses()
    {
        ScriptedPrompter p;
        RepositorySession &s = TestDb::freshAppSession("sqlite");
        {
            frmDSN w; // nothing selected
            w.show();
            w.cmdSave_Click();
            QVERIFY(!w.isVisible());
        }
        const int ds = addDataSource(s, "ds");
        addVariable(s, ds, "v", 1);
        {
            frmDSN w; // nothing changed
            w.show();
            w.cmdSave_Click();
            QVERIFY(!w.isVisible());
        }
        QVERIFY(p.calls.isEmpty());
        {
            frmDSN w; // the library refuses: the data source went meanwhile; what was typed stays
            w.show();
            // Row 2 is the blank row after the seeded variable.
            typeCell(w.grdVariabile, 2, 1, "lost");
            // Deleting the data source underneath makes SaveVariables refuse.
            Sql::exec(s.Connection(), "Delete From ZAT_DataSource");
            w.cmdSave_Click();
            QVERIFY(w.isVisible());
            QCOMPARE(w.grdVariabile->TextMatrix(2, 1), QStringLiteral("lost"));
            QCOMPARE(p.messages(), QStringList{"The data source 'ds' no longer exists: another window or console deleted it.\r"
                                               "Its variables were not saved."});
        }
    }

    void dependencesButton()
    {
        ScriptedPrompter p;
        RepositorySession &s = TestDb::freshAppSession("sqlite");
        const int ds = addDataSource(s, "ds");
        const int a = addVariable(s, ds, "A", 1);
        const int b = addVariable(s, ds, "B", 2);
        const int c = addVariable(s, ds, "C", 3);
        // A variable of another data source, which must not appear in the dependences list.
        addVariable(s, addDataSource(s, "zz other"), "X", 1);
        Sql::exec(s.Connection(), QStringLiteral("Update ZAT_Var Set Type = 2 Where IdVar = %1").arg(c));
        frmDSN w;
        w.show();
        VariablesGrid *g = w.grdVariabile;

        // On the blank row the button does nothing and prompts nothing.
        g->setCurrentCell(4, 1); // blank row
        w.cmdReferences->click();
        QVERIFY(p.calls.isEmpty());
        // A typed, unsaved variable has no id yet, so the button only asks for a save first, with
        // the fixed text and title checked below.
        typeCell(g, 4, 1, "unsaved");
        g->setCurrentCell(4, 1);
        w.cmdReferences->click();
        QCOMPARE(p.messages(), QStringList{"Salvati modificarile efectuate si reveniti ..."});
        QCOMPARE(p.last().title, QStringLiteral("ZAT"));
        QCOMPARE(p.last().icon, Prompter::Icon::Exclamation);

        // Edit view: the others of the same data source; tick and save.
        g->setCurrentCell(1, 1);
        bool ran = false;
        onNextModal(ran, [&](QWidget *m) {
            auto *dlg = qobject_cast<frmDependences *>(m);
            QCOMPARE(dlg->windowTitle(), QStringLiteral(" Dependences"));
            QCOMPARE(dlg->txtDSN->text(), QStringLiteral("ds"));
            QCOMPARE(dlg->lstReferences->topLevelItemCount(), 2);
            QCOMPARE(dlg->lstReferences->topLevelItem(0)->text(0), QStringLiteral("B"));
            QCOMPARE(dlg->lstReferences->topLevelItem(1)->text(2), QStringLiteral("Numeric"));
            QCOMPARE(ItemData::key(dlg->lstReferences->topLevelItem(1)), QStringLiteral("k%1").arg(c));
            dlg->lstReferences->topLevelItem(1)->setCheckState(0, Qt::Checked);
            QCOMPARE(dlg->lstReferences->currentItem(), dlg->lstReferences->topLevelItem(1));
            dlg->cmdSave->click();
        });
        w.cmdReferences->click();
        QTRY_VERIFY(ran);
        // A now depends on C.
        QCOMPARE(dependenceIds(s.GetDependenceRows(a, true)), QList<int>{c});

        // Shown ticked next time; cancel changes nothing.
        onNextModal(ran, [&](QWidget *m) {
            auto *dlg = qobject_cast<frmDependences *>(m);
            QCOMPARE(dlg->lstReferences->topLevelItem(1)->checkState(0), Qt::Checked);
            dlg->lstReferences->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
            dlg->cmdCancel->click();
        });
        w.cmdReferences->click();
        QTRY_VERIFY(ran);
        QCOMPARE(dependenceIds(s.GetDependenceRows(a, true)), QList<int>{c});

        // C may not depend on A: the dialog says why and stays open.
        g->setCurrentCell(3, 1);
        p.clear();
        bool stayed = false;
        onNextModal(ran, [&](QWidget *m) {
            auto *dlg = qobject_cast<frmDependences *>(m);
            dlg->lstReferences->topLevelItem(0)->setCheckState(0, Qt::Checked); // A
            dlg->cmdSave->click();
            stayed = dlg->isVisible();
            dlg->cmdCancel->click();
        });
        w.cmdReferences->click();
        QTRY_VERIFY(ran);
        QVERIFY(stayed);
        QCOMPARE(p.messages(), QStringList{"The variable 'C' cannot depend on 'A', because 'A' already depends on 'C' (A -> C)."});
        QCOMPARE(dependenceIds(s.GetDependenceRows(c, true)), QList<int>{});

        // Saving with nothing ticked removes them all.
        g->setCurrentCell(1, 1);
        onNextModal(ran, [&](QWidget *m) {
            auto *dlg = qobject_cast<frmDependences *>(m);
            dlg->lstReferences->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
            dlg->cmdSave->click();
        });
        w.cmdReferences->click();
        QTRY_VERIFY(ran);
        QCOMPARE(dependenceIds(s.GetDependenceRows(a, true)), QList<int>{});
        Q_UNUSED(b);
    }

    void deleteRows()
    {
        ScriptedPrompter p;
        RepositorySession &s = TestDb::freshAppSession("sqlite");
        const int ds = addDataSource(s, "ds");
        const int a = addVariable(s, ds, "A", 1);
        const int b = addVariable(s, ds, "B", 2);
        const int c = addVariable(s, ds, "C", 3);
        QVERIFY(s.SaveDependences(b, {a}));
        // Type 7 is outside the three listed types; the dependences list shows the number itself.
        Sql::exec(s.Connection(), QStringLiteral("Update ZAT_Var Set Type = 7 Where IdVar = %1").arg(b));
        frmDSN w;
        w.show();
        VariablesGrid *g = w.grdVariabile;
        const QString refusal = QStringLiteral("Aceasta variabila are dependente catre alte variabile!\r\n"
                                               "Anulati aceste dependente si incercati din nou.");

        // Without dependences (also a new row): gone without a word.
        typeCell(g, 4, 1, "new");
        QVERIFY(g->DeleteRow(4));
        g->setCurrentCell(3, 1);
        // Model row 2 is grid row 3.
        g->selectionModel()->select(g->model()->index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QTest::keyClick(g, Qt::Key_Delete);
        QCOMPARE(g->Rows(), 4);
        QVERIFY(p.calls.isEmpty());
        QVERIFY(!g->DeleteRow(3)); // the blank row stays

        // A: depended on by B. Read-only list, closed with Cancel: the row stays.
        bool ran = false;
        onNextModal(ran, [&](QWidget *m) {
            auto *dlg = qobject_cast<frmDependences *>(m);
            QCOMPARE(dlg->cmdSave->text(), QStringLiteral("Remuve all dependences"));
            QCOMPARE(dlg->lstReferences->topLevelItemCount(), 1);
            QCOMPARE(dlg->lstReferences->topLevelItem(0)->text(0), QStringLiteral("B"));
            QCOMPARE(dlg->lstReferences->topLevelItem(0)->text(2), QStringLiteral("7")); // the number itself
            QVERIFY(!dlg->lstReferences->topLevelItem(0)->data(0, Qt::CheckStateRole).isValid());
            dlg->cmdCancel->click();
        });
        QVERIFY(!g->DeleteRow(1));
        QTRY_VERIFY(ran);
        QCOMPARE(p.messages(), QStringList{refusal});
        QCOMPARE(p.last().icon, Prompter::Icon::Information);
        QCOMPARE(p.last().title, QStringLiteral("Velmora"));
        QCOMPARE(g->RowValue(1), a);

        // "Remuve all dependences", answered No: the row stays.
        p.clear();
        p.answers.enqueue(Prompter::Answer::Ok);
        p.answers.enqueue(Prompter::Answer::No);
        onNextModal(ran, [](QWidget *m) { qobject_cast<frmDependences *>(m)->cmdSave->click(); });
        QVERIFY(!g->DeleteRow(1));
        QTRY_VERIFY(ran);
        QCOMPARE(p.messages(), (QStringList{refusal, "Are you sure you want to remuve all this dependences ?"}));
        QCOMPARE(p.last().buttons, Prompter::Buttons::YesNo);
        QCOMPARE(p.last().icon, Prompter::Icon::Question);
        QCOMPARE(s.GetDependenceRows(a, false).size(), 1);

        // Yes: the dependences and then the row go; the next dialog starts with "&Save" again.
        onNextModal(ran, [](QWidget *m) { qobject_cast<frmDependences *>(m)->cmdSave->click(); });
        QVERIFY(g->DeleteRow(1));
        QTRY_VERIFY(ran);
        QCOMPARE(s.GetDependenceRows(a, false).size(), 0);
        QCOMPARE(g->RowValue(1), b);
        // The next opening of the dependences dialog has the normal "&Save" label back.
        g->setCurrentCell(1, 1);
        onNextModal(ran, [](QWidget *m) {
            auto *dlg = qobject_cast<frmDependences *>(m);
            QCOMPARE(dlg->cmdSave->text(), QStringLiteral("&Save"));
            dlg->cmdCancel->click();
        });
        w.cmdReferences->click();
        QTRY_VERIFY(ran);

        // Saving deletes A and C from the store and leaves only B.
        w.cmdSave->click();
        const VariableRows rows = s.GetVariableRows(ds);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].IdVar, b);
        Q_UNUSED(c);
    }

    // ---- what an administrator does with the window, on both back-ends

    void clearedTypeIsStoredAsString_data() { TestDb::addBackends(); }
    void clearedTypeIsStoredAsString()
    {
        QFETCH(QString, backend);
        ScriptedPrompter p;
        RepositorySession &s = TestDb::freshAppSession(backend);
        const int ds = addDataSource(s, "ds");
        const int v = addVariable(s, ds, "when", 1);
        Sql::exec(s.Connection(), QStringLiteral("Update ZAT_Var Set Type = 3 Where IdVar = %1").arg(v));
        frmDSN w;
        showActive(&w);
        VariablesGrid *g = w.grdVariabile;
        QCOMPARE(g->TextMatrix(1, 2), QStringLiteral("Date"));
        clickCell(g, 1, 2);
        // Delete on the selected Type cell clears its text.
        QTest::keyClick(g, Qt::Key_Delete);
        QCOMPARE(g->TextMatrix(1, 2), QString());
        QTest::mouseClick(w.cmdSave, Qt::LeftButton);
        QVERIFY(!w.isVisible());
        // A cleared type is stored as 1, "String", without a prompt.
        QCOMPARE(s.GetVariableRows(ds).first().Type.toInt(), 1);
        QVERIFY(p.calls.isEmpty());
    }

    // Variables typed the way an administrator types them: Tab from cell to cell, the type chosen
    // in its drop-down by keyboard or by mouse.
    void typedVariablesAreStored_data() { TestDb::addBackends(); }
    void typedVariablesAreStored()
    {
        QFETCH(QString, backend);
        ScriptedPrompter p;
        RepositorySession &s = TestDb::freshAppSession(backend);
        const int ds = addDataSource(s, "ds");
        frmDSN w;
        showActive(&w);
        VariablesGrid *g = w.grdVariabile;
        const QStringList types{"String", "Numeric", "Date", "Numeric", "String"};
        // Each pass types into the current blank row, which is row i+1.
        for (int i = 0; i < types.size(); ++i) {
            const int row = i + 1;
            clickCell(g, row, 1);
            typeKeys(QStringLiteral("v%1").arg(row));
            pressKey(Qt::Key_Tab); // into Type: its drop-down opens on "String"
            QComboBox *combo = openCombo();
            QVERIFY(combo);
            QCOMPARE(combo->currentText(), QStringLiteral("String"));
            const int wanted = combo->findText(types.at(i));
            // Even passes pick the type with Down keys, moving `wanted` steps from "String". Odd
            // passes open the popup and click the entry.
            if (i % 2 == 0) {
                for (int k = 0; k < wanted; ++k)
                    pressKey(Qt::Key_Down);
            } else {
                QTest::mouseClick(combo, Qt::LeftButton);
                QTRY_VERIFY(combo->view()->isVisible());
                QListView *list = qobject_cast<QListView *>(combo->view());
                const QRect r = list->visualRect(list->model()->index(wanted, 0));
                QTest::mouseMove(list->viewport(), r.center()); // from the arrow down to the entry
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
                QTRY_VERIFY(!combo->view()->isVisible());
            }
            // Three Tabs move through Caption and Default and out of the row; the committed type
            // text is then checked.
            pressKey(Qt::Key_Tab);
            typeKeys(QStringLiteral("Caption %1").arg(row));
            pressKey(Qt::Key_Tab);
            typeKeys(QStringLiteral("d%1").arg(row));
            pressKey(Qt::Key_Tab);
            QCOMPARE(g->TextMatrix(row, 2), types.at(i));
        }
        QTest::mouseClick(w.cmdSave, Qt::LeftButton);
        QVERIFY(p.calls.isEmpty());
        QVERIFY(!w.isVisible());
        const auto rows = s.GetVariableRows(ds);
        QCOMPARE(rows.size(), 5);
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows.at(i).Name, QStringLiteral("v%1").arg(i + 1));
            QCOMPARE(rows.at(i).Type.toInt(), typeNumber(types.at(i)));
            QCOMPARE(rows.at(i).Caption, QStringLiteral("Caption %1").arg(i + 1));
            QCOMPARE(rows.at(i).DefaultValue, QStringLiteral("d%1").arg(i + 1));
        }

        // A type the list does not hold is refused with the row named; the window keeps the rows.
        frmDSN again;
        showActive(&again);
        g = again.grdVariabile;
        typeCell(g, 6, 1, "late");
        typeCell(g, 6, 2, "Money");
        QTest::mouseClick(again.cmdSave, Qt::LeftButton);
        // The message names grid row 6, the window stays open, and the store keeps its 5 rows.
        QCOMPARE(p.messages(), QStringList{"Row 6 has the type 'Money', which is not one of String, Numeric or Date.\r"
                                           "Choose its type from the list; nothing was saved."});
        QVERIFY(again.isVisible());
        QCOMPARE(g->TextMatrix(6, 1), QStringLiteral("late"));
        QCOMPARE(s.GetVariableRows(ds).size(), 5);
    }

    void variablesNeedNamesOfTheirOwn_data() { TestDb::addBackends(); }
    void variablesNeedNamesOfTheirOwn()
    {
        QFETCH(QString, backend);
        ScriptedPrompter p;
        RepositorySession &s = TestDb::freshAppSession(backend);
        const int ds = addDataSource(s, "ds");
        addVariable(s, ds, "Client", 1);
        frmDSN w;
        showActive(&w);
        VariablesGrid *g = w.grdVariabile;
        // Only a caption, so row 2 has no name.
        typeCell(g, 2, 3, "a caption, no name");
        // A different case and a trailing blank still clash with "Client", as the message below
        // shows.
        typeCell(g, 3, 1, "client "); // the same name, as the report binds it
        typeCell(g, 4, 1, "other");
        QTest::mouseClick(w.cmdSave, Qt::LeftButton);
        // A single message reports both problems, the missing name and the clash.
        QCOMPARE(p.messages(), QStringList{"Variables are bound by their names: every variable needs a name of its own.\r"
                                           "Row 2 has no name.\r"
                                           "Rows 1 and 3 are named 'Client'."});
        QCOMPARE(p.last().icon, Prompter::Icon::Exclamation);
        QVERIFY(w.isVisible()); // what was typed stays on screen
        // The current row moves to row 2, the first row at fault.
        QCOMPARE(g->Row(), 2);
        QCOMPARE(variableNames(s, ds), QStringList{"Client"});

        typeCell(g, 2, 1, "Period");
        typeCell(g, 3, 1, "Region");
        p.clear();
        QTest::mouseClick(w.cmdSave, Qt::LeftButton);
        QVERIFY(p.calls.isEmpty());
        QVERIFY(!w.isVisible());
        // The typed rows follow Client in grid order, with "other" last.
        QCOMPARE(variableNames(s, ds), (QStringList{"Client", "Period", "Region", "other"}));
    }

    void leavingUnsavedVariablesAsks_data() { TestDb::addBackends(); }
    void leavingUnsavedVariablesAsks()
    {
        QFETCH(QString, backend);
        ScriptedPrompter p;
        RepositorySession &s = TestDb::freshAppSession(backend);
        const int first = addDataSource(s, "a first");
        const int second = addDataSource(s, "b second");
        addVariable(s, first, "v", 1);
        frmDSN w;
        showActive(&w);
        VariablesGrid *g = w.grdVariabile;
        const QString question = QStringLiteral("The variables of data source 'a first' were changed.\r"
                                                "Do you want to save the changes?");

        // Choosing another data source without a change asks nothing.
        clickRow(w.lstDSN, w.lstDSN->topLevelItem(1));
        QCOMPARE(w.shownDataSource(), second);
        clickRow(w.lstDSN, w.lstDSN->topLevelItem(0));
        QVERIFY(p.calls.isEmpty());

        // Cancel: the list goes back and the typed row stays.
        typeCell(g, 2, 1, "typed");
        // Cancel puts the list selection back on the first data source and keeps the typed row.
        p.answers.enqueue(Prompter::Answer::Cancel);
        clickRow(w.lstDSN, w.lstDSN->topLevelItem(1));
        QCOMPARE(p.messages(), QStringList{question});
        QCOMPARE(p.last().buttons, Prompter::Buttons::YesNoCancel);
        QCOMPARE(p.last().icon, Prompter::Icon::Question);
        QCOMPARE(w.lstDSN->currentItem(), w.lstDSN->topLevelItem(0));
        QCOMPARE(w.shownDataSource(), first);
        QCOMPARE(g->TextMatrix(2, 1), QStringLiteral("typed"));

        // Yes: stored, then the other data source is shown.
        p.answers.enqueue(Prompter::Answer::Yes);
        clickRow(w.lstDSN, w.lstDSN->topLevelItem(1));
        QCOMPARE(w.shownDataSource(), second);
        QCOMPARE(variableNames(s, first), (QStringList{"v", "typed"}));

        // No: dropped, as before.
        typeCell(g, 1, 1, "dropped");
        // No drops the edit on the second data source, which still has no variables.
        p.answers.enqueue(Prompter::Answer::No);
        clickRow(w.lstDSN, w.lstDSN->topLevelItem(0));
        QCOMPARE(w.shownDataSource(), first);
        QCOMPARE(variableNames(s, second), QStringList{});

        // A variable deleted but not saved counts too; Close asks, Cancel keeps the window.
        g->setCurrentCell(1, 1);
        // Deleting "v" leaves the header, "typed" and the blank row.
        QTest::mouseClick(w.cmdDelVar, Qt::LeftButton);
        QCOMPARE(g->Rows(), 3);
        p.clear();
        p.answers.enqueue(Prompter::Answer::Cancel);
        // Close asks the same question, and Cancel keeps the window open.
        QTest::mouseClick(w.cmdClose, Qt::LeftButton);
        QCOMPARE(p.messages(), QStringList{question});
        QVERIFY(w.isVisible());
        p.answers.enqueue(Prompter::Answer::No);
        // Escape asks as well, and No closes without saving, so "v" is still stored.
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        QCOMPARE(variableNames(s, first), (QStringList{"v", "typed"}));
    }

    void deletingVariablesHasAVisibleWay_data() { TestDb::addBackends(); }
    void deletingVariablesHasAVisibleWay()
    {
        QFETCH(QString, backend);
        ScriptedPrompter p;
        RepositorySession &s = TestDb::freshAppSession(backend);
        const int ds = addDataSource(s, "ds");
        addVariable(s, ds, "a", 1);
        addVariable(s, ds, "b", 2);
        addVariable(s, ds, "c", 3);
        frmDSN w;
        showActive(&w);
        VariablesGrid *g = w.grdVariabile;
        // The button is enabled and has a tooltip, and the delete action is in the grid's own
        // action list.
        QVERIFY(w.cmdDelVar->isEnabled() && !w.cmdDelVar->toolTip().isEmpty());
        QVERIFY(g->actions().contains(w.mnuDeleteVariable));

        // b goes by the button and a by the menu action, whichever column is current. The blank
        // row, then row 2, is not deleted, which leaves 3 rows.
        clickCell(g, 2, 1);
        QTest::mouseClick(w.cmdDelVar, Qt::LeftButton);
        clickCell(g, 1, 3);
        w.mnuDeleteVariable->trigger();
        clickCell(g, 2, 1); // the blank row stays
        QTest::mouseClick(w.cmdDelVar, Qt::LeftButton);
        QCOMPARE(g->Rows(), 3);
        QTest::mouseClick(w.cmdSave, Qt::LeftButton);
        QCOMPARE(variableNames(s, ds), QStringList{"c"});
        QVERIFY(p.calls.isEmpty());
    }

    void layoutAndKeys()
    {
        ScriptedPrompter p;
        RepositorySession &s = TestDb::freshAppSession("sqlite");
        // A long connection string checks that the list still needs no horizontal scroll bar.
        const int ds = addDataSource(s, "ds", QStringLiteral("Provider=x;Data Source=a rather long connection string"));
        addVariable(s, ds, "a", 1);
        frmDSN w;
        showActive(&w);
        // No needless scroll bar; the grid's columns fill the tab, the lookup query's the widest;
        // the variable's number shows once.
        QVERIFY(!w.lstDSN->horizontalScrollBar()->isVisible());
        VariablesGrid *g = w.grdVariabile;
        int sum = 0;
        // The six column widths add up to the viewport width exactly, and the lookup column is
        // wider than each of the others.
        for (int c = 0; c < 6; ++c) {
            sum += g->columnWidth(c);
            if (c < 5)
                QVERIFY(g->columnWidth(5) > g->columnWidth(c));
        }
        QCOMPARE(sum, g->viewport()->width());
        // The vertical header is hidden, so the number shows only in column 0.
        QVERIFY(!g->verticalHeader()->isVisible());
        // Resizing re-lays out the columns on later events, hence the QTRY.
        w.resize(1100, 600);
        QTRY_COMPARE(g->columnWidth(0) + g->columnWidth(1) + g->columnWidth(2) + g->columnWidth(3) + g->columnWidth(4)
                         + g->columnWidth(5),
                     g->viewport()->width());

        // Alt+D deletes; the dependences have a letter of their own.
        QCOMPARE(w.cmdReferences->text().remove('&'), QStringLiteral("Dependences"));
        QVERIFY(w.cmdReferences->text() != QStringLiteral("&Dependences"));
        p.answers.enqueue(Prompter::Answer::No);
        QTest::keyClick(&w, Qt::Key_D, Qt::AltModifier); // a mnemonic clicks its button a moment later
        QTRY_COMPARE(p.messages(), QStringList{"Are you sure you want to delete\rdata source 'ds' ?\rIts 1 variable(s) and their dependences are deleted with it."});
        p.clear();
        typeCell(g, 2, 1, "unsaved");
        g->setCurrentCell(2, 1);
        // Reads the letter that follows '&' in the button text.
        const QChar letter = w.cmdReferences->text().at(w.cmdReferences->text().indexOf('&') + 1);
        // Converts that letter into a key code so Alt plus it can be sent.
        QTest::keyClick(&w, QKeySequence(QString(letter))[0].key(), Qt::AltModifier);
        QTRY_COMPARE(p.messages(), QStringList{"Salvati modificarile efectuate si reveniti ..."});
    }
};

// QTEST_MAIN builds the QApplication the widget tests need, and the moc include provides the
// Q_OBJECT code for a class declared in a .cpp file.
QTEST_MAIN(TestDataSources)
#include "test_datasources.moc"
