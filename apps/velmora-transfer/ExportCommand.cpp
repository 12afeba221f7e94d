/*
 * Runs the export subcommand. It parses and checks the options into ExportOptions, opens the
 * repository, turns the report choice into ids in the export tree's order, and fills in the macro
 * and data-source choices. ExportRun is then carried out through TransferRecording, which adds the
 * run to the repository's transfer history. The started flag divides the outcomes: an
 * InvalidArgument raised before the run exits 2, any other failure exits 1, and a step that fails
 * during the run is printed and turns the result into exit 3. With --json, the recorded run is
 * printed instead of the package path.
 */
#include "Commands.h"
#include "CommandSupport.h"
#include "JsonOutput.h"

#include "repository/AppError.h"
#include "repository/RepositoryArgument.h"
#include "repository/RepositorySession.h"
#include "repository/Sql.h"
#include "transfer/export/ExportRun.h"
#include "transfer/export/ExportTree.h"
#include "transfer/TransferRecording.h"

#include <QMap>
#include <QSet>
#include <QTextStream>

// Returns the export help text. It is printed for --help and appended to every usage error.
QString ExportUsage()
{
    return QStringLiteral(
        "  export --repository REPO --package FILE [--reports IDS | --all-reports | --category ID]\n"
        "         [--macros IDS|report|all|none] [--data-sources IDS|report|all|none]\n"
        "         [--no-folders] [--no-roles] [--no-users] [--include-users NAMES] [--json]\n"
        "      write the chosen reports with what they depend on into a new package FILE.\n"
        "      REPO is a repository file or postgresql://user@host:port/database\n"
        "      (a socket folder as ?host=/path). IDS is a comma-separated id list. Without a\n"
        "      report option no report is exported; macros and data sources default to those\n"
        "      of the exported reports (report); folders, roles and users are exported unless\n"
        "      switched off; the samples' user sample.reader only when --include-users names it\n"
        "      (NAMES: comma-separated user names). Status lines go to stderr. Exit status: 0\n"
        "      finished; 1 failed, nothing written (the error's four lines on stderr); 2 bad\n"
        "      arguments (also ids that cannot be exported); 3 finished with warnings (macros that\n"
        "      could not all be written). Every export is added to the repository's transfer\n"
        "      history. --json prints the run as the history keeps it, with its reports and its\n"
        "      outcome, instead of the package path.\n");
}

namespace {

// Runs a one-column query and collects the first column as ints, in the order the rows come back.
// Each caller's Order By therefore fixes the order of the macro or data-source ids.
QList<int> allIds(RepositorySession &session, const QString &sql)
{
    QList<int> ids;
    QSqlQuery q = Sql::exec(session.Connection(), sql);
    while (q.next())
        ids << q.value(0).toInt();
    return ids;
}

} // namespace

int ExportCommand(const QStringList &args)
{
    // --help anywhere among the arguments wins, before any other check.
    if (args.contains(QStringLiteral("--help"))) {
        QTextStream(stdout) << ExportUsage();
        return 0;
    }
    QMap<QString, QString> opts;
    QString problem;
    // --server is accepted as another name for --repository; giving both is refused below.
    const QStringList valued{"--repository", "--server", "--package", "--reports", "--category", "--macros",
                             "--data-sources", "--include-users"};
    const QStringList flags{"--all-reports", "--no-folders", "--no-roles", "--no-users", "--json"};
    // Every argument problem prints the reason followed by the usage and returns exit status 2.
    auto usageError = [](const QString &why) {
        PrintError(QStringLiteral("velmora-transfer export: %1\n").arg(why) + ExportUsage());
        return Exit::BadArguments;
    };
    if (!ParseOptions(args, valued, opts, problem, flags))
        return usageError(problem);
    const QString repo = opts.value("--repository", opts.value("--server"));
    if (repo.isEmpty())
        return usageError(QStringLiteral("--repository is required"));
    if (opts.contains("--repository") && opts.contains("--server"))
        return usageError(QStringLiteral("give either --repository or --server"));
    if (opts.value("--package").isEmpty())
        return usageError(QStringLiteral("--package is required"));
    // Adds up how many of the three report choices are present, so more than one is refused.
    // Giving none is allowed, and then no report is exported.
    if (int(opts.contains("--reports")) + int(opts.contains("--all-reports")) + int(opts.contains("--category")) > 1)
        return usageError(QStringLiteral("give only one of --reports, --all-reports and --category"));

    QList<int> wantedReports;
    if (opts.contains("--reports") && !ParseIds(opts.value("--reports"), wantedReports))
        return usageError(QStringLiteral("--reports needs a comma-separated id list"));
    bool categoryOk = true;
    // The default "0" parses, so a missing --category passes this check; the value is only used
    // when --category was given. A value such as "abc" is rejected.
    const int category = opts.value("--category", "0").toInt(&categoryOk);
    if (!categoryOk)
        return usageError(QStringLiteral("--category needs a category id"));

    ExportOptions options;
    options.packagePath = opts.value("--package");
    options.folders = !opts.contains("--no-folders");
    options.roles = !opts.contains("--no-roles");
    options.users = !opts.contains("--no-users");
    // Empty parts are skipped and each name is trimmed, so "a, ,b" gives "a", "" and "b", while
    // "a,,b" gives "a" and "b".
    for (const QString &name : opts.value("--include-users").split(QLatin1Char(','), Qt::SkipEmptyParts))
        options.includeUsers << name.trimmed();
    enum class Pick { Report, All, None, Ids };
    // A missing option counts as "report". Only the exact lower-case words report, all and none
    // are recognised; anything else is parsed as an id list straight into the options' list. For
    // all, the list is filled from the repository once it is open.
    auto pick = [&](const QString &option, Pick &mode, QList<int> &ids) {
        const QString v = opts.value(option, QStringLiteral("report"));
        mode = v == QLatin1String("report") ? Pick::Report
             : v == QLatin1String("all")    ? Pick::All
             : v == QLatin1String("none")   ? Pick::None
                                            : Pick::Ids;
        return mode != Pick::Ids || ParseIds(v, ids);
    };
    Pick macroPick, dataSourcePick;
    if (!pick("--macros", macroPick, options.macroIds))
        return usageError(QStringLiteral("--macros needs report, all, none or a comma-separated id list"));
    if (!pick("--data-sources", dataSourcePick, options.dataSourceIds))
        return usageError(QStringLiteral("--data-sources needs report, all, none or a comma-separated id list"));

    const QString origin = QStringLiteral("export");
    bool stepFailed = false;
    bool started = false; // a bad argument found before the run exits 2
    const bool json = opts.contains("--json");
    // TransferRecording::runExport fills this in. An empty outcome means the run was never
    // recorded, so there is nothing to print as JSON.
    TransferLog::Run recorded;
    try {
        RepositorySession session;
        OpenRepositoryArgument(session, repo);

        // Reports go in the order the export dialog's tree walks them.
        const QList<ExportTreeNode> categories = LoadExportCategories(session);
        const QList<ExportTreeNode> reports = LoadExportReports(session, categories);
        // --all-reports takes every report id in the export tree, in tree order.
        if (opts.contains("--all-reports")) {
            options.reportIds = ExportTreeReportIds(categories, reports);
        } else if (opts.contains("--category")) {
            // The category must be a node of the export tree. Otherwise this InvalidArgument,
            // thrown before started is set, gives exit status 2.
            bool found = false;
            for (const ExportTreeNode &c : categories)
                found = found || c.id == category;
            if (!found)
                throw AppError(ErrorNumber::InvalidArgument,
                               QStringLiteral("Category %1 is not in the export tree.").arg(category));
            options.reportIds = ExportTreeReportIds(categories, reports, category);
        } else if (!wantedReports.isEmpty()) {
            // Each id given with --reports must appear in the tree. The ids are then added in tree
            // order, not in command-line order: with a tree order of 4, 7, 9, "--reports 9,4"
            // exports 4 and then 9.
            const QList<int> order = ExportTreeReportIds(categories, reports);
            const QSet<int> listed(order.begin(), order.end());
            for (int id : std::as_const(wantedReports))
                if (!listed.contains(id))
                    throw AppError(ErrorNumber::InvalidArgument,
                                   QStringLiteral("Report %1 cannot be exported: it does not exist, is deleted "
                                                  "or lies in the recycle bin.").arg(id));
            for (int id : order)
                if (wantedReports.contains(id))
                    options.reportIds << id;
        }

        // Any choice other than report switches to Selected. With none the id list stays empty, so
        // nothing is chosen; with an id list the parsed ids are used; with all, every row of the
        // table replaces the list.
        if (macroPick != Pick::Report)
            options.macroMode = ExportOptions::MacroMode::Selected;
        if (macroPick == Pick::All)
            options.macroIds = allIds(session, QStringLiteral("Select IdMacro From ZAT_Macros Order By IdMacro"));
        if (dataSourcePick != Pick::Report)
            options.dataSourceMode = ExportOptions::DataSourceMode::Selected;
        if (dataSourcePick == Pick::All)
            options.dataSourceIds =
                allIds(session, QStringLiteral("Select IdDataSource From ZAT_DataSource Order By Name, IdDataSource"));

        // From here on, every failure exits 1, even an InvalidArgument.
        started = true;
        StderrProgress progress;
        ExportRun run(session, options, &progress);
        // A failed step does not stop the run. It prints the error's lines and marks the result as
        // exit status 3.
        run.onStepFailure = [&](const AppError &e, const QString &where) {
            stepFailed = true;
            PrintError(ErrorLines(e, where));
        };
        // Errors handed to this callback are printed as their description alone, not as the four
        // lines of ErrorLines.
        TransferRecording::runExport(session, run, options, &recorded,
                                     [](const AppError &e) { PrintError(e.description); });
    } catch (const std::exception &e) {
        // An exception other than AppError is wrapped as a Generic error, so that it is printed in
        // the same four-line form.
        const auto *known = dynamic_cast<const AppError *>(&e);
        PrintError(ErrorLines(known ? *known : AppError(ErrorNumber::Generic, QString::fromLocal8Bit(e.what())), origin));
        // A run that failed was recorded too; a failure before it started has nothing to print.
        if (json && !recorded.outcome.isEmpty())
            JsonOutput::print(JsonOutput::run(recorded, true));
        return !started && known && known->number == ErrorNumber::InvalidArgument ? Exit::BadArguments : Exit::Failed;
    }
    if (json)
        JsonOutput::print(JsonOutput::run(recorded, true));
    else
        QTextStream(stdout) << options.packagePath << Qt::endl;
    // The package path is printed, or the JSON of the run, before the status is returned. Any
    // failed step makes the status 3.
    return stepFailed ? Exit::Warnings : Exit::Finished;
}
