/*
 * Checks how reports move from a test repository to a production repository and back. Three routes
 * are covered: ImportRun driven directly, the command-line transfer tool, and the import and
 * synchronisation dialogs. Each test builds fresh repositories and writes a package, either by
 * exporting the test side or with PackageBuilder. It then imports that package into the
 * destination and compares the resulting rows through RowDump and scalar queries. The helpers
 * below open a package under a fixed connection name only for as long as they need it, then close
 * it. Synchronising runs need their syncPairs computed from the package against the destination
 * before ImportRun is built.
 */
#include "ExportFixture.h"
#include "PackageBuilder.h"
#include "ReportFixtures.h"
#include "RowDump.h"
#include "ScriptedPrompter.h"
#include "TestDb.h"
#include "ToolRun.h"

#include "repository/PackageFile.h"
#include "repository/Schema.h"
#include "repository/Sql.h"
#include "shell/AppState.h"
#include "shell/ItemData.h"
#include "transfer/export/ExportRun.h"
#include "transfer/import/ImportRun.h"
#include "transfer/import/PackageTree.h"
#include "transfer/import/SyncPairing.h"
#include "transfer/import/ui/frmImport.h"
#include "transfer/import/ui/frmSyncronize.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

// Reports built in a test repository, promoted to production, changed in test and carried over
// again, as often as the change needs, without production growing duplicates.
namespace {

// A fixed 50-character synchronisation code given to the package report in the dialog test. The
// synchronisation dialog's list finds that report's row under the key "k" followed by this code.
const QString Code = QStringLiteral("31415926535897932384626433832795028841971693993751");

// Packages go into the test temp directory with an .mdb suffix. Each caller passes its own name,
// with the backend appended where the test runs per backend, so one run never reads another run's
// file.
QString packagePath(const QString &name) { return QDir(TestDb::tempDir()).filePath(name + QStringLiteral(".mdb")); }

int scalarInt(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {})
{
    // The tests read a result of 0 as "no matching row", for example QVERIFY(alpha && gamma) after
    // the name lookups.
    return Sql::scalar(db, sql, binds).toInt();
}
QString scalarText(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {})
{
    // Used wherever a text column is compared, such as names, codes, SQL bodies and connection
    // strings.
    return Sql::scalar(db, sql, binds).toString();
}

// Names the repository keeps unique, each with the rows that share it (none expected).
QStringList duplicateNames(const QSqlDatabase &db)
{
    // The user column's name comes from Sql::userColumn and is spliced into the ZAT_UserApp query
    // through arg, not written out.
    const QString user = Sql::userColumn();
    QStringList found;
    // Each query groups by the columns that must be unique together and keeps only groups with
    // more than one row. Category and report checks skip rows marked deleted, so a binned copy
    // with the same name does not count. The code check ignores nulls. All results are appended,
    // so an empty list means no duplicate anywhere.
    for (const QString &sql :
         {QStringLiteral("Select Name From ZAT_DataSource Group By Name Having count(*) > 1"),
          QStringLiteral("Select Denumire From ZAT_CategMacros Group By Denumire Having count(*) > 1"),
          QStringLiteral("Select MacroName From ZAT_Macros Group By IdCateg, MacroName Having count(*) > 1"),
          QStringLiteral("Select Role From ZAT_Role Group By Role Having count(*) > 1"),
          QStringLiteral("Select AppName From ZAT_App Group By AppName Having count(*) > 1"),
          QStringLiteral("Select %1 From ZAT_UserApp Group By IdApp, %1 Having count(*) > 1").arg(user),
          QStringLiteral("Select v.Name From ZAT_Var v Group By v.IdDataSource, v.Name Having count(*) > 1"),
          QStringLiteral("Select Name From ZAT_Category Where IsDeleted = 0 Group By IdParent, Name Having count(*) > 1"),
          QStringLiteral("Select Name From ZAT_Report Where IsDeleted = 0 Group By IdCateg, Name Having count(*) > 1"),
          QStringLiteral("Select SyncronizeCode From ZAT_Report Where SyncronizeCode Is Not Null Group By SyncronizeCode "
                         "Having count(*) > 1")})
        found << RowDump::rows(db, sql);
    return found;
}

QList<int> packageReports(const QString &path)
{
    // The package is opened read-only under the connection name "promotion-tree" with the package
    // password.
    QSqlDatabase pkg = PackageFile::openForReading(path, Schema::PackagePassword, "promotion-tree");
    const QList<int> ids = LoadPackageTree(pkg).reportIds();
    // The local handle is dropped before PackageFile::close, so no copy of the named connection is
    // still held when it is released.
    pkg = QSqlDatabase();
    PackageFile::close("promotion-tree");
    return ids;
}

// What the synchronisation dialog offers: every package report with a live partner.
QHash<int, QString> partners(const QString &path, const QSqlDatabase &destination)
{
    // A separate connection name from packageReports. The same reset-then-close order follows
    // below.
    QSqlDatabase pkg = PackageFile::openForReading(path, Schema::PackagePassword, "promotion-pairs");
    QHash<int, QString> pairs;
    // Only candidates with a nonzero partnerId are kept, keyed by package report id and carrying
    // their code. The result is assigned straight to ImportOptions::syncPairs in the promotion
    // test.
    for (const SyncCandidate &c : LoadSyncCandidates(pkg, destination))
        if (c.partnerId != 0)
            pairs.insert(c.idReport, c.code);
    pkg = QSqlDatabase();
    PackageFile::close("promotion-pairs");
    return pairs;
}

void exportAll(RepositorySession &test, const ExportFixture::Sample &s, const QString &path)
{
    ExportOptions eo;
    eo.packagePath = path;
    // Only the sample's three reports are exported, so the package holds exactly alpha, beta and
    // gamma.
    eo.reportIds = {s.alpha, s.beta, s.gamma};
    ExportRun(test, eo).run();
}

// Options for a full promotion. The package goes into category 1 with every report it holds, the
// data sources those reports use, roles, users and folders. Callers add syncPairs for later
// cycles.
ImportOptions promotion(const QString &path)
{
    ImportOptions o;
    o.packagePath = path;
    o.idCategDest = 1;
    // The report list is read back from the package, so it follows whatever the export wrote.
    o.reportIds = packageReports(path);
    o.dataSources = ImportOptions::Choice::ForReports;
    o.roles = o.users = true;
    o.folders = true;
    return o;
}

int reportNamed(const QSqlDatabase &db, const QString &name)
{
    // Only live reports are matched. The first test relies on 0 here to detect a missing import.
    return scalarInt(db, "Select IdReport From ZAT_Report Where Name = ? And IsDeleted = 0", {name});
}

int viewOf(const QSqlDatabase &db, int report)
{
    // Takes the view of the report's lowest-numbered ReportDS row, which the tests treat as the
    // report's view.
    return scalarInt(db, QStringLiteral("Select IdSQLView From ZAT_ReportDS Where IdReport = %1 Order By IdReportDS").arg(report));
}

QString repositoryArgument(RepositorySession &s, const QString &backend)
{
    // SQLite repositories are passed to the tool as a file path. Otherwise a postgres URI is built
    // from the session's connection.
    return backend == QLatin1String("sqlite") ? s.DatabasePath() : ReportFixtures::postgresUri(s.Connection());
}

// Output that is not a JSON object gives an empty object, so the checks on it fail instead of
// crashing.
QJsonObject jsonOf(const QString &out) { return QJsonDocument::fromJson(out.toUtf8()).object(); }

// The first element of a plan's list whose key has the value.
QJsonObject planned(const QJsonObject &plan, const char *list, const QString &key, const QString &value)
{
    // A linear scan over the named array. When nothing matches, an empty object comes back and
    // every field read from it is empty or zero.
    for (const QJsonValue &v : plan.value(QLatin1String(list)).toArray())
        if (v.toObject().value(key).toString() == value)
            return v.toObject();
    return {};
}

} // namespace

// Runs each promotion scenario as a Qt test slot; the slots ending in _data run each scenario once
// per backend.
class TestPromotion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The dialog tests use the app-wide session, whose connection is reset once every test has
    // run.
    void cleanupTestCase() { App::session().ResetConnection(); }

    // Adds one data row per backend, so the test below runs once against each production backend.
    void testToProductionAndBack_data() { TestDb::addBackends(); }
    void testToProductionAndBack()
    {
        QFETCH(QString, backend);
        RepositorySession test;
        // The test side is always SQLite; only production varies with the backend.
        TestDb::freshRepository(test, "sqlite");
        QSqlDatabase t = test.Connection();
        const ExportFixture::Sample s = ExportFixture::build(t);
        // A macro reference from alpha to m4, present only in the first package, so the second
        // package can show it dropped.
        Sql::insert(t, "ZAT_References", "IdReference", {{"IdSource", s.alpha}, {"IdMacro", s.m4}, {"Tip", "r"}});
        const QString first = packagePath("promote-1-" + backend);
        exportAll(test, s, first);

        // Production already has its own "Main" (another database) and an unrelated role whose
        // id is the id of the test repository's "Readers".
        RepositorySession production;
        TestDb::freshRepository(production, backend);
        QSqlDatabase db = production.Connection();
        const int contractors = Sql::insert(db, "ZAT_Role", "IdRole", {{"Role", "External contractors"}});
        // Pins production's unrelated role to the same id as the test repository's "Readers". A
        // grant carried by id rather than by role name would then land on "External contractors"
        // and fail the grant checks.
        QCOMPARE(contractors, s.role1);
        // Production's own "Main", with its own connection string and its own "From" variable with
        // a caption. This is what the import must reuse instead of adding a second "Main".
        const int prodMain = Sql::insert(db, "ZAT_DataSource", "IdDataSource", {{"Name", "Main"}, {"DataSourceString", "dsn=production"}});
        const int prodFrom = Sql::insert(db, "ZAT_Var", "IdVar", {{"IdDataSource", prodMain}, {"Name", "From"}, {"Caption", "Production from"}});

        // The first run has no syncPairs, so it is a plain import of new reports.
        ImportRun firstRun(db, promotion(first));
        firstRun.run();
        const int alpha = reportNamed(db, "Alpha"), gamma = reportNamed(db, QStringLiteral("Gamma ü"));
        QVERIFY(alpha && gamma);
        // The reports keep their identity, and their folders.
        for (const auto &[dest, source] : {std::pair{alpha, s.alpha}, {gamma, s.gamma}})
            QCOMPARE(scalarText(db, QStringLiteral("Select SyncronizeCode From ZAT_Report Where IdReport = %1").arg(dest)),
                     scalarText(t, QStringLiteral("Select SyncronizeCode From ZAT_Report Where IdReport = %1").arg(source)));
        // The package's "Sales" folder is recreated directly under destination category 1.
        const int sales = scalarInt(db, "Select IdCateg From ZAT_Category Where Name = 'Sales' And IdParent = 1");
        QVERIFY(sales != 0);
        QCOMPARE(scalarInt(db, QStringLiteral("Select IdCateg From ZAT_Report Where IdReport = %1").arg(gamma)), sales);
        // Alpha sits in a subfolder of Sales whose name holds a quote and a percent sign. This
        // checks the name is carried literally.
        QCOMPARE(scalarText(db, QStringLiteral("Select c.Name From ZAT_Report r Inner Join ZAT_Category c On c.IdCateg = r.IdCateg "
                                               "Where r.IdReport = %1 And c.IdParent = %2").arg(alpha).arg(sales)),
                 QStringLiteral("Monthly 'quoted' %"));
        // Production's data source is reused with its connection string; its variable takes the
        // package's settings (no caption), the missing one is added.
        QCOMPARE(RowDump::rows(db, "Select Name, DataSourceString From ZAT_DataSource Order By Name"),
                 QStringList({"Main|dsn=production"}));
        // "From|" shows the existing variable kept its id but took the package's empty caption;
        // "To" was added.
        QCOMPARE(RowDump::rows(db, QStringLiteral("Select Name, Caption From ZAT_Var Where IdDataSource = %1 Order By Name").arg(prodMain)),
                 QStringList({"From|", "To|"}));
        // varMap maps the test variable id to production's existing "From" id, not to a new row.
        QCOMPARE(firstRun.varMap.value(s.v1), prodFrom);
        const QString deps = "Select a.Name || '>' || b.Name From ZAT_Dependences d Inner Join ZAT_Var a On a.IdVar = d.IdVar "
                             "Inner Join ZAT_Var b On b.IdVar = d.Iddep Order By 1";
        // The two variables depend on each other, and both links are remapped onto production's
        // variables.
        QCOMPARE(RowDump::rows(db, deps), QStringList({"From>To", "To>From"}));
        // Grants go to the role of the right name.
        const QString grants = QStringLiteral("Select o.Role From ZAT_Role_Report g Inner Join ZAT_Role o On o.IdRole = g.IdRole "
                                              "Where g.IdReport In (%1,%2)").arg(alpha).arg(gamma);
        // One row per report, both naming "Readers", so neither grant went to the role with the
        // colliding id.
        QCOMPARE(RowDump::rows(db, grants), QStringList({"Readers", "Readers"}));
        QCOMPARE(duplicateNames(db), QStringList());

        // Production meanwhile: another report reads alpha's view; gamma is checked out by carol.
        const int other = Sql::insert(db, "ZAT_Report", "IdReport", {{"Name", "Production only"}, {"IdCateg", 1}, {"IsDeleted", 0}});
        const int alphaView = viewOf(db, alpha);
        Sql::insert(db, "ZAT_ReportDS", "IdReportDS", {{"IdReport", other}, {"IdSQLView", alphaView}, {"IdDataSource", prodMain}});
        // The checkout is made by a user of the console application and stored on gamma through
        // IdUserAppCheckOut.
        const int consoleApp = scalarInt(db, "Select IdApp From ZAT_App Where AppName = ?", {QString::fromLatin1(Schema::ConsoleAppName)});
        const int carol = Sql::insert(db, "ZAT_UserApp", "IdUserApp", {{"IdApp", consoleApp}, {"User", "carol"}});
        // Gamma is now held, and the synchronisation below must leave it alone.
        Sql::exec(db, QStringLiteral("Update ZAT_Report Set IdUserAppCheckOut = %1 Where IdReport = %2").arg(carol).arg(gamma));

        // The change in test: a new name and SQL, a column and a macro reference dropped, a macro
        // body changed, the test database moved.
        Sql::exec(t, QStringLiteral("Update ZAT_Report Set Name = 'Alpha v2' Where IdReport = %1").arg(s.alpha));
        Sql::exec(t, QStringLiteral("Update ZAT_Report Set Name = 'Gamma v2' Where IdReport = %1").arg(s.gamma));
        Sql::exec(t, QStringLiteral("Update ZAT_SQLViews Set strSQLView = 'Select 1 -- v2' Where IdSQLView = %1").arg(s.view1));
        Sql::exec(t, QStringLiteral("Delete From ZAT_ReportCols Where IdReport = %1 And Name = 'Col1'").arg(s.alpha));
        Sql::exec(t, QStringLiteral("Delete From ZAT_References Where Tip = 'r' And IdSource = %1 And IdMacro = %2").arg(s.alpha).arg(s.m4));
        Sql::exec(t, QStringLiteral("Update ZAT_Macros Set Body = 'Sub M2() '' v2' Where IdMacro = %1").arg(s.m2));
        // Changes the test connection string; the check at the end shows production's own string
        // survives.
        Sql::exec(t, QStringLiteral("Update ZAT_DataSource Set DataSourceString = 'dsn=test2' Where IdDataSource = %1").arg(s.ds1));
        const QString second = packagePath("promote-2-" + backend);
        exportAll(test, s, second);

        ImportOptions o = promotion(second);
        // All three package reports have live partners after the first import, so all three are
        // paired.
        o.syncPairs = partners(second, db);
        QCOMPARE(o.syncPairs.size(), 3);
        // The report count is taken before the run and compared after it, proving pairs overwrite
        // instead of adding copies.
        const int reports = rowCount(db, "ZAT_Report");
        ImportRun sync(db, o);
        sync.run();
        QCOMPARE(rowCount(db, "ZAT_Report"), reports);
        // reportMap maps the test alpha onto its existing production id.
        QCOMPARE(sync.reportMap.value(s.alpha), alpha);
        QCOMPARE(scalarText(db, QStringLiteral("Select Name From ZAT_Report Where IdReport = %1").arg(alpha)), QStringLiteral("Alpha v2"));
        QCOMPARE(RowDump::rows(db, QStringLiteral("Select Name From ZAT_ReportCols Where IdReport = %1 Order By IdReportCol").arg(alpha)),
                 QStringList({"Col0", "Col2"}));
        // The shared view was copied before the change: production's other report keeps its SQL.
        QVERIFY(viewOf(db, alpha) != alphaView);
        QCOMPARE(scalarText(db, QStringLiteral("Select strSQLView From ZAT_SQLViews Where IdSQLView = %1").arg(viewOf(db, alpha))),
                 QStringLiteral("Select 1 -- v2"));
        QCOMPARE(scalarText(db, QStringLiteral("Select strSQLView From ZAT_SQLViews Where IdSQLView = %1").arg(viewOf(db, other))),
                 QStringLiteral("Select 1"));
        // Exactly the macro references of the new version; the macro it brings replaces its namesake's body.
        QCOMPARE(RowDump::rows(db, QStringLiteral("Select m.MacroName From ZAT_References r Inner Join ZAT_Macros m On m.IdMacro = r.IdMacro "
                                         "Where r.Tip = 'r' And r.IdSource = %1").arg(alpha)),
                 QStringList({"M1"}));
        // The doubled quote in the SQL literal at the update above is stored as a single quote in
        // the body.
        QCOMPARE(scalarText(db, "Select Body From ZAT_Macros Where MacroName = 'M2'"), QStringLiteral("Sub M2() ' v2"));
        // Checked out by carol: kept as it was, and named.
        QCOMPARE(scalarText(db, QStringLiteral("Select Name From ZAT_Report Where IdReport = %1").arg(gamma)), QStringLiteral("Gamma ü"));
        QCOMPARE(sync.heldReports.size(), 1);
        // heldText gives the wording for a held report: name, production id, and the user holding
        // it.
        QCOMPARE(ImportRun::heldText(sync.heldReports[0]),
                 QStringLiteral("The report 'Gamma ü' (%1) is checked out by carol and is left unchanged.").arg(gamma));
        // A held report gets no entry in reportMap, since nothing was written for it.
        QVERIFY(!sync.reportMap.contains(s.gamma));
        // The package's connection string does not replace production's for a reused data source.
        QCOMPARE(scalarText(db, "Select DataSourceString From ZAT_DataSource Where Name = 'Main'"), QStringLiteral("dsn=production"));
        QCOMPARE(RowDump::rows(db, grants), QStringList({"Readers", "Readers"}));
        QCOMPARE(duplicateNames(db), QStringList());

        // The same synchronisation again changes nothing.
        const QStringList before = RowDump::all(db);
        ImportOptions again = promotion(second);
        again.syncPairs = partners(second, db);
        ImportRun(db, again).run();
        QCOMPARE(RowDump::all(db), before);
    }

    // Test and production grow apart over several promotion cycles run with the tool: each cycle
    // carries the whole change (a revoked grant, a re-pointed data source, an edited variable), a
    // partner production put in the recycle bin is brought back, and after the bin is emptied
    // the report comes back once, keeping its one code.
    void promotionCyclesWithTheTool_data() { TestDb::addBackends(); }
    void promotionCyclesWithTheTool()
    {
        QFETCH(QString, backend);
        RepositorySession test;
        TestDb::freshRepository(test, "sqlite");
        QSqlDatabase t = test.Connection();
        // Two data sources whose names differ only by a trailing blank. Names are matched exactly,
        // so re-pointing Alpha to the second one must land on production's "Ledger DB " and its
        // production2 string.
        const int main = ReportFixtures::addDataSource(t, "Ledger DB", "sqlite:test.db");
        const int ledger2 = ReportFixtures::addDataSource(t, "Ledger DB ", "sqlite:test2.db"); // differs by a blank
        const int region = ReportFixtures::addVariable(t, main, "Region", 1, "Region", "", "Select 'North'", 1);
        const int city = ReportFixtures::addVariable(t, main, "City", 1, "City", "", "Select 'Ashport'", 2);
        ReportFixtures::addDependency(t, city, region);
        ReportFixtures::Report r;
        r.name = QStringLiteral("Alpha");
        r.dataSource = main;
        r.sql = QStringLiteral("Select 1");
        const int alpha = ReportFixtures::addReport(t, r);
        r.name = QStringLiteral("Beta");
        const int beta = ReportFixtures::addReport(t, r);
        const int readers = Sql::insert(t, "ZAT_Role", "IdRole", {{"Role", "Readers"}});
        const int writers = Sql::insert(t, "ZAT_Role", "IdRole", {{"Role", "Writers"}});
        // Both roles are granted on both reports, giving four ZAT_Role_Report rows.
        for (const auto &[role, report] : {std::pair{readers, alpha}, {writers, alpha}, {readers, beta}, {writers, beta}})
            Sql::insert(t, "ZAT_Role_Report", "IdLeg", {{"IdRole", role}, {"IdReport", report}});

        RepositorySession prod;
        TestDb::freshRepository(prod, backend);
        QSqlDatabase db = prod.Connection();
        ReportFixtures::addDataSource(db, "Ledger DB", "sqlite:production.db");
        // Production holds both ledgers under the same names with its own connection strings.
        ReportFixtures::addDataSource(db, "Ledger DB ", "sqlite:production2.db");
        const QString repo = repositoryArgument(prod, backend);
        const QString path = packagePath("cycles-" + backend);
        QString out, err;
        // Each call re-exports the whole test repository and imports it with every report paired
        // by --sync-all. A failed export is only logged; the import's exit code is returned. Extra
        // options are appended to the import only, and the checks read out and err after the call.
        const auto promote = [&](const QStringList &extra = {}) {
            if (RunTool("velmora-transfer", {"export", "--repository", test.DatabasePath(), "--package", path, "--all-reports"},
                        &out, &err) != 0)
                qWarning("%s", qPrintable(err));
            return RunTool("velmora-transfer", QStringList{"import", "--repository", repo, "--package", path, "--category", "1",
                                                           "--all-reports", "--data-sources-for-reports", "--roles", "--sync-all"}
                                                   + extra, &out, &err);
        };
        // Returns "id|code" rows for live reports of that name. The name is spliced into the SQL
        // unescaped, which the fixed names used here allow.
        const auto live = [&](const QString &name) {
            return RowDump::rows(db, QStringLiteral("Select IdReport, SyncronizeCode From ZAT_Report Where Name = '%1' "
                                                    "And IsDeleted = 0").arg(name));
        };
        const QString alphaGrants = "Select o.Role From ZAT_Role_Report g Inner Join ZAT_Role o On o.IdRole = g.IdRole "
                                    "Inner Join ZAT_Report r On r.IdReport = g.IdReport Where r.Name = 'Alpha' Order By 1";
        QCOMPARE(promote(), 0);
        // Beta's first id and code, kept to show later that bringing it back keeps both.
        const QStringList betaRow = live("Beta");
        QCOMPARE(betaRow.size(), 1);
        const int prodAlpha = reportNamed(db, "Alpha"), prodBeta = reportNamed(db, "Beta");
        QCOMPARE(RowDump::rows(db, alphaGrants), QStringList({"Readers", "Writers"}));

        // In test: Writers revoked from Alpha, Alpha re-pointed to the other ledger, the city's lookup
        // and caption edited and its dependency dropped. In production: Beta put in the recycle bin,
        // and a grant to a role the package does not know.
        Sql::exec(t, QStringLiteral("Delete From ZAT_Role_Report Where IdRole = %1 And IdReport = %2").arg(writers).arg(alpha));
        Sql::exec(t, QStringLiteral("Update ZAT_ReportDS Set IdDataSource = %1 Where IdReport = %2").arg(ledger2).arg(alpha));
        Sql::exec(t, QStringLiteral("Update ZAT_Var Set LookupSQLString = 'Select ''Bayview''', Caption = 'Town' Where IdVar = %1").arg(city));
        Sql::exec(t, QStringLiteral("Delete From ZAT_Dependences Where IdVar = %1").arg(city));
        // Puts production's Beta in the recycle bin, so the next run must find it as a binned
        // partner.
        prod.DeleteItems({prodBeta}, {});
        // A grant to a role the package does not know; the check at 351 shows it is kept.
        const int auditors = Sql::insert(db, "ZAT_Role", "IdRole", {{"Role", "Auditors"}});
        Sql::insert(db, "ZAT_Role_Report", "IdLeg", {{"IdRole", auditors}, {"IdReport", prodAlpha}});
        // A production-only report with a 50-character code of its own. It is not in the package
        // and must be listed as such.
        const int unrelated = Sql::insert(db, "ZAT_Report", "IdReport", {{"Name", "Production only"}, {"IdCateg", 1}, {"IsDeleted", 0},
                                                                        {"SyncronizeCode", QString(50, QLatin1Char('7'))}});

        // The preview of the tool says all of it, and writes nothing.
        const QStringList before = RowDump::all(db);
        // The dry run returns 0 and leaves every row as it was; the JSON plan is parsed from out.
        QCOMPARE(promote({"--dry-run", "--json"}), 0);
        QCOMPARE(RowDump::all(db), before);
        const QJsonObject plan = jsonOf(out);
        QCOMPARE(plan["outcome"].toString(), QStringLiteral("finished"));
        const QJsonObject binned = planned(plan, "reports", "name", "Beta");
        // The binned Beta is planned as an overwrite of its old production id, flagged as in the
        // recycle bin.
        QCOMPARE(binned["action"].toString(), QStringLiteral("overwrite"));
        QVERIFY(binned["in_recycle_bin"].toBool());
        QCOMPARE(binned["destination_id"].toInt(), prodBeta);
        // The first grant planned for removal is the revoked Writers grant.
        QCOMPARE(planned(plan, "grants", "action", "remove")["role"].toString(), QStringLiteral("Writers"));
        // The variable note lists each change, with "none" standing for an empty dependency list.
        QCOMPARE(planned(plan, "variables", "name", "City")["note"].toString(),
                 QStringLiteral("caption 'City' -> 'Town'; lookup SQL changed; dependencies 'Region' -> none"));
        QCOMPARE(planned(plan, "not_in_package", "name", "Production only")["id"].toInt(), unrelated);
        // The text form of the preview, one tab-separated line per item, checked for the same two
        // facts.
        QCOMPARE(promote({"--dry-run"}), 0);
        QVERIFY2(out.contains(QStringLiteral("report %1 -> overwrite (in the recycle bin) %2\tBeta").arg(beta).arg(prodBeta)), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("not in the package: report %1\tProduction only").arg(unrelated)), qPrintable(out));

        QCOMPARE(promote(), 0);
        // Beta is live again with the id and code it had after the first cycle.
        QCOMPARE(live("Beta"), betaRow); // brought back, with its id and code
        // The restored report sits in category 1 with exactly one sort row of type 'e'.
        QCOMPARE(scalarInt(db, QStringLiteral("Select IdCateg From ZAT_Report Where IdReport = %1").arg(prodBeta)), 1);
        QCOMPARE(rowCount(db, "ZAT_Sort", QStringLiteral("ItemType = 'e' And IdItem = %1").arg(prodBeta)), 1);
        // Writers is gone and production's Auditors grant remains.
        QCOMPARE(RowDump::rows(db, alphaGrants), QStringList({"Auditors", "Readers"}));
        // Alpha now uses the trailing-blank ledger, with production's connection string, not the
        // test one.
        QCOMPARE(RowDump::rows(db, QStringLiteral("Select d.Name, d.DataSourceString From ZAT_ReportDS l Inner Join ZAT_DataSource d "
                                                  "On d.IdDataSource = l.IdDataSource Where l.IdReport = %1").arg(prodAlpha)),
                 QStringList({"Ledger DB |sqlite:production2.db"}));
        // City takes the new caption and lookup from test but stays on production's "Ledger DB"
        // with its production string.
        QCOMPARE(RowDump::rows(db, "Select v.Caption, v.LookupSQLString, d.DataSourceString From ZAT_Var v Inner Join ZAT_DataSource d "
                                   "On d.IdDataSource = v.IdDataSource Where v.Name = 'City'"),
                 QStringList({"Town|Select 'Bayview'|sqlite:production.db"}));
        // The dropped dependency is removed in production too, leaving no rows.
        QCOMPARE(rowCount(db, "ZAT_Dependences"), 0);
        QCOMPARE(duplicateNames(db), QStringList());

        // Left in the bin when asked: named, exit 3, nothing else changed for it.
        prod.DeleteItems({prodBeta}, {});
        // With --leave-binned the run exits 3 and names the binned report on err. Beta stays
        // binned, so no live row exists.
        QCOMPARE(promote({"--leave-binned"}), 3);
        QVERIFY2(err.contains(QStringLiteral("The report 'Beta' (%1) is in the recycle bin and is left unchanged.").arg(prodBeta)),
                 qPrintable(err));
        QVERIFY(live("Beta").isEmpty());

        // The bin emptied: the report comes back once, with its code, and is overwritten from then on.
        prod.EmptyRecycleBin();
        for (int cycle = 0; cycle < 2; ++cycle) {
            // A new description per cycle, so each run has a change to carry and the check below
            // tells the cycles apart.
            Sql::exec(t, QStringLiteral("Update ZAT_Report Set Description = 'cycle %1' Where IdReport = %2").arg(cycle).arg(beta));
            QCOMPARE(promote(), 0);
            QCOMPARE(live("Beta").size(), 1);
            // Only the code part after '|' is compared; the id may differ once the old row is
            // gone.
            QCOMPARE(live("Beta").first().section('|', 1), betaRow.first().section('|', 1));
            QCOMPARE(scalarText(db, "Select Description From ZAT_Report Where Name = 'Beta'"), QStringLiteral("cycle %1").arg(cycle));
        }
        QCOMPARE(duplicateNames(db), QStringList());
    }

    // The dates an export writes, and the other forms a package may hold, are read as dates.
    void packageDates_data() { TestDb::addBackends(); }
    void packageDates()
    {
        QFETCH(QString, backend);
        RepositorySession s;
        TestDb::freshRepository(s, backend);
        const QString path = packagePath("dates-" + backend);
        // Each date string with the value it must read as, ranging from month/day/year, with and
        // without time and with a 12-hour clock, to ISO forms. A month of 13 must give a null
        // QDateTime.
        const QList<QPair<QString, QDateTime>> cases = {
            {"03/05/2024", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
            {"3/5/2024 14:07:09", QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))},
            {"12/31/2023 11:59 PM", QDateTime(QDate(2023, 12, 31), QTime(23, 59))},
            {"2024-03-05T10:20:30", QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30))},
            {"2024-03-05", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
            {"2024-03-05 10:20:30", QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30))},
            {"13/31/2023", QDateTime()},
        };
        {
            // The builder lives in its own block, so it is destroyed before the package is read.
            PackageBuilder p(path);
            for (int i = 0; i < cases.size(); ++i)
                p.row("ZAT_Report", {{"IdReport", 100 + i}, {"Name", cases[i].first}, {"IdCateg", 1}, {"IsDeleted", 0},
                                     {"Modified", cases[i].first}});
        }
        // A plain import: no folders, roles or data sources, only the reports.
        ImportOptions o;
        o.packagePath = path;
        o.reportIds = packageReports(path);
        ImportRun run(s.Connection(), o);
        run.run();
        for (int i = 0; i < cases.size(); ++i) {
            // reportMap gives the destination id of each package report.
            QSqlQuery q = Sql::exec(s.Connection(), QStringLiteral("Select Modified From ZAT_Report Where IdReport = %1")
                                                         .arg(run.reportMap.value(100 + i)));
            QVERIFY(q.next());
            QCOMPARE(Sql::dateTime(q, "Modified"), cases[i].second);
        }
    }

    // ---- the dialogs

    void importDialogRecreatesFolders()
    {
        // The prompter answers the file browser from files and records every message box shown.
        ScriptedPrompter prompts;
        // The dialogs work on the app-wide session, which this call resets to a fresh SQLite
        // repository.
        RepositorySession &s = TestDb::freshAppSession("sqlite");
        QSqlDatabase db = s.Connection();
        // The destination already has "Sales" under "Target", so the package's Sales must be
        // reused, not duplicated.
        const int target = Sql::insert(db, "ZAT_Category", "IdCateg", {{"Name", "Target"}, {"IdParent", 1}, {"IsDeleted", 0}});
        const int sales = Sql::insert(db, "ZAT_Category", "IdCateg", {{"Name", "Sales"}, {"IdParent", target}, {"IsDeleted", 0}});
        const QString path = packagePath("gui-folders");
        {
            PackageBuilder p(path);
            // The last argument is the sort number; 4 on "Monthly" is checked against its ZAT_Sort
            // row below.
            p.category(10, 1, "Sales", 1);
            p.category(11, 10, "Monthly", 4);
            p.report(101, 11, "Deep");
            p.report(102, 10, "Shallow");
            p.report(103, 1, "At the root");
        }
        frmImport dlg;
        dlg.IdCategDest = target;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Folder import is offered but unticked by default.
        QCOMPARE(dlg.chkCategories->text(), QStringLiteral("Import report's folders"));
        QVERIFY(!dlg.chkCategories->isChecked());
        prompts.files.enqueue(path);
        QTest::mouseClick(dlg.cmdBrowse, Qt::LeftButton);
        // The click lands 6 pixels from the left, on the checkbox itself.
        QTest::mouseClick(dlg.chkCategories, Qt::LeftButton, {}, QPoint(6, dlg.chkCategories->height() / 2));
        QVERIFY(dlg.chkCategories->isChecked());
        // Report rows are keyed "r" followed by the package report id.
        for (const char *key : {"r101", "r102", "r103"}) {
            QTreeWidgetItem *item = ItemData::findByKey(dlg.twRep, key);
            QVERIFY(item);
            dlg.twRep->scrollToItem(item);
            const QPoint at = dlg.twRep->visualItemRect(item).center();
            QTest::mouseClick(dlg.twRep->viewport(), Qt::LeftButton, {}, at); // the view pairs a double click with its press
            QTest::mouseDClick(dlg.twRep->viewport(), Qt::LeftButton, {}, at);
            // Each report must show the ticked-report picture after the double click.
            QCOMPARE(frmImport::picture(item), int(frmImport::PicReportTicked));
        }
        // cmdExport runs the import in this dialog.
        QTest::mouseClick(dlg.cmdExport, Qt::LeftButton);
        QCOMPARE(dlg.panel1->text(), QStringLiteral("Operation completed with 3 warning(s).")); // none has a data source

        // Sales is reused, Monthly created under it with its sort row; the root's report stays in Target.
        QCOMPARE(rowCount(db, "ZAT_Category", "Name = 'Sales'"), 1);
        // Monthly is created under the existing Sales, not under a new copy of it.
        const int monthly = scalarInt(db, QStringLiteral("Select IdCateg From ZAT_Category Where Name = 'Monthly' And IdParent = %1").arg(sales));
        QVERIFY(monthly != 0);
        QCOMPARE(scalarInt(db, QStringLiteral("Select SortNr From ZAT_Sort Where ItemType = 'c' And IdItem = %1").arg(monthly)), 4);
        QCOMPARE(scalarInt(db, "Select IdCateg From ZAT_Report Where Name = 'Deep'"), monthly);
        QCOMPARE(scalarInt(db, "Select IdCateg From ZAT_Report Where Name = 'Shallow'"), sales);
        // A report at the package root goes into the chosen destination, Target.
        QCOMPARE(scalarInt(db, "Select IdCateg From ZAT_Report Where Name = 'At the root'"), target);
    }

    // After a first import the production report is the package report's partner: the dialog
    // shows it, and the pair overwrites it instead of adding a copy.
    void synchronisationAfterFirstImport()
    {
        ScriptedPrompter prompts;
        RepositorySession &s = TestDb::freshAppSession("sqlite");
        QSqlDatabase db = s.Connection();
        const QString path = packagePath("gui-after-first");
        {
            PackageBuilder p(path);
            // A single package report carrying the fixed code, so the first import gives it a
            // production partner.
            p.report(101, 1, "Monthly sales", Code);
        }
        frmImport dlg;
        dlg.IdCategDest = 1;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        prompts.files.enqueue(path);
        QTest::mouseClick(dlg.cmdBrowse, Qt::LeftButton);
        QTest::mouseClick(dlg.cmdCheckAll, Qt::LeftButton);
        QTest::mouseClick(dlg.cmdExport, Qt::LeftButton);
        const int imported = reportNamed(db, "Monthly sales");
        QVERIFY(imported != 0);
        // Renamed in production, so the synchronisation dialog must show production's name for the
        // partner.
        Sql::exec(db, QStringLiteral("Update ZAT_Report Set Name = 'Renamed in production' Where IdReport = %1").arg(imported));

        bool done = false;
        // The synchronisation dialog runs modally, so its checks are queued on a zero-delay timer
        // that fires inside its event loop. A failed QVERIFY returns from the lambda only, leaving
        // done false, so QTRY_VERIFY below fails after its timeout.
        QTimer::singleShot(0, this, [&] {
            auto *w = qobject_cast<frmSyncronize *>(QApplication::activeModalWidget());
            QVERIFY(w);
            QTreeWidgetItem *item = ItemData::findByKey(w->lstRep, "k" + Code);
            QVERIFY(item);
            QCOMPARE(item->text(1), QStringLiteral("Renamed in production"));
            // The partner's name column is shown in bold.
            QVERIFY(item->font(1).bold());
            w->lstRep->setFocus();
            w->lstRep->setCurrentItem(item);
            // Space toggles the focused row's check state.
            QTest::keyClick(w->lstRep, Qt::Key_Space);
            QCOMPARE(item->checkState(0), Qt::Checked);
            QTest::mouseClick(w->cmdOK, Qt::LeftButton);
            done = true;
        });
        QTest::mouseClick(dlg.cmdSyncronize, Qt::LeftButton);
        QTRY_VERIFY(done);
        // The dialog stores the chosen pair as package id 101 with the code.
        QCOMPARE(dlg.colSyncRep, SyncPairs({qMakePair(101, Code)}));

        QTest::mouseClick(dlg.cmdExport, Qt::LeftButton);
        // Still one live report in category 1, and its name is overwritten back from the package.
        QCOMPARE(rowCount(db, "ZAT_Report", "IsDeleted = 0 And IdCateg = 1"), 1);
        QCOMPARE(scalarText(db, QStringLiteral("Select Name From ZAT_Report Where IdReport = %1").arg(imported)),
                 QStringLiteral("Monthly sales"));

        // Another user holds it checked out: the run leaves it and says so.
        const int dave = Sql::insert(db, "ZAT_UserApp", "IdUserApp", {{"IdApp", 1}, {"User", "dave"}});
        Sql::exec(db, QStringLiteral("Update ZAT_Report Set Name = 'Held', IdUserAppCheckOut = %1 Where IdReport = %2").arg(dave).arg(imported));
        prompts.clear();
        QTest::mouseClick(dlg.cmdExport, Qt::LeftButton);
        // The prompter records the confirmation first, then the held-report message, which is
        // shown with the exclamation icon.
        QCOMPARE(prompts.messages(), QStringList({"Import selected reports?",
                                                  QStringLiteral("The report 'Held' (%1) is checked out by dave and is left unchanged.").arg(imported)}));
        QCOMPARE(prompts.last().icon, Prompter::Icon::Exclamation);
        QCOMPARE(dlg.panel1->text(), QStringLiteral("Operation completed; 1 report(s) left unchanged."));
        // The held report keeps its production name.
        QCOMPARE(scalarText(db, QStringLiteral("Select Name From ZAT_Report Where IdReport = %1").arg(imported)), QStringLiteral("Held"));
    }
};

// QTEST_MAIN creates the QApplication the dialog tests need and runs every slot.
QTEST_MAIN(TestPromotion)
#include "test_promotion.moc"
