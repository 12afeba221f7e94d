/*
 * Holds one repository connection, either to an SQLite file or to a PostgreSQL server, under a Qt
 * connection name unique to the session. OpenFile and OpenServer close any earlier connection and
 * open the new one. In Prepare mode they add the user key, transfer log and change log; otherwise
 * they only check what exists. Connection() hands out the live handle and reopens it after loss,
 * probing a server connection after idle time. Every query method goes through it. CurrentUserId
 * caches the administrator's row until the connection is reset, and the change-log methods do
 * nothing while the log is off.
 */
#include "RepositorySession.h"

#include "AppError.h"
#include "ChangeLog.h"
#include "PackageFile.h"
#include "Schema.h"
#include "ServerLink.h"
#include "Sql.h"
#include "TransferLogTables.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

// Shared by every session in the process to keep Qt connection names distinct. fetchAndAddRelaxed
// returns the old value, so probes use the raw count while sessions add one.
static QAtomicInt sessionCounter;

// An empty file, or an SQLite file without a single table of the layout.
static bool holdsNoTables(const QString &path)
{
    const QFileInfo info(path);
    // A folder or missing path gives false, so the caller keeps the original open error.
    if (!info.isFile())
        return false;
    if (info.size() == 0)
        return true;
    const QString connection = QStringLiteral("velmora-look-%1").arg(sessionCounter.fetchAndAddRelaxed(1));
    bool none = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        // Read-only, so the probe cannot create or change the file.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            // The escaped underscore matches literally, and lower() makes the match
            // case-insensitive. A failing query leaves `none` false.
            none = q.exec(QStringLiteral("Select count(*) From sqlite_master Where type = 'table' And lower(name) Like 'zat\\_%' Escape '\\'"))
                && q.next() && q.value(0).toInt() == 0;
        }
    }
    // The handle went out of scope in the block above, so Qt does not find the connection still in
    // use when it is removed.
    QSqlDatabase::removeDatabase(connection);
    return none;
}

static void addTransferLog(const QSqlDatabase &db)
{
    // A login that may not create tables still works with the repository; only its transfers
    // then go unrecorded, and recording says so.
    try {
        TransferLogTables::ensure(db);
    } catch (const AppError &) {
    }
}

// The random token marks this console's rows in the change log, so ChangedSince can skip its own
// changes.
RepositorySession::RepositorySession()
    : m_connectionName(QStringLiteral("velmora-session-%1").arg(sessionCounter.fetchAndAddRelaxed(1) + 1)),
      m_dbPassword(QString::fromLatin1(Schema::PackagePassword)),
      m_sessionToken(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

RepositorySession::~RepositorySession() { ResetConnection(); }

QString RepositorySession::LoginName() const
{
    // On a server this is the login given, or the one the server reported.
    if (m_kind != FileDatabase)
        return m_login;
    // Tries USER first, then USERNAME, then the account of the effective user, and last "admin".
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    // Started without a login environment (a service, a desktop launcher): the account itself.
    if (user.isEmpty())
        if (const passwd *account = getpwuid(geteuid()))
            user = QString::fromLocal8Bit(account->pw_name);
    if (user.isEmpty())
        user = QStringLiteral("admin");
    return user;
}

// The person's name the system keeps for the account running the program ("Ana Pop,,,").
static QPair<QString, QString> accountPersonName()
{
    const passwd *account = getpwuid(geteuid());
    if (!account || !account->pw_gecos)
        return {};
    // Takes the text before the first comma, and the last word becomes the last name. For example,
    // "Ana Maria Pop,,," gives ("Ana Maria", "Pop"); a single word gives that word and an empty
    // last name.
    const QString full = QString::fromLocal8Bit(account->pw_gecos).section(QLatin1Char(','), 0, 0).simplified();
    const qsizetype space = full.lastIndexOf(QLatin1Char(' '));
    return space < 0 ? qMakePair(full, QString()) : qMakePair(full.left(space), full.mid(space + 1));
}

QString RepositorySession::RepositoryLocation() const
{
    if (m_kind == FileDatabase)
        return m_path;
    // Host db1, port 5432 and database sales give \\db1:5432\sales. An unset port shows as 0.
    return QStringLiteral("\\\\%1:%2\\%3").arg(m_server).arg(m_port).arg(m_database);
}

bool RepositorySession::IsOpen() const
{
    // The contains check comes first, so database() is never asked for a name that was never
    // added.
    return QSqlDatabase::contains(m_connectionName) && QSqlDatabase::database(m_connectionName, false).isOpen();
}

void RepositorySession::ResetConnection()
{
    PackageFile::close(m_connectionName);
    // The cached id belongs to the closed repository, so it is cleared and looked up again on the
    // new one.
    m_currentUserId = 0;
}

void RepositorySession::setServer(const QString &host, int port, const QString &database, const QString &login,
                                  const QString &password)
{
    m_server = host;
    m_port = port;
    m_database = database;
    m_login = login;
    m_loginPassword = password;
}

QSqlDatabase RepositorySession::openFileConnection(const QString &path, bool createIfMissing)
{
    if (path.isEmpty())
        throw AppError(ErrorNumber::NotConnected, QStringLiteral("No repository file was given."));
    // Missing folders are created, and the file is made with the full layout before it is opened.
    if (createIfMissing && !QFileInfo::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        CreateDatabase(path);
    }
    QSqlDatabase db;
    try {
        db = PackageFile::openForWriting(path, m_dbPassword, m_connectionName);
    } catch (const AppError &e) {
        // Only in LookOnly does a BadFile error on an empty or tableless file become a plainer
        // message. Every other error is rethrown unchanged.
        if (m_openMode == OpenMode::LookOnly && e.number == ErrorNumber::BadFile && holdsNoTables(path))
            throw AppError(ErrorNumber::InvalidArgument, QStringLiteral("The file '%1' holds no Velmora repository.").arg(path));
        throw;
    }
    // Only Prepare writes. LookOnly just notes whether the change log exists.
    if (m_openMode == OpenMode::Prepare) {
        Schema::ensureUserKey(db);
        addTransferLog(db);
        m_changeLog = ChangeLog::ensure(db);
    } else {
        m_changeLog = ChangeLog::exists(db);
    }
    // -1 means no data_version has been seen yet, so MayHaveChanged reports a change once after
    // each open.
    m_dataVersion = -1;
    return db;
}


void RepositorySession::OpenFile(const QString &path, bool createIfMissing)
{
    // Items cut or copied in the repository open until now cannot be pasted into another one.
    navigatorClipboard = {};
    // A throwing open leaves m_kind and m_path as they were, but the old connection is already
    // closed.
    ResetConnection();
    openFileConnection(path, createIfMissing);
    m_kind = FileDatabase;
    m_path = path;
}

void RepositorySession::ensureServerLayout(QSqlDatabase &db)
{
    // Case-insensitive, because PostgreSQL folds unquoted names to lower case.
    const bool empty = !db.tables().contains(QStringLiteral("zat_category"), Qt::CaseInsensitive);
    // LookOnly never creates anything. An empty database gives InvalidArgument, and a partial
    // layout gives BadFile naming at most five missing tables.
    if (m_openMode == OpenMode::LookOnly) {
        if (empty)
            throw AppError(ErrorNumber::InvalidArgument,
                           QStringLiteral("The database '%1' holds no Velmora repository.").arg(m_database));
        const QStringList missing = Schema::missingLayout(db);
        if (!missing.isEmpty())
            throw AppError(ErrorNumber::BadFile,
                           QStringLiteral("The database '%1' is not a Velmora repository (missing: %2).")
                               .arg(m_database, missing.mid(0, 5).join(QStringLiteral(", "))));
        return;
    }
    // A new, empty server database is given the layout on first connect.
    if (empty) {
        // Returns before the missingLayout check, since the layout was just created.
        Schema::create(db);
        Schema::seed(db, m_dbPassword);
        addTransferLog(db);
        return;
    }
    const QStringList missing = Schema::missingLayout(db);
    if (!missing.isEmpty())
        throw AppError(ErrorNumber::BadFile,
                       QStringLiteral("The database '%1' is not a Velmora repository (missing: %2).")
                           .arg(m_database, missing.mid(0, 5).join(QStringLiteral(", "))));
    addTransferLog(db);
}

void RepositorySession::OpenServer(const QString &host, int port, const QString &database, const QString &login,
                                   const QString &password, const QString &options)
{
    navigatorClipboard = {};
    // Only an explicit open clears the clipboard; reconnects made by Connection() keep it.
    openServerConnection(host, port, database, login, password, options);
}

void RepositorySession::openServerConnection(const QString &host, int port, const QString &database,
                                             const QString &login, const QString &password, const QString &options)
{
    ResetConnection();
    // The earlier connection of this name was removed by ResetConnection just before.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
    db.setHostName(host);
    // Port 0 leaves the driver's default.
    if (port > 0)
        db.setPort(port);
    db.setDatabaseName(database);
    db.setUserName(login);
    db.setPassword(password);
    db.setConnectOptions(options);
    if (!db.open()) {
        const QString why = Sql::errorText(db.lastError());
        // The handle is dropped before ResetConnection removes the connection.
        db = QSqlDatabase();
        ResetConnection();
        QString text = QStringLiteral("Cannot connect to the server: ") + why;
        // The hint is added only when the server's message names a missing or rejected password.
        if (why.contains(QLatin1String("no password supplied")) || why.contains(QLatin1String("password authentication failed")))
            text += QStringLiteral(" Give the login's password in the connect dialog or with --password-file, or keep it "
                                   "in PGPASSWORD or ~/.pgpass.");
        throw AppError(ErrorNumber::NotConnected, text);
    }
    QString actualDatabase = database, actualLogin = login;
    try {
        // What the client library filled in is needed by name: the login is who the
        // administrator is, the database is shown in the status bar.
        if (actualDatabase.isEmpty() || actualLogin.isEmpty()) {
            QSqlQuery q = Sql::exec(db, QStringLiteral("Select current_database(), current_user"));
            if (q.next()) {
                actualDatabase = q.value(0).toString();
                actualLogin = q.value(1).toString();
            }
        }
        // Set before ensureServerLayout, whose messages name the database.
        m_database = actualDatabase;
        ensureServerLayout(db);
        if (m_openMode == OpenMode::Prepare) {
            Schema::ensureUserKey(db);
            m_changeLog = ChangeLog::ensure(db);
        } else {
            m_changeLog = ChangeLog::exists(db);
        }
    } catch (...) {
        db = QSqlDatabase();
        ResetConnection();
        throw;
    }
    // The password and options are kept so that Connection() can reopen with them.
    setServer(host, port, actualDatabase, actualLogin, password);
    m_serverOptions = options;
    m_kind = ServerDatabase;
}

QSqlDatabase RepositorySession::Connection()
{
    if (IsOpen()) {
        bool alive = true;
        {
            QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
            // Only server connections are probed, and only when never used or idle for at least
            // m_idleCheckMs.
            const bool unused = m_kind == ServerDatabase && (!m_lastUse.isValid() || m_lastUse.elapsed() >= m_idleCheckMs);
            m_lastUse.start();
            // Only between transactions: a new connection in the middle of one would lose its work.
            if (!unused || !ServerLink::isIdle(db))
                return db;
            QSqlQuery probe(db);
            // A failed probe counts as lost only when the driver also reports the connection
            // closed.
            alive = probe.exec(QStringLiteral("Select 1")) || db.isOpen();
        }
        if (alive)
            return QSqlDatabase::database(m_connectionName, false);
    }
    m_lastUse.start();
    // A file is reopened without creating it, so a deleted file is not silently replaced.
    if (m_kind == FileDatabase)
        return openFileConnection(m_path, false);
    try {
        openServerConnection(m_server, m_port, m_database, m_login, m_loginPassword, m_serverOptions);
    } catch (const AppError &e) {
        // The reopen error is rethrown as ConnectionLost, keeping its text and source.
        throw AppError(ErrorNumber::ConnectionLost,
                       QStringLiteral("The connection to the server was lost and could not be opened again (%1). Try again.")
                           .arg(e.description.simplified()),
                       e.source);
    }
    return QSqlDatabase::database(m_connectionName, false);
}

void RepositorySession::CreateDatabase(const QString &pathArg)
{
    // An empty argument means the session's own path.
    const QString path = pathArg.isEmpty() ? m_path : pathArg;
    if (path.isEmpty())
        throw AppError(ErrorNumber::InvalidArgument, QStringLiteral("No file name was given for the new database."));
    const QString connection = m_connectionName + QStringLiteral("-create");
    PackageFile::close(connection);
    // Removes the file and its SQLite side files, replacing any repository at that path. If any of
    // them cannot be removed, it stops with BadFile before anything is created.
    for (const QString &suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(path + suffix) && !QFile::remove(path + suffix))
            throw AppError(ErrorNumber::BadFile, QStringLiteral("The file '%1' cannot be replaced.").arg(path + suffix));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (!db.open()) {
            const QString why = db.lastError().text();
            db = QSqlDatabase();
            PackageFile::close(connection);
            throw AppError(ErrorNumber::BadFile, QStringLiteral("The file '%1' cannot be created: %2").arg(path, why));
        }
        try {
            Schema::create(db);
            // Seeded with the package password constant rather than m_dbPassword.
            Schema::seed(db, QString::fromLatin1(Schema::PackagePassword));
        } catch (...) {
            db = QSqlDatabase();
            PackageFile::close(connection);
            throw;
        }
    }
    PackageFile::close(connection);
}

int RepositorySession::CurrentUserId()
{
    // A zero id is not cached, so it is looked up again next time.
    if (m_currentUserId > 0)
        return m_currentUserId;
    QSqlDatabase db = Connection();
    const QString name = LoginName();
    const QString app = QString::fromLatin1(Schema::ConsoleAppName);
    // Two consoles may start together: each inserts only what is missing, then both take the
    // lowest id, so they agree on one application and, through the unique key, one user row.
    const QString appSql = QStringLiteral("Select Min(IdApp) From ZAT_App Where AppName = ?");
    // Min over no rows is Null, which reads as 0 and leads to the insert.
    int appId = Sql::scalar(db, appSql, {app}).toInt();
    if (appId == 0) {
        Sql::insert(db, "ZAT_App", "IdApp", {{"AppName", app}});
        appId = Sql::scalar(db, appSql, {app}).toInt();
    }
    const QString userSql =
        QStringLiteral("Select Min(IdUserApp) From ZAT_UserApp Where IdApp = %1 And %2 = ?").arg(appId).arg(Sql::userColumn());
    int userId = Sql::scalar(db, userSql, {name}).toInt();
    if (userId == 0) {
        // On a file repository the administrator is the account's person, named as the system names him.
        const auto [first, last] = m_kind == FileDatabase && name == LoginName() ? accountPersonName() : QPair<QString, QString>();
        // On Conflict Do Nothing lets a concurrent insert of the same login pass quietly, and the
        // re-read then finds whichever row exists.
        Sql::exec(db,
                  QStringLiteral("Insert Into ZAT_UserApp (IdApp, IdUser, %1, UserFName, UserLName, Password) "
                                 "Values (%2, 0, ?, ?, ?, ?) On Conflict Do Nothing")
                      .arg(Sql::userColumn())
                      .arg(appId),
                  {name, first.isEmpty() ? name : first, last, QString()});
        userId = Sql::scalar(db, userSql, {name}).toInt();
    }
    m_currentUserId = userId;
    return userId;
}

QSqlQuery RepositorySession::GetCompanies()
{
    return Sql::exec(Connection(), QStringLiteral("Select IdAuthor, Name From ZAT_Company Order By IdAuthor"));
}

void RepositorySession::SetFileServer(int companyId, int kind, const QString &, const QString &, const QString &path)
{
    // Only the path is stored; kind and the two unnamed strings are ignored.
    Q_UNUSED(kind);
    Sql::exec(Connection(), QStringLiteral("Update ZAT_Company Set FileServer = ? Where IdAuthor = %1").arg(companyId),
              {path});
}

QString RepositorySession::GetFileServer(int companyId)
{
    return Sql::scalar(Connection(), QStringLiteral("Select FileServer From ZAT_Company Where IdAuthor = %1").arg(companyId))
        .toString();
}

// Returns 0 while the log is off.
qint64 RepositorySession::LastChangeId() { return m_changeLog ? ChangeLog::lastId(Connection()) : 0; }

QList<ChangeLog::Change> RepositorySession::ChangesSince(qint64 since, int limit)
{
    return m_changeLog ? ChangeLog::since(Connection(), since, limit) : QList<ChangeLog::Change>();
}

ChangeLog::Change RepositorySession::ChangedSince(QChar kind, int id, qint64 since)
{
    return m_changeLog ? ChangeLog::latestOf(Connection(), kind, id, since, m_sessionToken) : ChangeLog::Change();
}

bool RepositorySession::MayHaveChanged()
{
    if (!m_changeLog)
        return false;
    // A server has no cheap version check here, so this always answers true and the caller asks
    // the log.
    if (m_kind != FileDatabase)
        return true;
    // Unchanged by this connection's own commits, moved on by every other connection's.
    const qint64 version = Sql::scalar(Connection(), QStringLiteral("Pragma data_version")).toLongLong();
    // The first look has nothing to compare with: the caller asks the log once.
    const bool changed = m_dataVersion < 0 || version != m_dataVersion;
    // Stored even when unchanged, so the next call compares with this look.
    m_dataVersion = version;
    return changed;
}

void RepositorySession::logChange(QChar kind, int item, int category, int oldCategory, const QString &action,
                                  const QString &name, const QString &detail)
{
    // The row is written on the current connection, inside whatever transaction is open there, so
    // a Save that rolls back loses its log row too. When CurrentUserId is not cached yet, its
    // inserts also run in that transaction.
    if (m_changeLog)
        ChangeLog::record(Connection(), m_sessionToken, CurrentUserId(), kind, item, category, oldCategory, action, name,
                          detail);
}
