/*
 * Finds reports that users hold checked out and turns them into refusals. held and
 * heldInRecycleBin run collect once per SQL filter, and each row becomes a Held marked Mine when
 * its holder is `me`. others and mine split such a list, describe renders it as text, and refuse
 * throws with that text when the list is not empty. ReportItem::Save passes held's result straight
 * to refuse before it writes anything.
 */
#include "CheckOuts.h"

#include "AppError.h"
#include "Sql.h"

#include <QStringList>

#include <algorithm>

namespace CheckOuts {

namespace {

// Gives the login alone when the user has no name or the joined name equals the login, otherwise
// "login (First Last)". The trim drops the stray space left by a missing first or last name.
QString holderText(const QSqlQuery &q)
{
    const QString login = Sql::text(q, "Login");
    const QString name = QStringList{Sql::text(q, "UserFName"), Sql::text(q, "UserLName")}.join(QLatin1Char(' ')).trimmed();
    return name.isEmpty() || name == login ? login : QStringLiteral("%1 (%2)").arg(login, name);
}

// The join drops every report without a matching holder row. `where` must be a complete condition,
// because " And ..." is appended after it.
void collect(const QSqlDatabase &db, int me, bool includeMine, const QString &where, QList<Held> &out)
{
    QString sql = QStringLiteral("Select r.IdReport, r.Name, r.IdUserAppCheckOut, u.%1 As Login, u.UserFName, u.UserLName "
                                 "From ZAT_Report r Join ZAT_UserApp u On u.IdUserApp = r.IdUserAppCheckOut Where ")
                      .arg(Sql::userColumn())
                  + where;
    if (!includeMine)
        sql += QStringLiteral(" And r.IdUserAppCheckOut <> %1").arg(me);
    QSqlQuery q = Sql::exec(db, sql + QStringLiteral(" Order By r.IdReport"));
    while (q.next()) {
        const int id = Sql::integer(q, "IdReport");
        // A report matched both by its own id and by its category's slice is listed only once,
        // with the first row found.
        if (std::none_of(out.cbegin(), out.cend(), [id](const Held &h) { return h.IdReport == id; }))
            out.append({id, Sql::text(q, "Name"), holderText(q), Sql::integer(q, "IdUserAppCheckOut") == me});
    }
}

QList<Held> filtered(const QList<Held> &held, bool wantMine)
{
    QList<Held> out;
    std::copy_if(held.cbegin(), held.cend(), std::back_inserter(out), [wantMine](const Held &h) { return h.Mine == wantMine; });
    return out;
}

} // namespace

QList<Held> held(const QSqlDatabase &db, int me, const QList<int> &reportIds, const QList<int> &categoryIds, bool includeMine)
{
    QList<Held> out;
    // Ids go to the query in slices of 500, which bounds each In list. For example, 1200 report
    // ids make three queries: 500, 500 and 200.
    constexpr int Slice = 500;
    for (qsizetype i = 0; i < reportIds.size(); i += Slice)
        collect(db, me, includeMine, QStringLiteral("r.IdReport ") + Sql::idList(reportIds.mid(i, Slice)), out);
    for (qsizetype i = 0; i < categoryIds.size(); i += Slice)
        collect(db, me, includeMine, QStringLiteral("r.IdCateg ") + Sql::idList(categoryIds.mid(i, Slice)), out);
    return out;
}

QList<Held> heldInRecycleBin(const QSqlDatabase &db, int me, bool includeMine)
{
    QList<Held> out;
    // Coalesce counts a Null IsDeleted as not deleted.
    collect(db, me, includeMine, QStringLiteral("Coalesce(r.IsDeleted, 0) <> 0"), out);
    return out;
}

QList<Held> others(const QList<Held> &held) { return filtered(held, false); }
QList<Held> mine(const QList<Held> &held) { return filtered(held, true); }

QString describe(const QList<Held> &held)
{
    QStringList lines;
    // Only the first ten are named. With 13 held reports the text ends with "... and 3 more."
    for (qsizetype i = 0; i < held.size() && i < 10; ++i)
        lines << QStringLiteral("'%1' is checked out by %2.").arg(held.at(i).Name, held.at(i).Mine ? QStringLiteral("you") : held.at(i).Holder);
    if (held.size() > 10)
        lines << QStringLiteral("... and %1 more.").arg(held.size() - 10);
    return lines.join(QLatin1Char('\r'));
}

void refuse(const QList<Held> &held)
{
    if (!held.isEmpty())
        throw AppError(ErrorNumber::CheckedOut, describe(held), QStringLiteral("Velmora repository"));
}

} // namespace CheckOuts
