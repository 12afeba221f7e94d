/*
 * Turns a command-line repository argument into an open session. Anything without a postgres or
 * postgresql scheme is opened as a file path. A server URI is split into host, port, user,
 * password and database, with query items taking precedence over the URI parts; the remaining
 * items become driver options. ReadPasswordFile and WithPassword let a password come from a file
 * and be put into the URI before it is opened.
 */
#include "RepositoryArgument.h"

#include "AppError.h"
#include "RepositorySession.h"

#include <QFile>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

static bool isServerUri(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // The scheme is compared case-insensitively. A path such as /data/repo.db has no scheme and
    // opens as a file.
    return scheme == QLatin1String("postgresql") || scheme == QLatin1String("postgres");
}

// A connection parameter value as the client library reads it: quoted when it needs to be.
static QString parameterValue(const QString &value)
{
    // A value without a space, quote or backslash passes unchanged. Anything else is quoted with
    // its backslashes and quotes escaped: "my app" becomes 'my app', O'Neil becomes 'O\'Neil', and
    // an empty value becomes ''.
    if (!value.isEmpty() && !value.contains(QLatin1Char(' ')) && !value.contains(QLatin1Char('\''))
        && !value.contains(QLatin1Char('\\')))
        return value;
    QString v = value;
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    v.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

void OpenRepositoryArgument(RepositorySession &session, const QString &text, RepositorySession::OpenMode mode)
{
    // The mode is set first, because the open that follows reads it.
    session.setOpenMode(mode);
    const QUrl url(text);
    if (!isServerUri(url)) {
        session.OpenFile(text);
        return;
    }
    const QUrlQuery query(url);
    auto item = [&](const char *name, const QString &fallback) {
        const QString key = QLatin1String(name);
        // A query item wins over the URI part, even when the item is empty. For example,
        // ?host=/var/run/postgresql replaces the URI's host with a socket folder.
        return query.hasQueryItem(key) ? query.queryItemValue(key, QUrl::FullyDecoded) : fallback;
    };
    const QString host = item("host", url.host());
    // A missing or non-numeric port gives 0, and OpenServer then leaves the driver's default.
    const int port = item("port", QString::number(qMax(url.port(0), 0))).toInt();
    const QString user = item("user", url.userName(QUrl::FullyDecoded));
    const QString password = item("password", url.password(QUrl::FullyDecoded));
    // The path "/sales" gives "sales". An empty path leaves the database for the client library to
    // fill in.
    const QString database = item("dbname", url.path(QUrl::FullyDecoded).mid(1));
    static const QStringList mapped{QStringLiteral("host"), QStringLiteral("port"), QStringLiteral("user"),
                                    QStringLiteral("password"), QStringLiteral("dbname")};
    QStringList options;
    // Mapped items are skipped, so they do not reach the driver a second time.
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (mapped.contains(name))
            continue;
        // The server driver separates its options with ';'.
        if (value.contains(QLatin1Char(';')) || name.contains(QLatin1Char(';')) || name.contains(QLatin1Char('=')))
            throw AppError(ErrorNumber::InvalidArgument,
                           QStringLiteral("The connection parameter '%1' of the URI cannot be used.").arg(name));
        options << name + QLatin1Char('=') + parameterValue(value);
    }
    // ?service=main&sslmode=require becomes "service=main;sslmode=require".
    session.OpenServer(host, port, database, user, password, options.join(QLatin1Char(';')));
}

QString ReadPasswordFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(ErrorNumber::InvalidArgument,
                       QStringLiteral("The password file '%1' cannot be read: %2").arg(path, file.errorString()));
    // Only the first line is read, up to 64 KiB. Trailing CR and LF are stripped, so either line
    // ending works; leading spaces are kept.
    QByteArray line = file.readLine(64 * 1024);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        throw AppError(ErrorNumber::InvalidArgument, QStringLiteral("The password file '%1' holds no password.").arg(path));
    return QString::fromUtf8(line);
}

QString WithPassword(const QString &uri, const QString &password)
{
    QUrl url(uri);
    if (!isServerUri(url))
        throw AppError(ErrorNumber::InvalidArgument,
                       QStringLiteral("A password file serves a PostgreSQL repository (postgresql://...), not a file."));
    if (!url.password().isEmpty() || QUrlQuery(url).hasQueryItem(QStringLiteral("password")))
        throw AppError(ErrorNumber::InvalidArgument,
                       QStringLiteral("The URI already holds a password; give it either there or in the password file."));
    // The password is set decoded and written out fully encoded, so characters such as @ or /
    // survive the FullyDecoded reading in OpenRepositoryArgument.
    url.setPassword(password, QUrl::DecodedMode);
    return url.toString(QUrl::FullyEncoded);
}
