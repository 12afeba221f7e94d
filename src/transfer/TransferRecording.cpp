/*
 * Wraps an export or import run so that each attempt, successful or failed, leaves one transfer
 * history row. runExport and runImport build a TransferLog::Run through begin and fill in the
 * options text, per-report lines, counts and outcome. They then hand the row to finish, which
 * stamps the end time, writes it through the session's connection and copies it to the caller's
 * recorded pointer. A failed run is recorded as Failed, and its exception is rethrown after the
 * row is written. Report names and codes come from the repository after an export and from the
 * package file for an import; PackageReader opens that file on a connection of its own.
 */
#include "TransferRecording.h"

#include "export/ExportRows.h"
#include "export/ExportRun.h"
#include "import/ImportRun.h"
#include "repository/AppError.h"
#include "repository/PackageFile.h"
#include "repository/PackageIdentity.h"
#include "repository/RepositorySession.h"
#include "repository/Schema.h"
#include "repository/Sql.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace TransferRecording {

namespace {

// Gives each PackageReader its own connection name, so two readers never share a named database
// connection; the atomic increment only has to keep the numbers distinct.
QAtomicInt packageCounter;

// The package read back for names, codes and counts; a package that cannot be read leaves them out.
class PackageReader {
public:
    // fetchAndAddRelaxed returns the value before the increment, so the first reader's suffix is
    // 1. A package that fails to open throws AppError, which is swallowed here; m_db then stays
    // closed and isOpen reports false, which every caller checks before reading.
    explicit PackageReader(const QString &path)
        : m_connection(QStringLiteral("velmora-log-package-%1").arg(packageCounter.fetchAndAddRelaxed(1) + 1))
    {
        try {
            m_db = PackageFile::openForReading(path, QString::fromLatin1(Schema::PackagePassword), m_connection);
        } catch (const AppError &) {
        }
    }
    // The handle is reset before the named connection is closed, so this object holds no live
    // QSqlDatabase for a connection that is being removed.
    ~PackageReader()
    {
        m_db = QSqlDatabase();
        PackageFile::close(m_connection);
    }
    bool isOpen() const { return m_db.isOpen(); }
    const QSqlDatabase &db() const { return m_db; }
    // The table name is pasted into the statement rather than bound, so callers pass literal table
    // names; an empty table counts as 0.
    int count(const char *table) const
    {
        return Sql::scalar(m_db, QStringLiteral("Select Count(*) From %1").arg(QLatin1String(table))).toInt();
    }

private:
    QString m_connection;
    QSqlDatabase m_db;
};

// Name and SyncronizeCode of one report; a report missing from the query result is looked up as a
// default row with null strings.
struct ReportRow {
    QString name;
    QString code;
};

// Name and code of each report, read in chunks so that long id lists keep statements short.
QHash<int, ReportRow> reportRows(const QSqlDatabase &db, const QList<int> &ids)
{
    QHash<int, ReportRow> rows;
    for (const QList<int> &chunk : ExportRows::chunks(ids)) {
        // Sql::idList supplies the condition that follows the IdReport column for the current
        // chunk.
        QSqlQuery q = Sql::exec(db, QStringLiteral("Select IdReport, Name, SyncronizeCode From ZAT_Report Where IdReport ")
                                        + Sql::idList(chunk));
        while (q.next())
            rows.insert(Sql::integer(q, "IdReport"), {Sql::text(q, "Name"), Sql::text(q, "SyncronizeCode")});
    }
    return rows;
}

// Keeps the first occurrence of each id in its original order: {5, 3, 5, 7} gives {5, 3, 7}. Both
// the options text and the history lines use it, so a report picked twice is counted and recorded
// once.
QList<int> unique(const QList<int> &ids)
{
    QList<int> out;
    QSet<int> seen;
    for (int id : ids)
        if (!seen.contains(id)) {
            seen.insert(id);
            out << id;
        }
    return out;
}

QString yesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

// Formats a macro or data-source choice: for-reports when the mode follows the reports, otherwise
// the chosen ids joined by commas (4,9), or none when the list is empty. Unlike the report count,
// these ids are listed as given, duplicates included.
QString choice(bool forReports, const QList<int> &ids)
{
    if (forReports)
        return QStringLiteral("for-reports");
    QStringList parts;
    for (int id : ids)
        parts << QString::number(id);
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QLatin1Char(','));
}

// An AppError keeps its number and description; any other exception becomes a Generic error whose
// text is what(), decoded with the local 8-bit encoding.
AppError describe(const std::exception &failure)
{
    if (const auto *known = dynamic_cast<const AppError *>(&failure))
        return *known;
    return AppError(ErrorNumber::Generic, QString::fromLocal8Bit(failure.what()));
}

// A non-empty package path is made absolute, so the history names the file independently of the
// working directory; an empty path is kept as it is.
TransferLog::Run begin(RepositorySession &session, const QString &direction, const QString &packagePath)
{
    TransferLog::Run r;
    r.started = QDateTime::currentDateTime();
    r.user = session.LoginName();
    r.direction = direction;
    r.packagePath = packagePath.isEmpty() ? packagePath : QFileInfo(packagePath).absoluteFilePath();
    return r;
}

// Writing the history must not turn a finished transfer into a failure. Any exception from
// TransferLog::record is reported through historyFailure as a Database error when a handler is
// given, and is otherwise dropped. recorded receives the run either way, finish time included.
void finish(RepositorySession &session, TransferLog::Run &r, TransferLog::Run *recorded,
            const HistoryFailure &historyFailure)
{
    r.finished = QDateTime::currentDateTime();
    try {
        TransferLog::record(session.Connection(), r);
    } catch (const std::exception &e) {
        if (historyFailure)
            historyFailure(AppError(ErrorNumber::Database,
                                    QStringLiteral("The transfer history could not be written: ") + describe(e).description));
    }
    if (recorded)
        *recorded = r;
}

const QString Completed = QStringLiteral("Operation completed successfully.");

// With warnings {"A.", "B."} the result is the completion sentence followed by " A. B.".
QString finishedMessage(const QStringList &warnings)
{
    return warnings.isEmpty() ? Completed : Completed + QLatin1Char(' ') + warnings.join(QLatin1Char(' '));
}

} // namespace

// Builds the one-line export summary for the history: the report count after duplicates are
// removed, yes/no flags, and the macro and data-source choices. include-users is appended only
// when users are exported and at least one name is given.
QString optionsText(const ExportOptions &o)
{
    QString text = QStringLiteral("reports=%1 folders=%2 macros=%3 data-sources=%4 roles=%5 users=%6")
        .arg(unique(o.reportIds).size())
        .arg(yesNo(o.folders), choice(o.macroMode == ExportOptions::MacroMode::ForReports, o.macroIds),
             choice(o.dataSourceMode == ExportOptions::DataSourceMode::ForReports, o.dataSourceIds), yesNo(o.roles),
             yesNo(o.users));
    if (o.users && !o.includeUsers.isEmpty())
        text += QStringLiteral(" include-users=") + o.includeUsers.join(QLatin1Char(','));
    return text;
}

QString optionsText(const ImportOptions &o)
{
    // The arg chain fills %1 with the destination category, %2 with the unique report count, %3 to
    // %7 from the multi-argument call in order, and %8 with the number of sync pairs.
    return QStringLiteral("category=%1 reports=%2 folders=%3 data-sources=%4 macros=%5 roles=%6 users=%7 sync=%8")
        .arg(o.idCategDest)
        .arg(unique(o.reportIds).size())
        .arg(yesNo(o.folders),
             choice(o.dataSources == ImportOptions::Choice::ForReports, o.dataSourceIds),
             choice(o.macros == ImportOptions::Choice::ForReports, o.macroIds), yesNo(o.roles), yesNo(o.users))
        .arg(o.syncPairs.size());
}

void runExport(RepositorySession &session, ExportRun &run, const ExportOptions &options, TransferLog::Run *recorded,
               const HistoryFailure &historyFailure)
{
    TransferLog::Run r = begin(session, TransferLog::Export, options.packagePath);
    r.packageIdentity = run.packageIdentity;
    r.options = optionsText(options);
    // The macro step's failures do not end the run; the history names them beside the outcome.
    QStringList warnings;
    // The caller's handler is saved and chained, so step failures still reach it while they are
    // also collected as warnings.
    const auto stepFailure = run.onStepFailure;
    run.onStepFailure = [&](const AppError &e, const QString &origin) {
        warnings << origin + QStringLiteral(": ") + e.description;
        if (stepFailure)
            stepFailure(e, origin);
    };
    // Restore puts the caller's handler back when runExport leaves, by return or by rethrow. The
    // installed lambda captures this function's locals by reference and would otherwise outlive
    // them.
    struct Restore {
        ExportRun &run;
        decltype(ExportRun::onStepFailure) previous;
        ~Restore() { run.onStepFailure = previous; }
    } restore{run, stepFailure};

    auto addLines = [&](const QString &action) {
        // The package keeps the repository's ids; codes are read after the run, which may have given them.
        const QList<int> ids = unique(options.reportIds);
        QHash<int, ReportRow> rows;
        try {
            rows = reportRows(session.Connection(), ids);
        } catch (const AppError &) {
        }
        // A report whose row was not found, or every report when the query failed, still gets a
        // line, with empty code and name.
        for (int id : ids) {
            const ReportRow row = rows.value(id);
            r.lines << TransferLog::Line{id, row.code, row.name, 0, action};
        }
    };
    try {
        // On failure the history row is finished and written first; the bare throw then passes on
        // the original exception, with its type, to the caller.
        run.run();
    } catch (const std::exception &failure) {
        r.outcome = TransferLog::Failed;
        r.message = describe(failure).description;
        addLines(QStringLiteral("not exported"));
        finish(session, r, recorded, historyFailure);
        throw;
    }
    // Any step failure collected through the chained handler turns the outcome into
    // FinishedWithWarnings and appends its text to the message.
    r.outcome = warnings.isEmpty() ? TransferLog::Finished : TransferLog::FinishedWithWarnings;
    r.message = finishedMessage(warnings);
    addLines(QStringLiteral("exported"));
    // The package is opened only after a successful run. If it cannot be opened, or any count
    // fails, the counts keep their default values.
    const PackageReader package(options.packagePath);
    if (package.isOpen()) {
        try {
            // The counts follow the same order as the import's map sizes: reports, data sources,
            // variables, macro categories, macros, roles, apps and users.
            r.counts = {package.count("ZAT_Report"), package.count("ZAT_DataSource"), package.count("ZAT_Var"),
                        package.count("ZAT_CategMacros"), package.count("ZAT_Macros"), package.count("ZAT_Role"),
                        package.count("ZAT_App"), package.count("ZAT_UserApp")};
        } catch (const AppError &) {
        }
    }
    finish(session, r, recorded, historyFailure);
}

void runImport(RepositorySession &session, ImportRun &run, const ImportOptions &options, TransferLog::Run *recorded,
               const HistoryFailure &historyFailure)
{
    TransferLog::Run r = begin(session, TransferLog::Import, options.packagePath);
    r.options = optionsText(options);
    // Names, codes and the package identity are read from the package file, not from the
    // repository, because the report ids in the import options are the package's own ids. The
    // reader is opened again each time lines are built.
    auto addLines = [&](bool finished) {
        const QList<int> ids = unique(options.reportIds);
        QHash<int, ReportRow> rows;
        const PackageReader package(options.packagePath);
        if (package.isOpen()) {
            try {
                r.packageIdentity = PackageIdentity::read(package.db());
                rows = reportRows(package.db(), ids);
            } catch (const AppError &) {
            }
        }
        for (int id : ids) {
            const ReportRow row = rows.value(id);
            const int destination = finished ? run.reportMap.value(id) : 0;
            // Each report's action is chosen as follows. It is "not imported" after a failure and
            // "left unchanged" when reportMap has no destination (value 0). It is "overwrite" when
            // the report was synchronised and "add" otherwise. For example, id 12 mapped to 40 and
            // not synchronised gives add with destination 40.
            const QString action = !finished             ? QStringLiteral("not imported")
                                   : destination == 0    ? QStringLiteral("left unchanged")
                                   : run.synchronised(id) ? QStringLiteral("overwrite")
                                                                    : QStringLiteral("add");
            r.lines << TransferLog::Line{id, row.code, row.name, destination, action};
        }
    };
    try {
        run.run();
    } catch (const std::exception &failure) {
        // The import has rolled its rows back by now: the history row is written on its own.
        r.outcome = TransferLog::Failed;
        r.message = describe(failure).description;
        addLines(false);
        finish(session, r, recorded, historyFailure);
        throw;
    }
    // Rows left out, partners left unchanged or reports left without their data source are part
    // of the outcome, not a quiet success.
    const QStringList warnings = run.warnings(20);
    r.outcome = warnings.isEmpty() ? TransferLog::Finished : TransferLog::FinishedWithWarnings;
    // Unlike the export, whose warnings follow the completion sentence, import warnings follow a
    // "completed with warnings" prefix.
    r.message = warnings.isEmpty() ? Completed : QStringLiteral("Operation completed with warnings: ") + warnings.join(QLatin1Char(' '));
    addLines(true);
    // The counts are the sizes of the run's id maps, in the same order as the export's package
    // counts.
    r.counts = {int(run.reportMap.size()), int(run.dataSourceMap.size()), int(run.varMap.size()),
                int(run.macroCategMap.size()), int(run.macroMap.size()), int(run.roleMap.size()),
                int(run.appMap.size()), int(run.userMap.size())};
    finish(session, r, recorded, historyFailure);
}

} // namespace TransferRecording
