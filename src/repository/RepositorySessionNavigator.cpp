/*
 * Manages the navigator tree of report categories and reports: listing live or binned items,
 * creating and naming them, moving them into and out of the recycle bin, emptying the bin, and
 * cut, copy and paste between categories. Categories form a parent graph loaded by categoryGraph,
 * and subtreeOf walks that graph to find what a delete, restore, move or check-out test reaches.
 * The order inside a category lives in ZAT_Sort rows, which setSortRow replaces. Multi-row writes
 * run in an Sql::Transaction after CheckOuts::refuse. Cut and copy keep a NavigatorClipboard in
 * the session plus a text marker that PasteItems parses, checks and applies.
 */
#include "RepositorySession.h"

#include "AppError.h"
#include "CheckOuts.h"
#include "NameRule.h"
#include "Schema.h"
#include "Sql.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>
#include <functional>
#include <tuple>

// IsDeleted values: 1 = put in the recycle bin by the user (listed there), 2 = gone with a
// category that was put in the bin (comes back with it). Other programs only test for non-zero.
namespace {

// Ids 1 and 2 are kept out of the delete, restore and paste selections, and the "IdCateg > 2"
// filters keep them out of bin listings and out of emptying.
constexpr int RootId = 1;
constexpr int BinId = 2;
// Matches any non-zero IsDeleted except 2, so it finds items the user binned but not items that
// went with a category. %1 takes a table alias including its dot, or nothing.
const QString InBin = QStringLiteral("Coalesce(%1IsDeleted, 0) Not In (0, 2)");

QString inBin(const QString &alias = QString()) { return InBin.arg(alias); }

// Runs sql (holding "%1" where the id list goes) in slices, so no statement grows without bound.
void execForIds(const QSqlDatabase &db, const QString &sql, const QList<int> &ids)
{
    // For example, 1200 ids run as three statements of 500, 500 and 200 ids. An empty list runs
    // nothing.
    constexpr int Slice = 500;
    for (qsizetype i = 0; i < ids.size(); i += Slice)
        Sql::exec(db, sql.arg(Sql::idList(ids.mid(i, Slice))));
}

// Holds one category's parent and IsDeleted value, with Null read as 0. An id missing from the
// graph reads through QHash::value as parent 0 and deleted 0.
struct CategoryNode {
    int parent = 0;
    int deleted = 0;
};

QHash<int, CategoryNode> categoryGraph(const QSqlDatabase &db)
{
    QHash<int, CategoryNode> graph;
    QSqlQuery q = Sql::exec(db, QStringLiteral("Select IdCateg, IdParent, Coalesce(IsDeleted, 0) As Del From ZAT_Category"));
    while (q.next())
        graph.insert(Sql::integer(q, "IdCateg"), {Sql::integer(q, "IdParent"), Sql::integer(q, "Del")});
    return graph;
}

QHash<int, QList<int>> childrenOf(const QHash<int, CategoryNode> &graph)
{
    QHash<int, QList<int>> children;
    // A row that is its own parent is not listed as its own child, so no walk revisits it through
    // itself.
    for (auto it = graph.cbegin(); it != graph.cend(); ++it)
        if (it.value().parent != it.key())
            children[it.value().parent].append(it.key());
    return children;
}

// True when id is ancestor itself or lies below it (cycle-safe).
bool isInSubtree(const QHash<int, CategoryNode> &graph, int id, int ancestor)
{
    QSet<int> seen;
    // Walks parents upward and stops at parent 0 or at an id already seen, so a cycle in the data
    // ends the loop. For example, with parents 9→5→1→0 and ancestor 5, the second step returns
    // true.
    while (id != 0 && !seen.contains(id)) {
        if (id == ancestor)
            return true;
        seen.insert(id);
        id = graph.value(id).parent;
    }
    return false;
}

bool isLiveCategory(const QHash<int, CategoryNode> &graph, int id)
{
    auto it = graph.constFind(id);
    // The root counts as live, and the bin never does.
    return it != graph.cend() && it->deleted == 0 && id != BinId;
}

// The categories below roots (roots excluded) reached through children that `follow` accepts.
QList<int> subtreeOf(const QHash<int, CategoryNode> &graph, const QHash<int, QList<int>> &children,
                     const QList<int> &roots, const std::function<bool(const CategoryNode &)> &follow)
{
    // The roots are marked as seen in advance, so a path back to a root never adds it to the
    // result. `follow` decides both which children count and whether their own children are
    // searched. For example, with deleted == 0, the walk stops at a category that is already
    // binned.
    QSet<int> seen(roots.cbegin(), roots.cend());
    QList<int> stack = roots, below;
    while (!stack.isEmpty()) {
        const int id = stack.takeLast();
        for (int child : children.value(id)) {
            if (seen.contains(child) || !follow(graph.value(child)))
                continue;
            seen.insert(child);
            below.append(child);
            stack.append(child);
        }
    }
    return below;
}

// Each item's change in the log, with its name and the category that lists it now.
void logItems(RepositorySession &s, const QSqlDatabase &db, const QList<int> &reports, const QList<int> &categories,
              const QString &action, int oldCategory = 0, const QString &detail = QString())
{
    // Returns early without a change log, so none of the name queries run.
    if (!s.HasChangeLog())
        return;
    // Reports are handled first, then categories. Column 2 is the item's current category or
    // parent, which is logged as its place now; oldCategory is logged as its former place. The ids
    // are read in chunks of 500.
    for (const auto &[kind, ids, sql] :
         {std::tuple{QChar('r'), &reports, QStringLiteral("Select IdReport, Name, IdCateg From ZAT_Report Where IdReport %1")},
          {QChar('c'), &categories, QStringLiteral("Select IdCateg, Name, IdParent From ZAT_Category Where IdCateg %1")}})
        for (qsizetype i = 0; i < ids->size(); i += 500) {
            QSqlQuery q = Sql::exec(db, sql.arg(Sql::idList(ids->mid(i, 500))));
            while (q.next())
                s.logChange(kind, q.value(0).toInt(), q.value(2).toInt(), oldCategory, action, q.value(1).toString(), detail);
        }
}

int nextCategorySortNr(const QSqlDatabase &db, int parent)
{
    // Returns the highest sort number among categories under `parent` that have a sort row, plus
    // one, or 1 when there are none. For example, siblings numbered 1 and 4 give 5.
    return Sql::scalar(db, QStringLiteral("Select Coalesce(Max(s.SortNr), 0) From ZAT_Sort s Join ZAT_Category c "
                                          "On s.ItemType = 'c' And s.IdItem = c.IdCateg Where c.IdParent = %1")
                               .arg(parent))
               .toInt() + 1;
}

int nextReportSortNr(const QSqlDatabase &db, int category)
{
    // Same rule as for categories, applied to the reports in one category.
    return Sql::scalar(db, QStringLiteral("Select Coalesce(Max(s.SortNr), 0) From ZAT_Sort s Join ZAT_Report r "
                                          "On s.ItemType = 'e' And s.IdItem = r.IdReport Where r.IdCateg = %1")
                               .arg(category))
               .toInt() + 1;
}

void setSortRow(const QSqlDatabase &db, const QString &type, int id, int sortNr)
{
    // Deleting first keeps one ZAT_Sort row per item, so a moved item gets a new number instead of
    // a second row.
    Sql::exec(db, QStringLiteral("Delete From ZAT_Sort Where ItemType = ? And IdItem = %1").arg(id), {type});
    Sql::insert(db, "ZAT_Sort", "IdSort", {{"ItemType", type}, {"IdItem", id}, {"SortNr", sortNr}});
}

// Copies every row of table whose column `link` is from, with link := to (and overrides); returns
// the new ids in the order read.
QList<int> copyRows(const QSqlDatabase &db, const QString &table, const QString &where, const QString &link, int to,
                    const QHash<QString, QVariant> &overrides = {})
{
    // Reads every source row before inserting any copy, so copies added to the same table cannot
    // be read back as sources. Identity columns are left out, so the database gives the copies new
    // ids. An override wins over the link value. An empty link relinks no column.
    const Schema::Table *t = Schema::table(table);
    QSqlQuery q = Sql::exec(db, QStringLiteral("Select * From %1 Where %2 Order By %3").arg(table, where, t->idColumn()));
    QList<Sql::Values> rows;
    while (q.next()) {
        Sql::Values values;
        for (const Schema::Column &c : t->columns) {
            if (c.type == Schema::ColumnType::Identity)
                continue;
            QVariant v = c.name == link ? QVariant(to) : q.value(c.name);
            auto o = overrides.constFind(c.name);
            if (o != overrides.cend())
                v = o.value();
            values.append({c.name, v});
        }
        rows.append(values);
    }
    QList<int> ids;
    for (const Sql::Values &values : rows)
        ids.append(Sql::insert(db, table, t->idColumn(), values));
    return ids;
}

QString categoryNamesOf(int parent)
{
    // Only live sibling names count toward uniqueness, so a name held by a binned item can be used
    // again.
    return QStringLiteral("Select IdCateg, Name From ZAT_Category Where IdParent = %1 And Coalesce(IsDeleted, 0) = 0")
        .arg(parent);
}

QString reportNamesOf(int category)
{
    return QStringLiteral("Select IdReport, Name From ZAT_Report Where IdCateg = %1 And Coalesce(IsDeleted, 0) = 0")
        .arg(category);
}

// base, else base(1), base(2), ... whichever is not among the taken keys; the result is taken then.
QString uniqueName(const QString &base, QSet<QString> &taken)
{
    QString trial = base;
    // Collisions are judged on NameRule::key rather than the raw text. For example, with Sales and
    // Sales(1) taken, the result is Sales(2), and its key is added to taken so the next call skips
    // it.
    for (int n = 1; taken.contains(NameRule::key(trial)); ++n)
        trial = base + QStringLiteral("(%1)").arg(n);
    taken.insert(NameRule::key(trial));
    return trial;
}

QString nameOf(const QSqlQuery &q)
{
    // A Null name stays a null QString, distinct from an empty name.
    return q.value("Name").isNull() ? QString() : q.value("Name").toString();
}

} // namespace

// `parent` below 0 means every parent. The Live state reuses GetSubCategoryRows(-1) and adds
// descriptions from a second query. Any other state queries the categories in the bin directly,
// one row per category, ordered by id.
RepositorySession::CategoryList RepositorySession::GetCategoryList(int parent, int state)
{
    QSqlDatabase db = Connection();
    CategoryList list;
    if (state == Live) {
        QHash<int, QString> descriptions;
        QSqlQuery q = Sql::exec(db, QStringLiteral("Select IdCateg, Description From ZAT_Category Where Coalesce(IsDeleted, 0) = 0"));
        while (q.next())
            descriptions.insert(Sql::integer(q, "IdCateg"), Sql::text(q, "Description"));
        const CategoryRows rows = GetSubCategoryRows(-1);
        list.reserve(rows.size());
        for (const CategoryRow &r : rows) {
            if (parent >= 0 && r.IdParent != parent)
                continue;
            CategoryItem c;
            c.m_db = db;
            c.IdCategory = r.IdCateg;
            c.Name = r.Name;
            c.Description = descriptions.value(r.IdCateg);
            c.IdParent = r.IdParent;
            // An INT_MAX sort number is reported as 0, the value GetReportList also moves to the
            // end.
            c.SortNr = r.SortNr == INT_MAX ? 0 : r.SortNr;
            list.append(c);
        }
        return list;
    }
    // Bin listing: only user-binned categories, never the root or the bin. SortNr is the smallest
    // of the item's sort rows, and Null when it has none.
    QString sql = QStringLiteral(
        "Select c.IdCateg, c.Name, c.Description, c.IdParent, c.IsDeleted, "
        "(Select Min(s.SortNr) From ZAT_Sort s Where s.ItemType = 'c' And s.IdItem = c.IdCateg) As SortNr "
        "From ZAT_Category c Where ") + inBin("c.") + QStringLiteral(" And c.IdCateg > 2");
    if (parent >= 0)
        sql += QStringLiteral(" And c.IdParent = %1").arg(parent);
    QSqlQuery q = Sql::exec(db, sql + QStringLiteral(" Order By c.IdCateg"));
    while (q.next()) {
        list.append(CategoryItem::fromRow(q, db));
        list.last().m_session = this;
    }
    return list;
}

RepositorySession::ReportList RepositorySession::GetReportList(int category, int state)
{
    QSqlDatabase db = Connection();
    QString sql = QStringLiteral(
        "Select r.IdReport, r.Name, r.FilePath, r.Version, r.Modified, r.Description, r.IdCateg, r.IdExtension, "
        "r.IsDeleted, r.IdUserAppCheckOut, "
        "(Select Min(s.SortNr) From ZAT_Sort s Where s.ItemType = 'e' And s.IdItem = r.IdReport) As SortNr "
        "From ZAT_Report r Where ");
    // Live means IsDeleted is 0 or Null; any other state lists the reports the user binned.
    sql += state == Live ? QStringLiteral("Coalesce(r.IsDeleted, 0) = 0") : inBin("r.");
    if (category >= 0)
        sql += QStringLiteral(" And r.IdCateg = %1").arg(category);
    QSqlQuery q = Sql::exec(db, sql + QStringLiteral(" Order By r.IdReport"));
    ReportList list;
    const int me = CurrentUserId();
    while (q.next()) {
        list.append(ReportItem::fromRow(q, db));
        list.last().m_me = me;
        list.last().m_session = this;
    }
    // A stable sort by SortNr that moves 0 to the end, while ties keep the id order of the query.
    // For example, sort numbers 2, 0 and 1 come out as 1, 2, 0. Bin listings stay in id order.
    if (state == Live)
        std::stable_sort(list.begin(), list.end(), [](const ReportItem &a, const ReportItem &b) {
            const int sa = a.SortNr ? a.SortNr : INT_MAX, sb = b.SortNr ? b.SortNr : INT_MAX;
            return sa < sb;
        });
    return list;
}

CategoryItem RepositorySession::NewCategory(int parent, const QString &name)
{
    QSqlDatabase db = Connection();
    // Appended after the siblings that already have sort numbers, with IsDeleted 0. The name
    // passes through Sql::nullableText.
    const int sortNr = nextCategorySortNr(db, parent);
    const int id = Sql::insert(db, "ZAT_Category", "IdCateg",
                               {{"Name", Sql::nullableText(name)}, {"Description", QString("")}, {"IdParent", parent},
                                {"IsDeleted", 0}, {"ShowDeleted", 0}});
    setSortRow(db, QStringLiteral("c"), id, sortNr);
    logChange('c', id, parent, 0, QStringLiteral("added"), name);
    return GetCategory(id);
}

ReportItem RepositorySession::NewReport(int category, int kind, const QString &name)
{
    QString type;
    int extension = 0;
    // Each kind fixes the Version text and IdExtension. An unknown kind throws before the database
    // is touched.
    switch (kind) {
    case KindExcel: type = QStringLiteral("Excel"); extension = 10; break;
    case KindText: type = QStringLiteral("Text"); extension = 5; break;
    case KindVelmora: type = VelmoraReportType(); extension = 10; break;
    default:
        throw AppError(ErrorNumber::InvalidArgument, QStringLiteral("Unknown report kind %1.").arg(kind));
    }
    QSqlDatabase db = Connection();
    const int sortNr = nextReportSortNr(db, category);
    QDateTime now = QDateTime::currentDateTime();
    // Truncated to whole seconds; ReportChangedSince later compares the stored value with a loaded
    // one for exact equality.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    const int id = Sql::insert(db, "ZAT_Report", "IdReport",
                               {{"Name", Sql::nullableText(name)}, {"FilePath", QString("")}, {"Version", type},
                                {"Modified", Sql::dateValue(now)}, {"Description", QString("")}, {"IdCateg", category},
                                {"IsDeleted", 0}, {"ShowDeleted", 0}, {"DelExSheet", 0},
                                {"DestinationFileAtRuntime", 0}, {"IdExtension", extension}});
    setSortRow(db, QStringLiteral("e"), id, sortNr);
    logChange('r', id, category, 0, QStringLiteral("added"), name);
    return GetReport(id);
}

bool RepositorySession::CategoryNameExists(const QString &name, int parent, int exceptId)
{
    // exceptId lets a rename ignore the item's own row; only live siblings under `parent` count.
    return NameRule::taken(Connection(), categoryNamesOf(parent), name, exceptId);
}

bool RepositorySession::ReportNameExists(const QString &name, int category, int exceptId)
{
    return NameRule::taken(Connection(), reportNamesOf(category), name, exceptId);
}

QString RepositorySession::UniqueCategoryName(int parent, const QString &base)
{
    QSet<QString> taken = NameRule::keys(Connection(), categoryNamesOf(parent));
    return uniqueName(base, taken);
}

QString RepositorySession::UniqueReportName(int category, const QString &base)
{
    QSet<QString> taken = NameRule::keys(Connection(), reportNamesOf(category));
    return uniqueName(base, taken);
}

bool RepositorySession::ReportChangedSince(int reportId, const QDateTime &loadedModified)
{
    QSqlQuery q = Sql::exec(Connection(), QStringLiteral("Select Modified From ZAT_Report Where IdReport = %1").arg(reportId));
    if (!q.next())
        return true; // gone meanwhile
    // An exact comparison of the stored Modified with the value the caller loaded.
    return Sql::dateTime(q, "Modified") != loadedModified;
}

bool RepositorySession::CategoryChangedSince(const CategoryItem &loaded)
{
    QSqlQuery q = Sql::exec(Connection(), QStringLiteral("Select Name, Description From ZAT_Category Where IdCateg = %1")
                                              .arg(loaded.IdCategory));
    if (!q.next())
        return true;
    // A Null stored name is told apart from an empty one, so Null against an empty loaded name
    // counts as changed, and so does a changed Description.
    const QString name = q.value("Name").isNull() ? QString() : q.value("Name").toString();
    return name != loaded.Name || name.isNull() != loaded.Name.isNull() || Sql::text(q, "Description") != loaded.Description;
}

// Moves items into the bin without removing any rows. Picked categories get IsDeleted 1, live
// categories below them get 2, and live reports in any of those categories get 2. This lets
// RestoreItems bring back exactly what went with a category. Picked reports get 1. The root and
// the bin are silently skipped.
void RepositorySession::DeleteItems(const QList<int> &reportIds, const QList<int> &categoryIds)
{
    QSqlDatabase db = Connection();
    const int me = CurrentUserId();
    QList<int> direct;
    for (int id : categoryIds)
        if (id != RootId && id != BinId)
            direct.append(id);
    // All or nothing: a refused statement part-way must not leave a category in the bin and its
    // reports live.
    Sql::Transaction tx(db);
    // Everything live below a deleted category leaves the tree with it.
    QList<int> below;
    if (!direct.isEmpty()) {
        // The subtree is found inside the transaction and stops at categories that are already
        // binned; those keep their own flag and everything below them.
        const auto graph = categoryGraph(db);
        below = subtreeOf(graph, childrenOf(graph), direct, [](const CategoryNode &n) { return n.deleted == 0; });
    }
    // Passes the picked reports and every affected category to the check-out test before any row
    // changes, so nothing is written when it refuses.
    CheckOuts::refuse(CheckOuts::held(db, me, reportIds, direct + below));
    if (!reportIds.isEmpty())
        execForIds(db, QStringLiteral("Update ZAT_Report Set IsDeleted = 1 Where IdReport %1 And Coalesce(IsDeleted, 0) = 0"),
                   reportIds);
    if (!direct.isEmpty()) {
        execForIds(db, QStringLiteral("Update ZAT_Category Set IsDeleted = 1 Where IdCateg %1 And Coalesce(IsDeleted, 0) = 0"),
                   direct);
        if (!below.isEmpty())
            execForIds(db, QStringLiteral("Update ZAT_Category Set IsDeleted = 2 Where IdCateg %1"), below);
        execForIds(db, QStringLiteral("Update ZAT_Report Set IsDeleted = 2 Where IdCateg %1 And Coalesce(IsDeleted, 0) = 0"),
                   direct + below);
    }
    // Only the picked items are logged, not what went into the bin with them.
    logItems(*this, db, reportIds, direct, QStringLiteral("deleted"));
    tx.commit();
}

// Returns whether any category or report came back.
bool RepositorySession::RestoreItems(const QList<int> &categoryIds, const QList<int> &reportIds)
{
    QSqlDatabase db = Connection();
    const int me = CurrentUserId();
    Sql::Transaction tx(db);
    auto graph = categoryGraph(db);
    QList<int> direct;
    // Only binned categories other than the root and the bin qualify; unknown ids are ignored.
    for (int id : categoryIds)
        if (graph.contains(id) && graph.value(id).deleted != 0 && id != RootId && id != BinId)
            direct.append(id);
    // What went with a restored category comes back; what was deleted on its own stays in the bin.
    const QList<int> below = subtreeOf(graph, childrenOf(graph), direct, [](const CategoryNode &n) { return n.deleted == 2; });
    CheckOuts::refuse(CheckOuts::held(db, me, reportIds, direct + below));
    // The graph in memory is updated too, so the orphan and report tests below treat restored
    // categories as live.
    for (int id : direct + below)
        graph[id].deleted = 0;
    if (!direct.isEmpty()) {
        execForIds(db, QStringLiteral("Update ZAT_Category Set IsDeleted = 0 Where IdCateg %1"), direct + below);
        // Only reports flagged 2, the ones that went with a category, come back here; reports
        // binned on their own stay.
        execForIds(db, QStringLiteral("Update ZAT_Report Set IsDeleted = 0 Where IdCateg %1 And IsDeleted = 2"),
                   direct + below);
        // A category whose parent is gone or still in the bin comes back under the root.
        QList<int> orphans;
        for (int id : direct)
            if (!isLiveCategory(graph, graph.value(id).parent) || isInSubtree(graph, graph.value(id).parent, id))
                orphans.append(id);
        for (int id : orphans) {
            Sql::exec(db, QStringLiteral("Update ZAT_Category Set IdParent = %1 Where IdCateg = %2").arg(RootId).arg(id));
            setSortRow(db, QStringLiteral("c"), id, nextCategorySortNr(db, RootId));
        }
    }
    bool done = !direct.isEmpty();
    if (!reportIds.isEmpty()) {
        QList<int> restored;
        QList<int> orphans;
        for (qsizetype i = 0; i < reportIds.size(); i += 500) {
            // Only ids that are currently binned with a flag other than 2 get restored, read in
            // chunks of 500.
            QSqlQuery q = Sql::exec(db, QStringLiteral("Select IdReport, IdCateg From ZAT_Report Where IdReport %1 And ")
                                           .arg(Sql::idList(reportIds.mid(i, 500))) + inBin());
            while (q.next()) {
                const int id = Sql::integer(q, "IdReport");
                restored.append(id);
                // Because the graph was updated above, a report whose category was restored in
                // this same call stays in that category.
                if (!isLiveCategory(graph, Sql::integer(q, "IdCateg")))
                    orphans.append(id);
            }
        }
        if (!restored.isEmpty()) {
            execForIds(db, QStringLiteral("Update ZAT_Report Set IsDeleted = 0 Where IdReport %1"), restored);
            done = true;
        }
        for (int id : orphans) {
            Sql::exec(db, QStringLiteral("Update ZAT_Report Set IdCateg = %1 Where IdReport = %2").arg(RootId).arg(id));
            setSortRow(db, QStringLiteral("e"), id, nextReportSortNr(db, RootId));
        }
        logItems(*this, db, restored, {}, QStringLiteral("restored"));
    }
    // Categories are logged after the reports, and only the ones restored directly.
    logItems(*this, db, {}, direct, QStringLiteral("restored"));
    tx.commit();
    return done;
}

// Applies the same subtree rule as delete (Live follows IsDeleted 0) or restore (follows 2),
// without writing anything, and passes true as the extra flag to CheckOuts::held.
QList<CheckOuts::Held> RepositorySession::HeldReports(const QList<int> &reportIds, const QList<int> &categoryIds,
                                                      ItemState state)
{
    QSqlDatabase db = Connection();
    const auto graph = categoryGraph(db);
    const int follow = state == Live ? 0 : 2;
    const QList<int> below = subtreeOf(graph, childrenOf(graph), categoryIds,
                                       [follow](const CategoryNode &n) { return n.deleted == follow; });
    return CheckOuts::held(db, CurrentUserId(), reportIds, categoryIds + below, true);
}

QList<CheckOuts::Held> RepositorySession::HeldInRecycleBin()
{
    return CheckOuts::heldInRecycleBin(Connection(), CurrentUserId(), true);
}

bool RepositorySession::IsRecycleBinEmpty()
{
    QSqlDatabase db = Connection();
    // Any non-zero IsDeleted counts, both 1 and 2, except on the root and the bin.
    return Sql::scalar(db, QStringLiteral("Select Count(*) From ZAT_Category Where Coalesce(IsDeleted, 0) <> 0 And IdCateg > 2")).toInt() == 0
        && Sql::scalar(db, QStringLiteral("Select Count(*) From ZAT_Report Where Coalesce(IsDeleted, 0) <> 0")).toInt() == 0;
}

// Removes every binned report and category together with their dependent rows. Returns false when
// the bin was already empty.
bool RepositorySession::EmptyRecycleBin()
{
    if (IsRecycleBinEmpty())
        return false;
    QSqlDatabase db = Connection();
    const int me = CurrentUserId();
    // These subqueries are pasted into each statement and read the tables afresh every time.
    // Dependent rows are therefore deleted before the report and category rows the subqueries
    // select.
    const QString reports = QStringLiteral("(Select IdReport From ZAT_Report Where Coalesce(IsDeleted, 0) <> 0)");
    const QString categories = QStringLiteral("(Select IdCateg From ZAT_Category Where Coalesce(IsDeleted, 0) <> 0 And IdCateg > 2)");
    Sql::Transaction tx(db);
    // The check-out test runs inside the transaction, before any delete.
    CheckOuts::refuse(CheckOuts::heldInRecycleBin(db, me));
    // Live items that somehow sit in a removed category are kept, under the root.
    Sql::exec(db, QStringLiteral("Update ZAT_Report Set IdCateg = 1 Where Coalesce(IsDeleted, 0) = 0 And IdCateg In ") + categories);
    Sql::exec(db, QStringLiteral("Update ZAT_Category Set IdParent = 1 Where Coalesce(IsDeleted, 0) = 0 And IdParent In ") + categories);
    // A view goes with its reports unless a remaining report still reads it.
    Sql::exec(db, QStringLiteral("Delete From ZAT_SQLViews Where IdSQLView In (Select d.IdSQLView From ZAT_ReportDS d Where d.IdReport In %1) "
                                 "And IdSQLView Not In (Select d.IdSQLView From ZAT_ReportDS d Where d.IdSQLView Is Not Null "
                                 "And d.IdReport Not In %1)").arg(reports));
    // Rows that belong only to binned reports.
    for (const char *table : {"ZAT_ReportDS", "ZAT_ReportCols", "ZAT_ExcelSheetSettings", "ZAT_Role_Report"})
        Sql::exec(db, QStringLiteral("Delete From %1 Where IdReport In %2").arg(QLatin1String(table), reports));
    // Only references made by binned reports are deleted; references made by macros to anything
    // remain.
    Sql::exec(db, QStringLiteral("Delete From ZAT_References Where Tip = 'r' And IdSource In ") + reports);
    Sql::exec(db, QStringLiteral("Delete From ZAT_Sort Where ItemType = 'e' And IdItem In ") + reports);
    Sql::exec(db, QStringLiteral("Delete From ZAT_Sort Where ItemType = 'c' And IdItem In ") + categories);
    Sql::exec(db, QStringLiteral("Delete From ZAT_Report Where Coalesce(IsDeleted, 0) <> 0"));
    Sql::exec(db, QStringLiteral("Delete From ZAT_Category Where Coalesce(IsDeleted, 0) <> 0 And IdCateg > 2"));
    // One log entry covers the whole emptying and is recorded against the bin id.
    logChange('c', BinId, BinId, 0, QStringLiteral("emptied"), QStringLiteral("Recycle Bin"));
    tx.commit();
    return true;
}

// For example, ids 4 and 9 with prefix r give "r4,r9"; an empty list gives empty text.
static QString idText(const QList<int> &ids, QChar prefix)
{
    QStringList parts;
    for (int id : ids)
        parts << prefix + QString::number(id);
    return parts.join(QLatin1Char(','));
}

QString RepositorySession::CutItems(const QList<int> &reportIds, const QList<int> &categoryIds, qint64 seen)
{
    // A negative `seen` takes the current LastChangeId; PasteRefusal later reports any change
    // after it. A new cut or copy replaces the previous clipboard.
    navigatorClipboard = {true, reportIds, categoryIds, RepositoryLocation(), seen < 0 ? LastChangeId() : seen};
    return ClipboardMarker(navigatorClipboard);
}

QString RepositorySession::CopyItems(const QList<int> &reportIds, const QList<int> &categoryIds, qint64 seen)
{
    navigatorClipboard = {false, reportIds, categoryIds, RepositoryLocation(), seen < 0 ? LastChangeId() : seen};
    return ClipboardMarker(navigatorClipboard);
}

QString RepositorySession::ClipboardMarker(const NavigatorClipboard &clip)
{
    // The fields are joined by IdNameSeparator in this order: ZAT, repository location, cut or
    // copy, report ids, category ids, seen.
    return QStringList{QStringLiteral("ZAT"), clip.location, clip.cut ? QStringLiteral("cut") : QStringLiteral("copy"),
                       idText(clip.reports, 'r'), idText(clip.categories, 'c'), QString::number(clip.seen)}
        .join(IdNameSeparator);
}

RepositorySession::NavigatorClipboard RepositorySession::ParseClipboardMarker(const QString &text)
{
    NavigatorClipboard clip;
    const QStringList parts = text.split(IdNameSeparator);
    // Text without the marker prefix, or with fewer than five fields, gives a default clipboard
    // that names no items.
    if (!IsClipboardMarker(text) || parts.size() < 5)
        return clip;
    clip.location = parts.at(1);
    clip.cut = parts.at(2) == QLatin1String("cut");
    for (const auto &[field, ids, prefix] : {std::tuple{3, &clip.reports, QChar('r')}, {4, &clip.categories, QChar('c')}})
        for (const QString &key : parts.at(field).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int id = key.mid(1).toInt(&ok);
            if (ok && key.startsWith(prefix))
                ids->append(id);
        }
    // A marker with only five fields reads `seen` as 0.
    clip.seen = parts.size() > 5 ? parts.at(5).toLongLong() : 0;
    return clip;
}

bool RepositorySession::IsOurClipboard(const QString &clipboardText) const
{
    const QStringList parts = clipboardText.split(IdNameSeparator);
    // The prefix test guarantees that the separator occurs, so parts[1] exists whenever it is
    // read.
    return IsClipboardMarker(clipboardText) && parts[1] == RepositoryLocation();
}

bool RepositorySession::IsClipboardMarker(const QString &clipboardText)
{
    return clipboardText.startsWith(QStringLiteral("ZAT") + IdNameSeparator);
}

namespace {

// Copies a report with everything that defines it; the copy has no synchronisation code, so it
// is a new report to other repositories, nobody holds it, and it was made now.
int copyReport(const QSqlDatabase &db, int source, int category, const QString &name)
{
    // Returns the new report id, or 0 when the source row is gone. The report row is copied first,
    // then the rows that belong to it, each relinked to the new id.
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    const QList<int> ids = copyRows(db, "ZAT_Report", QStringLiteral("IdReport = %1").arg(source), "IdCateg", category,
                                    {{"Name", Sql::nullableText(name)}, {"SyncronizeCode", QVariant(QMetaType(QMetaType::QString))},
                                     {"IdUserAppCheckOut", QVariant(QMetaType(QMetaType::Int))}, {"IsDeleted", 0},
                                     {"Modified", Sql::dateValue(now)}});
    if (ids.isEmpty())
        return 0;
    const int id = ids.first();
    const QString of = QStringLiteral("IdReport = %1").arg(source);
    copyRows(db, "ZAT_ExcelSheetSettings", of, "IdReport", id);
    copyRows(db, "ZAT_ReportCols", of, "IdReport", id);
    QSqlQuery links = Sql::exec(db, QStringLiteral("Select IdReportDS, IdSQLView From ZAT_ReportDS Where %1 Order By IdReportDS").arg(of));
    QList<QPair<int, int>> viewOfLink;
    while (links.next())
        viewOfLink.append({Sql::integer(links, "IdReportDS"), Sql::integer(links, "IdSQLView")});
    // Each data-source row gets its own copy of its view, so the copy never shares a view with the
    // source. A view id of 0 leaves IdSQLView Null.
    for (const auto &[link, view] : viewOfLink) {
        QVariant newView = QVariant(QMetaType(QMetaType::Int));
        if (view != 0) {
            const QList<int> v = copyRows(db, "ZAT_SQLViews", QStringLiteral("IdSQLView = %1").arg(view), QString(), 0);
            if (!v.isEmpty())
                newView = v.first();
        }
        copyRows(db, "ZAT_ReportDS", QStringLiteral("IdReportDS = %1").arg(link), "IdReport", id, {{"IdSQLView", newView}});
    }
    // Only the references the report itself makes (Tip 'r') are copied.
    copyRows(db, "ZAT_References", QStringLiteral("Tip = 'r' And IdSource = %1").arg(source), "IdSource", id);
    return id;
}

} // namespace

// Applies an already checked paste inside the caller's transaction. A cut relinks items to
// `target` and appends them to its sort order. A copy duplicates whole subtrees and gives the
// top-level copies names that are free in `target`.
static void pasteInto(RepositorySession &s, const QSqlDatabase &db, int target, bool cut, const QList<int> &categories,
                      const QList<int> &reports, const QHash<int, QString> &reportNames)
{
    const QString targetName = Sql::scalar(db, QStringLiteral("Select Name From ZAT_Category Where IdCateg = %1").arg(target)).toString();
    if (cut) {
        // Where each item was, for the consoles that list it there.
        QHash<int, int> fromCategory, fromParent;
        // The old places are read only when a change log exists, and before the updates overwrite
        // them.
        if (s.HasChangeLog()) {
            for (int id : reports)
                fromCategory.insert(id, Sql::scalar(db, QStringLiteral("Select IdCateg From ZAT_Report Where IdReport = %1").arg(id)).toInt());
            for (int id : categories)
                fromParent.insert(id, Sql::scalar(db, QStringLiteral("Select IdParent From ZAT_Category Where IdCateg = %1").arg(id)).toInt());
        }
        // Moved categories are numbered from the next free sort number onward, in clipboard order.
        int sortNr = nextCategorySortNr(db, target);
        for (int id : categories) {
            Sql::exec(db, QStringLiteral("Update ZAT_Category Set IdParent = %1 Where IdCateg = %2").arg(target).arg(id));
            setSortRow(db, QStringLiteral("c"), id, sortNr++);
        }
        sortNr = nextReportSortNr(db, target);
        for (int id : reports) {
            Sql::exec(db, QStringLiteral("Update ZAT_Report Set IdCateg = %1 Where IdReport = %2").arg(target).arg(id));
            setSortRow(db, QStringLiteral("e"), id, sortNr++);
        }
        for (int id : reports)
            logItems(s, db, {id}, {}, QStringLiteral("moved"), fromCategory.value(id), targetName);
        for (int id : categories)
            logItems(s, db, {}, {id}, QStringLiteral("moved"), fromParent.value(id), targetName);
        return;
    }

    // Copy: whole sub-trees, read before anything is written so the copies are not copied again.
    const CategoryRows liveRows = s.GetSubCategoryRows(-1);
    QHash<int, QList<CategoryRow>> kids;
    QHash<int, CategoryRow> rowOf;
    for (const CategoryRow &r : liveRows) {
        kids[r.IdParent].append(r);
        rowOf.insert(r.IdCateg, r);
    }
    QList<int> copiedReports, copiedCategories;
    // Recursive: copies one category under `parent`, then copies the reports that GetReportRows
    // lists for the source, numbered from 1, then the source's live children from the snapshot.
    // Only copies made directly under `target` are logged.
    std::function<void(int, int, const QString &)> copyCategory = [&](int source, int parent, const QString &name) {
        const int id = copyRows(db, "ZAT_Category", QStringLiteral("IdCateg = %1").arg(source), "IdParent", parent,
                                {{"Name", Sql::nullableText(name)}, {"IsDeleted", 0}})
                           .value(0);
        if (parent == target)
            copiedCategories << id;
        setSortRow(db, QStringLiteral("c"), id, nextCategorySortNr(db, parent));
        int sortNr = 1;
        for (const ReportRow &r : s.GetReportRows(source)) {
            const int copy = copyReport(db, r.IdReport, id, r.Name);
            setSortRow(db, QStringLiteral("e"), copy, sortNr++);
        }
        for (const CategoryRow &child : kids.value(source))
            if (child.IdCateg != source)
                copyCategory(child.IdCateg, id, child.Name);
    };
    QSet<QString> takenCategories = NameRule::keys(db, categoryNamesOf(target));
    for (int id : categories) {
        const QString base = rowOf.value(id).Name;
        // A Null name stays Null, and any other name gets (1), (2) and so on when it is taken in
        // `target`. Nested copies keep their names, because their new parent starts out empty.
        const QString name = base.isNull() ? base : uniqueName(base, takenCategories);
        copyCategory(id, target, name);
    }
    QSet<QString> takenReports = NameRule::keys(db, reportNamesOf(target));
    int sortNr = nextReportSortNr(db, target);
    for (int id : reports) {
        const QString base = reportNames.value(id);
        // Report names come from livePasteSet, so only reports that are still live get copied.
        const QString name = base.isNull() ? base : uniqueName(base, takenReports);
        const int copy = copyReport(db, id, target, name);
        setSortRow(db, QStringLiteral("e"), copy, sortNr++);
        copiedReports << copy;
    }
    logItems(s, db, copiedReports, copiedCategories, QStringLiteral("copied"), 0, targetName);
}

namespace {

// The remembered items that still exist and may move: live, not the root or the bin, each once.
struct PasteSet {
    QList<int> categories;
    QList<int> reports;
    QHash<int, QString> categoryNames;
    QHash<int, QString> reportNames;
};

// Filters clipboard ids down to live items and drops repeats while keeping first order. Reports
// stay in clipboard order, kept only when the live-name query returned them.
PasteSet livePasteSet(const QSqlDatabase &db, const QHash<int, CategoryNode> &graph,
                      const RepositorySession::NavigatorClipboard &clip)
{
    PasteSet set;
    for (int id : clip.categories)
        if (id != RootId && id != BinId && isLiveCategory(graph, id) && !set.categories.contains(id))
            set.categories.append(id);
    for (qsizetype i = 0; i < set.categories.size(); i += 500) {
        QSqlQuery q = Sql::exec(db, QStringLiteral("Select IdCateg, Name From ZAT_Category Where IdCateg %1")
                                       .arg(Sql::idList(set.categories.mid(i, 500))));
        while (q.next())
            set.categoryNames.insert(Sql::integer(q, "IdCateg"), nameOf(q));
    }
    if (!clip.reports.isEmpty()) {
        for (qsizetype i = 0; i < clip.reports.size(); i += 500) {
            QSqlQuery q = Sql::exec(db, QStringLiteral("Select IdReport, Name From ZAT_Report Where IdReport %1 "
                                                       "And Coalesce(IsDeleted, 0) = 0").arg(Sql::idList(clip.reports.mid(i, 500))));
            while (q.next())
                set.reportNames.insert(Sql::integer(q, "IdReport"), nameOf(q));
        }
        QSet<int> seen;
        for (int id : clip.reports)
            if (set.reportNames.contains(id) && !seen.contains(id)) {
                seen.insert(id);
                set.reports.append(id);
            }
    }
    return set;
}

// Whether moving ids (named by names) next to items named `taken` gives two items one name.
bool moveClashes(const QList<int> &ids, const QHash<int, QString> &names, QSet<QString> taken)
{
    for (int id : ids) {
        const QString key = NameRule::key(names.value(id));
        // Each key is added as it is checked, so two moved items whose names share a key also
        // clash with each other.
        if (taken.contains(key))
            return true;
        taken.insert(key);
    }
    return false;
}

// The names staying in target: the moved items that are there already do not count.
QSet<QString> stayingKeys(const QSqlDatabase &db, const QString &sql, const QList<int> &moving)
{
    // Items that are already in `target` and are being moved do not count, so cutting and pasting
    // into the same category never clashes with itself.
    const QSet<int> movingIds(moving.cbegin(), moving.cend());
    QSet<QString> keys;
    QSqlQuery q = Sql::exec(db, sql);
    while (q.next())
        if (!movingIds.contains(q.value(0).toInt()))
            keys.insert(NameRule::key(q.value(1).toString()));
    return keys;
}

QString cutClash(const QSqlDatabase &db, int target, const PasteSet &set)
{
    if (!set.categories.isEmpty()
        && moveClashes(set.categories, set.categoryNames, stayingKeys(db, categoryNamesOf(target), set.categories)))
        return NameRule::categoryTakenText();
    if (!set.reports.isEmpty()
        && moveClashes(set.reports, set.reportNames, stayingKeys(db, reportNamesOf(target), set.reports)))
        return NameRule::reportTakenText();
    return QString();
}

} // namespace

QString RepositorySession::PasteNameClash(int target) { return PasteNameClash(target, ClipboardMarker(navigatorClipboard)); }

// Only a cut within this repository into a positive target is checked; copies receive unique names
// instead.
QString RepositorySession::PasteNameClash(int target, const QString &marker)
{
    const NavigatorClipboard clip = ParseClipboardMarker(marker);
    if (!clip.cut || target <= 0 || clip.location != RepositoryLocation())
        return QString();
    QSqlDatabase db = Connection();
    return cutClash(db, target, livePasteSet(db, categoryGraph(db), clip));
}

bool RepositorySession::PasteItems(int target)
{
    // Goes through the marker form, so both entry points parse and check the clipboard in the same
    // way.
    const bool pasted = PasteItems(target, ClipboardMarker(navigatorClipboard));
    if (pasted && navigatorClipboard.cut)
        navigatorClipboard = {}; // a moved set can be pasted once
    return pasted;
}

// Lists every clipboard item that is gone, that changed after the clipboard's `seen` id, or that
// lies in the bin, with the lines joined by \r. Empty text means nothing blocks the paste, and a
// marker from another repository also gives empty text.
QString RepositorySession::PasteRefusal(const QString &marker)
{
    const NavigatorClipboard clip = ParseClipboardMarker(marker);
    if (clip.location != RepositoryLocation())
        return QString();
    QSqlDatabase db = Connection();
    QStringList lines;
    for (const auto &[kind, ids, sql] :
         {std::tuple{QChar('r'), &clip.reports, QStringLiteral("Select Name, Coalesce(IsDeleted, 0) From ZAT_Report Where IdReport = %1")},
          {QChar('c'), &clip.categories, QStringLiteral("Select Name, Coalesce(IsDeleted, 0) From ZAT_Category Where IdCateg = %1")}})
        for (int id : *ids) {
            QSqlQuery q = Sql::exec(db, sql.arg(id));
            if (!q.next()) {
                lines << (kind == QLatin1Char('r') ? QStringLiteral("Report %1 no longer exists.") : QStringLiteral("Category %1 no longer exists.")).arg(id);
                continue;
            }
            // A change recorded after `seen` is reported in place of the bin message.
            const ChangeLog::Change c = ChangedSince(kind, id, clip.seen);
            if (c.id != 0)
                lines << c.passiveText();
            else if (q.value(1).toInt() != 0)
                lines << QStringLiteral("'%1' is in the Recycle Bin.").arg(q.value(0).toString());
        }
    return lines.isEmpty() ? QString() : QStringLiteral("These items cannot be pasted:\r") + lines.join(QLatin1Char('\r'));
}

// Checks run in this order: target, repository, live target, refusal text, cycles, then for a cut
// the name clash and check-out test. Each of them runs before the transaction opens. Returns false
// for target 0, a marker from another repository, or nothing left to paste.
bool RepositorySession::PasteItems(int target, const QString &marker)
{
    if (target == 0)
        return false;
    if (target == BinId)
        throw AppError(ErrorNumber::InvalidArgument, QStringLiteral("Items cannot be pasted into the Recycle Bin."));
    // A set cut or copied in another repository names other items here.
    const NavigatorClipboard clip = ParseClipboardMarker(marker);
    if (clip.location != RepositoryLocation())
        return false;
    QSqlDatabase db = Connection();
    auto graph = categoryGraph(db);
    if (!isLiveCategory(graph, target))
        throw AppError(ErrorNumber::InvalidArgument, QStringLiteral("The category %1 does not exist.").arg(target));
    // What the marker names must still be what was cut or copied.
    if (const QString refusal = PasteRefusal(marker); !refusal.isEmpty())
        throw AppError(ErrorNumber::InvalidArgument, refusal);
    const PasteSet set = livePasteSet(db, graph, clip);
    const QList<int> &categories = set.categories;
    const QList<int> &reports = set.reports;
    const QHash<int, QString> &reportNames = set.reportNames;
    // isInSubtree walks up from `target`, so pasting category 4 into 4 or into anything below it
    // is refused.
    for (int id : categories)
        if (isInSubtree(graph, target, id))
            throw AppError(ErrorNumber::InvalidArgument,
                           QStringLiteral("A category cannot be pasted into itself or into one of its sub-categories."));
    if (categories.isEmpty() && reports.isEmpty())
        return false;
    if (clip.cut) {
        const QString clash = cutClash(db, target, set);
        if (!clash.isEmpty())
            throw AppError(ErrorNumber::InvalidArgument, clash);
        // A move takes whole categories along: a report held by someone else stays where it is.
        const QList<int> moved = categories + subtreeOf(graph, childrenOf(graph), categories,
                                                        [](const CategoryNode &n) { return n.deleted == 0; });
        CheckOuts::refuse(CheckOuts::held(db, CurrentUserId(), reports, moved));
    }

    // A paste lands whole or not at all: half a copied tree would be worse than none.
    Sql::Transaction tx(db);
    // Any exception thrown inside pasteInto leaves the transaction uncommitted.
    pasteInto(*this, db, target, clip.cut, categories, reports, reportNames);
    tx.commit();
    return true;
}
