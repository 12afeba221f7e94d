/*
 * Wraps QSqlQuery for the repository. Every statement goes through exec, which throws the AppError
 * built by failure instead of returning false, and the insert, update and reader helpers build on
 * it. Values are bound positionally, while table names, column names and ids are written into the
 * statement text. Dates are stored as "yyyy-MM-dd HH:mm:ss" text and read back by a hand-written
 * parser before Qt's parsers are tried. Transaction and Savepoint are scope guards that roll back
 * when destroyed unless committed or released.
 */
#include "Sql.h"

#include "AppError.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>

namespace Sql {

Dialect dialect(const QSqlDatabase &db)
{
    // Every driver other than QPSQL is treated as SQLite.
    return db.driverName() == QLatin1String("QPSQL") ? Dialect::Postgres : Dialect::Sqlite;
}

bool isPostgres(const QSqlDatabase &db) { return dialect(db) == Dialect::Postgres; }

// Double quotes turn the reserved word into an identifier on both PostgreSQL and SQLite.
QString userColumn() { return QStringLiteral("\"user\""); }

QString errorText(const QSqlError &err)
{
    // The database's own text is preferred; the driver's combined text is used only when that is
    // empty.
    QString text = err.databaseText().trimmed();
    if (text.isEmpty())
        text = err.text().trimmed();
    // One line, so that a message box's lines, a tool's failure lines and a history row stay whole.
    static const QRegularExpression lineBreak(QStringLiteral("\\s*\\n\\s*"));
    return text.replace(lineBreak, QStringLiteral(" "));
}

AppError failure(const QSqlQuery &q)
{
    const QSqlError err = q.lastError();
    const QString text = errorText(err);
    // The driver closes a connection the server dropped; the next command opens a new one.
    if (q.driver() && !q.driver()->isOpen())
        return AppError(ErrorNumber::ConnectionLost,
                        QStringLiteral("The connection to the server was lost (%1). Try again.").arg(text),
                        QStringLiteral("Velmora repository"));
    bool ok = false;
    // A native code that is not a whole number, for example one containing letters, or is 0,
    // becomes ErrorNumber::Database.
    int code = err.nativeErrorCode().toInt(&ok);
    if (!ok || code == 0)
        code = ErrorNumber::Database;
    return AppError(code, text, QStringLiteral("Velmora repository"));
}

QSqlQuery exec(const QSqlDatabase &db, const QString &sql, const QVariantList &binds)
{
    if (!db.isOpen())
        throw AppError(ErrorNumber::NotConnected, QStringLiteral("The database is not open."));
    QSqlQuery q(db);
    // Forward-only: results can only be walked forward with next(), never back.
    q.setForwardOnly(true);
    // Without binds the text runs unprepared; with binds it is prepared and the values are bound
    // in order to the "?" marks.
    if (binds.isEmpty()) {
        if (!q.exec(sql))
            throw failure(q);
        return q;
    }
    if (!q.prepare(sql))
        throw failure(q);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        throw failure(q);
    return q;
}

QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &binds)
{
    QSqlQuery q = exec(db, sql, binds);
    if (q.next())
        return q.value(0);
    // With no row, the invalid QVariant reads as 0 through toInt and as an empty string through
    // toString.
    return {};
}

QString placeholders(int n)
{
    // n of 0 or less gives an empty string.
    QStringList marks;
    for (int i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

QString columnName(const QString &c)
{
    // Only "User", in any letter case, is mapped to the quoted form; every other name passes
    // through unchanged.
    return c.compare(QLatin1String("User"), Qt::CaseInsensitive) == 0 ? userColumn() : c;
}

static QString insertText(const QString &table, const Values &values, QVariantList &binds)
{
    QStringList cols;
    // Columns and binds are appended in the same order, so each "?" from placeholders lines up
    // with its value.
    for (const auto &[name, value] : values) {
        cols << columnName(name);
        binds << value;
    }
    return QStringLiteral("Insert Into %1 (%2) Values (%3)")
        .arg(table, cols.join(QLatin1Char(',')), placeholders(int(values.size())));
}

int insert(const QSqlDatabase &db, const QString &table, const QString &idColumn, const Values &values)
{
    QVariantList binds;
    // An empty Values inserts a row of defaults. Either way the new id is read through RETURNING,
    // which the database must support.
    QString sql = values.isEmpty()
        ? QStringLiteral("Insert Into %1 Default Values").arg(table)
        : insertText(table, values, binds);
    sql += QStringLiteral(" Returning ") + idColumn;
    QSqlQuery q = exec(db, sql, binds);
    if (!q.next())
        throw AppError(ErrorNumber::Database, QStringLiteral("No id was returned for a new row of ") + table);
    return q.value(0).toInt();
}

void insertRow(const QSqlDatabase &db, const QString &table, const Values &values)
{
    QVariantList binds;
    exec(db, insertText(table, values, binds), binds);
}

void update(const QSqlDatabase &db, const QString &table, const Values &values,
            const QString &whereColumn, int id)
{
    // An empty Values runs no statement and is not an error, unlike an empty idList.
    if (values.isEmpty())
        return;
    QStringList sets;
    QVariantList binds;
    for (const auto &[name, value] : values) {
        sets << columnName(name) + QStringLiteral(" = ?");
        binds << value;
    }
    exec(db, QStringLiteral("Update %1 Set %2 Where %3 = %4")
                 .arg(table, sets.join(QStringLiteral(", ")), whereColumn, QString::number(id)),
         binds);
}

QString idList(const QList<int> &ids)
{
    // Example: {3,1} gives "In (3,1)", which callers place directly after a column name.
    if (ids.isEmpty())
        throw AppError(ErrorNumber::InvalidArgument, QStringLiteral("An empty id list cannot be sent."));
    QStringList parts;
    parts.reserve(ids.size());
    for (int id : ids)
        parts << QString::number(id);
    return QStringLiteral("In (") + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString text(const QSqlQuery &q, const QString &column)
{
    const QVariant v = q.value(column);
    return v.isNull() ? QString() : v.toString();
}

int integer(const QSqlQuery &q, const QString &column)
{
    const QVariant v = q.value(column);
    return v.isNull() ? 0 : v.toInt();
}

// The stored form "YYYY-MM-DD HH:MM:SS" read without the general format parser, which dominates
// reading dates from large packages and repositories.
static bool storedParts(const QString &s, QDate &date, QTime &time)
{
    // Exactly 19 characters, with "-" at 4 and 7, a space at 10 and ":" at 13 and 16; any other
    // shape goes to the slower parsers.
    if (s.size() != 19 || s[4] != QLatin1Char('-') || s[7] != QLatin1Char('-') || s[10] != QLatin1Char(' ')
        || s[13] != QLatin1Char(':') || s[16] != QLatin1Char(':'))
        return false;
    // Reads length decimal digits starting at from. A non-digit sets *ok false and yields 0, and
    // nothing sets ok back to true, so one bad field fails the whole string. Day 30 of February
    // passes the digit checks but fails isValid.
    auto number = [&s](int from, int length, bool *ok) {
        int n = 0;
        for (int i = from; i < from + length; ++i) {
            const char16_t c = s[i].unicode();
            if (c < u'0' || c > u'9') {
                *ok = false;
                return 0;
            }
            n = n * 10 + (c - u'0');
        }
        return n;
    };
    bool ok = true;
    date = QDate(number(0, 4, &ok), number(5, 2, &ok), number(8, 2, &ok));
    time = QTime(number(11, 2, &ok), number(14, 2, &ok), number(17, 2, &ok));
    return ok && date.isValid() && time.isValid();
}

static QDateTime storedDateTime(const QString &s)
{
    QDate date;
    QTime time;
    return storedParts(s, date, time) ? QDateTime(date, time) : QDateTime();
}

bool isStoredDate(const QString &s)
{
    QDate date;
    QTime time;
    return storedParts(s, date, time);
}

QDateTime toDateTime(const QVariant &v)
{
    // Tries, in order: native date types, the stored form, the same form through Qt's parser, ISO
    // with milliseconds, plain ISO, and finally the leading yyyy-MM-dd read as midnight. A value
    // none of these accepts yields an invalid QDateTime.
    if (v.isNull() || !v.isValid())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    const QString s = v.toString().trimmed();
    QDateTime d = storedDateTime(s);
    if (!d.isValid())
        d = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!d.isValid())
        d = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!d.isValid())
        d = QDateTime::fromString(s, Qt::ISODate);
    if (!d.isValid()) {
        const QDate date = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        if (date.isValid())
            d = date.startOfDay();
    }
    return d;
}

QDateTime dateTime(const QSqlQuery &q, const QString &column) { return toDateTime(q.value(column)); }

QVariant dateValue(const QDateTime &value)
{
    // An invalid date is sent as a null string value, so the column gets NULL.
    if (!value.isValid())
        return QVariant(QMetaType(QMetaType::QString));
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QVariant nullableText(const QString &s)
{
    // Only a null QString maps to NULL; an empty but non-null string is stored as empty text.
    return s.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}

// transaction() returns false when no transaction can be started, as when one is already open;
// m_own then stays false and neither commit nor destruction touches the outer transaction.
Transaction::Transaction(const QSqlDatabase &db) : m_db(db) { m_own = m_db.transaction(); }

Transaction::~Transaction()
{
    if (m_own)
        m_db.rollback();
}

void Transaction::commit()
{
    // m_own is cleared only after a successful commit. A failed commit throws with m_own still
    // set, so the destructor rolls back.
    if (m_own && !m_db.commit())
        throw AppError(ErrorNumber::Database, m_db.lastError().text().trimmed(), QStringLiteral("Velmora repository"));
    m_own = false;
}

Savepoint::Savepoint(const QSqlDatabase &db, const QString &name) : m_db(db), m_name(name)
{
    // Only PostgreSQL gets a savepoint. Elsewhere, or when the Savepoint statement fails, m_active
    // stays false and release and rollback do nothing. The name is written into the statement
    // text.
    if (isPostgres(db) && db.driver()->hasFeature(QSqlDriver::Transactions)) {
        QSqlQuery q(db);
        m_active = q.exec(QStringLiteral("Savepoint ") + m_name);
    }
}

void Savepoint::release()
{
    if (!m_active)
        return;
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("Release Savepoint ") + m_name);
    m_active = false;
}

void Savepoint::rollback()
{
    if (!m_active)
        return;
    QSqlQuery q(m_db);
    // Rolling back keeps the savepoint, so it is released afterwards as well; the results of both
    // statements are not checked.
    q.exec(QStringLiteral("Rollback To Savepoint ") + m_name);
    q.exec(QStringLiteral("Release Savepoint ") + m_name);
    m_active = false;
}

// Destroying the guard without release undoes the statements run since it was created.
Savepoint::~Savepoint() { rollback(); }

} // namespace Sql
