/*
 * Exercises the export of reports into a password-protected package database, checking both what
 * lands in the package and what changes in the repository. Each data-driven test builds the shared
 * sample through ExportFixture on every backend TestDb lists. It then runs ExportRun with
 * ExportOptions that point at a new package path, and reopens the package read-only through
 * Package to compare ids, values and counts. Recorder stands in for the progress sink, so status
 * texts, progress pairs and yields can be asserted in order. The later tests drive the frmExport
 * dialog and its macro and data source pickers through ScriptedPrompter and simulated input, and
 * the last test checks how the export tree filters and orders categories and reports.
 */
#include "ExportFixture.h"
#include "TestDb.h"

#include "repository/PackageFile.h"
#include "repository/Schema.h"
#include "repository/Sql.h"
#include "transfer/TransferProgress.h"
#include "transfer/export/ExportRun.h"
#include "transfer/export/ExportTree.h"
#include "transfer/export/SyncCode.h"
#include "transfer/export/ui/frmExport.h"
#include "transfer/export/ui/frmExportDSN.h"
#include "transfer/export/ui/frmExportMacros.h"
#include "ScriptedPrompter.h"
#include "shell/ItemData.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

using ExportFixture::add;
using ExportFixture::count;

namespace {

// Captures everything a run reports instead of showing it: each status text in order, each (value,
// maximum) progress pair, and a count of yields. The progress, empty-run and failure tests compare
// these lists exactly.
struct Recorder : TransferProgress {
    QStringList texts;
    QList<QPair<int, int>> values;
    // Only counted; the progress test requires at least one yield per report and per step that
    // ran.
    int yields = 0;
    void status(const QString &t) override { texts << t; }
    void progress(int v, int m) override { values << qMakePair(v, m); }
    void yield() override { ++yields; }
};

// A package opened the way the import opens one: read-only, checked, with the package password.
struct Package {
    // Connection name, made unique per instance by the static counter, so two packages opened in
    // one test never share a connection.
    QString name;
    QSqlDatabase db;
    explicit Package(const QString &path)
    {
        static int n = 0;
        name = QStringLiteral("test-package-%1").arg(++n);
        db = PackageFile::openForReading(path, QStringLiteral("quindale"), name);
    }
    // Releases this object's handle first, so the named connection is no longer held here when
    // PackageFile::close is asked to close it.
    ~Package()
    {
        db = QSqlDatabase();
        PackageFile::close(name);
    }
    int count(const QString &sql) const { return ExportFixture::count(db, sql); }
    QVariant value(const QString &sql) const { return Sql::scalar(db, sql); }
    // Collects the first column of every row in the order the query returns them; callers add
    // Order By wherever the order is compared.
    QList<int> ids(const QString &sql) const
    {
        QList<int> out;
        QSqlQuery q = Sql::exec(db, sql);
        while (q.next())
            out << q.value(0).toInt();
        return out;
    }
};

// Each call yields a new file name in the test temp directory, so successive runs never write the
// same package unless a test reuses a path on purpose, as badPackagePath does.
QString packagePath()
{
    static int n = 0;
    return QDir(TestDb::tempDir()).filePath(QStringLiteral("package%1.mdb").arg(++n));
}

// Reads one report's stored code from either side, repository or package; a null or missing value
// comes back as an empty string, which the tests use to mean no code was written.
QString codeOf(const QSqlDatabase &db, int report)
{
    return Sql::scalar(db, QStringLiteral("Select SyncronizeCode From ZAT_Report Where IdReport = %1").arg(report)).toString();
}

// A valid code is exactly 50 decimal digits; the anchors make a 49- or 51-digit string fail.
bool isCode(const QString &code) { return QRegularExpression(QStringLiteral("^[0-9]{50}$")).match(code).hasMatch(); }

} // namespace

// Holds one RepositorySession reused by every backend-driven test; each test resets it through
// TestDb::freshRepository first, so no test depends on rows another one left.
class TestExport : public QObject {
    Q_OBJECT

    RepositorySession session;

    // Resets the repository on the given backend and fills it with the shared sample, returning
    // the ids the checks refer to.
    ExportFixture::Sample fresh(const QString &backend)
    {
        TestDb::freshRepository(session, backend);
        return ExportFixture::build(session.Connection());
    }

    // Sets only the package path, always a new one, and the reports; every other option keeps the
    // ExportOptions default.
    ExportOptions options(const QList<int> &reports)
    {
        ExportOptions o;
        o.packagePath = packagePath();
        o.reportIds = reports;
        return o;
    }

private Q_SLOTS:
    // Each _data function adds one row per backend, so the test after it runs once against every
    // backend TestDb provides.
    void fullExport_data() { TestDb::addBackends(); }
    void fullExport()
    {
        QFETCH(QString, backend);
        const auto s = fresh(backend);
        QSqlDatabase repo = session.Connection();
        // hidden is left out on purpose: its empty code at the end shows that codes are only given
        // to reports that are exported.
        ExportOptions o = options({s.alpha, s.beta, s.gamma});
        ExportRun run(session, o);
        run.run();

        Package p(o.packagePath);
        QCOMPARE(p.ids("Select IdReport From ZAT_Report Order By IdReport"), (QList<int>{s.alpha, s.beta, s.gamma}));
        QSqlQuery r = Sql::exec(p.db, QStringLiteral("Select * From ZAT_Report Where IdReport = %1").arg(s.alpha));
        QVERIFY(r.next());
        QCOMPARE(Sql::text(r, "Name"), QStringLiteral("Alpha"));
        QCOMPARE(Sql::text(r, "FilePath"), QStringLiteral("/out/Alpha.xlsx"));
        QCOMPARE(Sql::text(r, "Version"), QStringLiteral("Excel"));
        QCOMPARE(Sql::dateTime(r, "Modified"), QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
        QCOMPARE(Sql::text(r, "Description"), QStringLiteral("about Alpha"));
        QCOMPARE(Sql::integer(r, "IdCateg"), s.catB);
        QCOMPARE(Sql::text(r, "Macro"), QStringLiteral("m"));
        QCOMPARE(Sql::integer(r, "ShowDeleted"), 1);
        QCOMPARE(Sql::integer(r, "DelExSheet"), 1);
        // New codes are written to both sides; an existing one is kept.
        const QString alphaCode = Sql::text(r, "SyncronizeCode");
        QVERIFY(isCode(alphaCode));
        QCOMPARE(codeOf(repo, s.alpha), alphaCode);
        QCOMPARE(codeOf(p.db, s.beta), s.betaCode);
        QCOMPARE(codeOf(repo, s.beta), s.betaCode);
        // gamma had no code before the run, so it gets a new one that must match on both sides and
        // differ from alpha's.
        QVERIFY(isCode(codeOf(repo, s.gamma)));
        QCOMPARE(codeOf(p.db, s.gamma), codeOf(repo, s.gamma));
        QVERIFY(codeOf(repo, s.gamma) != alphaCode);
        QVERIFY(codeOf(repo, s.hidden).isEmpty());

        // The folder chain once, with its sort rows; the root was there already.
        QCOMPARE(p.ids("Select IdCateg From ZAT_Category Order By IdCateg"), (QList<int>{1, s.catA, s.catB}));
        // Quotes and the percent sign in the name reach the package unchanged.
        QCOMPARE(p.value(QStringLiteral("Select Name From ZAT_Category Where IdCateg = %1").arg(s.catB)).toString(),
                 QStringLiteral("Monthly 'quoted' %"));
        QCOMPARE(p.value(QStringLiteral("Select IdParent From ZAT_Category Where IdCateg = %1").arg(s.catB)).toInt(), s.catA);
        QCOMPARE(p.ids("Select IdItem From ZAT_Sort Where ItemType = 'c' Order By IdItem"), (QList<int>{1, s.catA, s.catB}));
        QCOMPARE(p.ids("Select IdItem From ZAT_Sort Where ItemType = 'e' Order By IdItem"),
                 (QList<int>{s.alpha, s.beta, s.gamma}));
        // Sort rows keep their repository ids. The expected list is read back from the repository
        // with the same filter: the root, catA and catB as categories, and the three exported
        // reports.
        QCOMPARE(p.ids("Select IdSort From ZAT_Sort Order By IdSort"),
                 [&] {
                     QList<int> ids;
                     QSqlQuery q = Sql::exec(repo, QStringLiteral(
                         "Select IdSort From ZAT_Sort Where (ItemType = 'c' And IdItem In (1,%1,%2)) "
                         "Or (ItemType = 'e' And IdItem In (%3,%4,%5)) Order By IdSort")
                         .arg(s.catA).arg(s.catB).arg(s.alpha).arg(s.beta).arg(s.gamma));
                     while (q.next())
                         ids << q.value(0).toInt();
                     return ids;
                 }());

        // Rows of the reports: one settings row, the columns in order, the first link and view.
        QCOMPARE(p.count("Select count(*) From ZAT_ExcelSheetSettings"), 1);
        // The first settings row is copied with its stored values.
        QCOMPARE(p.value("Select FontSize From ZAT_ExcelSheetSettings").toInt(), 11);
        QCOMPARE(p.value("Select FontName From ZAT_ExcelSheetSettings").toString(), QStringLiteral("Arial"));
        QStringList cols;
        QSqlQuery c = Sql::exec(p.db, QStringLiteral("Select Name From ZAT_ReportCols Order By IdReportCol"));
        while (c.next())
            cols << c.value(0).toString();
        QCOMPARE(cols, (QStringList{"Col0", "Col1", "Col2"}));
        // beta has no link, so only alpha and gamma appear, and both of their links use view1.
        QCOMPARE(p.ids("Select IdReport From ZAT_ReportDS Order By IdReport"), (QList<int>{s.alpha, s.gamma}));
        QCOMPARE(p.ids("Select IdSQLView From ZAT_ReportDS Order By IdReport"), (QList<int>{s.view1, s.view1}));
        QCOMPARE(p.ids("Select IdSQLView From ZAT_SQLViews"), QList<int>{s.view1}); // shared view written once

        // Macros of the reports with everything they use, loops included, each once.
        QCOMPARE(p.ids("Select IdMacro From ZAT_Macros Order By IdMacro"), (QList<int>{s.m1, s.m2, s.m3, s.m5}));
        QCOMPARE(p.ids("Select IdCateg From ZAT_CategMacros"), QList<int>{s.macroCateg});
        // Three references between the exported macros; none from m4, as the check below confirms.
        QCOMPARE(p.count("Select count(*) From ZAT_References Where Tip = 'm'"), 3);
        QCOMPARE(p.ids("Select IdSource From ZAT_References Where Tip = 'r' Order By IdSource"),
                 (QList<int>{s.alpha, s.beta}));
        QCOMPARE(p.count(QStringLiteral("Select count(*) From ZAT_References Where IdSource = %1").arg(s.m4)), 0);

        // Data sources of every link of the reports, variables and looping dependencies once.
        QCOMPARE(p.ids("Select IdDataSource From ZAT_DataSource Order By IdDataSource"), (QList<int>{s.ds1, s.ds2}));
        QCOMPARE(p.ids("Select IdVar From ZAT_Var Order By IdVar"), (QList<int>{s.v1, s.v2, s.v3}));
        QCOMPARE(p.count("Select count(*) From ZAT_Dependences"), 3);

        // A role granted to two reports once, both grants; all applications and users; only the
        // user grants of the exported roles.
        QCOMPARE(p.ids("Select IdRole From ZAT_Role"), QList<int>{s.role1});
        QCOMPARE(p.ids("Select IdReport From ZAT_Role_Report Order By IdReport"), (QList<int>{s.alpha, s.gamma}));
        // Applications are copied whole, whatever the report selection.
        QCOMPARE(p.count("Select count(*) From ZAT_App"), count(repo, "Select count(*) From ZAT_App"));
        QCOMPARE(p.ids("Select IdUserApp From ZAT_UserApp Order By IdUserApp"), (QList<int>{s.user1, s.user2}));
        // A control character inside the password is kept exactly.
        QCOMPARE(p.value(QStringLiteral("Select Password From ZAT_UserApp Where IdUserApp = %1").arg(s.user1)).toString(),
                 QStringLiteral("x\x01y"));
        // user2 holds no grant of role1, so only user1's grant is written.
        QCOMPARE(p.ids("Select IdUserApp From ZAT_UserApp_Role"), QList<int>{s.user1});
    }

    void nullDefaults_data() { TestDb::addBackends(); }
    // Leaves every nullable column of every exported table null in the repository, to check that
    // each one arrives in the package as an empty string or as zero.
    void nullDefaults()
    {
        QFETCH(QString, backend);
        TestDb::freshRepository(session, backend);
        QSqlDatabase repo = session.Connection();
        const QVariant null;
        const int r = add(repo, "ZAT_Report", "IdReport", {{"Name", null}});
        add(repo, "ZAT_ExcelSheetSettings", "IdSetting", {{"IdReport", r}});
        add(repo, "ZAT_ExcelSheetSettings", "IdSetting", {{"IdReport", r}, {"FontSize", 30}}); // not the first
        add(repo, "ZAT_ReportCols", "IdReportCol", {{"IdReport", r}});
        add(repo, "ZAT_ReportDS", "IdReportDS", {{"IdReport", r}});
        add(repo, "ZAT_Sort", "IdSort", {{"ItemType", "e"}, {"IdItem", r}});
        const int ds = add(repo, "ZAT_DataSource", "IdDataSource", {{"Name", null}});
        add(repo, "ZAT_Var", "IdVar", {{"IdDataSource", ds}});
        const int role = add(repo, "ZAT_Role", "IdRole", {{"Role", null}});
        add(repo, "ZAT_Role_Report", "IdLeg", {{"IdRole", role}, {"IdReport", r}});
        add(repo, "ZAT_UserApp", "IdUserApp", {{"IdApp", null}});

        // The report's link names no data source, so the data source is chosen directly to get its
        // row and variable into the package.
        ExportOptions o = options({r});
        o.dataSourceMode = ExportOptions::DataSourceMode::Selected;
        o.dataSourceIds = {ds};
        ExportRun(session, o).run();

        Package p(o.packagePath);
        QSqlQuery q = Sql::exec(p.db, QStringLiteral("Select * From ZAT_Report"));
        QVERIFY(q.next());
        for (const char *col : {"Name", "FilePath", "Version", "Description", "Macro"}) {
            QVERIFY2(!q.value(col).isNull(), col);
            QCOMPARE(q.value(col).toString(), QString());
        }
        for (const char *col : {"IsDeleted", "ShowDeleted", "DelExSheet", "DestinationFileAtRuntime"}) {
            QVERIFY2(!q.value(col).isNull(), col);
            QCOMPARE(q.value(col).toInt(), 0);
        }
        // A null modification time becomes the day of the export.
        QCOMPARE(Sql::dateTime(q, "Modified").date(), QDate::currentDate());
        // A null category becomes 1, the root.
        QCOMPARE(Sql::integer(q, "IdCateg"), 1);
        QVERIFY(isCode(Sql::text(q, "SyncronizeCode")));
        QCOMPARE(codeOf(repo, r), Sql::text(q, "SyncronizeCode"));

        q = Sql::exec(p.db, QStringLiteral("Select * From ZAT_ExcelSheetSettings"));
        QVERIFY(q.next());
        // The null font size of the first row becomes 8. The second row, with 30, is not exported
        // at all, as the check after the loop shows.
        QCOMPARE(q.value("FontSize").toInt(), 8);
        for (const char *col : {"SheetName", "ShowGridLines", "ShowToolTips", "ShowAutoFilters", "FontName",
                                "ReportTitle", "FreezPanel", "GroupCols"})
            QVERIFY2(!q.value(col).isNull() && q.value(col).toString().isEmpty(), col);
        QVERIFY(!q.next());
        q = Sql::exec(p.db, QStringLiteral("Select * From ZAT_ReportCols"));
        QVERIFY(q.next());
        QVERIFY(!q.value("Name").isNull());
        for (const char *col : {"Type", "Width", "Hide", "AutoSum"})
            QVERIFY2(!q.value(col).isNull() && q.value(col).toInt() == 0, col);
        // A link with a null view and a null source becomes zeros, and no view row is written for
        // view 0.
        QCOMPARE(p.count("Select count(*) From ZAT_ReportDS Where IdSQLView = 0 And IdDataSource = 0"), 1);
        QCOMPARE(p.count("Select count(*) From ZAT_SQLViews"), 0);
        QCOMPARE(p.count("Select count(*) From ZAT_Sort Where ItemType = 'e' And SortNr = 0"), 1);
        QCOMPARE(p.count("Select count(*) From ZAT_DataSource Where Name = '' And DataSourceString = '' And IsJet = 0"), 1);
        QCOMPARE(p.count("Select count(*) From ZAT_Var Where Name = '' And Caption = '' And DefaultValue = '' "
                         "And LookupSQLString = '' And Type = 0 And SortNr = 0"), 1);
        QCOMPARE(p.count("Select count(*) From ZAT_Role Where Role = ''"), 1);
        // user is quoted because it is a reserved word in SQL.
        QCOMPARE(p.count("Select count(*) From ZAT_UserApp Where IdApp = 0 And IdUser = 0 And \"user\" = '' "
                         "And UserFName = '' And UserLName = '' And Password = ''"), 1);
    }

    void folders_data()
    {
        TestDb::addBackends();
    }
    void folders()
    {
        QFETCH(QString, backend);
        const auto s = fresh(backend);
        QSqlDatabase repo = session.Connection();
        // A report directly in the root, and a parent loop that must end.
        const int root = add(repo, "ZAT_Report", "IdReport", {{"Name", "Root report"}, {"IdCateg", 1}});
        // loopA starts with parent 0 only so that loopB can point at it; the update below closes
        // the loop.
        const int loopA = add(repo, "ZAT_Category", "IdCateg", {{"Name", "LA"}, {"IdParent", 0}});
        const int loopB = add(repo, "ZAT_Category", "IdCateg", {{"Name", "LB"}, {"IdParent", loopA}});
        // loopA's parent becomes loopB while loopB's parent is loopA, so walking up the parents
        // never reaches the root.
        Sql::exec(repo, QStringLiteral("Update ZAT_Category Set IdParent = %1 Where IdCateg = %2").arg(loopB).arg(loopA));
        const int looped = add(repo, "ZAT_Report", "IdReport", {{"Name", "Looped"}, {"IdCateg", loopB}});

        ExportOptions o = options({s.alpha, s.beta, root, looped});
        ExportRun(session, o).run();
        {
            Package p(o.packagePath);
            // Both loop members appear once each, so the walk up the parents ends after visiting
            // each of them.
            QCOMPARE(p.ids("Select IdCateg From ZAT_Category Order By IdCateg"),
                     (QList<int>{1, s.catA, s.catB, loopA, loopB}));
            // The root is written with its own name, 'Reports'.
            QCOMPARE(p.count("Select count(*) From ZAT_Category Where IdCateg = 1 And Name = 'Reports'"), 1);
        }
        // With folders off, every report is put in the root, and only the root category and its
        // sort row are written.
        o = options({s.alpha, s.gamma, root});
        o.folders = false;
        ExportRun(session, o).run();
        Package p(o.packagePath);
        QCOMPARE(p.count("Select count(*) From ZAT_Report Where IdCateg <> 1"), 0);
        QCOMPARE(p.ids("Select IdCateg From ZAT_Category"), QList<int>{1});
        QCOMPARE(p.ids("Select IdItem From ZAT_Sort Where ItemType = 'c'"), QList<int>{1});
    }

    void codes()
    {
        // Three points of the chunk mapping: a draw of 0 gives 10000, the draw 10000/999989999
        // gives 0, and the largest double below 1 gives 999979999.
        QCOMPARE(SyncCodeChunk(0.0), 10000u);
        QCOMPARE(SyncCodeChunk(10000.0 / 999989999.0), 0u);
        QCOMPARE(SyncCodeChunk(0.9999999999999999), 999979999u);

        RepositorySession s;
        TestDb::freshRepository(s, "sqlite");
        QSqlDatabase db = s.Connection();
        // Chunks of 0 give "0"; the last chunk is cut at 50 digits.
        const double zero = 10000.0 / 999989999.0;
        // Each zero chunk adds the single digit 0, so 50 such draws give 50 zeros.
        QCOMPARE(GenerateSyncronizeCode(db, nullptr, [&] { return zero; }), QString(50, QLatin1Char('0')));
        const QString tens = QStringLiteral("10000").repeated(10);
        // A draw of 0 gives the five-digit chunk 10000, and ten of them fill exactly 50 digits.
        QCOMPARE(GenerateSyncronizeCode(db, nullptr, [] { return 0.0; }), tens.left(50));
        // A taken code is never returned: the next attempt starts from nothing.
        add(db, "ZAT_Report", "IdReport", {{"Name", "taken"}, {"SyncronizeCode", tens.left(50)}});
        int draws = 0;
        // Trace: draws 1 to 10 rebuild the taken code and it is dropped; draws 11 to 60 then give
        // one zero digit each, 60 draws in all.
        const QString next = GenerateSyncronizeCode(db, nullptr, [&] { return ++draws <= 10 ? 0.0 : zero; });
        QCOMPARE(next, QString(50, QLatin1Char('0')));
        QCOMPARE(draws, 60);
        // A pending set is passed in as well; only the length of the result is checked here.
        QSet<QString> pending{QString(50, QLatin1Char('0'))};
        draws = 0;
        QCOMPARE(GenerateSyncronizeCode(db, &pending, [&] { return ++draws <= 10 ? zero : 0.5; }).size(), 50);
        // Codes drawn together are distinct from each other as well.
        Sql::exec(db, QStringLiteral("Delete From ZAT_Report"));
        draws = 0;
        // Trace: draws 1 to 10 give tens for the first code. Draws 11 to 20 give tens again, equal
        // to the first code, so that second attempt is dropped, and draws 21 to 70 give 50 zeros.
        QCOMPARE(GenerateSyncronizeCodes(db, 2, nullptr, [&] { return ++draws <= 20 ? 0.0 : zero; }),
                 (QStringList{tens, QString(50, QLatin1Char('0'))}));
        // The system's source: always 50 digits, never the same twice.
        QSet<QString> seen;
        // Uses the default random source: 300 codes, each one well formed, and none repeated.
        for (int i = 0; i < 300; ++i) {
            const QString c = GenerateSyncronizeCode(db);
            QVERIFY(isCode(c));
            seen.insert(c);
        }
        QCOMPARE(seen.size(), 300);
    }

    void codeReused_data() { TestDb::addBackends(); }
    void codeReused()
    {
        QFETCH(QString, backend);
        const auto s = fresh(backend);
        QSqlDatabase repo = session.Connection();
        ExportOptions o = options({s.gamma});
        ExportRun(session, o).run();
        const QString first = codeOf(repo, s.gamma);
        QVERIFY(isCode(first));
        // gamma again, alpha for the first time: gamma keeps its first code on both sides, and
        // alpha gets a different one.
        o = options({s.gamma, s.alpha});
        ExportRun(session, o).run();
        QCOMPARE(codeOf(repo, s.gamma), first);
        Package p(o.packagePath);
        QCOMPARE(codeOf(p.db, s.gamma), first);
        QVERIFY(codeOf(p.db, s.alpha) != first);
    }

    void macroSelection_data() { TestDb::addBackends(); }
    void macroSelection()
    {
        QFETCH(QString, backend);
        const auto s = fresh(backend);
        QSqlDatabase repo = session.Connection();
        // m1's dependencies loop back to m1, yet each macro is listed once, starting with m1
        // itself.
        QCOMPARE(MacroDependences(repo, s.m1), (QList<int>{s.m1, s.m2, s.m3}));
        QCOMPARE(MacroDependences(repo, s.m5), QList<int>{s.m5});
        // Each entry is the id, the #$# separator and the name; m4 comes first, then the chain it
        // uses.
        QCOMPARE(GetReportMacros(repo, s.hidden),
                 (QStringList{QString::number(s.m4) + "#$#M4", QString::number(s.m1) + "#$#M1",
                              QString::number(s.m2) + "#$#M2", QString::number(s.m3) + "#$#M3"}));
        // Macros follow the order of the report list: beta's m5 comes before alpha's chain, and
        // gamma adds none.
        QCOMPARE(ReportMacroIds(repo, {s.beta, s.alpha, s.gamma}), (QList<int>{s.m5, s.m1, s.m2, s.m3}));

        // Chosen macros: a report's reference to a macro left out stays, references between a
        // chosen and a left-out macro go.
        ExportOptions o = options({s.alpha});
        o.macroMode = ExportOptions::MacroMode::Selected;
        // The duplicated m4 is exported once.
        o.macroIds = {s.m4, s.m5, s.m4};
        ExportRun(session, o).run();
        {
            Package p(o.packagePath);
            // Only the chosen macros are written, not the m1 chain that alpha uses.
            QCOMPARE(p.ids("Select IdMacro From ZAT_Macros Order By IdMacro"), (QList<int>{s.m4, s.m5}));
            QCOMPARE(p.ids("Select IdCateg From ZAT_CategMacros"), QList<int>{s.macroCateg});
            QCOMPARE(p.count("Select count(*) From ZAT_References"), 1);
            QCOMPARE(p.count(QStringLiteral("Select count(*) From ZAT_References Where Tip = 'r' And IdSource = %1 "
                                            "And IdMacro = %2").arg(s.alpha).arg(s.m1)), 1);
        }
        // Nothing chosen, or reports that use no macro: no macro rows at all.
        o = options({s.gamma});
        ExportRun(session, o).run();
        Package p(o.packagePath);
        QCOMPARE(p.count("Select count(*) From ZAT_Macros"), 0);
        QCOMPARE(p.count("Select count(*) From ZAT_CategMacros"), 0);
        QCOMPARE(p.count("Select count(*) From ZAT_References"), 0);
    }

    void dataSources_data() { TestDb::addBackends(); }
    void dataSources()
    {
        QFETCH(QString, backend);
        const auto s = fresh(backend);
        QSqlDatabase repo = session.Connection();
        const int empty = add(repo, "ZAT_DataSource", "IdDataSource", {{"Name", "Empty"}});
        // No reports, so only the data source step has anything to write.
        ExportOptions o = options({});
        o.dataSourceMode = ExportOptions::DataSourceMode::Selected;
        o.dataSourceIds = {s.ds2, empty, s.ds2};
        ExportRun run(session, o);
        run.run();
        // Duplicates are removed and the order of first appearance is kept.
        QCOMPARE(run.dataSourceIds(), (QList<int>{s.ds2, empty}));
        Package p(o.packagePath);
        QCOMPARE(p.ids("Select IdDataSource From ZAT_DataSource Order By IdDataSource"), (QList<int>{s.ds2, empty}));
        // Dependency rows are followed across data sources; their variables are not.
        QCOMPARE(p.ids("Select IdVar From ZAT_Var"), QList<int>{s.v3});
        QCOMPARE(p.ids("Select IdVar From ZAT_Dependences Order By IdVar"), (QList<int>{s.v1, s.v2, s.v3}));
    }

    void noReports_data() { TestDb::addBackends(); }
    void noReports()
    {
        QFETCH(QString, backend);
        const auto s = fresh(backend);
        Q_UNUSED(s);
        Recorder rec;
        ExportOptions o = options({});
        ExportRun(session, o, &rec).run();
        // Only the four fixed steps report, then the success text. Their percentages are fixed
        // labels: the progress test shows the same 97% and 98% with a maximum of 8.
        QCOMPARE(rec.texts, (QStringList{"97% Exporting excel macros ...", "98% Exporting data sources ...",
                                         "99% Exporting security roles ...", "100% Exporting users ...",
                                         "Operation completed successfully."}));
        // With no reports the maximum is the four steps; the bar starts at 0 and is set back to 0
        // at the end.
        QCOMPARE(rec.values.first(), qMakePair(0, 4));
        QCOMPARE(rec.values.last(), qMakePair(0, 4));
        Package p(o.packagePath);
        for (const char *table : {"ZAT_Report", "ZAT_Macros", "ZAT_DataSource", "ZAT_Role", "ZAT_Role_Report",
                                  "ZAT_UserApp_Role"})
            QVERIFY2(p.count(QStringLiteral("Select count(*) From %1").arg(table)) == 0, table);
        // Users and applications are written even when no report is.
        QCOMPARE(p.count("Select count(*) From ZAT_UserApp"), 2);
        QCOMPARE(p.count("Select count(*) From ZAT_App"), 2);
    }

    void progress_data() { TestDb::addBackends(); }
    void progress()
    {
        QFETCH(QString, backend);
        const auto s = fresh(backend);
        Recorder rec;
        // The maximum stays 8 with roles and users off: 4 reports plus 4 steps, just as no reports
        // give 4 in noReports.
        ExportOptions o = options({s.alpha, s.beta, s.gamma, s.hidden});
        o.roles = false;
        o.users = false;
        ExportRun(session, o, &rec).run();
        // Halves round to even: 1/8 is 12.5 %, 3/8 is 37.5 %.
        QCOMPARE(rec.texts, (QStringList{"12% Processing report 'Alpha'", "25% Processing report 'Beta'",
                                         QStringLiteral("38% Processing report 'Gamma ü'"),
                                         "50% Processing report 'Hidden'", "97% Exporting excel macros ...",
                                         "98% Exporting data sources ...", "Operation completed successfully."}));
        QList<int> values;
        for (const auto &v : rec.values) {
            QCOMPARE(v.second, 8);
            values << v.first;
        }
        // 0 at the start, one more after each of the four reports and the two steps that ran, then
        // set back to 0 when the run ends.
        QCOMPARE(values, (QList<int>{0, 1, 2, 3, 4, 5, 6, 0}));
        // At least one yield for each report and each step that ran.
        QVERIFY(rec.yields >= 6);
    }

    void failures_data() { TestDb::addBackends(); }
    void failures()
    {
        QFETCH(QString, backend);
        const auto s = fresh(backend);
        QSqlDatabase repo = session.Connection();
        // Tables put back so that the next fresh repository on the server opens.
        struct Restore {
            QSqlDatabase db;
            // Runs on every exit from the test, including a failed check returning early, so later
            // tests on a server backend still find both tables.
            ~Restore()
            {
                QSqlQuery q(db);
                q.exec(QStringLiteral("Create Table ZAT_CategMacros (IdCateg integer, Denumire text)"));
                q.exec(QStringLiteral("Create Table ZAT_Role (IdRole integer, Role text)"));
            }
        } restore{repo};
        // The macro step reports its failure and the run goes on.
        Sql::exec(repo, QStringLiteral("Drop Table ZAT_CategMacros"));
        QStringList origins;
        {
            ExportOptions o = options({s.alpha});
            ExportRun run(session, o);
            // A step that fails without ending the run is reported here, together with the name of
            // the step where it failed.
            run.onStepFailure = [&](const AppError &, const QString &origin) { origins << origin; };
            run.run();
            QCOMPARE(origins, QStringList{"ExportMacros()"});
            Package p(o.packagePath);
            // The three macro rows still arrive; the failure was only recorded.
            QCOMPARE(p.count("Select count(*) From ZAT_Macros"), 3);
            // The role step was unaffected, so role1 is still written.
            QCOMPARE(p.count("Select count(*) From ZAT_Role"), 1);
        }
        // A failing role step ends the run: no package, and no code reaches the repository.
        Sql::exec(repo, QStringLiteral("Drop Table ZAT_Role"));
        Recorder rec;
        ExportOptions o = options({s.gamma, s.hidden});
        ExportRun run(session, o, &rec);
        try {
            run.run();
            QFAIL("the run should have failed");
        } catch (const AppError &e) {
            // The run ends by throwing, and the error carries a description.
            QVERIFY(!e.description.isEmpty());
            // The error description is the last status shown.
            QCOMPARE(rec.texts.last(), e.description);
        }
        // Progress is set back to 0 after the failure.
        QCOMPARE(rec.values.last().first, 0);
        QVERIFY(rec.texts.contains("99% Exporting security roles ..."));
        QVERIFY(!rec.texts.contains("100% Exporting users ..."));
        QVERIFY(!QFileInfo::exists(o.packagePath));
        // No leftover .tmp file is left beside the missing package either.
        QCOMPARE(QDir(QFileInfo(o.packagePath).path()).entryList({QStringLiteral("*.tmp")}, QDir::Files), QStringList());
        // hidden had no code, and the failed run stored none for it.
        QCOMPARE(codeOf(repo, s.hidden), QString());
    }

    void badPackagePath()
    {
        RepositorySession s;
        TestDb::freshRepository(s, "sqlite");
        Recorder rec;
        ExportOptions o;
        // A directory that does not exist fails when the package is created, and the status says
        // so.
        o.packagePath = QStringLiteral("/nonexistent-dir/x/p.mdb");
        ExportRun run(s, o, &rec);
        QVERIFY_THROWS_EXCEPTION(AppError, run.run());
        QVERIFY(rec.texts.last().contains("cannot be created"));
        // Never over the repository itself.
        o.packagePath = s.DatabasePath();
        QVERIFY_THROWS_EXCEPTION(AppError, ExportRun(s, o).run());
        // The repository keeps its layout and its two categories after the refused run.
        QVERIFY(Schema::hasLayout(s.Connection()));
        QCOMPARE(count(s.Connection(), "Select count(*) From ZAT_Category"), 2);
        // An existing package is replaced by the next run.
        o.packagePath = packagePath();
        const int r = add(s.Connection(), "ZAT_Report", "IdReport", {{"Name", "One"}});
        o.reportIds = {r};
        ExportRun(s, o).run();
        o.reportIds = {};
        // A second run on the same path with no reports: the package then holds none, so the old
        // file was replaced, not added to.
        ExportRun(s, o).run();
        Package p(o.packagePath);
        QCOMPARE(p.count("Select count(*) From ZAT_Report"), 0);
    }

    // ---- the dialog and the pickers

    void dialogLoads()
    {
        // The dialog takes no session, so the sample is built in the session freshAppSession
        // returns.
        auto &app = TestDb::freshAppSession("sqlite");
        const auto s = ExportFixture::build(app.Connection());
        frmExport dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Export Reports to MS Access (.mdb) database"));
        QVERIFY(dlg.optDepMacros->isChecked() && dlg.optDSNDep->isChecked());
        QVERIFY(dlg.chkUsers->isChecked() && dlg.chkRoles->isChecked() && dlg.chkCategories->isChecked());
        QVERIFY(dlg.txtPath->text().isEmpty());
        QVERIFY(dlg.ProgressBar1->isHidden());
        QCOMPARE(dlg.cmdBrowse->toolTip(), QStringLiteral("Browse"));
        QCOMPARE(dlg.findChild<QPushButton *>("cmdExport")->text(), QStringLiteral("&Export"));
        QCOMPARE(dlg.panelText(2), QStringLiteral("4 reports disponible"));
        // Tree keys are c plus a category id and r plus a report id; category 2 is not shown, and
        // the root is selected first.
        QVERIFY(ItemData::findByKey(dlg.twRep, "c1"));
        QVERIFY(!ItemData::findByKey(dlg.twRep, "c2"));
        QCOMPARE(ItemData::key(dlg.twRep->currentItem()), QStringLiteral("c1"));
        QTreeWidgetItem *alpha = ItemData::findByKey(dlg.twRep, "r" + QString::number(s.alpha));
        QVERIFY(alpha);
        QCOMPARE(ItemData::key(alpha->parent()), "c" + QString::number(s.catB));
        QCOMPARE(ItemData::key(alpha->parent()->parent()), "c" + QString::number(s.catA));
        // A report's tag holds the id of its category.
        QCOMPARE(ItemData::tag(alpha).toInt(), s.catB);
        QCOMPARE(frmExport::mark(alpha), frmExport::MarkNotSelected);

        // Marks: Check All, Clear All, double-click on a report (a category does nothing).
        dlg.cmdCheckAll->click();
        QCOMPARE(frmExport::mark(alpha), frmExport::MarkSelected);
        dlg.cmdClearAll->click();
        QCOMPARE(frmExport::mark(alpha), frmExport::MarkNotSelected);
        dlg.twRep->setCurrentItem(alpha);
        emit dlg.twRep->itemDoubleClicked(alpha, 0);
        QCOMPARE(frmExport::mark(alpha), frmExport::MarkSelected);
        emit dlg.twRep->itemDoubleClicked(alpha, 0);
        QCOMPARE(frmExport::mark(alpha), frmExport::MarkNotSelected);
        QTreeWidgetItem *cat = alpha->parent();
        dlg.twRep->setCurrentItem(cat);
        emit dlg.twRep->itemDoubleClicked(cat, 0);
        // A category carries no mark, so a double-click leaves it at 0.
        QCOMPARE(frmExport::mark(cat), 0);
    }

    void dialogExports()
    {
        auto &app = TestDb::freshAppSession("sqlite");
        const auto s = ExportFixture::build(app.Connection());
        // Records every prompt the dialog raises and answers it from the queued files and answers,
        // so nothing is shown.
        ScriptedPrompter prompts;
        frmExport dlg;
        // With no path yet, the export stops at a warning.
        dlg.cmdExport->click();
        QCOMPARE(prompts.last().text, QStringLiteral("Select File path!"));
        QCOMPARE(prompts.last().icon, Prompter::Icon::Exclamation);
        QCOMPARE(prompts.last().title, QStringLiteral("Velmora"));

        // Browse: the save dialog's texts; a cancel leaves the path alone.
        const QString path = packagePath();
        prompts.files.enqueue(path);
        dlg.cmdBrowse->click();
        QCOMPARE(prompts.last().kind, QStringLiteral("save"));
        QCOMPARE(prompts.last().title, QStringLiteral("Enter file name and path ..."));
        QCOMPARE(prompts.last().filter, QStringLiteral("Microsoft Access Database(*.mdb)|*.mdb"));
        QCOMPARE(prompts.last().defaultText, QStringLiteral("*.mdb"));
        QCOMPARE(dlg.txtPath->text(), path);
        // Nothing is queued this time, which acts as a cancelled save dialog.
        dlg.cmdBrowse->click();
        QCOMPARE(dlg.txtPath->text(), path);

        // Refusing the confirmation writes no file.
        prompts.answers.enqueue(Prompter::Answer::No);
        dlg.cmdExport->click();
        QCOMPARE(prompts.last().text, QStringLiteral("Export selected reports?"));
        QCOMPARE(prompts.last().buttons, Prompter::Buttons::YesNo);
        QCOMPARE(prompts.last().icon, Prompter::Icon::Question);
        QVERIFY(!QFile::exists(path));

        // From the keyboard: Space marks a report, and all of a category's reports, or clears them;
        // a click on a mark box flips it; Return exports from wherever the focus is.
        dlg.show();
        // Key and mouse events need the window shown and active.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        auto node = [&](const QString &key) { return ItemData::findByKey(dlg.twRep, key); };
        QTreeWidgetItem *catB = node("c" + QString::number(s.catB));
        dlg.twRep->setFocus();
        dlg.twRep->setCurrentItem(catB);
        // Space on catB marks both of its reports, alpha and beta; the second Space clears them
        // again.
        QTest::keyClick(dlg.twRep, Qt::Key_Space);
        QCOMPARE(frmExport::mark(node("r" + QString::number(s.beta))), frmExport::MarkSelected);
        QTest::keyClick(dlg.twRep, Qt::Key_Space);
        QCOMPARE(frmExport::mark(node("r" + QString::number(s.beta))), frmExport::MarkNotSelected);
        // gamma and alpha are marked one at a time, so the export below covers exactly those two.
        for (int id : {s.gamma, s.alpha}) {
            dlg.twRep->setCurrentItem(node("r" + QString::number(id)));
            QTest::keyClick(dlg.twRep, Qt::Key_Space);
        }
        QTreeWidgetItem *beta = node("r" + QString::number(s.beta));
        // The mark box sits at the left of the row: 8 pixels in, halfway down.
        const QPoint box = dlg.twRep->visualItemRect(beta).topLeft() + QPoint(8, dlg.twRep->visualItemRect(beta).height() / 2);
        QTest::mouseClick(dlg.twRep->viewport(), Qt::LeftButton, {}, box);
        QCOMPARE(frmExport::mark(beta), frmExport::MarkSelected);
        QTest::mouseClick(dlg.twRep->viewport(), Qt::LeftButton, {}, box);
        QCOMPARE(frmExport::mark(beta), frmExport::MarkNotSelected);
        dlg.chkUsers->setChecked(false);
        prompts.clear();
        prompts.answers.enqueue(Prompter::Answer::Yes);
        dlg.txtPath->setFocus();
        QTest::keyClick(dlg.txtPath, Qt::Key_Return);
        // Only the confirmation was asked; a successful run adds no message box, just the status
        // text.
        QCOMPARE(prompts.calls.size(), 1);
        QCOMPARE(dlg.panelText(1), QStringLiteral("Operation completed successfully."));
        QVERIFY(dlg.ProgressBar1->isHidden());
        for (QPushButton *b : {dlg.cmdBrowse, dlg.cmdCheckAll, dlg.cmdClearAll, dlg.cmdClose, dlg.cmdDSN,
                               dlg.cmdExport, dlg.cmdMacros})
            QVERIFY(b->isEnabled());
        // After the run the dialog holds the data sources and macros that the run collected for
        // alpha and gamma.
        QCOMPARE(dlg.colDSN, (QList<int>{s.ds1, s.ds2}));
        QCOMPARE(dlg.colSelMacros, (QList<int>{s.m1, s.m2, s.m3}));
        {
            Package p(path);
            QCOMPARE(p.ids("Select IdReport From ZAT_Report Order By IdReport"), (QList<int>{s.alpha, s.gamma}));
            QCOMPARE(p.count("Select count(*) From ZAT_UserApp"), 0);
        }

        // A failing run: the error box, the description in the status bar, the window usable.
        // A long description (here a long path) does not widen the window.
        const int minWidth = dlg.minimumSizeHint().width();
        // A 400-character directory that does not exist, so the run fails with a long description.
        dlg.txtPath->setText("/nonexistent-dir/" + QString(400, QLatin1Char('x')) + "/p.mdb");
        prompts.clear();
        prompts.answers.enqueue(Prompter::Answer::Yes);
        dlg.cmdExport->click();
        // The confirmation plus the error box.
        QCOMPARE(prompts.calls.size(), 2);
        QVERIFY(prompts.last().text.startsWith("Number : "));
        // The fields of the error text are separated by carriage returns; the origin names the
        // button handler.
        QVERIFY(prompts.last().text.endsWith("\rOrigin : cmdExport_Click()"));
        QVERIFY(dlg.panelText(1).contains("cannot be created"));
        QCOMPARE(dlg.minimumSizeHint().width(), minWidth);
        QVERIFY(dlg.cmdExport->isEnabled() && dlg.ProgressBar1->isHidden());
        QCOMPARE(dlg.colSelMacros, (QList<int>{s.m1, s.m2, s.m3})); // the refused run found none
        // Every access key is one control's.
        QStringList keys;
        // Takes the character after & in each button's text, lower-cased, and requires that no two
        // buttons share one.
        for (QAbstractButton *b : dlg.findChildren<QAbstractButton *>())
            if (const qsizetype at = b->text().indexOf('&'); at >= 0)
                keys << b->text().mid(at + 1, 1).toLower();
        QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()).size(), keys.size());
    }

    void macroPicker()
    {
        auto &app = TestDb::freshAppSession("sqlite");
        const auto s = ExportFixture::build(app.Connection());
        frmExport dlg;
        // A preselection that the picker must show ticked.
        dlg.colSelMacros = {s.m5};
        bool done = false;
        // The picker runs modal and blocks the click below, so its checks are queued to run from
        // inside its event loop once it is open.
        QTimer::singleShot(0, [&] {
            auto *w = qobject_cast<frmExportMacros *>(QApplication::activeModalWidget());
            QVERIFY(w);
            QCOMPARE(w->windowTitle(), QStringLiteral("Macros"));
            QCOMPARE(w->lstCateg->topLevelItem(0)->text(0), QStringLiteral("< All macros >"));
            QCOMPARE(w->lstCateg->topLevelItemCount(), 2);
            QCOMPARE(w->lstMacro->topLevelItemCount(), 5); // all macros listed first
            QVERIFY(w->chkIncludeMacDep->isChecked());
            auto item = [&](int id) { return ItemData::findByKey(w->lstMacro, "k" + QString::number(id)); };
            QCOMPARE(item(s.m5)->checkState(0), Qt::Checked);
            // Ticking M1 brings what it uses, through the loop, once each.
            item(s.m1)->setCheckState(0, Qt::Checked);
            // m5 stays first, followed by m1 and then m2 and m3, which m1 uses.
            QCOMPARE(w->colSelMacros, (QList<int>{s.m5, s.m1, s.m2, s.m3}));
            QCOMPARE(item(s.m3)->checkState(0), Qt::Checked);
            // Unticking a dependence leaves the others.
            item(s.m2)->setCheckState(0, Qt::Unchecked);
            QCOMPARE(w->colSelMacros, (QList<int>{s.m5, s.m1, s.m3}));
            // A click shows the body and what the macro uses.
            w->lstMacro_ItemClick(item(s.m4));
            QCOMPARE(w->windowTitle(), QStringLiteral("Macro [M4]"));
            QCOMPARE(w->txtMacro->toPlainText(), QStringLiteral("Sub M4()"));
            QCOMPARE(w->lstRefMacro->topLevelItemCount(), 1);
            QCOMPARE(w->lstRefMacro->topLevelItem(0)->text(0), QStringLiteral("M1"));
            // A category lists its macros with the selection ticked.
            w->lstCateg_ItemClick(w->lstCateg->topLevelItem(1));
            // The macro category lists four macros, m1 to m4; m5 is not among them.
            QCOMPARE(w->lstMacro->topLevelItemCount(), 4);
            QCOMPARE(item(s.m1)->checkState(0), Qt::Checked);
            QCOMPARE(item(s.m2)->checkState(0), Qt::Unchecked);
            w->cmdOK->click();
            done = true;
        });
        dlg.cmdMacros->click();
        // Waits until the queued checks have run and the picker has closed.
        QTRY_VERIFY(done);
        QVERIFY(dlg.optSelMacros->isChecked());
        QCOMPARE(dlg.colSelMacros, (QList<int>{s.m5, s.m1, s.m3}));

        // Check All on a category, then Cancel: what was done stays.
        done = false;
        QTimer::singleShot(0, [&] {
            auto *w = qobject_cast<frmExportMacros *>(QApplication::activeModalWidget());
            QVERIFY(w);
            w->chkIncludeMacDep->setChecked(false);
            w->lstCateg_ItemClick(w->lstCateg->topLevelItem(1));
            w->cmdCheckAll->click();
            // With dependencies off, Check All makes the selection exactly the category's four
            // macros, and m5 drops out.
            QCOMPARE(w->colSelMacros, (QList<int>{s.m1, s.m2, s.m3, s.m4}));
            w->cmdCancel->click();
            done = true;
        });
        dlg.cmdMacros->click();
        QTRY_VERIFY(done);
        // Cancel keeps the changes made in the picker.
        QCOMPARE(dlg.colSelMacros, (QList<int>{s.m1, s.m2, s.m3, s.m4}));
    }

    void dataSourcePicker()
    {
        auto &app = TestDb::freshAppSession("sqlite");
        const auto s = ExportFixture::build(app.Connection());
        frmExport dlg;
        dlg.colDSN = {s.ds2};
        bool done = false;
        QTimer::singleShot(0, [&] {
            auto *w = qobject_cast<frmExportDSN *>(QApplication::activeModalWidget());
            QVERIFY(w);
            QCOMPARE(w->windowTitle(), QStringLiteral("Data Sources"));
            QCOMPARE(w->lstDSN->topLevelItemCount(), 2);
            QTreeWidgetItem *archive = w->lstDSN->topLevelItem(0);
            QCOMPARE(archive->text(0), QStringLiteral("Archive"));
            QCOMPARE(archive->text(2), QStringLiteral(" "));
            QCOMPARE(archive->text(3), QStringLiteral("Yes"));
            QCOMPARE(archive->checkState(0), Qt::Checked);
            QCOMPARE(w->lstDSN->topLevelItem(1)->text(3), QStringLiteral("No"));
            // Check All, then Cancel: the selection stays {ds2}, unlike with the macro picker,
            // although the dialog still switches to chosen sources.
            w->cmdCheckAll->click();
            w->cmdCancel->click();
            done = true;
        });
        dlg.cmdDSN->click();
        QTRY_VERIFY(done);
        QVERIFY(dlg.optDSNSel->isChecked());
        QCOMPARE(dlg.colDSN, QList<int>{s.ds2});

        done = false;
        QTimer::singleShot(0, [&] {
            auto *w = qobject_cast<frmExportDSN *>(QApplication::activeModalWidget());
            QVERIFY(w);
            w->cmdClearAll->click();
            // Ticked in reverse row order, yet the result follows the rows.
            w->lstDSN->topLevelItem(1)->setCheckState(0, Qt::Checked);
            w->lstDSN->topLevelItem(0)->setCheckState(0, Qt::Checked);
            w->cmdOK->click();
            done = true;
        });
        dlg.cmdDSN->click();
        QTRY_VERIFY(done);
        QCOMPARE(dlg.colDSN, (QList<int>{s.ds2, s.ds1})); // list order
    }

    void tree_data() { TestDb::addBackends(); }
    void tree()
    {
        QFETCH(QString, backend);
        // An AppError thrown by the loaders is turned into a test failure that shows its
        // description.
        try {
            treeChecks(backend);
        } catch (const AppError &e) {
            QFAIL(qPrintable(e.description));
        }
    }
public:
    void treeChecks(const QString &backend)
    {
        // Builds categories and reports covering each case the tree must handle, then checks which
        // of them load and where they are placed.
        TestDb::freshRepository(session, backend);
        QSqlDatabase db = session.Connection();
        // Adds a category and, unless sortNr is negative, its sort row.
        auto category = [&](const QString &name, int parent, int sortNr, int deleted = 0) {
            const int id = add(db, "ZAT_Category", "IdCateg", {{"Name", name}, {"IdParent", parent}, {"IsDeleted", deleted}});
            if (sortNr >= 0)
                add(db, "ZAT_Sort", "IdSort", {{"ItemType", "c"}, {"IdItem", id}, {"SortNr", sortNr}});
            return id;
        };
        auto report = [&](const QVariant &name, int categ, int deleted = 0) {
            return add(db, "ZAT_Report", "IdReport", {{"Name", name}, {"IdCateg", categ}, {"IsDeleted", deleted}});
        };
        const int parent = category("Parent", 1, 90);      // sorts after its child
        const int child = category("Child", parent, 3);
        const int unsorted = category("Unsorted", 1, -1);    // lacks its sort row
        const int gone = category("Gone", 1, 4, 1);          // deleted
        const int orphan = category("Orphan", gone, 5);      // parent deleted
        // Sits under category 2, so neither it nor its report is expected in the tree.
        const int binned = category("Binned", 2, 6);
        const int rChild = report("b child", child);
        const int rUnsorted = report("c unsorted", unsorted);
        const int rOrphan = report("d orphan", orphan);
        report("e gone", gone);
        report("f binned", binned);
        report("g bin", 2);
        report("h deleted", child, 1);
        // Category 777 does not exist.
        const int rLost = report("a lost", 777);
        // A null name, placed in the root.
        const int rRoot = report(QVariant(), 1);

        const QList<ExportTreeNode> cats = LoadExportCategories(session);
        QHash<int, int> placedUnder;
        QList<int> order;
        for (const ExportTreeNode &n : cats) {
            QVERIFY(n.isCategory);
            placedUnder.insert(n.id, n.parentCategory);
            order << n.id;
        }
        // Loaded: the root, parent, child, unsorted and orphan. gone is deleted and binned sits
        // under category 2, so both are left out.
        QCOMPARE(QSet<int>(order.begin(), order.end()), (QSet<int>{1, parent, child, unsorted, orphan}));
        // A parent comes before its child whatever their sort numbers.
        QVERIFY(order.indexOf(parent) < order.indexOf(child));
        QCOMPARE(placedUnder.value(child), parent);
        QCOMPARE(placedUnder.value(parent), 1);
        QCOMPARE(placedUnder.value(unsorted), 1);
        // A category whose parent is deleted is placed under 0, not under the root.
        QCOMPARE(placedUnder.value(orphan), 0);

        const QList<ExportTreeNode> reports = LoadExportReports(session, cats);
        QList<int> ids = ExportTreeReportIds(cats, reports);
        // Dropped: reports in a deleted category, reports in or under category 2, and deleted
        // reports.
        QCOMPARE(QSet<int>(ids.begin(), ids.end()), (QSet<int>{rChild, rUnsorted, rOrphan, rLost, rRoot}));
        ids.removeAll(rRoot); // where a null name sorts differs between the databases
        // The other four come in name order, a to d, not grouped by category.
        QCOMPARE(ids, (QList<int>{rLost, rChild, rUnsorted, rOrphan}));
        for (const ExportTreeNode &n : reports)
            if (n.id == rLost)
                QCOMPARE(n.parentCategory, 0);
        // Filtered by a category, only reports in it and below it are returned; parent holds only
        // child's report.
        QCOMPARE(ExportTreeReportIds(cats, reports, parent), QList<int>{rChild});
        ids = ExportTreeReportIds(cats, reports, 1);
        // Under the root: its own report and those in the child and unsorted subtrees, but not the
        // orphan or the lost report, which are both placed under 0.
        QCOMPARE(QSet<int>(ids.begin(), ids.end()), (QSet<int>{rChild, rUnsorted, rRoot}));
    }
};

// Creates the application object the dialog tests need and runs every private slot as a test.
QTEST_MAIN(TestExport)
#include "test_export.moc"
