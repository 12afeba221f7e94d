/*
 * Runs the import and list subcommands. ImportCommand checks the shape of the arguments. runImport
 * then opens the repository (look-only for a dry run), reads the package through OpenPackage to
 * check the given ids and build ImportOptions, and optionally plans the import with PlanImport. It
 * then either prints the plan, for a dry run, or carries out ImportRun through TransferRecording
 * and prints what was done. The started flag separates a bad argument, exit 2, from a failure,
 * exit 1. ListCommand and runList print the package's reports, with each one's repository partner
 * when a repository is given.
 */
#include "Commands.h"
#include "CommandSupport.h"
#include "JsonOutput.h"

#include "repository/AppError.h"
#include "repository/PackageFile.h"
#include "repository/PackageIdentity.h"
#include "repository/RepositoryArgument.h"
#include "repository/RepositorySession.h"
#include "repository/Schema.h"
#include "repository/Sql.h"
#include "transfer/import/ImportPlan.h"
#include "transfer/import/ImportRun.h"
#include "transfer/import/PackageTree.h"
#include "transfer/import/SyncPairing.h"
#include "transfer/TransferRecording.h"

#include <QFileInfo>

#include <QHash>
#include <QSqlQuery>
#include <algorithm>
#include <tuple>
#include <QSet>
#include <QTextStream>

QString ImportUsage()
{
    return QStringLiteral(
        "  import --repository REPO --package FILE --category ID [--reports IDS | --all-reports]\n"
        "         [--macros IDS] [--data-sources IDS | --data-sources-for-reports] [--roles] [--users]\n"
        "         [--sync IDS | --sync-all] [--leave-binned] [--keep-folders] [--dry-run] [--json]\n"
        "      import package reports into category ID of the repository (a file, or\n"
        "      postgresql://user@host:port/database); IDS are comma-separated package ids.\n"
        "      Without options: no report, the macros of the imported reports, no data source,\n"
        "      no roles, no users, no synchronised report. --sync pairs the given package reports\n"
        "      with the repository's reports of the same code, --sync-all every one that has a partner\n"
        "      (alone, it imports just those). A partner in the recycle bin is overwritten and brought\n"
        "      back; --leave-binned leaves it there. --keep-folders recreates the package folders of\n"
        "      new reports under ID. Data sources, macros, roles and users the repository has by name\n"
        "      are reused; a reused data source keeps its connection string, its variables take the\n"
        "      package's settings. With --roles an overwritten report's grants become the package's.\n"
        "      --dry-run prints what the import would do, every problem that would refuse it, and the\n"
        "      repository's reports the package does not hold, and writes nothing. --json prints the\n"
        "      plan (after a run: what was done, with the new ids) as one JSON document with its\n"
        "      outcome. Status lines and warnings go to stderr. Exit status (--dry-run: what the\n"
        "      import would end with): 0 finished; 1 failed or refused, nothing imported (a failure\n"
        "      prints the error's four lines); 2 bad arguments, ids the package does not hold, or a\n"
        "      REPO that holds no repository; 3 finished with warnings (rows left out, partners left\n"
        "      unchanged, reports left without their data source). Every import is added to the\n"
        "      transfer history.\n"
        "  list --package FILE [--repository REPO] [--json]\n"
        "      the package's reports (id, name, category, code and, with a repository, the partner),\n"
        "      tab-separated, or with --json as one JSON document. Nothing is written.\n");
}

namespace {

// Shared by import and list; returns 2, the same value as Exit::BadArguments. Both commands print
// ImportUsage, which describes both of them.
int usageError(const QString &command, const QString &problem)
{
    PrintError(QStringLiteral("velmora-transfer %1: %2\n").arg(command, problem) + ImportUsage());
    return 2;
}

// One fixed connection name, so only one package can be open at a time. OpenPackage opens and
// closes the package under this name.
const QString PackageConnection = QStringLiteral("velmora-transfer-package");

// Opens the package for reading under PackageConnection and closes it when the object goes out of
// scope. The destructor first drops its own database handle, so that this object no longer holds
// the connection when it is closed.
struct OpenPackage {
    QSqlDatabase db;
    explicit OpenPackage(const QString &path)
        : db(PackageFile::openForReading(path, QString::fromLatin1(Schema::PackagePassword), PackageConnection)) {}
    ~OpenPackage()
    {
        db = QSqlDatabase();
        PackageFile::close(PackageConnection);
    }
};

} // namespace

// started: the arguments were taken and planning or the run began; a bad argument found before
// that exits 2, any failure after it 1.
static int runImport(const QMap<QString, QString> &opts, int category, const QList<int> &reports,
                     const QList<int> &macros, const QList<int> &dataSources, const QList<int> &sync, bool &started);

int ImportCommand(const QStringList &args)
{
    if (args.contains(QStringLiteral("--help"))) {
        QTextStream(stdout) << ImportUsage();
        return 0;
    }
    const QStringList flags = {"--all-reports", "--data-sources-for-reports", "--roles", "--users", "--sync-all",
                               "--leave-binned", "--keep-folders", "--dry-run", "--json"};
    QMap<QString, QString> opts;
    QString problem;
    if (!ParseOptions(args, {"--repository", "--package", "--category", "--reports", "--macros", "--data-sources", "--sync"},
                      opts, problem, flags))
        return usageError(QStringLiteral("import"), problem);
    // The three required options are checked in this order, and the first one missing is reported.
    for (const char *required : {"--repository", "--package", "--category"})
        if (!opts.contains(QLatin1String(required)))
            return usageError(QStringLiteral("import"), QStringLiteral("%1 is required").arg(QLatin1String(required)));
    // Each pair is an explicit id list and its "all" flag. Giving both members of a pair is
    // refused.
    for (const auto &[a, b] : {std::pair{"--reports", "--all-reports"}, {"--data-sources", "--data-sources-for-reports"},
                               {"--sync", "--sync-all"}})
        if (opts.contains(QLatin1String(a)) && opts.contains(QLatin1String(b)))
            return usageError(QStringLiteral("import"), QStringLiteral("%1 and %2 exclude each other").arg(QLatin1String(a), QLatin1String(b)));
    bool ok = false;
    // Any integer passes here, including 0 and negative numbers. runImport checks that the
    // repository has the category.
    const int category = opts.value("--category").toInt(&ok);
    if (!ok)
        return usageError(QStringLiteral("import"), QStringLiteral("--category needs a category id"));
    QList<int> reports, macros, dataSources, sync;
    // Each list must parse and must not be empty: "--reports ," is refused, and ParseIds keeps
    // each id only once.
    for (const auto &[name, list] : {std::pair<const char *, QList<int> *>{"--reports", &reports}, {"--macros", &macros},
                                     {"--data-sources", &dataSources}, {"--sync", &sync}})
        if (opts.contains(QLatin1String(name)) && (!ParseIds(opts.value(QLatin1String(name)), *list) || list->isEmpty()))
            return usageError(QStringLiteral("import"), QStringLiteral("%1 needs comma-separated ids").arg(QLatin1String(name)));

    const QString origin = QStringLiteral("import");
    bool started = false;
    // The status stays Failed, unless an InvalidArgument arrives before started is set, which
    // makes it BadArguments.
    int status = Exit::Failed;
    try {
        // runImport's own return value passes straight through, including the 2 it returns for ids
        // the package does not hold.
        return runImport(opts, category, reports, macros, dataSources, sync, started);
    } catch (const AppError &e) {
        PrintError(ErrorLines(e, origin));
        if (!started && e.number == ErrorNumber::InvalidArgument)
            status = Exit::BadArguments;
    } catch (const std::exception &e) {
        PrintError(ErrorLines(AppError(ErrorNumber::Generic, QString::fromLocal8Bit(e.what())), origin));
    }
    // The run is one transaction: a failure takes back whatever it had written.
    PrintError(QStringLiteral("Nothing was imported; the repository is as it was."));
    return status;
}

// Package ids of one table, for checking the ids given on the command line.
static QSet<int> packageIds(const QSqlDatabase &package, const QString &table, const QString &idColumn)
{
    // Every id in the column, with no filter, so deleted or binned rows count as held.
    QSet<int> ids;
    QSqlQuery q = Sql::exec(package, QStringLiteral("Select %1 From %2").arg(idColumn, table));
    while (q.next())
        ids.insert(q.value(0).toInt());
    return ids;
}

// The administrator row of whoever runs the tool, when the repository has one: check-outs it
// holds do not keep the import from updating a report. Nothing is created for it.
static int currentUserId(RepositorySession &session)
{
    // The console application's user row whose login column (as chosen by Sql::userColumn) matches
    // the session's login. When there are several, the lowest IdUserApp is used.
    return Sql::scalar(session.Connection(),
                       QStringLiteral("Select u.IdUserApp From ZAT_UserApp u Inner Join ZAT_App a On a.IdApp = u.IdApp "
                                      "Where a.AppName = ? And u.%1 = ? Order By u.IdUserApp").arg(Sql::userColumn()),
                       {QString::fromLatin1(Schema::ConsoleAppName), session.LoginName()})
        .toInt();
}

static QString quoted(const QString &name) { return QLatin1Char('\'') + name + QLatin1Char('\''); }

// The plan as lines: problems first, then one line per report and per other row the run touches.
static void printPlan(const ImportPlan &plan)
{
    // Problems come first, each prefixed "problem", so that a script can spot a refusal before the
    // per-row lines.
    QTextStream out(stdout);
    for (const QString &problem : plan.problems)
        out << QStringLiteral("problem\t") << problem << Qt::endl;
    for (const ImportPlan::Report &r : plan.reports) {
        // An add shows its destination category and any folder, as in "add into category 12 folder
        // 'Sales'". An overwrite shows actionText, the destination id and the quoted name it
        // replaces. Every other action is followed by its reason.
        QString action = r.action;
        if (r.action == QLatin1String("add"))
            action += QStringLiteral(" into category %1").arg(r.destinationCategory)
                + (r.folder.isEmpty() ? QString() : QStringLiteral(" folder ") + quoted(r.folder));
        else if (r.action == QLatin1String("overwrite"))
            action = ImportPlan::actionText(r) + QStringLiteral(" %1").arg(r.destinationId)
                + (r.replaces.isEmpty() ? QString() : QStringLiteral(" ") + quoted(r.replaces));
        else
            action += QStringLiteral(": ") + r.reason;
        // The line reads "report <package id> -> <action>", then a tab and the report's name; each
        // warning follows on its own indented line.
        out << QStringLiteral("report %1 -> %2\t%3").arg(r.packageId).arg(action, r.name) << Qt::endl;
        for (const QString &w : r.warnings)
            out << QStringLiteral("  warning: ") << w << Qt::endl;
    }
    // One loop serves every kind of row. Each line is "<kind> <package id> -> <action>", followed
    // by the destination id only when it is non-zero and the note in parentheses, then a tab and
    // the name.
    for (const auto &[kind, items] :
         {std::pair{"data source", &plan.dataSources}, {"variable", &plan.variables}, {"macro category", &plan.macroCategories},
          {"macro", &plan.macros}, {"role", &plan.roles}, {"application", &plan.applications}, {"user", &plan.users}})
        for (const ImportPlan::Item &i : *items)
            out << QStringLiteral("%1 %2 -> %3%4%5\t%6")
                       .arg(QLatin1String(kind))
                       .arg(i.packageId)
                       .arg(i.action, i.destinationId ? QStringLiteral(" %1").arg(i.destinationId) : QString(),
                            i.note.isEmpty() ? QString() : QStringLiteral(" (") + i.note + QLatin1Char(')'), i.name)
                << Qt::endl;
    for (const ImportPlan::Grant &g : plan.grants)
        out << QStringLiteral("grant %1 %2 -> %3\t%4").arg(g.packageId).arg(quoted(g.role), g.action, g.report) << Qt::endl;
    // These are the repository's reports that the package does not hold. They are listed by their
    // repository id, and the import does not touch them.
    for (const ImportPlan::Leftover &l : plan.notInPackage)
        out << QStringLiteral("not in the package: report %1\t%2").arg(l.destinationId).arg(l.name) << Qt::endl;
}

// The plan with what the run did: new ids, and partners it left unchanged.
static ImportPlan withOutcome(ImportPlan plan, const ImportRun &run)
{
    // The reports the run held back, keyed by package id, with the text that explains why.
    QHash<int, QString> held;
    for (const ImportRun::HeldReport &h : run.heldReports)
        held.insert(h.packageId, ImportRun::heldText(h));
    // A report found in reportMap was written: it is marked overwrite when it was synchronised and
    // add otherwise. A held report becomes refused, with its reason. Any other report keeps its
    // planned action.
    for (ImportPlan::Report &r : plan.reports) {
        if (run.reportMap.contains(r.packageId)) {
            r.destinationId = run.reportMap.value(r.packageId);
            r.action = run.synchronised(r.packageId) ? QStringLiteral("overwrite") : QStringLiteral("add");
        } else if (held.contains(r.packageId)) {
            r.action = QStringLiteral("refused");
            r.reason = held.value(r.packageId);
        }
    }
    // For each kind of row, the run's map supplies the new destination id; an id the run did not
    // map keeps its planned value.
    for (const auto &[items, map] : {std::pair{&plan.dataSources, &run.dataSourceMap}, {&plan.variables, &run.varMap},
                                     {&plan.macroCategories, &run.macroCategMap}, {&plan.macros, &run.macroMap},
                                     {&plan.roles, &run.roleMap}, {&plan.applications, &run.appMap}, {&plan.users, &run.userMap}})
        for (ImportPlan::Item &i : *items)
            i.destinationId = map->value(i.packageId, i.destinationId);
    return plan;
}

static int runImport(const QMap<QString, QString> &opts, int category, const QList<int> &reports,
                     const QList<int> &macros, const QList<int> &dataSources, const QList<int> &sync, bool &started)
{
    const bool dryRun = opts.contains("--dry-run");
    RepositorySession session;
    // A dry run changes nothing, not even the layout of a database that holds none.
    OpenRepositoryArgument(session, opts.value("--repository"),
                           dryRun ? RepositorySession::OpenMode::LookOnly : RepositorySession::OpenMode::Prepare);
    QSqlDatabase db = session.Connection();
    // The category is interpolated as an integer. A missing category is an InvalidArgument before
    // started is set, so it exits 2.
    if (Sql::scalar(db, QStringLiteral("Select count(*) From ZAT_Category Where IdCateg = %1").arg(category)).toInt() == 0)
        throw AppError(ErrorNumber::InvalidArgument, QStringLiteral("The repository has no category %1.").arg(category));

    ImportOptions o;
    o.packagePath = opts.value("--package");
    o.idCategDest = category;
    o.folders = opts.contains("--keep-folders");
    o.currentUserId = currentUserId(session);
    // The session token is passed on only when the repository keeps a change log.
    if (session.HasChangeLog())
        o.changeSession = session.SessionToken();
    // The names are kept for the printout, which comes after the package has been closed.
    QHash<int, QString> reportNames, dataSourceNames, roleNames;
    {
        // The package stays open only within this block. It is closed before planning and the run,
        // which are handed its path in o.packagePath.
        OpenPackage package(o.packagePath);
        const PackageTree tree = LoadPackageTree(package.db);
        for (const auto &r : tree.reports)
            reportNames.insert(r.id, r.name);
        QSqlQuery q = Sql::exec(package.db, QStringLiteral("Select IdDataSource, Name From ZAT_DataSource"));
        while (q.next())
            dataSourceNames.insert(q.value(0).toInt(), q.value(1).toString());
        q = Sql::exec(package.db, QStringLiteral("Select IdRole, Role From ZAT_Role"));
        while (q.next())
            roleNames.insert(q.value(0).toInt(), q.value(1).toString());

        // An id the package does not hold is a mistake in the command, not something to skip.
        const QSet<int> held = packageIds(package.db, QStringLiteral("ZAT_Report"), QStringLiteral("IdReport"));
        // Each given id must exist in its own table. An unknown id returns the usage error
        // directly with status 2, rather than throwing.
        for (const auto &[option, ids, table, idColumn, noun] :
             {std::tuple{"--reports", &reports, "ZAT_Report", "IdReport", "report"},
              {"--sync", &sync, "ZAT_Report", "IdReport", "report"},
              {"--macros", &macros, "ZAT_Macros", "IdMacro", "macro"},
              {"--data-sources", &dataSources, "ZAT_DataSource", "IdDataSource", "data source"}}) {
            const QSet<int> known = QLatin1String(table) == QLatin1String("ZAT_Report")
                ? held : packageIds(package.db, QLatin1String(table), QLatin1String(idColumn));
            for (int id : *ids)
                if (!known.contains(id))
                    return usageError(QStringLiteral("import"), QStringLiteral("%1: the package holds no %2 %3")
                                                                    .arg(QLatin1String(option), QLatin1String(noun))
                                                                    .arg(id));
        }
        // The reports the package tree offers. These can be fewer than the held rows, because
        // deleted or binned reports are not offered, so --reports is checked a second time against
        // this set.
        const QList<int> offered = tree.reportIds();
        const QSet<int> offeredSet(offered.cbegin(), offered.cend());
        for (int id : reports)
            if (!offeredSet.contains(id))
                return usageError(QStringLiteral("import"),
                                  QStringLiteral("--reports: the package offers no report %1 (deleted or in the recycle bin)").arg(id));

        QList<SyncCandidate> candidates;
        QHash<int, SyncCandidate> byId;
        // Sync candidates, and their repository partners, are loaded only when one of the sync
        // options was given.
        if (opts.contains("--sync") || opts.contains("--sync-all")) {
            candidates = LoadSyncCandidates(package.db, db);
            for (const SyncCandidate &c : candidates)
                byId.insert(c.idReport, c);
        }
        // The report choice. --all-reports takes every offered report. --sync-all without
        // --reports takes only the reports that have a partner. Otherwise the --reports ids are
        // taken in tree order, so "--reports 9,4" with a tree order of 4, 9 imports 4 and then 9.
        if (opts.contains("--all-reports")) {
            o.reportIds = offered;
        } else if (opts.contains("--sync-all") && !opts.contains("--reports")) {
            for (int id : offered) // every report that has a partner, in tree order
                if (byId.value(id).partnerId != 0)
                    o.reportIds << id;
        } else {
            const QSet<int> wanted(reports.cbegin(), reports.cend());
            for (int id : offered) // tree order, as the dialog imports them
                if (wanted.contains(id))
                    o.reportIds << id;
        }
        // Every report with a code is paired: the run looks its partner up again once it holds the
        // repository, so a partner another import added meanwhile is overwritten, not doubled.
        if (opts.contains("--sync-all"))
            for (const SyncCandidate &c : std::as_const(candidates))
                if (!c.code.isEmpty())
                    o.syncPairs.insert(c.idReport, c.code);
        // Every --sync id must have a partner, or an InvalidArgument is thrown; because started is
        // still false, that gives exit status 2.
        for (int id : sync) {
            const SyncCandidate c = byId.value(id);
            if (c.partnerId == 0)
                throw AppError(ErrorNumber::InvalidArgument,
                               QStringLiteral("Package report %1 %2 has no report with the same code in the repository.")
                                   .arg(id)
                                   .arg(quoted(c.name)));
            o.syncPairs.insert(id, c.code);
        }
    }
    // Without --macros, o.macros keeps whatever value ImportOptions starts with.
    if (opts.contains("--macros")) {
        o.macros = ImportOptions::Choice::Selected;
        o.macroIds = macros;
    }
    // Without either data-source option, Selected is set with an empty list, so no data source is
    // imported.
    if (opts.contains("--data-sources-for-reports")) {
        o.dataSources = ImportOptions::Choice::ForReports;
    } else {
        o.dataSources = ImportOptions::Choice::Selected;
        o.dataSourceIds = dataSources;
    }
    o.roles = opts.contains("--roles");
    o.users = opts.contains("--users");
    o.leaveBinned = opts.contains("--leave-binned");
    // From here on, any failure exits 1.
    started = true;

    const bool json = opts.contains("--json");
    // Planned only when asked for: a plain run needs no second pass over the package.
    const ImportPlan plan = json || dryRun ? PlanImport(db, o) : ImportPlan();
    if (dryRun) {
        // The dry run's outcome follows the plan: a refusal ranks above warnings, and warnings
        // above a finished run. The same ranking picks exit status 1, 3 or 0.
        const QString outcome = plan.refused() ? Exit::Refused
            : plan.hasWarnings()               ? TransferLog::FinishedWithWarnings
                                               : TransferLog::Finished;
        if (json) {
            QJsonObject doc = JsonOutput::plan(plan, outcome);
            doc.insert("dry_run", true);
            JsonOutput::print(doc);
        } else {
            printPlan(plan);
        }
        // The summary goes to stderr, so that stdout holds nothing but the plan.
        PrintError(QStringLiteral("Dry run: nothing was written."));
        PrintError(plan.refused() ? QStringLiteral("The import would be refused: %1 problem(s).").arg(plan.problems.size())
                   : plan.hasWarnings() ? QStringLiteral("The import would run, with warnings.")
                                        : QStringLiteral("The import would run."));
        return plan.refused() ? Exit::Failed : plan.hasWarnings() ? Exit::Warnings : Exit::Finished;
    }

    StderrProgress progress;
    bool stepFailed = false;
    // A failed step does not stop the run. It prints the error's lines and turns the result into
    // exit status 3.
    ImportRun run(db, o, &progress, [&](const AppError &e, const QString &origin) {
        stepFailed = true;
        PrintError(ErrorLines(e, origin));
    });
    try {
        // No record is asked back from runImport; the JSON printed here comes from the plan.
        TransferRecording::runImport(session, run, o, nullptr, [](const AppError &e) { PrintError(e.description); });
    } catch (const AppError &e) {
        if (json) { // the refusal for scripts too; the error's lines follow on stderr
            // A copy of the plan. When it lists no problems, the error's description is added as
            // one, so the JSON always names a reason. The outcome is refused when the plan was
            // refused, and failed otherwise. The rethrow then lets ImportCommand print the error's
            // lines and the nothing-imported line.
            ImportPlan failed = plan;
            if (failed.problems.isEmpty())
                failed.problems << e.description;
            JsonOutput::print(JsonOutput::plan(failed, plan.refused() ? Exit::Refused : TransferLog::Failed));
        }
        throw;
    }
    // Warnings the run gathered, such as rows left out, make the result incomplete even when no
    // step failed.
    const QStringList warnings = run.warnings();
    for (const QString &w : warnings)
        PrintError(w);
    const bool complete = !stepFailed && warnings.isEmpty();
    PrintError(complete ? QStringLiteral("Operation completed successfully.")
                        : QStringLiteral("Operation completed with warnings."));
    const int status = complete ? Exit::Finished : Exit::Warnings;
    if (json) {
        JsonOutput::print(JsonOutput::plan(withOutcome(plan, run),
                                           complete ? TransferLog::Finished : TransferLog::FinishedWithWarnings));
        return status;
    }
    QTextStream out(stdout);
    // One line per chosen report: its package id, its new repository id and its name. A
    // synchronised report is marked as such, and a report missing from reportMap is marked "left
    // unchanged".
    for (int id : o.reportIds) {
        const bool synced = run.synchronised(id);
        out << QStringLiteral("report %1 -> %2%3\t%4")
                   .arg(id)
                   .arg(run.reportMap.value(id))
                   .arg(synced ? QStringLiteral(" (synchronised)")
                               : !run.reportMap.contains(id) ? QStringLiteral(" (left unchanged)") : QString(),
                        reportNames.value(id))
            << Qt::endl;
    }
    // Data sources are listed in the order the run used them, and only those it mapped. A reused
    // one is marked as keeping its connection string.
    for (int id : std::as_const(run.dataSourcesUsed))
        if (run.dataSourceMap.contains(id))
            out << QStringLiteral("data source %1 -> %2%3\t%4")
                       .arg(id)
                       .arg(run.dataSourceMap.value(id))
                       .arg(run.dataSourcesReused.contains(id) ? QStringLiteral(" (existing, its connection string kept)") : QString(),
                            dataSourceNames.value(id))
                << Qt::endl;
    // Sorted by package id, so the role lines come out in a stable order.
    QList<int> roles = run.roleMap.keys();
    std::sort(roles.begin(), roles.end());
    for (int id : std::as_const(roles))
        out << QStringLiteral("role %1 -> %2\t%3").arg(id).arg(run.roleMap.value(id)).arg(roleNames.value(id)) << Qt::endl;
    return status;
}

static int runList(const QMap<QString, QString> &opts);

int ListCommand(const QStringList &args)
{
    // The list command prints ImportUsage for --help, the text that also describes list.
    if (args.contains(QStringLiteral("--help"))) {
        QTextStream(stdout) << ImportUsage();
        return 0;
    }
    QMap<QString, QString> opts;
    QString problem;
    if (!ParseOptions(args, {"--package", "--repository"}, opts, problem, {"--json"}))
        return usageError(QStringLiteral("list"), problem);
    if (!opts.contains("--package"))
        return usageError(QStringLiteral("list"), QStringLiteral("--package is required"));

    try {
        return runList(opts);
    } catch (const AppError &e) {
        PrintError(ErrorLines(e, QStringLiteral("list")));
        if (e.number == ErrorNumber::InvalidArgument)
            return Exit::BadArguments;
    } catch (const std::exception &e) {
        PrintError(ErrorLines(AppError(ErrorNumber::Generic, QString::fromLocal8Bit(e.what())), QStringLiteral("list")));
    }
    return Exit::Failed;
}

static int runList(const QMap<QString, QString> &opts)
{
    RepositorySession session;
    // The repository is optional and opened look-only. Without it, the candidates are loaded
    // against the package itself, and no partner columns are printed.
    if (opts.contains("--repository"))
        OpenRepositoryArgument(session, opts.value("--repository"), RepositorySession::OpenMode::LookOnly);
    OpenPackage package(opts.value("--package"));
    const PackageTree tree = LoadPackageTree(package.db);
    QHash<int, QString> categoryNames;
    for (const auto &c : tree.categories)
        categoryNames.insert(c.id, c.name.isNull() ? QStringLiteral("Unknown") : c.name);
    QHash<int, SyncCandidate> candidates;
    for (const SyncCandidate &c : LoadSyncCandidates(package.db, opts.contains("--repository") ? session.Connection() : package.db))
        candidates.insert(c.idReport, c);
    const bool withPartner = opts.contains("--repository");
    if (opts.contains("--json")) {
        const QJsonArray reports = JsonOutput::array(tree.reports, [&](const auto &r) {
            const SyncCandidate c = candidates.value(r.id);
            QJsonObject o{{"id", r.id},
                          {"name", r.name.isNull() ? QStringLiteral("Unknown") : r.name},
                          {"category", categoryNames.value(r.node)},
                          {"code", JsonOutput::textOrNull(c.code)}};
            if (withPartner) {
                o.insert("partner_id", JsonOutput::idOrNull(c.partnerId));
                o.insert("partner", JsonOutput::textOrNull(c.partnerName));
                o.insert("partner_in_recycle_bin", c.partnerBinned);
            }
            return o;
        });
        // The package's absolute path and its identity, or null, go alongside the reports.
        JsonOutput::print({{"package", QFileInfo(opts.value("--package")).absoluteFilePath()},
                           {"package_identity", JsonOutput::textOrNull(PackageIdentity::read(package.db))},
                           {"reports", reports}});
        return 0;
    }
    QTextStream out(stdout);
    // Tab-separated fields: the id, the name, the category and the code, followed by the partner
    // text when a repository was given.
    for (const auto &r : tree.reports) {
        const SyncCandidate c = candidates.value(r.id);
        QStringList fields = {QString::number(r.id), r.name.isNull() ? QStringLiteral("Unknown") : r.name,
                              categoryNames.value(r.node), c.code};
        if (withPartner)
            fields << PartnerText(c);
        out << fields.join(QLatin1Char('\t')) << Qt::endl;
    }
    return 0;
}
