/*
 * Runs the velmora-transfer tool as a separate process against a repository built by
 * ExportFixture, then opens the package file it wrote and checks which rows it holds. Each test
 * calls fresh to rebuild the sample and the repository argument, packagePath for a new output
 * file, and run to start the tool and collect its exit code and streams. Package opens the written
 * file under one fixed connection name and closes it in its destructor. The checks expect exit
 * code 0 on success, 1 for failures reported as a Number/Description/Origin block, and 2 for usage
 * errors and refused report ids.
 */
#include "ExportFixture.h"
#include "ReportFixtures.h"
#include "TestDb.h"
#include "ToolRun.h"

#include "repository/PackageFile.h"
#include "repository/Sql.h"

#include <QDir>
#include <QtTest>

// velmora-transfer export, run as a script runs it.
class TestExportCli : public QObject {
    Q_OBJECT

    RepositorySession session;
    // Ids of the rows ExportFixture created; fresh replaces them, and the tests read report,
    // category, macro, data source, role and user ids from here.
    ExportFixture::Sample sample;
    QString repoArg;

    // Returns the tool's exit code; out and err receive its standard output and standard error
    // only when a pointer is given.
    static int run(const QStringList &args, QString *out = nullptr, QString *err = nullptr)
    {
        return RunTool(QStringLiteral("velmora-transfer"), args, out, err);
    }

    static QString packagePath()
    {
        // A function-static counter, so successive calls give cli-package1.mdb, cli-package2.mdb
        // and so on, and a later export never lands on a package an earlier call already wrote.
        static int n = 0;
        return QDir(TestDb::tempDir()).filePath(QStringLiteral("cli-package%1.mdb").arg(++n));
    }

    // The repository as the tool is given it: the file, or the server's URI naming the test database.
    void fresh(const QString &backend)
    {
        // Must run before repoArg is used: it rebuilds the repository for the given back-end and
        // fills both sample and repoArg.
        sample = ExportFixture::buildForTool(session, backend, &repoArg);
    }

    struct Package {
        QSqlDatabase db;
        // Every Package uses the same connection name, so only one may be open at a time; options
        // closes the first one in an inner block before opening the second.
        explicit Package(const QString &path)
        {
            db = PackageFile::openForReading(path, QStringLiteral("quindale"), QStringLiteral("cli-package"));
        }
        ~Package()
        {
            // Drops this object's handle first, so it no longer refers to the connection when
            // PackageFile::close is called.
            db = QSqlDatabase();
            PackageFile::close(QStringLiteral("cli-package"));
        }
        // Reads the first column of each result row as an int, in the order the query returns
        // them.
        QList<int> ids(const QString &sql) const
        {
            QList<int> out;
            QSqlQuery q = Sql::exec(db, sql);
            while (q.next())
                out << q.value(0).toInt();
            return out;
        }
    };

private Q_SLOTS:
    void exportsChosenReports_data() { TestDb::addBackends(); }
    void exportsChosenReports()
    {
        QFETCH(QString, backend);
        fresh(backend);
        const QString path = packagePath();
        QString out, err;
        // The ids are passed gamma first, then alpha, so the order checks below show the tool does
        // not simply follow the command line.
        QCOMPARE(run({"export", "--repository", repoArg, "--package", path, "--reports",
                      QStringLiteral("%1,%2").arg(sample.gamma).arg(sample.alpha)},
                     &out, &err),
                 0);
        // Standard output carries only the package path; the progress lines are read from standard
        // error.
        QCOMPARE(out.trimmed(), path);
        // Tree order, whatever order the ids were given in.
        QVERIFY(err.indexOf("Processing report 'Alpha'") >= 0);
        QVERIFY(err.indexOf("Processing report 'Alpha'") < err.indexOf(QStringLiteral("Processing report 'Gamma ü'")));
        QVERIFY(err.trimmed().endsWith("Operation completed successfully."));
        Package p(path);
        QCOMPARE(p.ids("Select IdReport From ZAT_Report Order By IdReport"), (QList<int>{sample.alpha, sample.gamma}));
        // Category 1 is written alongside the two categories that hold the chosen reports.
        QCOMPARE(p.ids("Select IdCateg From ZAT_Category Order By IdCateg"), (QList<int>{1, sample.catA, sample.catB}));
        QCOMPARE(p.ids("Select IdMacro From ZAT_Macros Order By IdMacro"), (QList<int>{sample.m1, sample.m2, sample.m3}));
        QCOMPARE(p.ids("Select IdDataSource From ZAT_DataSource Order By IdDataSource"),
                 (QList<int>{sample.ds1, sample.ds2}));
        QCOMPARE(p.ids("Select IdRole From ZAT_Role"), QList<int>{sample.role1});
        QCOMPARE(p.ids("Select IdUserApp From ZAT_UserApp_Role"), QList<int>{sample.user1});
        // The new codes reached the repository.
        QSqlDatabase repo = session.Connection();
        // The export stores a synchronise code for each exported report; the repository and the
        // package must hold the same value afterwards.
        QCOMPARE(Sql::scalar(repo, QStringLiteral("Select SyncronizeCode From ZAT_Report Where IdReport = %1").arg(sample.alpha))
                     .toString(),
                 Sql::scalar(p.db, QStringLiteral("Select SyncronizeCode From ZAT_Report Where IdReport = %1").arg(sample.alpha))
                     .toString());
    }

    void options()
    {
        fresh("sqlite");
        QString path = packagePath();
        // --all-reports takes the hidden report as well; --no-folders, --no-roles and --no-users
        // drop those tables, --macros none writes no macros, and --data-sources takes an explicit
        // id list.
        QCOMPARE(run({"export", "--repository", repoArg, "--package", path, "--all-reports", "--no-folders", "--no-roles",
                      "--no-users", "--macros", "none", "--data-sources", QString::number(sample.ds2)}),
                 0);
        {
            Package p(path);
            QCOMPARE(p.ids("Select IdReport From ZAT_Report Order By IdReport"),
                     (QList<int>{sample.alpha, sample.beta, sample.gamma, sample.hidden}));
            // With --no-folders each report is written under category 1, and category 1 is the
            // only category in the package.
            QCOMPARE(p.ids("Select Distinct IdCateg From ZAT_Report"), QList<int>{1});
            QCOMPARE(p.ids("Select IdCateg From ZAT_Category"), QList<int>{1});
            QCOMPARE(p.ids("Select IdMacro From ZAT_Macros"), QList<int>{});
            QCOMPARE(p.ids("Select IdRole From ZAT_Role"), QList<int>{});
            QCOMPARE(p.ids("Select IdUserApp From ZAT_UserApp"), QList<int>{});
            QCOMPARE(p.ids("Select IdDataSource From ZAT_DataSource"), QList<int>{sample.ds2});
        }
        path = packagePath();
        // --category picks the reports of catB (alpha and beta); naming m4 twice still writes one
        // macro row, and --data-sources all writes both data sources.
        QCOMPARE(run({"export", "--repository", repoArg, "--package", path, "--category", QString::number(sample.catB),
                      "--macros", QStringLiteral("%1,%2").arg(sample.m4).arg(sample.m4), "--data-sources", "all"}),
                 0);
        Package p(path);
        QCOMPARE(p.ids("Select IdReport From ZAT_Report Order By IdReport"), (QList<int>{sample.alpha, sample.beta}));
        QCOMPARE(p.ids("Select IdMacro From ZAT_Macros"), QList<int>{sample.m4});
        QCOMPARE(p.ids("Select IdDataSource From ZAT_DataSource Order By IdDataSource"),
                 (QList<int>{sample.ds1, sample.ds2}));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        // Each row gives the arguments after "export" and a fragment that must appear on standard
        // error.
        QTest::newRow("no repository") << QStringList{"--package", "p.mdb"} << "--repository is required";
        QTest::newRow("no package") << QStringList{"--repository", "r.mdb"} << "--package is required";
        QTest::newRow("bad ids") << QStringList{"--repository", "r.mdb", "--package", "p.mdb", "--reports", "1,x"}
                                 << "--reports needs";
        QTest::newRow("two report options")
            << QStringList{"--repository", "r.mdb", "--package", "p.mdb", "--reports", "1", "--all-reports"}
            << "only one of";
        QTest::newRow("bad macros") << QStringList{"--repository", "r.mdb", "--package", "p.mdb", "--macros", "some"}
                                    << "--macros needs";
        QTest::newRow("unknown option") << QStringList{"--repository", "r.mdb", "--package", "p.mdb", "--bogus"}
                                        << "unknown option";
        QTest::newRow("missing value") << QStringList{"--repository", "r.mdb", "--package"} << "needs a value";
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        QString err;
        // Each usage error exits with 2 and prints the usage line along with the specific message.
        QCOMPARE(run(QStringList{"export"} + args, nullptr, &err), 2);
        QVERIFY2(err.contains(says), qPrintable(err));
        QVERIFY(err.contains("export --repository REPO --package FILE"));
    }

    void helpAndFailures()
    {
        QString out, err;
        // Help goes to standard output with exit code 0, both for the export command and at the
        // top level.
        QCOMPARE(run({"export", "--help"}, &out), 0);
        QVERIFY(out.contains("--data-sources"));
        QCOMPARE(run({"--help"}, &out), 0);
        QVERIFY(out.contains("export --repository"));

        fresh("sqlite");
        const QString missing = QDir(TestDb::tempDir()).filePath("no-such-repo.mdb");
        // A repository file that does not exist is a run failure (exit 1), reported as a Number,
        // Description and Origin block.
        QCOMPARE(run({"export", "--repository", missing, "--package", packagePath()}, nullptr, &err), 1);
        QVERIFY(err.contains("Number : "));
        QVERIFY(err.contains("Description : The file '" + missing + "' does not exist."));
        QVERIFY(err.contains("Origin : export"));
        // A report id the repository does not hold is refused with exit code 2, like a usage
        // error.
        QCOMPARE(run({"export", "--repository", repoArg, "--package", packagePath(), "--reports", "9999"}, nullptr, &err), 2);
        QVERIFY(err.contains("Report 9999 cannot be exported"));
        // A package path whose directory does not exist fails with exit 1, and the report includes
        // a Source line.
        QCOMPARE(run({"export", "--repository", repoArg, "--package", "/nonexistent-dir/x/p.mdb", "--all-reports"},
                     nullptr, &err),
                 1);
        QVERIFY(err.contains("cannot be created"));
        QVERIFY(err.contains("Source : "));
    }
};

// Only a process is started and no widget is created, so a GUI-less test main is enough.
QTEST_GUILESS_MAIN(TestExportCli)
#include "test_export_cli.moc"
