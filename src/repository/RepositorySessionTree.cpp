/*
 * Reads the category tree and the report list, and moves report checkouts between the current user
 * and nobody. Categories and reports are ordered by their lowest ZAT_Sort number for item type 'c'
 * or 'e'; unsorted ones come last and ties fall back to id. Each checkout change is one
 * conditional UPDATE whose effect is read back with heldBy, so a report another console changed
 * meanwhile is not counted, and logReports records only reports that really changed. CurrentUserId
 * supplies the user for every checkout call.
 */
#include "RepositorySession.h"

#include "CheckOuts.h"
#include "Sql.h"

#include <QHash>
#include <QSet>
#include <algorithm>

// A negative parent returns the whole tree in depth-first order, each category followed by its
// descendants. Any other value returns only the categories whose IdParent equals it, in sorted
// order; 0 gives the top level.
CategoryRows RepositorySession::GetSubCategoryRows(int parent)
{
    QSqlDatabase db = Connection();
    // Categories without a "c" sort row still belong to the tree; they come after their sorted siblings.
    QSqlQuery q = Sql::exec(db, QStringLiteral(
        "Select c.IdCateg, c.IdParent, c.Name, "
        "(Select Min(s.SortNr) From ZAT_Sort s Where s.ItemType = 'c' And s.IdItem = c.IdCateg) As SortNr "
        "From ZAT_Category c Where Coalesce(c.IsDeleted, 0) = 0"));
    CategoryRows all;
    while (q.next()) {
        CategoryRow r;
        r.IdCateg = Sql::integer(q, "IdCateg");
        r.IdParent = Sql::integer(q, "IdParent");
        r.Name = q.value("Name").isNull() ? QString() : q.value("Name").toString();
        // INT_MAX places categories without a sort row after every sorted one.
        r.SortNr = q.value("SortNr").isNull() ? INT_MAX : q.value("SortNr").toInt();
        all.append(r);
    }
    // Sorting before the grouping scans means both the root list and each child list are already
    // in display order.
    std::stable_sort(all.begin(), all.end(), [](const CategoryRow &a, const CategoryRow &b) {
        return a.SortNr != b.SortNr ? a.SortNr < b.SortNr : a.IdCateg < b.IdCateg;
    });
    QHash<int, QList<int>> children;
    // indexOf maps a category id to its position in all; children and roots also hold positions,
    // not ids.
    QHash<int, int> indexOf;
    for (int i = 0; i < all.size(); ++i)
        indexOf.insert(all[i].IdCateg, i);
    QList<int> roots;
    for (int i = 0; i < all.size(); ++i) {
        const int p = all[i].IdParent;
        // A category whose parent is missing or itself is listed at top level rather than lost.
        if (p == 0 || p == all[i].IdCateg || !indexOf.contains(p))
            roots.append(i);
        else
            children[p].append(i);
    }
    CategoryRows ordered;
    ordered.reserve(all.size());
    QList<int> stack;
    QList<bool> seen(all.size(), false);
    // Iterative preorder walk. Children are pushed in reverse so that the first child is popped
    // first, and seen keeps a category from being emitted twice when a cycle reaches it again.
    auto walk = [&](int start) {
        stack = {start};
        while (!stack.isEmpty()) {
            const int i = stack.takeLast();
            if (seen[i])
                continue;
            seen[i] = true;
            ordered.append(all[i]);
            const QList<int> kids = children.value(all[i].IdCateg);
            for (auto it = kids.crbegin(); it != kids.crend(); ++it)
                stack.append(*it);
        }
    };
    // Roots are walked first. A category that can only be reached through a cycle, such as 5 under
    // 6 and 6 under 5, is missed by that pass, so the loop below starts a walk at its first member
    // in sort order.
    for (int r : roots)
        walk(r);
    for (int i = 0; i < all.size(); ++i) // members of a parent cycle
        if (!seen[i])
            walk(i);
    if (parent < 0)
        return ordered;
    CategoryRows direct;
    for (const CategoryRow &r : ordered)
        if (r.IdParent == parent && r.IdCateg != parent)
            direct.append(r);
    return direct;
}

// A negative category means every category, and a roleId of 0 or less means no role filter.
// Deleted reports never appear. The holder's names come from a left join and are empty when nobody
// holds the report.
ReportRows RepositorySession::GetReportRows(int category, int roleId)
{
    QSqlDatabase db = Connection();
    QString sql = QStringLiteral(
        "Select r.IdReport, r.IdCateg, r.Name, r.IdExtension, r.FilePath, r.Version, r.Modified, "
        "r.IdUserAppCheckOut, u.UserFName, u.UserLName, "
        "(Select Min(s.SortNr) From ZAT_Sort s Where s.ItemType = 'e' And s.IdItem = r.IdReport) As SortNr "
        "From ZAT_Report r Left Join ZAT_UserApp u On u.IdUserApp = r.IdUserAppCheckOut "
        "Where Coalesce(r.IsDeleted, 0) = 0");
    if (category >= 0)
        sql += QStringLiteral(" And r.IdCateg = %1").arg(category);
    if (roleId > 0)
        sql += QStringLiteral(" And r.IdReport In (Select g.IdReport From ZAT_Role_Report g Where g.IdRole = %1)")
                   .arg(roleId);
    QSqlQuery q = Sql::exec(db, sql);
    ReportRows rows;
    while (q.next()) {
        ReportRow r;
        r.IdReport = Sql::integer(q, "IdReport");
        r.IdCateg = Sql::integer(q, "IdCateg");
        r.Name = q.value("Name").isNull() ? QString() : q.value("Name").toString();
        r.IdExtension = Sql::integer(q, "IdExtension");
        r.FilePath = Sql::text(q, "FilePath");
        r.Version = Sql::text(q, "Version");
        r.Modified = Sql::dateTime(q, "Modified");
        r.IdUserAppCheckOut = Sql::integer(q, "IdUserAppCheckOut");
        r.UserFName = q.value("UserFName").isNull() ? QString() : q.value("UserFName").toString();
        r.UserLName = q.value("UserLName").isNull() ? QString() : q.value("UserLName").toString();
        r.SortNr = q.value("SortNr").isNull() ? INT_MAX : q.value("SortNr").toInt();
        rows.append(r);
    }
    // Ordered in code by the same rule as categories: sort number, then id.
    std::stable_sort(rows.begin(), rows.end(), [](const ReportRow &a, const ReportRow &b) {
        return a.SortNr != b.SortNr ? a.SortNr < b.SortNr : a.IdReport < b.IdReport;
    });
    return rows;
}

namespace {
// The ids among reportIds that user holds.
QList<int> heldBy(const QSqlDatabase &db, int user, const QList<int> &reportIds)
{
    QList<int> ids;
    // The ids are sent in chunks of 500 so that no In list grows without bound. An empty reportIds
    // runs no query and returns an empty list.
    for (qsizetype i = 0; i < reportIds.size(); i += 500) {
        QSqlQuery q = Sql::exec(db, QStringLiteral("Select IdReport From ZAT_Report Where IdReport %1 And IdUserAppCheckOut = %2")
                                        .arg(Sql::idList(reportIds.mid(i, 500)))
                                        .arg(user));
        while (q.next())
            ids.append(Sql::integer(q, "IdReport"));
    }
    return ids;
}
void logReports(RepositorySession &s, const QSqlDatabase &db, const QList<int> &ids, const QString &action)
{
    // Does nothing when the session has no change log. Otherwise each report still present gets
    // one entry with its name and category; ids whose report is gone yield no entry.
    if (!s.HasChangeLog())
        return;
    for (qsizetype i = 0; i < ids.size(); i += 500) {
        QSqlQuery q = Sql::exec(db, QStringLiteral("Select IdReport, Name, IdCateg From ZAT_Report Where IdReport %1")
                                        .arg(Sql::idList(ids.mid(i, 500))));
        while (q.next())
            s.logChange('r', q.value(0).toInt(), q.value(2).toInt(), 0, action, q.value(1).toString());
    }
}
} // namespace

bool RepositorySession::IsCheckedOutByOther(int reportId)
{
    const int holder = Sql::scalar(Connection(),
                                   QStringLiteral("Select IdUserAppCheckOut From ZAT_Report Where IdReport = %1").arg(reportId))
                           .toInt();
    // Nobody holding the report (NULL, 0, or a missing report, all read as 0) or the current user
    // holding it counts as not held by another.
    return holder != 0 && holder != CurrentUserId();
}

// Releases those of reportIds the current user holds and returns the ids that were actually
// released.
QList<int> RepositorySession::CheckInReports(const QList<int> &reportIds)
{
    if (reportIds.isEmpty())
        return {};
    QSqlDatabase db = Connection();
    const int me = CurrentUserId();
    // Only reports already held by the current user enter the UPDATE, the recheck and the log.
    const QList<int> mine = heldBy(db, me, reportIds);
    if (!mine.isEmpty())
        Sql::exec(db, QStringLiteral("Update ZAT_Report Set IdUserAppCheckOut = Null Where IdReport %1 And IdUserAppCheckOut = %2")
                          .arg(Sql::idList(mine)).arg(me));
    // What another console took back or gave away meanwhile was not given back by us.
    QList<int> given;
    // Rechecked after the update: any id still held by the current user was not released.
    const QList<int> still = heldBy(db, me, mine);
    const QSet<int> stillSet(still.cbegin(), still.cend());
    for (int id : mine)
        if (!stillSet.contains(id))
            given.append(id);
    logReports(*this, db, given, QStringLiteral("checked in"));
    return given;
}

// Takes reportIds for the current user and returns every one of them the user holds afterwards,
// including those held before; only newly taken ones are logged. With exactSet, the user's other
// checkouts are released first without a log entry, and an empty list releases all of them.
QList<int> RepositorySession::CheckOutReports(const QList<int> &reportIds, bool exactSet)
{
    QSqlDatabase db = Connection();
    const int me = CurrentUserId();
    if (exactSet) {
        QString release = QStringLiteral("Update ZAT_Report Set IdUserAppCheckOut = Null Where IdUserAppCheckOut = %1").arg(me);
        if (!reportIds.isEmpty())
            release += QStringLiteral(" And IdReport Not ") + Sql::idList(reportIds);
        Sql::exec(db, release);
    }
    if (reportIds.isEmpty())
        return {};
    // Only live reports nobody else holds are taken.
    const QList<int> before = heldBy(db, me, reportIds);
    // Reports held by another user are left unchanged; a holder of 0 or NULL counts as free.
    Sql::exec(db, QStringLiteral("Update ZAT_Report Set IdUserAppCheckOut = %1 Where IdReport %2 And Coalesce(IsDeleted, 0) = 0 "
                                 "And (IdUserAppCheckOut Is Null Or IdUserAppCheckOut = 0 Or IdUserAppCheckOut = %1)")
                      .arg(me).arg(Sql::idList(reportIds)));
    const QList<int> held = heldBy(db, me, reportIds);
    const QSet<int> had(before.cbegin(), before.cend());
    QList<int> taken;
    for (int id : held)
        if (!had.contains(id))
            taken.append(id);
    logReports(*this, db, taken, QStringLiteral("checked out"));
    return held;
}

// Builds the text explaining why reportIds are not held, lines separated by carriage returns. The
// lines CheckOuts::describe makes for what CheckOuts::held returns come first; every other id is
// reported as missing or in the Recycle Bin, and a live report gets no line.
QString RepositorySession::NotHeldText(const QList<int> &reportIds)
{
    QSqlDatabase db = Connection();
    const int me = CurrentUserId();
    QStringList lines;
    const QList<CheckOuts::Held> others = CheckOuts::held(db, me, reportIds, {});
    QSet<int> explained;
    for (const CheckOuts::Held &h : others)
        explained.insert(h.IdReport);
    if (!others.isEmpty())
        lines << CheckOuts::describe(others);
    for (int id : reportIds) {
        if (explained.contains(id))
            continue;
        // One query per remaining id.
        QSqlQuery q = Sql::exec(db, QStringLiteral("Select Name, Coalesce(IsDeleted, 0) As Del From ZAT_Report Where IdReport = %1").arg(id));
        if (!q.next())
            lines << QStringLiteral("Report %1 no longer exists.").arg(id);
        else if (Sql::integer(q, "Del") != 0)
            lines << QStringLiteral("'%1' is in the Recycle Bin.").arg(Sql::text(q, "Name"));
    }
    return lines.join(QLatin1Char('\r'));
}
