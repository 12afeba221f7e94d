/*
 * Drives the import and list commands of the transfer tool through RunTool as a user would,
 * against a new repository on each backend TestDb offers. Each test checks the exit status, the
 * output and error text, and the rows left in the repository. buildPackage writes the package file
 * that every test imports from. repositoryArgument turns the open RepositorySession into the
 * --repository value. The tests expect these exit statuses: 0 for a clean run, 3 for a run that
 * finishes with warnings or leaves rows out, 2 for bad arguments or targets, and 1 for a run that
 * fails.
 */
#include "PackageBuilder.h"
#include "ReportFixtures.h"
#include "TestDb.h"
#include "ToolRun.h"

#include "repository/Sql.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// velmora-transfer import and list, run as a user runs them.
class TestImportCli : public QObject {
    Q_OBJECT

    const QString Code = QStringLiteral("12345678901234567890123456789012345678901234567890");

    // Every call names the same tool. The returned integer is the exit status that each test
    // compares. out and err are optional, so the argument checks can capture only the error text.
    static int run(const QStringList &args, QString *out = nullptr, QString *err = nullptr)
    {
        return RunTool(QStringLiteral("velmora-transfer"), args, out, err);
    }

    // Writes the package under the test temp directory. The caller chooses the file name, so each
    // test and backend gets its own file. Category 10 sits under category 1. Report 101 is in
    // category 10 and carries Code. Report 102 has no data source link. Report 103 is the one the
    // tests expect never to be offered.
    QString buildPackage(const QString &name)
    {
        const QString path = QDir(TestDb::tempDir()).filePath(name);
        PackageBuilder p(path);
        p.category(10, 1, "Sales", 2);
        p.report(101, 10, QStringLiteral("Zürich 'Q1'"), Code);
        p.report(102, 1, "Alpha");
        // The trailing 1 is what keeps this report out: import lists only two reports, and
        // --reports 103 is rejected with "offers no report 103".
        p.report(103, 1, "Gone", {}, 1);
        p.row("ZAT_DataSource", {{"IdDataSource", 701}, {"Name", "Main"}});
        // Only report 101 gets a ReportDS row, so 102 is the report that is warned about as unable
        // to run.
        p.row("ZAT_ReportDS", {{"IdReportDS", 601}, {"IdReport", 101}, {"IdDataSource", 701}});
        p.row("ZAT_App", {{"IdApp", 5}, {"AppName", "Client"}});
        p.row("ZAT_UserApp", {{"IdUserApp", 6}, {"IdApp", 5}, {"User", "u"}});
        // Macro category 50 holds the two macros. Only macro 1 is the target of a reference.
        p.row("ZAT_CategMacros", {{"IdCateg", 50}, {"Denumire", "M"}});
        p.row("ZAT_Macros", {{"IdMacro", 1}, {"IdCateg", 50}, {"MacroName", "used"}});
        p.row("ZAT_Macros", {{"IdMacro", 2}, {"IdCateg", 50}, {"MacroName", "user"}});
        // With Tip m this row ties macro 2 (IdSource) to macro 1. Importing --macros 2 without
        // macro 1 leaves the row out, which ends the run with exit 3.
        p.row("ZAT_References", {{"IdReference", 3}, {"IdSource", 2}, {"IdMacro", 1}, {"Tip", "m"}});
        return path;
    }

    // The repository argument of a backend: the file, or a URI naming the test database.
    static QString repositoryArgument(RepositorySession &s, const QString &backend)
    {
        // A SQLite repository is passed as its database file path. Any other backend gets a URI
        // built from the open connection.
        if (backend == QLatin1String("sqlite"))
            return s.DatabasePath();
        return ReportFixtures::postgresUri(s.Connection());
    }

private Q_SLOTS:
    // Runs the test once for each backend that TestDb adds.
    void importEndToEnd_data() { TestDb::addBackends(); }
    void importEndToEnd()
    {
        QFETCH(QString, backend);
        RepositorySession s;
        // The repository starts with no reports, so the counts below see only what the import
        // wrote.
        TestDb::freshRepository(s, backend);
        const QString repo = repositoryArgument(s, backend);
        // The backend goes into the file name, so two backends never share a package file.
        const QString package = buildPackage("cli-" + backend + ".mdb");
        QString out, err;
        // A report without a data source is named, and the run finishes with warnings.
        QCOMPARE(run({"import", "--repository", repo, "--package", package, "--category", "1", "--all-reports",
                      "--data-sources-for-reports", "--users"}, &out, &err), 3);
        // The progress line and the warning for report 102 both go to the error text. Report 102
        // is named because buildPackage gave it no ReportDS row.
        QVERIFY2(err.contains("1% Importing data sources ...")
                     && err.contains("Report 102 'Alpha': no data source: the report will not run.\nOperation completed with warnings."),
                 qPrintable(err));
        // Keeps only the output lines that begin with "report ", so data source and user lines are
        // not counted.
        const QStringList lines = out.trimmed().split('\n').filter(QRegularExpression("^report "));
        QCOMPARE(lines.size(), 2); // the deleted report is not offered
        // The data source line shows package id 701 and ends with its name, Main.
        QVERIFY2(out.contains("data source 701 -> ") && out.contains("\tMain"), qPrintable(out));
        QVERIFY(lines[0].startsWith("report 102 -> ")); // tree order: by name
        QSqlDatabase db = s.Connection();
        // Category 1 received reports 101 and 102 only.
        QCOMPARE(rowCount(db, "ZAT_Report", "IdCateg = 1"), 2);
        QCOMPARE(rowCount(db, "ZAT_DataSource", "Name = 'Main'"), 1);
        // --users brought user u across. The column name comes from Sql::userColumn rather than
        // being written out.
        QCOMPARE(rowCount(db, "ZAT_UserApp", Sql::userColumn() + " = 'u'"), 1);

        // The imported report carries the package report's code: it is overwritten with --sync.
        const int partner = Sql::scalar(db, "Select IdReport From ZAT_Report Where SyncronizeCode = ?", {Code}).toInt();
        // A nonzero id shows the import stored Code in the new report's SyncronizeCode. This
        // report is the partner that later runs synchronise onto.
        QVERIFY(partner != 0);
        // Renaming the partner to 'old' lets the listing and the later sync be told apart by name.
        Sql::exec(db, QStringLiteral("Update ZAT_Report Set Name = 'old' Where IdReport = %1").arg(partner));
        // For each package report, list prints the id, name, category, code and the name of its
        // partner in the repository, separated by tabs.
        QCOMPARE(run({"list", "--package", package, "--repository", repo}, &out, &err), 0);
        QVERIFY2(out.contains(QStringLiteral("101\tZürich 'Q1'\tSales\t") + Code + "\told"), qPrintable(out));
        // Its data source is not imported this time: the partner keeps its link, and the run says so.
        QCOMPARE(run({"import", "--repository", repo, "--package", package, "--category", "1", "--reports", "101",
                      "--sync", "101"}, &out, &err), 3);
        // --data-sources-for-reports is not given here, so data source 701 stays out. The partner
        // keeps its existing link, and the run exits 3.
        QVERIFY2(err.contains("Report 101 'Zürich 'Q1'': its data source 'Main' (701) is not imported: its link is left unchanged."),
                 qPrintable(err));
        // The first output line names the partner's id and marks it synchronised. The Select below
        // confirms that 'old' was replaced by the package name.
        QVERIFY2(out.startsWith(QStringLiteral("report 101 -> %1 (synchronised)\tZürich 'Q1'\n").arg(partner)), qPrintable(out));
        QCOMPARE(Sql::scalar(db, QStringLiteral("Select Name From ZAT_Report Where IdReport = %1").arg(partner)).toString(),
                 QStringLiteral("Zürich 'Q1'"));
        // --sync-all alone takes just the reports that have a partner.
        const int reports = rowCount(db, "ZAT_Report");
        // With no report list, --sync-all picks only report 101, the one with a partner. So the
        // run exits 0 and no copy of 102 is added, which the unchanged count shows.
        QCOMPARE(run({"import", "--repository", repo, "--package", package, "--category", "1", "--sync-all",
                      "--data-sources-for-reports"}, &out, &err), 0);
        QCOMPARE(out.trimmed().section('\n', 0, 0), QStringLiteral("report 101 -> %1 (synchronised)\tZürich 'Q1'").arg(partner));
        QCOMPARE(rowCount(db, "ZAT_Report"), reports);
        // A partner someone else holds checked out is left, named, and the run finishes with warnings.
        const int holder = Sql::insert(db, "ZAT_UserApp", "IdUserApp", {{"IdApp", 1}, {"User", "erin"}});
        // Checking the partner out to another user's row makes it held. The new name, 'held',
        // shows that the message uses the repository's name and not the package's.
        Sql::exec(db, QStringLiteral("Update ZAT_Report Set Name = 'held', IdUserAppCheckOut = %1 Where IdReport = %2").arg(holder).arg(partner));
        // The held partner is the only report in this run, and leaving it out yields 3 rather than
        // 0.
        QCOMPARE(run({"import", "--repository", repo, "--package", package, "--category", "1", "--sync-all"}, &out, &err), 3);
        QVERIFY2(err.contains(QStringLiteral("The report 'held' (%1) is checked out by erin and is left unchanged.").arg(partner)), qPrintable(err));
        QVERIFY(!err.contains("Operation completed successfully."));
        QVERIFY(out.contains("(left unchanged)"));
        // Releasing the check-out frees the partner again for the last case.
        Sql::exec(db, QStringLiteral("Update ZAT_Report Set IdUserAppCheckOut = Null Where IdReport = %1").arg(partner));
        // No repository report shares report 102's code, so --sync 102 is an argument error (exit
        // 2), and the error names the import as its origin.
        QCOMPARE(run({"import", "--repository", repo, "--package", package, "--category", "1", "--reports", "102",
                      "--sync", "102"}, &out, &err), 2);
        QVERIFY(err.contains("102 'Alpha' has no report with the same code"));
        QVERIFY(err.contains("Origin : import"));
    }

    // The library's own columns travel with their rows: the report's extension, the data
    // source's description and .Net connection string.
    void libraryColumnsTravel_data() { TestDb::addBackends(); }
    void libraryColumnsTravel()
    {
        QFETCH(QString, backend);
        RepositorySession s;
        TestDb::freshRepository(s, backend);
        const QString repo = repositoryArgument(s, backend);
        const QString package = buildPackage("columns-" + backend + ".mdb");
        {
            // The package file is opened as SQLite under its own connection name, so its rows can
            // be changed before the import.
            QSqlDatabase pkg = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("columns-pkg"));
            pkg.setDatabaseName(package);
            QVERIFY(pkg.open());
            // These values are set on the package rows so the checks below can find them unchanged
            // in the repository.
            Sql::exec(pkg, QStringLiteral("Update ZAT_Report Set IdExtension = 5 Where IdReport = 101"));
            Sql::exec(pkg, QStringLiteral("Update ZAT_DataSource Set Description = ?, NetConnectionString = ? Where IdDataSource = 701"),
                      {QStringLiteral("Sales 'all' years"), QStringLiteral("Server=x")});
            pkg.close();
        }
        // removeDatabase comes after the block, once the connection object is out of scope, as Qt
        // expects when removing a connection.
        QSqlDatabase::removeDatabase(QStringLiteral("columns-pkg"));
        QString out, err;
        // Exit 0: report 101 comes with its data source, so nothing is left aside.
        QCOMPARE(run({"import", "--repository", repo, "--package", package, "--category", "1", "--reports", "101",
                      "--data-sources-for-reports"}, &out, &err), 0);
        QSqlDatabase db = s.Connection();
        // The imported report is looked up by Code, because its new id is not known here.
        QCOMPARE(Sql::scalar(db, "Select IdExtension From ZAT_Report Where SyncronizeCode = ?", {Code}).toInt(), 5);
        QCOMPARE(Sql::scalar(db, "Select Description From ZAT_DataSource Where Name = 'Main'").toString(),
                 QStringLiteral("Sales 'all' years"));
        QCOMPARE(Sql::scalar(db, "Select NetConnectionString From ZAT_DataSource Where Name = 'Main'").toString(),
                 QStringLiteral("Server=x"));
    }

    // A run that fails writes nothing and says what failed; rows left out make it exit 3.
    void failedRunSaysWhatFailed_data() { TestDb::addBackends(); }
    void failedRunSaysWhatFailed()
    {
        QFETCH(QString, backend);
        RepositorySession s;
        TestDb::freshRepository(s, backend);
        QSqlDatabase db = s.Connection();
        const QString repo = repositoryArgument(s, backend);
        const QString package = buildPackage("cli-fail-" + backend + ".mdb");
        // From now on the repository refuses inserts into ZAT_Report whose Name is report 101's
        // name, so the run fails partway.
        TestDb::refuseInserts(db, "ZAT_Report", "Name", "Zürich 'Q1'");
        QString out, err;
        // Exit 1: the whole import fails, and the message ends by saying that nothing was
        // imported.
        QCOMPARE(run({"import", "--repository", repo, "--package", package, "--category", "1", "--all-reports",
                      "--data-sources-for-reports", "--users"}, &out, &err), 1);
        QVERIFY2(err.contains("Description : Report 'Zürich 'Q1'' (101), table ZAT_Report: ")
                     && err.contains("Origin : import") && err.trimmed().endsWith("Nothing was imported; the repository is as it was."),
                 qPrintable(err));
        // No data source remains either, so work the run did before the refused report was undone
        // as well.
        QCOMPARE(rowCount(db, "ZAT_Report"), 0);
        QCOMPARE(rowCount(db, "ZAT_DataSource"), 0);

        // The earlier refusal stays in place. This one makes macro 1, named "used", fail as well.
        TestDb::refuseInserts(db, "ZAT_Macros", "MacroName", "used");
        // A refused macro row is left out instead of failing the run: the run exits 3 and reports
        // how many rows were left out.
        QCOMPARE(run({"import", "--repository", repo, "--package", package, "--category", "1", "--macros", "1,2"}, &out, &err), 3);
        QVERIFY2(err.contains("Origin : ImportMacros()") && err.contains("refused by the test")
                     && err.contains("1 row(s) were left out."), qPrintable(err));
        QVERIFY(!err.contains("Operation completed successfully."));
    }

    // Each row gives the arguments, the expected exit status and a text the error output must
    // contain. argumentsAndFailures replaces the words REPO, PKG and TEXT with real paths. R and P
    // are left as they are, so the rows that use them must fail on argument checks alone.
    void argumentsAndFailures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("no category") << QStringList{"import", "--repository", "R", "--package", "P"} << 2 << "--category is required";
        QTest::newRow("bad ids") << QStringList{"import", "--repository", "R", "--package", "P", "--category", "1", "--reports", "1,x"} << 2 << "comma-separated ids";
        QTest::newRow("both report options") << QStringList{"import", "--repository", "R", "--package", "P", "--category", "1", "--reports", "1", "--all-reports"} << 2 << "exclude each other";
        QTest::newRow("list without package") << QStringList{"list"} << 2 << "--package is required";
        // Category 77 does not exist in the repository. That is an argument error (2), not a
        // failure (1).
        QTest::newRow("unknown category") << QStringList{"import", "--repository", "REPO", "--package", "PKG", "--category", "77", "--all-reports"} << 2 << "no category 77";
        // TEXT becomes a file of plain bytes with a .mdb name, so it is rejected by its content
        // and the run exits 1.
        QTest::newRow("not a package") << QStringList{"import", "--repository", "REPO", "--package", "TEXT", "--category", "1"} << 1 << "is not a Velmora repository or package";
        QTest::newRow("missing package") << QStringList{"list", "--package", "/nonexistent/p.mdb"} << 1 << "does not exist";
        // Macro 2 refers to macro 1, which is not asked for. The reference is left out, and the
        // run ends with 3.
        QTest::newRow("macro reference left out") << QStringList{"import", "--repository", "REPO", "--package", "PKG", "--category", "1", "--macros", "2"} << 3 << "Origin : ImportMacros()";
        // Report 103 is in the package but not offered. This is a different message from the one
        // for 999 below, which the package does not hold.
        QTest::newRow("report not offered") << QStringList{"import", "--repository", "REPO", "--package", "PKG", "--category", "1", "--reports", "103"} << 2 << "offers no report 103";
        QTest::newRow("report not held") << QStringList{"import", "--repository", "REPO", "--package", "PKG", "--category", "1", "--reports", "102,999"} << 2 << "--reports: the package holds no report 999";
        QTest::newRow("macro not held") << QStringList{"import", "--repository", "REPO", "--package", "PKG", "--category", "1", "--macros", "77"} << 2 << "holds no macro 77";
        QTest::newRow("data source not held") << QStringList{"import", "--repository", "REPO", "--package", "PKG", "--category", "1", "--data-sources", "702"} << 2 << "holds no data source 702";
        // The --sync ids are checked against the package just as the --reports ids are.
        QTest::newRow("sync not held") << QStringList{"import", "--repository", "REPO", "--package", "PKG", "--category", "1", "--all-reports", "--sync", "5"} << 2 << "--sync: the package holds no report 5";
    }
    void argumentsAndFailures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        RepositorySession s;
        TestDb::freshRepository(s, "sqlite");
        const QString package = buildPackage("cli-args.mdb");
        // The patterns match whole arguments only, so an argument that merely contains REPO is
        // left alone.
        args.replaceInStrings(QRegularExpression("^REPO$"), s.DatabasePath());
        args.replaceInStrings(QRegularExpression("^PKG$"), package);
        const QString text = QDir(TestDb::tempDir()).filePath("notes.mdb");
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 2048 bytes of 'n', so the file exists and is not empty but holds no database.
        f.write(QByteArray(2048, 'n'));
        f.close();
        args.replaceInStrings(QRegularExpression("^TEXT$"), text);
        // Counting reports before and after shows that no case writes a report, not even the macro
        // case that exits 3.
        const int before = rowCount(s.Connection(), "ZAT_Report");
        QString err;
        // Output is not captured; only the error text is checked.
        QCOMPARE(run(args, nullptr, &err), status);
        QVERIFY2(err.contains(message), qPrintable(err));
        QCOMPARE(rowCount(s.Connection(), "ZAT_Report"), before);
    }
};

// Builds a main without a GUI application that runs every test slot of the class.
QTEST_GUILESS_MAIN(TestImportCli)
#include "test_import_cli.moc"
