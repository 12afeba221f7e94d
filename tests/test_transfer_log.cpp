/*
 * Tests the transfer history: each export or import run through the recording wrapper leaves one
 * run row with per-report lines in the repository it ran against, packages never carry the history
 * tables, and the history can be listed, filtered, read back and browsed from the main window.
 * init gives every test a fresh file repository holding the export fixture, and exportPackage
 * writes packages from it. The import tests then read those packages into a second fresh
 * repository. Tests ending in _data repeat their partner over every backend TestDb adds, while the
 * rest run on the file repository only.
 */
#include "ExportFixture.h"
#include "TestDb.h"
#include "WhenModal.h"

#include "navigator/frmMain.h"
#include "repository/AppError.h"
#include "repository/PackageFile.h"
#include "repository/PackageIdentity.h"
#include "repository/Schema.h"
#include "repository/Sql.h"
#include "repository/TransferLogTables.h"
#include "shell/AppState.h"
#include "shell/ItemData.h"
#include "transfer/TransferLog.h"
#include "transfer/TransferRecording.h"
#include "transfer/export/ExportRun.h"
#include "transfer/import/ImportRun.h"
#include "transfer/ui/frmTransferLog.h"
#include "transfer/ui/frmTransferLogReports.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Counts up a static counter so each call names a new file in the temp folder, for example
// log-package1.mdb and then log-package2.mdb, and no test reads a package another test wrote.
QString packagePath()
{
    static int n = 0;
    return QDir(TestDb::tempDir()).filePath(QStringLiteral("log-package%1.mdb").arg(++n));
}

// Matches without regard to letter case, so the check holds however the backend spells the table
// names it reports.
bool hasTable(const QSqlDatabase &db, const QString &table)
{
    return db.tables(QSql::Tables).contains(table, Qt::CaseInsensitive);
}

// Clicks once and then double-clicks at the centre of the item's rectangle, in viewport
// coordinates, because that is where the view receives mouse events.
void doubleClick(QTreeWidget *view, QTreeWidgetItem *item)
{
    const QPoint at = view->visualItemRect(item).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

class TestTransferLog : public QObject {
    Q_OBJECT

    // A file repository with the export fixture, the source of every package of these tests.
    RepositorySession source;
    // Ids of the fixture's reports, refilled by sourceOn each time the source repository is
    // rebuilt.
    ExportFixture::Sample sample;

    // Exports reports of the fixture into a new package through the recording wrapper.
    TransferLog::Run exportPackage(const QString &path, const QList<int> &reports)
    {
        // Each call passes one path and its own report list, so it writes exactly one package and,
        // through the wrapper, one history run in the source repository.
        ExportOptions o;
        o.packagePath = path;
        o.reportIds = reports;
        ExportRun run(source, o);
        TransferLog::Run recorded;
        // recorded is filled by the wrapper, and its id and lines are what the tests compare
        // against the stored history.
        TransferRecording::runExport(source, run, o, &recorded);
        return recorded;
    }

    // Asks for the chosen reports plus the data sources they use, roles and users, so the counts
    // the import tests check (data sources, roles, users) have something to count.
    ImportOptions importOptions(const QString &path, const QList<int> &reports)
    {
        ImportOptions o;
        o.packagePath = path;
        o.reportIds = reports;
        o.dataSources = ImportOptions::Choice::ForReports;
        o.roles = true;
        o.users = true;
        return o;
    }

    // Imports through the recording wrapper; the failure, if any, in *failure.
    TransferLog::Run importPackage(RepositorySession &dest, const ImportOptions &o, QString *failure = nullptr)
    {
        ImportRun run(dest.Connection(), o);
        TransferLog::Run recorded;
        // The AppError is caught here so that a failing import still returns the run the wrapper
        // recorded, and the tests can compare its message with *failure.
        try {
            TransferRecording::runImport(dest, run, o, &recorded);
        } catch (const AppError &e) {
            if (failure)
                *failure = e.description;
        }
        return recorded;
    }

    // Replaces the source with a fresh repository on the given backend and rebuilds the fixture;
    // ids in sample from before the call no longer apply.
    void sourceOn(const QString &backend)
    {
        TestDb::freshRepository(source, backend);
        sample = ExportFixture::build(source.Connection());
    }

private Q_SLOTS:
    // Runs before every test, so each one starts from a fresh file repository; data-driven tests
    // call sourceOn again to switch to their backend.
    void init() { sourceOn(QStringLiteral("sqlite")); }

    // ---- the table

    void logTablesBelongToRepositoriesOnly_data() { TestDb::addBackends(); }
    void logTablesBelongToRepositoriesOnly()
    {
        QFETCH(QString, backend);
        RepositorySession s;
        TestDb::freshRepository(s, backend);
        QSqlDatabase db = s.Connection();
        QVERIFY(hasTable(db, "ZAT_TransferLog"));
        QVERIFY(hasTable(db, "ZAT_TransferLogReport"));
        // An older repository gets them on its next connect, and connecting again changes nothing.
        Sql::exec(db, "Drop Table ZAT_TransferLogReport");
        Sql::exec(db, "Drop Table ZAT_TransferLog");
        // Drops this handle so that no copy of the old connection is still held when the session
        // resets it.
        db = QSqlDatabase();
        // The first pass must create the missing tables on connect, and the second must connect to
        // a repository that already has them without failing.
        for (int i = 0; i < 2; ++i) {
            s.ResetConnection();
            QSqlDatabase again = s.Connection();
            QVERIFY(hasTable(again, "ZAT_TransferLog"));
            QVERIFY(hasTable(again, "ZAT_TransferLogReport"));
        }
        // Calling ensure directly on a repository whose tables are present is expected to complete
        // without throwing.
        TransferLogTables::ensure(s.Connection());
        // An older repository without the marker's identity column still opens and connects.
        if (backend == QLatin1String("sqlite")) {
            Sql::exec(s.Connection(), "Alter Table ZAT_DbInfo Drop Column PackageId");
            s.ResetConnection();
            // An empty list means the layout check finds nothing missing even though PackageId is
            // gone.
            QCOMPARE(Schema::missingLayout(s.Connection()), QStringList());
        }
    }

    void historyIsNeverExported()
    {
        // The first export exists only to put a history row into the source before the package
        // that is checked gets written.
        const QString first = packagePath();
        exportPackage(first, {sample.alpha});
        QCOMPARE(TransferLog::list(source.Connection()).size(), 1);
        // The second package is written while the repository holds history rows.
        const QString second = packagePath();
        QCOMPARE(exportPackage(second, {sample.alpha, sample.gamma}).outcome, TransferLog::Finished);
        QSqlDatabase package = PackageFile::openForReading(second, Schema::PackagePassword, "log-check");
        QVERIFY(!hasTable(package, "ZAT_TransferLog"));
        QVERIFY(!hasTable(package, "ZAT_TransferLogReport"));
        // Two reports prove the package holds the chosen content while the history tables were
        // left out.
        QCOMPARE(Sql::scalar(package, "Select Count(*) From ZAT_Report").toInt(), 2);
        package = QSqlDatabase();
        PackageFile::close("log-check");
    }

    // ---- recording

    void exportIsRecorded_data() { TestDb::addBackends(); }
    void exportIsRecorded()
    {
        QFETCH(QString, backend);
        sourceOn(backend);
        const QString path = packagePath();
        // The order gamma, alpha, beta is given on purpose: the stored lines must keep it, as the
        // names check at the end shows.
        const TransferLog::Run r = exportPackage(path, {sample.gamma, sample.alpha, sample.beta});
        QVERIFY(r.id > 0);
        QCOMPARE(r.outcome, TransferLog::Finished);
        QCOMPARE(r.direction, TransferLog::Export);
        QCOMPARE(r.user, source.LoginName());
        // The recorded path is the absolute form of the path passed in.
        QCOMPARE(r.packagePath, QFileInfo(path).absoluteFilePath());
        // The identity written into the package is the one recorded.
        QSqlDatabase package = PackageFile::openForReading(path, Schema::PackagePassword, "log-identity");
        QCOMPARE(PackageIdentity::read(package), r.packageIdentity);
        package = QSqlDatabase();
        PackageFile::close("log-identity");
        // Checked after the comparison so that an empty identity on both sides cannot count as a
        // match.
        QVERIFY(!r.packageIdentity.isEmpty());

        const TransferLog::Run stored = TransferLog::read(source.Connection(), r.id);
        // The options text lists the report count and each choice; the choices past reports match
        // what importOptions sets for imports.
        QCOMPARE(stored.options, QStringLiteral("reports=3 folders=yes macros=for-reports data-sources=for-reports roles=yes users=yes"));
        QCOMPARE(stored.counts.reports, 3);
        QCOMPARE(stored.counts.dataSources, 2);
        QCOMPARE(stored.counts.roles, 1);
        QVERIFY(stored.counts.users >= 2);
        QCOMPARE(stored.message, QStringLiteral("Operation completed successfully."));
        QCOMPARE(stored.lines.size(), 3);
        QStringList names;
        for (const TransferLog::Line &l : stored.lines) {
            names << l.name;
            QCOMPARE(l.action, QStringLiteral("exported"));
            // An export has no destination report, so each line's destination id stays zero.
            QCOMPARE(l.destinationId, 0);
            // Codes given by this export are recorded, not the empty ones the reports had.
            QCOMPARE(l.code, Sql::scalar(source.Connection(), QStringLiteral("Select SyncronizeCode From ZAT_Report "
                                                                             "Where IdReport = %1").arg(l.packageId)).toString());
            QCOMPARE(l.code.size(), 50);
        }
        QCOMPARE(names, (QStringList{"Gamma ü", "Alpha", "Beta"}));
    }

    void failedExportIsRecorded_data() { TestDb::addBackends(); }
    // A package path inside a folder that does not exist makes the export itself throw.
    void failedExportIsRecorded()
    {
        QFETCH(QString, backend);
        sourceOn(backend);
        ExportOptions o;
        o.packagePath = QDir(TestDb::tempDir()).filePath("no such folder/p.mdb");
        o.reportIds = {sample.alpha};
        ExportRun run(source, o);
        TransferLog::Run recorded;
        QString failure;
        try {
            TransferRecording::runExport(source, run, o, &recorded);
        } catch (const AppError &e) {
            failure = e.description;
        }
        QVERIFY(!failure.isEmpty());
        const QList<TransferLog::Run> runs = TransferLog::list(source.Connection());
        // Even the failed run leaves exactly one row, and its message is the same text the caller
        // got in the exception.
        QCOMPARE(runs.size(), 1);
        const TransferLog::Run stored = TransferLog::read(source.Connection(), runs.first().id);
        QCOMPARE(stored.outcome, TransferLog::Failed);
        QCOMPARE(stored.message, failure);
        QCOMPARE(stored.lines.size(), 1);
        QCOMPARE(stored.lines.first().name, QStringLiteral("Alpha"));
        // The chosen report is still listed, with the action saying it did not leave.
        QCOMPARE(stored.lines.first().action, QStringLiteral("not exported"));

        // A step that fails without ending the run: finished, and the message names the step. (On a
        // file repository: the next fresh server repository could not connect without the table.)
        if (backend != QLatin1String("sqlite"))
            sourceOn(QStringLiteral("sqlite"));
        // With this table gone the macro step fails, but the run goes on to write the package.
        Sql::exec(source.Connection(), "Drop Table ZAT_CategMacros");
        const TransferLog::Run partly = exportPackage(packagePath(), {sample.alpha});
        QCOMPARE(partly.outcome, TransferLog::FinishedWithWarnings);
        // The success message gets the failing step's name and error appended, and the outcome
        // turns into FinishedWithWarnings.
        QVERIFY2(partly.message.startsWith("Operation completed successfully. ExportMacros(): "), qPrintable(partly.message));
        // Filtering by the step name finds the run, because the filter also searches the message.
        QCOMPARE(TransferLog::list(source.Connection(), "ExportMacros").size(), 1);
    }

    void importIsRecorded_data() { TestDb::addBackends(); }
    void importIsRecorded()
    {
        QFETCH(QString, backend);
        const QString path = packagePath();
        // The package is exported from the file repository set up by init, while the destination
        // uses the backend under test.
        const TransferLog::Run exported = exportPackage(path, {sample.alpha, sample.gamma});
        RepositorySession dest;
        TestDb::freshRepository(dest, backend);

        const TransferLog::Run first = importPackage(dest, importOptions(path, {sample.alpha, sample.gamma}));
        QCOMPARE(first.outcome, TransferLog::Finished);
        QCOMPARE(first.direction, TransferLog::Import);
        QCOMPARE(first.user, dest.LoginName());
        // The import is traced to the export that wrote its package.
        QCOMPARE(first.packageIdentity, exported.packageIdentity);
        QCOMPARE(first.counts.reports, 2);
        // Alpha and gamma together bring in one data source, where the three reports of the export
        // test brought two.
        QCOMPARE(first.counts.dataSources, 1);
        QCOMPARE(first.counts.roles, 1);
        QVERIFY(first.counts.users >= 2);
        const TransferLog::Run stored = TransferLog::read(dest.Connection(), first.id);
        QCOMPARE(stored.lines.size(), 2);
        // Keeps each imported report's destination id by name, for the overwrite check below.
        QHash<QString, int> destOf;
        for (const TransferLog::Line &l : stored.lines) {
            QCOMPARE(l.action, QStringLiteral("add"));
            QVERIFY(l.destinationId > 0);
            QCOMPARE(Sql::scalar(dest.Connection(), QStringLiteral("Select Name From ZAT_Report Where IdReport = %1")
                                                        .arg(l.destinationId)).toString(), l.name);
            destOf.insert(l.name, l.destinationId);
        }
        QCOMPARE(stored.lines.at(0).packageId, sample.alpha);
        QCOMPARE(stored.lines.at(0).code, exported.lines.at(0).code);

        // A synchronised report is recorded as overwriting its partner.
        Sql::exec(dest.Connection(), QStringLiteral("Update ZAT_Report Set SyncronizeCode = ? Where IdReport = %1")
                                         .arg(destOf.value("Alpha")),
                  {exported.lines.at(0).code});
        ImportOptions sync = importOptions(path, {sample.alpha});
        // The pair maps the package's report id to the shared code, which turns this import of
        // Alpha into an overwrite.
        sync.syncPairs.insert(sample.alpha, exported.lines.at(0).code);
        const TransferLog::Run second = importPackage(dest, sync);
        QCOMPARE(second.outcome, TransferLog::Finished);
        QCOMPARE(second.lines.size(), 1);
        QCOMPARE(second.lines.first().action, QStringLiteral("overwrite"));
        QCOMPARE(second.lines.first().destinationId, destOf.value("Alpha"));
        // The options text ends with the number of sync pairs, one here.
        QVERIFY(second.options.endsWith("sync=1"));
        // Each import adds one run, so the destination now holds two.
        QCOMPARE(TransferLog::list(dest.Connection()).size(), 2);
    }

    void failedImportIsRecorded_data() { TestDb::addBackends(); }
    void failedImportIsRecorded()
    {
        QFETCH(QString, backend);
        const QString path = packagePath();
        exportPackage(path, {sample.alpha, sample.gamma});
        RepositorySession dest;
        TestDb::freshRepository(dest, backend);
        QSqlDatabase db = dest.Connection();
        // The destination refuses the second report only after the first one was written.
        if (backend == QLatin1String("sqlite")) {
            // Alpha comes before Gamma in the import list, so Alpha has already been inserted when
            // the trigger aborts on Gamma.
            Sql::exec(db, "Create Trigger refuse_gamma Before Insert On ZAT_Report When New.Name Like 'Gamma%' "
                          "Begin Select Raise(Abort, 'no gamma here'); End");
        } else {
            // On the other backend a trigger must call a function, so the function is created
            // first and raises the same message.
            Sql::exec(db, "Create Function refuse_gamma() Returns trigger Language plpgsql As $$ Begin "
                          "If New.Name Like 'Gamma%' Then Raise Exception 'no gamma here'; End If; Return New; End $$");
            Sql::exec(db, "Create Trigger refuse_gamma Before Insert On ZAT_Report For Each Row "
                          "Execute Function refuse_gamma()");
        }
        QString failure;
        const TransferLog::Run r = importPackage(dest, importOptions(path, {sample.alpha, sample.gamma}), &failure);
        QVERIFY2(failure.contains("no gamma here"), qPrintable(failure));
        QCOMPARE(r.outcome, TransferLog::Failed);
        // The row is written after the run's transaction ended, so it is there whatever the run kept.
        const QList<TransferLog::Run> runs = TransferLog::list(dest.Connection());
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().outcome, TransferLog::Failed);
        QCOMPARE(runs.first().message, failure);
        const TransferLog::Run stored = TransferLog::read(dest.Connection(), runs.first().id);
        // Both reports are recorded as not imported, Alpha included, and the report count is zero.
        QCOMPARE(stored.lines.size(), 2);
        for (const TransferLog::Line &l : stored.lines) {
            QCOMPARE(l.action, QStringLiteral("not imported"));
            QCOMPARE(l.destinationId, 0);
        }
        QCOMPARE(stored.counts.reports, 0);
    }

    void unwritableHistoryKeepsTheRunsOutcome()
    {
        // The table went away behind the open connection: the export still finishes and says why
        // it was not recorded, and a failure of the run still reaches the caller unchanged.
        Sql::exec(source.Connection(), "Drop Table ZAT_TransferLogReport");
        // note collects every history failure reported to the wrapper, so the test can count them
        // instead of receiving them as exceptions.
        QStringList historyFailures;
        const auto note = [&](const AppError &e) { historyFailures << e.description; };
        ExportOptions o;
        o.packagePath = packagePath();
        o.reportIds = {sample.alpha};
        {
            ExportRun run(source, o);
            TransferRecording::runExport(source, run, o, nullptr, note);
        }
        // Exactly one history failure is reported, and the export itself did not throw.
        QCOMPARE(historyFailures.size(), 1);
        QVERIFY2(historyFailures.first().startsWith("The transfer history could not be written: "),
                 qPrintable(historyFailures.first()));
        // The package is still written although its run could not be recorded.
        QVERIFY(QFileInfo::exists(o.packagePath));
        // The run's row went with its lines: nothing half recorded.
        QCOMPARE(Sql::scalar(source.Connection(), "Select Count(*) From ZAT_TransferLog").toInt(), 0);
        o.packagePath = QDir(TestDb::tempDir()).filePath("missing folder/p.mdb");
        ExportRun failing(source, o);
        // A failing run still throws its AppError to the caller, and its history failure is
        // reported to note as well, which makes two.
        QVERIFY_THROWS_EXCEPTION(AppError, TransferRecording::runExport(source, failing, o, nullptr, note));
        QCOMPARE(historyFailures.size(), 2);
    }

    void packageWithoutIdentityStillImports()
    {
        const QString path = packagePath();
        exportPackage(path, {sample.alpha});
        {
            QSqlDatabase p = PackageFile::openForWriting(path, Schema::PackagePassword, "log-old");
            // Removing the identity column makes the package look like one written before
            // identities were stored.
            Sql::exec(p, "Alter Table ZAT_DbInfo Drop Column PackageId");
            p = QSqlDatabase();
            PackageFile::close("log-old");
        }
        RepositorySession dest;
        TestDb::freshRepository(dest, "sqlite");
        QString failure;
        const TransferLog::Run r = importPackage(dest, importOptions(path, {sample.alpha}), &failure);
        QCOMPARE(failure, QString());
        QCOMPARE(r.outcome, TransferLog::Finished);
        // A package without the column imports normally, and its run records an empty identity.
        QCOMPARE(r.packageIdentity, QString());
        QCOMPARE(r.lines.size(), 1);
        QCOMPARE(r.lines.first().name, QStringLiteral("Alpha"));
    }

    // ---- reading it back

    void listFiltersNewestFirst_data() { TestDb::addBackends(); }
    void listFiltersNewestFirst()
    {
        QFETCH(QString, backend);
        RepositorySession s;
        TestDb::freshRepository(s, backend);
        QSqlDatabase db = s.Connection();
        const QDateTime t0(QDate(2026, 3, 1), QTime(9, 0));
        // Records one finished import run, started the given number of minutes after t0, with a
        // single line whose destination id is 12.
        auto add = [&](int minutes, const QString &user, const QString &message, const QString &report) {
            TransferLog::Run r;
            r.started = t0.addSecs(60 * minutes);
            r.finished = r.started;
            r.user = user;
            r.direction = TransferLog::Import;
            r.packagePath = "/p/" + user + ".mdb";
            r.outcome = TransferLog::Finished;
            r.message = message;
            r.lines << TransferLog::Line{7, QString(50, QLatin1Char('1')), report, 12, "add"};
            return TransferLog::record(db, r);
        };
        // Runs are recorded out of time order (0, 20 and then 10 minutes), so the list can only be
        // newest first if it sorts by start time.
        const int older = add(0, "ann", "50% done", "Monthly sales");
        const int newest = add(20, "bob", "all fine", "Ümsatz");
        const int middle = add(10, "Carol", "ok", "Stock");
        auto ids = [&](const QString &filter) {
            QList<int> out;
            for (const TransferLog::Run &r : TransferLog::list(db, filter))
                out << r.id;
            return out;
        };
        QCOMPARE(ids(QString()), (QList<int>{newest, middle, older}));
        QCOMPARE(ids("carol"), QList<int>{middle});        // letter case ignored
        QCOMPARE(ids("MONTHLY"), QList<int>{older});       // a report's name
        // The message "50% done" matches because % is searched for as a character; by the same
        // rule "_" matches nothing.
        QCOMPARE(ids("%"), QList<int>{older});             // taken literally
        QCOMPARE(ids("_"), QList<int>{});
        // "import" matches all three runs through their direction.
        QCOMPARE(ids("import"), (QList<int>{newest, middle, older}));
        QCOMPARE(ids("Ümsatz"), QList<int>{newest});
        // Letter case is ignored for non-ASCII letters too: lower-case ü finds Ü.
        QCOMPARE(ids("ümsATZ"), QList<int>{newest});
        const TransferLog::Run r = TransferLog::read(db, newest);
        // 20 minutes × 60 = 1200 seconds; the start time comes back exactly as it was recorded.
        QCOMPARE(r.started, t0.addSecs(1200));
        QCOMPARE(r.lines.size(), 1);
        QCOMPARE(r.lines.first().destinationId, 12);
        // An id with no run returns a Run whose id is zero.
        QCOMPARE(TransferLog::read(db, 999999).id, 0);

        // A run of many reports is recorded whole, in its order.
        TransferLog::Run big;
        big.started = t0.addSecs(3600);
        big.direction = TransferLog::Export;
        big.outcome = TransferLog::Finished;
        // A thousand lines check that a large run is stored completely and read back in order.
        for (int i = 1; i <= 1000; ++i)
            big.lines << TransferLog::Line{i, QString(), QStringLiteral("R%1").arg(i), 0, "exported"};
        const int bigId = TransferLog::record(db, big);
        const TransferLog::Run back = TransferLog::read(db, bigId);
        QCOMPARE(back.lines.size(), 1000);
        QCOMPARE(back.lines.last().name, QStringLiteral("R1000"));
        // An empty code is stored and read back as an empty string.
        QCOMPARE(back.lines.first().code, QString());
    }

    // ---- the window

    void historyWindow()
    {
        // Removes any main window left by earlier tests, so the one created below uses the fresh
        // session.
        frmMain::destroyInstance();
        RepositorySession &s = TestDb::freshAppSession("sqlite");
        QSqlDatabase db = s.Connection();
        const QDateTime t0(QDate(2026, 3, 1), QTime(9, 0));
        // Run i is recorded on the i-th day after t0 with i + 1 lines; run 1 belongs to alice and
        // run 2 is bob's only import.
        for (int i = 0; i < 3; ++i) {
            TransferLog::Run r;
            r.started = t0.addDays(i);
            r.user = i == 1 ? "alice" : "bob";
            r.direction = i == 2 ? TransferLog::Import : TransferLog::Export;
            r.packagePath = QStringLiteral("/p/run%1.mdb").arg(i);
            r.outcome = TransferLog::Finished;
            r.message = "Operation completed successfully.";
            r.counts.reports = i + 1;
            for (int k = 0; k <= i; ++k)
                r.lines << TransferLog::Line{100 + k, QString(), QStringLiteral("Report %1.%2").arg(i).arg(k), 0, "exported"};
            TransferLog::record(db, r);
        }
        frmMain *m = frmMain::instance();
        m->show();
        QAction *entry = m->findChild<QAction *>("mnuTransferLog");
        QVERIFY(entry);
        QCOMPARE(entry->text(), QStringLiteral("Transfer history"));
        // The history entry must sit in the Tools menu.
        QVERIFY(m->mnuTools->actions().contains(entry));

        bool listed = false, linesShown = false;
        QStringList lineNames;
        QString summary;
        // The handler is registered before the entry is triggered, because the window opens
        // modally and blocks the trigger call until it closes.
        whenModal<frmTransferLog>(&listed, [&](frmTransferLog *w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("Transfer history"));
            QCOMPARE(w->lstLog->topLevelItemCount(), 3);
            // Column 5 holds the package path; run 2, started last, is on top.
            QCOMPARE(w->lstLog->topLevelItem(0)->text(5), QStringLiteral("/p/run2.mdb")); // newest first
            QTest::keyClicks(w->txtFilter, "alice");
            QCOMPARE(w->lstLog->topLevelItemCount(), 1);
            QCOMPARE(w->lstLog->topLevelItem(0)->text(1), QStringLiteral("alice"));
            w->txtFilter->clear();
            // "Report 2." matches only run 2 through its report names.
            QTest::keyClicks(w->txtFilter, "Report 2.");
            QCOMPARE(w->lstLog->topLevelItemCount(), 1);
            // The lines window opens modally from the double-click, so its handler must be
            // registered before that click.
            whenModal<frmTransferLogReports>(&linesShown, [&](frmTransferLogReports *lines) {
                for (int i = 0; i < lines->lstRep->topLevelItemCount(); ++i)
                    lineNames << lines->lstRep->topLevelItem(i)->text(1);
                summary = lines->lblRun->text();
                QTest::mouseClick(lines->cmdClose, Qt::LeftButton);
            });
            // Double-clicking the remaining run opens its lines, and the list window is then
            // closed.
            doubleClick(w->lstLog, w->lstLog->topLevelItem(0));
            QTest::mouseClick(w->cmdClose, Qt::LeftButton);
        });
        entry->trigger();
        QTRY_VERIFY(listed);
        QVERIFY(linesShown);
        QCOMPARE(lineNames, (QStringList{"Report 2.0", "Report 2.1", "Report 2.2"}));
        // The lines window's summary begins with the direction and the user of run 2.
        QVERIFY2(summary.startsWith("import by bob"), qPrintable(summary));
        // Both modal windows must be closed once the trigger returns.
        QVERIFY(!QApplication::activeModalWidget());
        frmMain::destroyInstance();
    }
};

// Creates the application object the window test needs and runs every slot above in order.
QTEST_MAIN(TestTransferLog)
#include "test_transfer_log.moc"
