#pragma once

#include "Rows.h"

#include <QList>
#include <QString>

class RepositorySession;

// The live categories and reports below the root, for naming a report by where it is: the report
// "Sales by city" of the category "Samples" under the root has the path "Samples/Sales by city".
// The root (category 1) is not part of a path; the recycle bin holds nothing live.
struct ReportTreeNode {
    int id = 0;
    QString name;
    QString path; // "" for the root
    QList<ReportTreeNode> categories;
    ReportRows reports;
};

// The root category with everything below it in display order. A category whose parent is
// missing is shown under the root rather than lost.
ReportTreeNode ReadReportTree(RepositorySession &session);

// The path of a report or category named `name` in the category at `parentPath`.
QString ReportTreePath(const QString &parentPath, const QString &name);

// Ids of the live reports whose path is `path` (names may hold "/", so paths are compared whole).
QList<int> ReportsAtPath(const ReportTreeNode &root, const QString &path);
