/*
 * Builds an in-memory tree from two flat reads, then answers path lookups against it.
 * ReadReportTree groups categories by parent and reports by category. It then fills nodes
 * depth-first from the root, giving each one its slash-joined path. ReportsAtPath walks that tree
 * and compares whole paths.
 */
#include "ReportTree.h"

#include "RepositorySession.h"

#include <QHash>
#include <functional>

ReportTreeNode ReadReportTree(RepositorySession &session)
{
    // The recycle bin is never filled as a node, so neither its categories nor its reports reach
    // the tree.
    constexpr int Root = 1, RecycleBin = 2;
    QHash<int, CategoryRows> children;
    QList<int> known;
    const CategoryRows categories = session.GetSubCategoryRows(-1);
    for (const CategoryRow &c : categories)
        known << c.IdCateg;
    for (const CategoryRow &c : categories) {
        if (c.IdCateg == Root || c.IdCateg == RecycleBin)
            continue;
        // A category that is its own parent, or whose parent is not among the rows, goes under the
        // root.
        const bool orphan = c.IdParent == c.IdCateg || !known.contains(c.IdParent);
        children[orphan ? Root : c.IdParent].append(c);
    }
    QHash<int, ReportRows> reports;
    for (const ReportRow &r : session.GetReportRows(-1))
        reports[r.IdCateg].append(r);

    ReportTreeNode root;
    root.id = Root;
    for (const CategoryRow &c : categories)
        if (c.IdCateg == Root)
            root.name = c.Name;
    std::function<void(ReportTreeNode &, QList<int> &)> fill = [&](ReportTreeNode &node, QList<int> &above) {
        // `above` holds the ids from the root down to this node, so a cycle such as 5→6→5 stops
        // after one visit to each. The id is removed on return so that siblings are not blocked.
        above << node.id;
        node.reports = reports.value(node.id);
        for (const CategoryRow &c : children.value(node.id)) {
            if (above.contains(c.IdCateg)) // a damaged tree whose parents go round in a circle
                continue;
            ReportTreeNode child;
            child.id = c.IdCateg;
            child.name = c.Name;
            child.path = ReportTreePath(node.path, c.Name);
            fill(child, above);
            node.categories << child;
        }
        above.removeLast();
    };
    QList<int> above;
    fill(root, above);
    return root;
}

QString ReportTreePath(const QString &parentPath, const QString &name)
{
    // The root's empty path gives top-level items their bare name.
    return parentPath.isEmpty() ? name : parentPath + QLatin1Char('/') + name;
}

QList<int> ReportsAtPath(const ReportTreeNode &root, const QString &path)
{
    QList<int> ids;
    std::function<void(const ReportTreeNode &)> walk = [&](const ReportTreeNode &node) {
        for (const ReportRow &r : node.reports)
            if (ReportTreePath(node.path, r.Name) == path)
                ids << r.IdReport;
        for (const ReportTreeNode &c : node.categories)
            walk(c);
    };
    walk(root);
    return ids;
}
