/*
 * Keeps a log of item changes in the ZAT_ChangeLog table and reads it back as Change values
 * carrying the acting user's name. record inserts one row per change and, on PostgreSQL, announces
 * the new id with pg_notify on Channel; lastId, since and latestOf let a reader catch up from a
 * known id. ensure creates the table when it is missing, but lets the program run on without it
 * when creation fails. Every reader shares selectChanges, and changeOf relies on that query's
 * column order for the id.
 */
#include "ChangeLog.h"

#include "AppError.h"
#include "Schema.h"
#include "Sql.h"

#include <QLocale>
#include <QStringList>

namespace ChangeLog {

namespace {

using T = Schema::ColumnType;

const Schema::Table &table()
{
    static const Schema::Table t = {
        "ZAT_ChangeLog",
        {{"IdChange", T::Identity}, {"Changed", T::Date}, {"IdUserApp", T::Id}, {"Session", T::Text},
         {"ItemType", T::Text}, {"IdItem", T::Id}, {"IdCateg", T::Id}, {"IdCategOld", T::Id},
         {"Action", T::Text}, {"Name", T::Text}, {"Detail", T::Text}},
        {{"ItemType", "IdItem"}}};
    return t;
}

// The login comes first, with a differing full name added in brackets: login 'ab1' with names
// 'Ann' and 'Lee' gives 'ab1 (Ann Lee)'. With no login, the name is used, or 'another user' when
// the name is empty too.
QString whoOf(const QSqlQuery &q)
{
    const QString login = Sql::text(q, "Login");
    const QString name = QStringList{Sql::text(q, "UserFName"), Sql::text(q, "UserLName")}.join(QLatin1Char(' ')).trimmed();
    if (login.isEmpty())
        return name.isEmpty() ? QStringLiteral("another user") : name;
    return name.isEmpty() || name == login ? login : QStringLiteral("%1 (%2)").arg(login, name);
}

QString selectChanges()
{
    return QStringLiteral("Select l.IdChange, l.Changed, l.Session, l.ItemType, l.IdItem, l.IdCateg, l.IdCategOld, l.Action, "
                          "l.Name, l.Detail, u.%1 As Login, u.UserFName, u.UserLName "
                          "From ZAT_ChangeLog l Left Join ZAT_UserApp u On u.IdUserApp = l.IdUserApp ")
        .arg(Sql::userColumn());
}

Change changeOf(const QSqlQuery &q)
{
    Change c;
    // The id is read by position, since it is column 0 of selectChanges.
    c.id = q.value(0).toLongLong();
    c.when = Sql::dateTime(q, "Changed");
    c.session = Sql::text(q, "Session");
    const QString kind = Sql::text(q, "ItemType");
    // Only the first character of ItemType is used; an empty one gives a null QChar.
    c.kind = kind.isEmpty() ? QChar() : kind.at(0);
    c.item = Sql::integer(q, "IdItem");
    c.category = Sql::integer(q, "IdCateg");
    c.oldCategory = Sql::integer(q, "IdCategOld");
    c.action = Sql::text(q, "Action");
    c.name = Sql::text(q, "Name");
    c.detail = Sql::text(q, "Detail");
    c.who = whoOf(q);
    return c;
}

QString detailText(const Change &c)
{
    if (c.detail.isEmpty())
        return QString();
    if (c.action == QLatin1String("renamed"))
        return QStringLiteral(" to '%1'").arg(c.detail);
    if (c.action == QLatin1String("moved") || c.action == QLatin1String("copied"))
        return QStringLiteral(" to '%1'").arg(c.detail);
    return QStringLiteral(" (%1)").arg(c.detail);
}

} // namespace

// For example, who 'ab1', action 'renamed', name 'Sales' and detail 'Sales Q1' give: ab1 renamed
// 'Sales' to 'Sales Q1'.
QString Change::activeText() const { return QStringLiteral("%1 %2 '%3'%4").arg(who, action, name, detailText(*this)); }

QString Change::passiveText() const
{
    // Only the time is shown, in the locale's short format.
    return QStringLiteral("'%1' was %2%3 by %4 at %5.")
        .arg(name, action, detailText(*this), who, QLocale().toString(when.time(), QLocale::ShortFormat));
}

bool exists(const QSqlDatabase &db) { return db.tables(QSql::Tables).contains(table().name, Qt::CaseInsensitive); }

bool ensure(const QSqlDatabase &db)
{
    if (exists(db))
        return true;
    try {
        Schema::createTable(db, table());
        return true;
    } catch (const AppError &) {
        return false; // a login that may not create tables works on without it
    }
}

void record(const QSqlDatabase &db, const QString &session, int user, QChar kind, int item, int category,
            int oldCategory, const QString &action, const QString &name, const QString &detail)
{
    QDateTime now = QDateTime::currentDateTime();
    // Milliseconds are dropped, so the stored time holds whole seconds.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    const int id = Sql::insert(db, "ZAT_ChangeLog", "IdChange",
                               {{"Changed", Sql::dateValue(now)}, {"IdUserApp", user}, {"Session", session},
                                {"ItemType", QString(kind)}, {"IdItem", item}, {"IdCateg", category},
                                {"IdCategOld", oldCategory}, {"Action", action}, {"Name", name}, {"Detail", detail}});
    // The payload is the new row's id as text.
    if (Sql::isPostgres(db))
        Sql::exec(db, QStringLiteral("Select pg_notify(?, ?)"), {Channel, QString::number(id)});
}

qint64 lastId(const QSqlDatabase &db)
{
    // An empty table gives null, which reads as 0.
    return Sql::scalar(db, QStringLiteral("Select Max(IdChange) From ZAT_ChangeLog")).toLongLong();
}

QList<Change> since(const QSqlDatabase &db, qint64 sinceId, int limit)
{
    QList<Change> out;
    // sinceId is exclusive, and rows come oldest first.
    QSqlQuery q = Sql::exec(db, selectChanges() + QStringLiteral("Where l.IdChange > %1 Order By l.IdChange").arg(sinceId));
    // Reading stops at `limit` changes, so a limit of 0 or less returns none.
    while (q.next() && out.size() < limit)
        out.append(changeOf(q));
    return out;
}

Change latestOf(const QSqlDatabase &db, QChar kind, int item, qint64 sinceId, const QString &exceptSession)
{
    // Newest first, so the first row is the latest. Coalesce makes a null session compare as empty
    // text, so an empty exceptSession also skips rows that have no session.
    QSqlQuery q = Sql::exec(db, selectChanges()
                                    + QStringLiteral("Where l.ItemType = ? And l.IdItem = %1 And l.IdChange > %2 "
                                                     "And Coalesce(l.Session, '') <> ? Order By l.IdChange Desc")
                                          .arg(item)
                                          .arg(sinceId),
                            {QString(kind), exceptSession});
    // With no match, a default Change is returned.
    return q.next() ? changeOf(q) : Change();
}

} // namespace ChangeLog
