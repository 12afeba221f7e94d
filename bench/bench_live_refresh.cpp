// What following other consoles costs the console on a file repository of 10,000 reports: the
// statements a check runs while nothing changes, and what is reloaded when one report changes in
// the category on show or in another one. Statements are counted by SQLite itself (a trace on
// the console's connection). Usage: bench_live_refresh [reports] [categories]
#include "navigator/frmMain.h"
#include "repository/RepositorySession.h"
#include "repository/Sql.h"
#include "shell/AppState.h"
#include "shell/ItemData.h"
#include "shell/Settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeWidget>

#include <sqlite3.h>

namespace {

// Reset by each check and counted up by the trace callback, so it holds the statements of one
// checkForChanges call.
int statements = 0;

// Called by SQLite for each SQLITE_TRACE_STMT event, that is each statement that starts running;
// the arguments are not needed to count.
int countStatement(unsigned, void *, void *, void *)
{
    ++statements;
    return 0;
}

// Gives -1 when getloadavg fails; the load is printed so the timings can be read against how busy
// the machine was.
double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, so the benchmark runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Test mode points QStandardPaths at test locations, so the console's settings do not touch
    // the user's own.
    QStandardPaths::setTestModeEnabled(true);
    const int reports = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 10000;
    const int categories = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 100;
    const QString path = dir.filePath(QStringLiteral("live.mdb"));
    QTextStream out(stdout);

    RepositorySession &s = App::session();
    s.CreateDatabase(path);
    s.OpenFile(path);
    QList<int> cats, firstReportOf;
    {
        QSqlDatabase db = s.Connection();
        // All rows are inserted in one transaction, which keeps the setup of many thousand reports
        // short.
        Sql::Transaction tx(db);
        for (int c = 0; c < categories; ++c)
            cats << s.NewCategory(1, QStringLiteral("Category %1").arg(c)).IdCategory;
        for (int r = 0; r < reports; ++r) {
            // Reports go round-robin: report r lands in category r % categories. With 10,000
            // reports and 100 categories each category holds 100, and reports 0 to 99 are the
            // first report of categories 0 to 99.
            const int id = s.NewReport(cats.at(r % categories), 1, QStringLiteral("Report %1").arg(r)).IdReport;
            if (r < categories)
                firstReportOf << id;
        }
        tx.commit();
    }
    App::CurrentCompanyId = 1;
    frmMain *main = frmMain::instance();
    main->show();
    // The node key is "c" followed by the category id; clicking it lists that category's reports
    // in lstRep.
    QTreeWidgetItem *node = ItemData::findByKey(main->twRep, QStringLiteral("c%1").arg(cats.first()));
    main->twRep->setCurrentItem(node);
    main->twRep_NodeClick(node);
    app.processEvents();

    // The raw sqlite3 handle comes from the Qt SQLite driver. Tracing starts only after setup, so
    // the inserts and the first listing are not counted.
    auto *handle = *static_cast<sqlite3 *const *>(s.Connection().driver()->handle().data());
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, countStatement, nullptr);
    // A second session on the same file stands in for another console whose writes the console
    // should notice.
    RepositorySession other;
    other.OpenFile(path);

    out << QStringLiteral("File repository: %1 reports in %2 categories; the console lists %3 (load %4)\n")
               .arg(reports).arg(categories).arg(main->lstRep->topLevelItemCount()).arg(loadAverage(), 0, 'f', 2);
    // Each check times one checkForChanges call and reports its statements, milliseconds and the
    // rows then listed.
    const auto check = [&](const char *what) {
        statements = 0;
        QElapsedTimer t;
        t.start();
        main->checkForChanges();
        const double ms = t.nsecsElapsed() / 1e6;
        out << QStringLiteral("  %1: %2 statement(s), %3 ms, %4 rows listed\n")
                   .arg(QLatin1String(what)).arg(statements).arg(ms, 0, 'f', 2).arg(main->lstRep->topLevelItemCount());
        out.flush();
    };
    check("first look (sets the data version)");
    for (int i = 0; i < 3; ++i)
        check("nothing changed");
    // The last first-report belongs to the last category, which is not on show; the first one
    // belongs to cats.first(), the category clicked above.
    ReportItem far = other.GetReport(firstReportOf.last());
    far.Name += QStringLiteral(" renamed");
    far.Save();
    check("one report renamed in a category not on show");
    ReportItem near = other.GetReport(firstReportOf.first());
    near.Name += QStringLiteral(" renamed");
    near.Save();
    check("one report renamed in the category on show");
    check("nothing changed");
    // Tracing is removed before the window is destroyed, so its teardown is not counted.
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);
    frmMain::destroyInstance();
    return 0;
}
