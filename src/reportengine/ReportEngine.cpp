/*
 * Runs stored reports into files and registers documents as reports. Each entry loads a
 * ReportDefinition from the repository, which is found through the connection name saved by Init.
 * runDefinition then opens the data source and asks each variable through the prompter in the
 * definition's order. It runs the SQL view with the answers bound, writes the rows to a temporary
 * file beside the target and renames that file onto the target. Each entry clears, then records,
 * its outcome through written(). Without an installed prompter, a local FixedParameterValues with
 * no given values takes its place.
 */
#include "ReportEngine.h"

#include "DataSourceConnection.h"
#include "ReportDefinition.h"
#include "ReportWriter.h"
#include "repository/AppError.h"
#include "repository/Sql.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <filesystem>

namespace {

// Removes a temporary file unless the run got as far as moving it into place.
struct TempFileGuard {
    // While this holds a path, leaving the scope by return or exception deletes that file; the
    // path is cleared only after the rename succeeds.
    QString path;
    ~TempFileGuard()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

// Replaces characters that file names do not allow, and control characters, with underscores:
// "Q1/Q2: Sales" becomes "Q1_Q2_ Sales". A name that trims to nothing becomes "Report".
QString fileSafe(const QString &name)
{
    QString s = name;
    for (QChar &c : s)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 32)
            c = QLatin1Char('_');
    s = s.trimmed();
    return s.isEmpty() ? QStringLiteral("Report") : s;
}

using Values = QHash<QString, QVariant>; // by lower-cased variable name

QSqlQuery runBound(const QSqlDatabase &db, const QString &sql, const Values &values, const ReportDefinition &def,
                   const QString &what)
{
    const PositionalSql p = ToPositional(sql);
    QSqlQuery q(db);
    // Rows are read once, front to back, so a forward-only query is enough.
    q.setForwardOnly(true);
    auto failed = [&](const QSqlError &e) {
        return AppError(ErrorNumber::Database, QStringLiteral("The %1 failed on the data source '%2': %3")
                                                   .arg(what, def.dataSourceName, e.text()));
    };
    if (!q.prepare(p.text))
        throw failed(q.lastError());
    // Values are bound by position in the order ToPositional found the names, so a name used twice
    // is bound twice. The lookup ignores case because the values are keyed by lower-cased name.
    for (const QString &name : p.names) {
        const auto it = values.constFind(name.toLower());
        if (it == values.constEnd()) {
            // The two errors are kept apart: a variable of the report that is asked later than
            // this query needs it, and a name that is no variable at all.
            bool known = false;
            for (const ReportVariable &v : def.variables)
                known = known || v.name.compare(name, Qt::CaseInsensitive) == 0;
            throw AppError(ErrorNumber::InvalidArgument,
                           known ? QStringLiteral("The %1 uses :%2 before it has a value; make the variable depend on '%2'.")
                                       .arg(what, name)
                                 : QStringLiteral("The %1 uses :%2, which is not a variable of the data source '%3'.")
                                       .arg(what, name, def.dataSourceName));
        }
        q.addBindValue(*it);
    }
    if (!q.exec())
        throw failed(q.lastError());
    return q;
}

QList<LookupChoice> runLookup(const QSqlDatabase &db, const ReportVariable &v, const Values &values,
                              const ReportDefinition &def)
{
    QList<LookupChoice> choices;
    QSqlQuery q = runBound(db, v.lookupSql, values,  def,
                           QStringLiteral("lookup list of the variable '%1'").arg(v.name));
    // With two or more columns, the first gives the value and the second the shown text; with one
    // column, both are the value.
    const bool twoColumns = q.record().count() > 1;
    // At most 100000 choices are read; any further rows are ignored.
    while (q.next() && choices.size() < 100000) {
        LookupChoice c;
        // A date becomes ISO text, the same form ParseVariableValue binds a date in, so a chosen
        // date compares equal to a typed one.
        c.value = q.value(0).typeId() == QMetaType::QDate ? q.value(0).toDate().toString(Qt::ISODate) : q.value(0).toString();
        c.text = twoColumns ? q.value(1).toString() : c.value;
        choices << c;
    }
    return choices;
}

// Maps a file suffix, ignoring case, to a fixed number stored as the report's IdExtension; a
// suffix outside the listed groups gets 18.
int extensionIcon(const QString &suffix)
{
    const QString s = suffix.toLower();
    if (s == QLatin1String("xls") || s == QLatin1String("xlsx") || s == QLatin1String("xlsm") || s == QLatin1String("csv")
        || s == QLatin1String("ods"))
        return 10;
    if (s == QLatin1String("txt") || s == QLatin1String("log") || s == QLatin1String("tsv"))
        return 5;
    if (s == QLatin1String("doc") || s == QLatin1String("docx") || s == QLatin1String("odt") || s == QLatin1String("rtf"))
        return 19;
    if (s == QLatin1String("eml") || s == QLatin1String("msg"))
        return 21;
    return 18;
}

} // namespace

void ReportEngine::Init(const QSqlDatabase &connection, int companyId)
{
    // Only the name is kept: a held copy would keep the connection in use after the repository
    // is closed or another one opened.
    m_connectionName = connection.connectionName();
    m_companyId = companyId;
    m_initialised = true;
}

QSqlDatabase ReportEngine::repository() const
{
    // The connection is looked up by name on every call, without opening it. A call before Init,
    // or after the repository was closed or removed, therefore ends in the NotConnected error.
    QSqlDatabase db = m_initialised ? QSqlDatabase::database(m_connectionName, false) : QSqlDatabase();
    if (!db.isOpen())
        throw AppError(ErrorNumber::NotConnected, QStringLiteral("The report engine has no open repository connection."));
    return db;
}

QString ReportEngine::destinationOf(const ReportDefinition &def)
{
    QString p = def.filePath.trimmed();
    // Example: a workbook report "Sales" with an empty FilePath becomes "Sales", then
    // "Sales.xlsx", and is then placed under the base folder below.
    if (p.isEmpty())
        p = fileSafe(def.name.isEmpty() ? QStringLiteral("Report %1").arg(def.id) : def.name);
    const QString suffix = QFileInfo(p).suffix().toLower();
    // A text report keeps any suffix it has; it gets ".txt" only when it has none.
    if (def.isText()) {
        if (suffix.isEmpty())
            p += QLatin1String(".txt");
    } else if (suffix != QLatin1String("xlsx")) {
        // The file is an .xlsx workbook whatever the stored name says.
        if (suffix == QLatin1String("xls") || suffix == QLatin1String("xlsm") || suffix == QLatin1String("xlsb"))
            p.chop(suffix.size() + 1);
        p += QLatin1String(".xlsx");
    }
    if (QDir::isRelativePath(p)) {
        QString base;
        // The company's FileServer is read only for a positive company id; an empty or blank value
        // falls back to the Documents folder.
        if (m_companyId > 0)
            base = Sql::scalar(repository(), QStringLiteral("Select FileServer From ZAT_Company Where IdAuthor = %1")
                                                 .arg(m_companyId)).toString().trimmed();
        if (base.isEmpty())
            base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        p = QDir(base).filePath(p);
    }
    // cleanPath removes "." and ".." parts and doubled separators.
    return QDir::cleanPath(p);
}

QString ReportEngine::DestinationPath(int reportId)
{
    return destinationOf(LoadReportDefinition(repository(), reportId));
}

QString ReportEngine::scratchPath(const ReportDefinition &def)
{
    // The folder is not created here; runDefinition's mkpath creates it before writing.
    const QString dir = QDir(QDir::tempPath()).filePath(QStringLiteral("Velmora"));
    const QString base = fileSafe(def.name.isEmpty() ? QStringLiteral("Report %1").arg(def.id) : def.name) + QLatin1Char(' ')
                       + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString ext = def.isText() ? QStringLiteral(".txt") : QStringLiteral(".xlsx");
    QString p = QDir(dir).filePath(base + ext);
    // A name that already exists, such as from a second run within the same second, gets " (2)",
    // then " (3)" and so on before the suffix.
    for (int n = 2; QFileInfo::exists(p); ++n)
        p = QDir(dir).filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(ext));
    return p;
}

// The folder relative data-source files are taken from: a file repository's own.
static QString fileFolder(const QSqlDatabase &repository)
{
    // Any other driver gives an empty folder, so relative file paths stay relative to the working
    // directory.
    return repository.driverName() == QLatin1String("QSQLITE") ? QFileInfo(repository.databaseName()).absolutePath()
                                                                : QString();
}

static QString runDefinition(const ReportDefinition &def, const QString &fileFolder, QString target,
                             ReportParameterPrompter &prompter)
{
    // The connection lives until this function returns, so the query below stays usable while the
    // file is written.
    DataSourceConnection source(def.connectionString, def.isJet, def.dataSourceName, fileFolder);
    const QSqlDatabase db = source.database();

    Values values;
    for (const ReportVariable &v : def.variables) {
        QList<LookupChoice> choices;
        // A lookup runs only when the prompter wants one. It sees the answers given so far, so its
        // SQL can use earlier variables.
        if (!v.lookupSql.trimmed().isEmpty() && prompter.wantsLookup(v))
            choices = runLookup(db, v, values, def);
        QString answer = v.defaultValue;
        QString problem;
        // Asks again until the answer parses. The parser's problem text goes back to the prompter
        // with the refused answer still in `answer`. A false return is a cancel, and nothing is
        // written.
        for (;;) {
            if (!prompter.askVariable(v, choices, answer, problem))
                return QString();
            QVariant value;
            if (ParseVariableValue(v, answer, value, problem)) {
                values.insert(v.name.toLower(), value);
                break;
            }
        }
    }

    // The view runs only after every variable has an answer, so it can use all of them.
    QSqlQuery query = runBound(db, def.sql, values, def, QStringLiteral("SQL view of the report '%1'").arg(def.name));

    const QFileInfo info(target);
    // The target must not be a folder, and its folder is created when missing.
    if (info.isDir())
        throw AppError(ErrorNumber::InvalidArgument,
                       QStringLiteral("The destination '%1' is a folder, not a file.").arg(target));
    if (!QDir().mkpath(info.absolutePath()))
        throw AppError(ErrorNumber::Generic,
                       QStringLiteral("The folder '%1' cannot be created for the report's file.").arg(info.absolutePath()));
    // The temporary file sits in the target's own folder, so the final rename stays on one file
    // system. Its name starts with ".~" followed by the target's name.
    QTemporaryFile reserve(QDir(info.absolutePath()).filePath(QStringLiteral(".~%1.XXXXXX").arg(info.fileName())));
    // Auto-remove is off because the file must survive close() and be written by name; the guard
    // removes it instead.
    reserve.setAutoRemove(false);
    if (!reserve.open())
        throw AppError(ErrorNumber::Generic,
                       QStringLiteral("The file '%1' cannot be written: %2").arg(target, reserve.errorString()));
    TempFileGuard guard{reserve.fileName()};
    // QTemporaryFile creates the file readable by its owner only, and the renamed file keeps these
    // wider read permissions.
    reserve.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                           | QFileDevice::ReadOther);
    // The handle is closed because the writers are given the path, not this handle.
    reserve.close();

    if (def.isText())
        WriteTextFile(guard.path, def, query);
    else
        WriteWorkbook(guard.path, def, query);

    std::error_code ec;
    // The rename replaces an existing target. If it fails, the guard still deletes the temporary
    // file.
    std::filesystem::rename(std::filesystem::path(guard.path.toStdString()),
                            std::filesystem::path(info.absoluteFilePath().toStdString()), ec);
    if (ec)
        throw AppError(ErrorNumber::Generic, QStringLiteral("The file '%1' cannot be replaced: %2")
                                                 .arg(target, QString::fromLocal8Bit(ec.message().c_str())));
    // From here on the file is the target, so the guard must not delete it.
    guard.path.clear();
    return info.absoluteFilePath();
}

QString ReportEngine::written(const QString &path)
{
    // An empty path records that nothing was written.
    m_lastOutput = path;
    m_lastWritten = !path.isEmpty();
    return path;
}

QString ReportEngine::Run(int reportId, const QString &outputPath, ReportParameterPrompter &prompter)
{
    // Cleared first, so a thrown error or a cancel leaves no stale output path behind.
    written(QString());
    const ReportDefinition def = LoadReportDefinition(repository(), reportId);
    QString target = outputPath;
    if (target.isEmpty()) {
        target = destinationOf(def);
        if (def.destinationAtRuntime) {
            target = prompter.askDestinationFile(target);
            // An empty answer from the save dialog cancels the run before the data source is
            // opened.
            if (target.isEmpty())
                return QString();
        }
    }
    return written(runDefinition(def, fileFolder(repository()), target, prompter));
}

QString ReportEngine::OpenReport(int reportId, bool show)
{
    FixedParameterValues defaults;
    // The fallback lives on the stack for this call only.
    ReportParameterPrompter &p = m_prompter ? *m_prompter : defaults;
    written(QString());
    const ReportDefinition def = LoadReportDefinition(repository(), reportId);
    // This always writes a fresh scratch path, never the destination, and opens the file only when
    // one was written and `show` is set.
    const QString path = written(runDefinition(def, fileFolder(repository()), scratchPath(def), p));
    if (!path.isEmpty() && show)
        p.openDocument(path);
    return path;
}

bool ReportEngine::Generate(int reportId, bool show, bool /*intoExisting*/, bool save, int /*reserved*/)
{
    FixedParameterValues defaults;
    ReportParameterPrompter &p = m_prompter ? *m_prompter : defaults;
    QString path;
    // With `save`, the destination is written through Run and asked for when the report wants it
    // chosen at run time. Without `save`, a scratch file is written. The intoExisting flag and the
    // last argument are not read.
    if (save) {
        path = Run(reportId, QString(), p);
    } else {
        written(QString());
        const ReportDefinition def = LoadReportDefinition(repository(), reportId);
        path = written(runDefinition(def, fileFolder(repository()), scratchPath(def), p));
    }
    if (path.isEmpty())
        return false;
    if (show)
        p.openDocument(path);
    return true;
}

void ReportEngine::OpenInExisting(int reportId)
{
    written(QString());
    const ReportDefinition def = LoadReportDefinition(repository(), reportId);
    // An existing destination file is opened unchanged, with lastOutputWritten left false. A
    // report whose destination is chosen at run time skips this check and is always generated.
    if (!def.destinationAtRuntime) {
        const QString dest = destinationOf(def);
        if (QFileInfo(dest).isFile()) {
            m_lastOutput = dest; // opened as it is, not written
            FixedParameterValues defaults;
            (m_prompter ? *m_prompter : defaults).openDocument(dest);
            return;
        }
    }
    Generate(reportId, true, true, true, 0);
}

int ReportEngine::ImportDocument(int categoryId, int, int, const QString &path, const QSqlDatabase &connection)
{
    // An empty or blank path imports nothing and returns 0.
    if (path.trimmed().isEmpty())
        return 0;
    const QFileInfo info(path);
    if (!info.isFile())
        throw AppError(ErrorNumber::InvalidArgument, QStringLiteral("The document '%1' does not exist.").arg(path));
    // The given connection is used when it is valid and open; otherwise the repository is used.
    QSqlDatabase db = connection.isValid() && connection.isOpen() ? connection : repository();
    QSqlQuery c = Sql::exec(db, QStringLiteral("Select IsDeleted From ZAT_Category Where IdCateg = %1").arg(categoryId));
    // Refused when the category does not exist, is marked deleted, or is category 2.
    if (!c.next() || categoryId == 2 || Sql::integer(c, "IsDeleted") != 0)
        throw AppError(ErrorNumber::InvalidArgument,
                       QStringLiteral("The category %1 cannot hold new reports.").arg(categoryId));
    // completeBaseName drops only the last suffix, so "Plan.final.xlsx" gives "Plan.final". A file
    // named ".xlsx" has an empty base, so the whole file name is used.
    const QString name = info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
    QDateTime now = QDateTime::currentDateTime();
    // Milliseconds are dropped; hours, minutes and seconds are kept.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    // When no transaction can be started, the two inserts run without one, and commit and rollback
    // are skipped.
    const bool tx = db.transaction();
    try {
        const int id = Sql::insert(db, "ZAT_Report", "IdReport",
                                   {{"Name", name}, {"FilePath", info.absoluteFilePath()}, {"Version", "Exchange"},
                                    {"Modified", Sql::dateValue(now)}, {"Description", ""}, {"IdCateg", categoryId},
                                    {"Macro", ""}, {"IsDeleted", 0}, {"ShowDeleted", 0}, {"DelExSheet", 0},
                                    {"DestinationFileAtRuntime", 0}, {"IdUserAppCheckOut", 0},
                                    {"IdExtension", extensionIcon(info.suffix())}});
        // The document goes last in its category: the highest SortNr of the category's reports
        // plus one. With no reports, Max gives NULL, toInt turns it into 0, and the document gets
        // 1.
        const int sortNr = Sql::scalar(db, QStringLiteral("Select Max(s.SortNr) From ZAT_Sort s Join ZAT_Report r "
                                                          "On s.ItemType = 'e' And s.IdItem = r.IdReport "
                                                          "Where r.IdCateg = %1").arg(categoryId)).toInt() + 1;
        Sql::insert(db, "ZAT_Sort", "IdSort", {{"ItemType", "e"}, {"IdItem", id}, {"SortNr", sortNr}});
        if (tx)
            db.commit();
        return id;
    } catch (...) {
        if (tx)
            db.rollback();
        throw;
    }
}
