/*
 * Opens a report data source as a uniquely named Qt SQL connection, and rewrites named
 * placeholders as positional ones. The constructor uses SQLite for a "sqlite:" prefix or a bare
 * file path of a file database, and otherwise parses a PostgreSQL URI. It throws an AppError built
 * by refused() for any form it cannot use and for any open that fails. The destructor closes and
 * removes the named connection, and database() fetches it by that name. ToPositional scans the SQL
 * once, copying quoted parts as they are, blanking comments and replacing each ":Name" with "?"
 * while recording the names in order.
 */
#include "DataSourceConnection.h"

#include "repository/AppError.h"
#include "repository/Sql.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>

// fetchAndAddRelaxed gives every connection a distinct number, starting at 1, so no two live
// connections share a Qt connection name.
static QAtomicInt connectionCounter;

// Every open failure is InvalidArgument and names the data source, so the message tells which
// source failed and why.
static AppError refused(const QString &dataSource, const QString &why)
{
    return AppError(ErrorNumber::InvalidArgument,
                    QStringLiteral("The data source '%1' cannot be opened: %2").arg(dataSource, why));
}

DataSourceConnection::DataSourceConnection(const QString &connectionString, bool isJet, const QString &dataSourceName,
                                           const QString &fileFolder)
    : m_name(QStringLiteral("velmora-datasource-%1").arg(connectionCounter.fetchAndAddRelaxed(1) + 1))
{
    const QString cs = connectionString.trimmed();
    QString sqlitePath;
    // Example: "sqlite:data/a.db" gives "data/a.db", because mid(7) skips the seven-character
    // prefix. A bare path is taken only for a file database, and only when it looks like neither a
    // URI nor a key=value string.
    if (cs.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive))
        sqlitePath = cs.mid(7);
    else if (isJet && !cs.contains(QLatin1String("://")) && !cs.contains(QLatin1Char('=')) && !cs.isEmpty())
        sqlitePath = cs;

    if (!sqlitePath.isEmpty()) {
        // A relative path is joined to fileFolder when one is given; otherwise it stays relative
        // to the process's working directory.
        if (QDir::isRelativePath(sqlitePath) && !fileFolder.isEmpty())
            sqlitePath = QDir(fileFolder).filePath(sqlitePath);
        if (!QFileInfo(sqlitePath).isFile())
            throw refused(dataSourceName, QStringLiteral("the file '%1' does not exist.").arg(sqlitePath));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(sqlitePath);
        // Reports only read; a wrong path must not leave an empty database behind either.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open())
            throw refused(dataSourceName, Sql::errorText(db.lastError()));
        // The SQLite branch ends here; the URI handling below covers only the other forms.
        return;
    }

    // StrictMode marks a malformed URI invalid instead of correcting it, so it falls into the
    // refusal below.
    const QUrl url(cs, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres"))) {
        throw refused(dataSourceName,
                      cs.isEmpty() ? QStringLiteral("its connection string is empty.")
                                   : QStringLiteral("the connection string is neither \"sqlite:PATH\", a file path of a "
                                                    "file database, nor a PostgreSQL URI (postgresql://...)."));
    }
    const QUrlQuery query(url);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
    // Host, port, user and password each come from the query item of that name when present, else
    // from the URI's own part, so "?host=/socket/dir" can point at a socket folder.
    db.setHostName(query.hasQueryItem(QStringLiteral("host"))
                       ? query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded)
                       : url.host());
    // Without a port in the URI or the query, 5432 is used; a non-numeric port item gives 0
    // through toInt.
    db.setPort(query.hasQueryItem(QStringLiteral("port")) ? query.queryItemValue(QStringLiteral("port")).toInt()
                                                         : url.port(5432));
    db.setUserName(query.hasQueryItem(QStringLiteral("user"))
                       ? query.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded)
                       : url.userName(QUrl::FullyDecoded));
    db.setPassword(query.hasQueryItem(QStringLiteral("password"))
                       ? query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded)
                       : url.password(QUrl::FullyDecoded));
    // The leading slash of the path is dropped, so "/sales" gives "sales"; a dbname item overrides
    // it.
    QString database = url.path(QUrl::FullyDecoded).mid(1);
    if (query.hasQueryItem(QStringLiteral("dbname")))
        database = query.queryItemValue(QStringLiteral("dbname"), QUrl::FullyDecoded);
    db.setDatabaseName(database.isEmpty() ? db.userName() : database);
    db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    if (!db.open()) {
        // The driver's text names host and database, never the password.
        throw refused(dataSourceName, Sql::errorText(db.lastError()));
    }
}

DataSourceConnection::~DataSourceConnection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

// Looked up with open set to false, so this never reconnects a closed connection.
QSqlDatabase DataSourceConnection::database() const { return QSqlDatabase::database(m_name, false); }

static bool isNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
static bool isNamePart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

PositionalSql ToPositional(const QString &sql)
{
    PositionalSql out;
    out.text.reserve(sql.size());
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quoted text or identifier, with doubled quotes inside, is copied as it is.
            int j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    // A doubled quote is an escaped quote and does not end the text, so 'it''s'
                    // stays one quoted text.
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // For an unterminated quote, j stops at n and the rest of the statement is copied
            // unchanged.
            out.text += sql.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            // Comments are dropped: the drivers' own placeholder scans do not know them.
            int j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            // The blank keeps the tokens on either side of the comment apart.
            out.text += QLatin1Char(' ');
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment swallows the rest of the statement.
            j = j < 0 ? n : j + 2;
            out.text += QLatin1Char(' ');
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
            out.text += QLatin1String("::");
            i += 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameStart(sql[i + 1])
                   && (i == 0 || !isNamePart(sql[i - 1]))) {
            int j = i + 1;
            while (j < n && isNamePart(sql[j]))
                ++j;
            // A name used twice is recorded twice, once per place: ":A or :A" gives the names A
            // and A.
            out.names << sql.mid(i + 1, j - i - 1);
            out.text += QLatin1Char('?');
            i = j;
        } else {
            out.text += c;
            ++i;
        }
    }
    return out;
}
