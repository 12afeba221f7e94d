/*
 * Tests the velmora-transfer command-line tool by running it as a child process and checking its
 * exit code, its stderr status text and its JSON or tab-separated stdout for export, list, import
 * and log. Each test slot runs once per backend row from TestDb::addBackends. fresh builds a
 * sample repository and fills sample with its report ids and repoArg with the --repository
 * argument that later calls pass. Order matters inside a slot: export and import runs write the
 * transfer history, and later log calls count the rows those runs left.
 */
#include "ExportFixture.h"
#include "ReportFixtures.h"
#include "TestDb.h"
#include "ToolRun.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// velmora-transfer export --json, list --json and log, read back as a script reads them.
class TestTransferLogCli : public QObject {
    Q_OBJECT

    RepositorySession session;
    // Report ids (alpha, beta, gamma) and betaCode from the last fresh call; each data row
    // rebuilds it.
    ExportFixture::Sample sample;
    // Written by buildForTool through its out-pointer: a database path or connection URI,
    // depending on the backend.
    QString repoArg;

    // Returns the tool's exit code; the slots treat 0 as success, 1 as a failed run, 2 as bad
    // arguments and 3 as finished with warnings.
    static int run(const QStringList &args, QString *out = nullptr, QString *err = nullptr)
    {
        return RunTool(QStringLiteral("velmora-transfer"), args, out, err);
    }

    static QString packagePath()
    {
        // The counter is static and shared by every slot and data row, so each call yields a new
        // name (log-cli1.mdb, log-cli2.mdb, …) and no package from an earlier row is reused.
        static int n = 0;
        return QDir(TestDb::tempDir()).filePath(QStringLiteral("log-cli%1.mdb").arg(++n));
    }

    // stdout must be one JSON document and nothing else.
    static QJsonObject parse(const QString &out)
    {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(out.toUtf8(), &error);
        // Only warns, so the failure shows up in the caller's next QCOMPARE: doc.object() is then
        // an empty object and every field lookup gives a default value.
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            qWarning("not one JSON document (%s): %s", qPrintable(error.errorString()), qPrintable(out));
        return doc.object();
    }

    void fresh(const QString &backend)
    {
        // Replaces both sample and repoArg, so every slot must call this before it uses either.
        sample = ExportFixture::buildForTool(session, backend, &repoArg);
    }

private Q_SLOTS:
    void exportJsonAndLog_data() { TestDb::addBackends(); }
    void exportJsonAndLog()
    {
        QFETCH(QString, backend);
        fresh(backend);
        const QString path = packagePath();
        // Two reports are exported at once, given as a comma-joined id list such as "3,5".
        QString out, err;
        QCOMPARE(run({"export", "--repository", repoArg, "--package", path, "--reports",
                      QStringLiteral("%1,%2").arg(sample.alpha).arg(sample.gamma), "--json"},
                     &out, &err),
                 0);
        // Status lines stay on stderr.
        QVERIFY(err.contains("Operation completed successfully."));
        const QJsonObject exported = parse(out);
        QCOMPARE(exported["direction"].toString(), QStringLiteral("export"));
        QCOMPARE(exported["outcome"].toString(), QStringLiteral("finished"));
        // The tool reports the absolute path of the package, even though it was given path as
        // built here.
        QCOMPARE(exported["package"].toString(), QFileInfo(path).absoluteFilePath());
        QCOMPARE(exported["counts"].toObject()["reports"].toInt(), 2);
        const QString identity = exported["package_identity"].toString();
        QVERIFY(!identity.isEmpty());
        const QJsonArray reports = exported["reports"].toArray();
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports[0].toObject()["name"].toString(), QStringLiteral("Alpha"));
        QCOMPARE(reports[0].toObject()["package_id"].toInt(), sample.alpha);
        QCOMPARE(reports[0].toObject()["code"].toString().size(), 50);
        // An export has no destination yet, so destination_id is present but null.
        QVERIFY(reports[0].toObject()["destination_id"].isNull());
        QCOMPARE(reports[1].toObject()["name"].toString(), QStringLiteral("Gamma ü"));

        // A failed export prints its row too, and exits 1.
        QCOMPARE(run({"export", "--repository", repoArg, "--package", QDir(TestDb::tempDir()).filePath("none/x.mdb"),
                      "--reports", QString::number(sample.beta), "--json"},
                     &out, &err),
                 1);
        // The package path lies in a directory "none" that was never created, so the export fails;
        // the error detail still goes to stderr while stdout keeps its JSON row, with beta marked
        // not exported.
        QVERIFY(err.contains("Number : "));
        const QJsonObject failed = parse(out);
        QCOMPARE(failed["outcome"].toString(), QStringLiteral("failed"));
        QCOMPARE(failed["reports"].toArray()[0].toObject()["action"].toString(), QStringLiteral("not exported"));

        // The history, newest first, as text and as JSON.
        QCOMPARE(run({"log", "--repository", repoArg}, &out, &err), 0);
        const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].split('\t').contains("failed"));
        QVERIFY(lines[1].split('\t').contains(identity));
        QCOMPARE(run({"log", "--repository", repoArg, "--json"}, &out, &err), 0);
        const QJsonArray transfers = parse(out)["transfers"].toArray();
        QCOMPARE(transfers.size(), 2);
        QCOMPARE(transfers[0].toObject()["outcome"].toString(), QStringLiteral("failed"));
        QCOMPARE(transfers[1].toObject()["package_identity"].toString(), identity);
        // The history list leaves out per-report rows; only --run adds them.
        QVERIFY(!transfers[1].toObject().contains("reports"));

        // One run with its reports; a filter; a run that is not there.
        const int id = transfers[1].toObject()["id"].toInt();
        QCOMPARE(run({"log", "--repository", repoArg, "--run", QString::number(id), "--json"}, &out, &err), 0);
        const QJsonObject one = parse(out);
        QCOMPARE(one["reports"].toArray().size(), 2);
        QCOMPARE(one["reports"].toArray()[1].toObject()["name"].toString(), QStringLiteral("Gamma ü"));
        QCOMPARE(run({"log", "--repository", repoArg, "--run", QString::number(id)}, &out, &err), 0);
        // The text form of a run with two reports prints three non-empty lines.
        QCOMPARE(out.split('\n', Qt::SkipEmptyParts).size(), 3);
        QCOMPARE(run({"log", "--repository", repoArg, "--filter", "gamma", "--json"}, &out, &err), 0);
        // Only the successful export held "Gamma ü", so "gamma" matches that one run; the failed
        // run held only beta.
        QCOMPARE(parse(out)["transfers"].toArray().size(), 1);
        // A well-formed id that is not in the history exits 1; a non-numeric id or a missing
        // --repository exits 2.
        QCOMPARE(run({"log", "--repository", repoArg, "--run", "999999"}, &out, &err), 1);
        QVERIFY(err.contains("The history has no run 999999."));
        QCOMPARE(run({"log", "--repository", repoArg, "--run", "x"}, &out, &err), 2);
        QCOMPARE(run({"log"}, &out, &err), 2);
    }

    void listJsonAndImportLog_data() { TestDb::addBackends(); }
    void listJsonAndImportLog()
    {
        QFETCH(QString, backend);
        // The package comes from a file repository; the destination is on the backend.
        fresh(QStringLiteral("sqlite"));
        const QString sourceArg = repoArg;
        const QString path = packagePath();
        QString out, err;
        QCOMPARE(run({"export", "--repository", sourceArg, "--package", path, "--reports",
                      QStringLiteral("%1,%2").arg(sample.alpha).arg(sample.beta), "--json"},
                     &out, &err),
                 0);
        const QString identity = parse(out)["package_identity"].toString();
        RepositorySession dest;
        TestDb::freshRepository(dest, backend);
        // A sqlite destination is passed as its file path, any other backend as a URI built from
        // the open connection.
        const QString destArg = backend == QLatin1String("sqlite") ? dest.DatabasePath()
                                                                   : ReportFixtures::postgresUri(dest.Connection());
        // The test's own sqlite connection is reset before the tool opens the same file.
        if (backend == QLatin1String("sqlite"))
            dest.ResetConnection();

        QCOMPARE(run({"list", "--package", path, "--json"}, &out, &err), 0);
        QJsonObject listed = parse(out);
        QCOMPARE(listed["package_identity"].toString(), identity);
        QJsonArray reports = listed["reports"].toArray();
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports[0].toObject()["name"].toString(), QStringLiteral("Alpha"));
        QCOMPARE(reports[0].toObject()["category"].toString(), QStringLiteral("Monthly 'quoted' %"));
        // Without --repository there is nothing to match against, so no partner key appears.
        QVERIFY(!reports[0].toObject().contains("partner"));
        QCOMPARE(reports[1].toObject()["code"].toString(), sample.betaCode);

        // The sample's macro of a missing category is left out: the run finishes with warnings
        // (exit 3) and is recorded.
        QVERIFY2(run({"import", "--repository", destArg, "--package", path, "--category", "1", "--all-reports"},
                     &out, &err) == 3,
                 qPrintable(err));
        // Exit 3 together with this stderr text is the finished-with-warnings case.
        QVERIFY2(err.contains(QLatin1String("row(s) were left out")), qPrintable(err));
        QCOMPARE(run({"log", "--repository", destArg, "--json"}, &out, &err), 0);
        const QJsonArray transfers = parse(out)["transfers"].toArray();
        // The destination was created fresh, so the import is its only recorded run.
        QCOMPARE(transfers.size(), 1);
        const QJsonObject imported = transfers[0].toObject();
        QCOMPARE(imported["direction"].toString(), QStringLiteral("import"));
        QCOMPARE(imported["package_identity"].toString(), identity);
        QCOMPARE(imported["counts"].toObject()["reports"].toInt(), 2);

        // With a repository every report names its partner, or null.
        QCOMPARE(run({"list", "--package", path, "--repository", destArg, "--json"}, &out, &err), 0);
        reports = parse(out)["reports"].toArray();
        // With --repository the partner keys are always present, even when their value is null.
        QVERIFY(reports[0].toObject().contains("partner_id"));
        QVERIFY(reports[0].toObject().contains("partner"));
    }
};

// QTEST_MAIN provides main(), which runs every private slot of this class.
QTEST_MAIN(TestTransferLogCli)
#include "test_transfer_log_cli.moc"
