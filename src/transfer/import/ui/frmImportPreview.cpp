/*
 * Read-only window showing an ImportPlan before it runs. It fills a summary label and a tree: a
 * Problems group when the plan is refused, a row per report with action, destination and warnings,
 * then groups for each dependency kind, the grants and the destination reports not in the package.
 * The Import button accepts the dialog only when the plan is not refused. The caller runs the
 * import on acceptance.
 */
#include "frmImportPreview.h"
#include "shell/Controls.h"
#include "shell/ItemData.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Header text is "Title (count): detail", e.g. "Reports (3): 2 added, 1 overwritten, 0 refused";
// an empty detail drops the colon.
QTreeWidgetItem *group(QTreeWidget *tree, const QString &title, int count, const QString &detail = {})
{
    auto *node = new QTreeWidgetItem(tree);
    node->setText(0, QStringLiteral("%1 (%2)").arg(title).arg(count) + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail));
    node->setFirstColumnSpanned(true);
    node->setExpanded(true);
    return node;
}

// For "add", the destination is the category plus any folder; otherwise it is the destination
// report and the name it replaces; no destination id gives an empty cell.
QString reportDestination(const ImportPlan::Report &r)
{
    if (r.action == QLatin1String("add"))
        return QStringLiteral("category %1").arg(r.destinationCategory)
            + (r.folder.isEmpty() ? QString() : QStringLiteral(", folder ") + r.folder);
    if (!r.destinationId)
        return QString();
    return QStringLiteral("report %1").arg(r.destinationId)
        + (r.replaces.isEmpty() ? QString() : QStringLiteral(" '%1'").arg(ItemData::visibleBlanks(r.replaces)));
}

} // namespace

frmImportPreview::frmImportPreview(const ImportPlan &plan, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmImportPreview"));
    setWindowTitle(QStringLiteral("Import preview"));
    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);
    twPlan = new QTreeWidget(this);
    twPlan->setObjectName(QStringLiteral("twPlan"));
    twPlan->setColumnCount(4);
    twPlan->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Action"), QStringLiteral("Destination"),
                             QStringLiteral("Warnings")});
    cmdImport = NamedButton(this, "cmdImport", QStringLiteral("&Import"), false);
    cmdBack = NamedButton(this, "cmdBack", QStringLiteral("&Back"), false);

    // Counted by action string; the same three numbers feed the Reports header and the summary.
    const int added = plan.count(QStringLiteral("add")), overwritten = plan.count(QStringLiteral("overwrite")),
              refused = plan.count(QStringLiteral("refused"));
    if (plan.refused()) {
        QTreeWidgetItem *problems = group(twPlan, QStringLiteral("Problems"), int(plan.problems.size()));
        for (const QString &p : plan.problems) {
            auto *row = new QTreeWidgetItem(problems, {p});
            row->setFirstColumnSpanned(true);
        }
    }
    QTreeWidgetItem *reports = group(twPlan, QStringLiteral("Reports"), int(plan.reports.size()),
                                     QStringLiteral("%1 added, %2 overwritten, %3 refused").arg(added).arg(overwritten).arg(refused));
    for (const ImportPlan::Report &r : plan.reports) {
        QStringList warnings = r.warnings;
        // The refusal reason is put first, before the warnings.
        if (!r.reason.isEmpty())
            warnings.prepend(r.reason);
        new QTreeWidgetItem(reports, {ItemData::visibleBlanks(r.name), ImportPlan::actionText(r), reportDestination(r),
                                      warnings.join(QStringLiteral("; "))});
    }
    for (const auto &[title, items] :
         {std::pair{"Data sources", &plan.dataSources}, {"Variables", &plan.variables}, {"Macro categories", &plan.macroCategories},
          {"Macros", &plan.macros}, {"Roles", &plan.roles}, {"Applications", &plan.applications}, {"Users", &plan.users}}) {
        // Kinds with no items get no group.
        if (items->isEmpty())
            continue;
        int reused = 0;
        for (const ImportPlan::Item &i : *items)
            reused += i.action == QLatin1String("reuse");
        QTreeWidgetItem *node = group(twPlan, QLatin1String(title), int(items->size()),
                                      QStringLiteral("%1 added, %2 reused").arg(items->size() - reused).arg(reused));
        for (const ImportPlan::Item &i : *items)
            new QTreeWidgetItem(node, {ItemData::visibleBlanks(i.name), i.action,
                                       i.destinationId ? QString::number(i.destinationId) : QString(), i.note});
    }
    if (!plan.grants.isEmpty()) {
        int removed = 0;
        for (const ImportPlan::Grant &g : plan.grants)
            removed += g.action == QLatin1String("remove");
        QTreeWidgetItem *node = group(twPlan, QStringLiteral("Grants"), int(plan.grants.size()),
                                      QStringLiteral("%1 added, %2 removed").arg(plan.grants.size() - removed).arg(removed));
        for (const ImportPlan::Grant &g : plan.grants)
            new QTreeWidgetItem(node, {ItemData::visibleBlanks(g.role), g.action, ItemData::visibleBlanks(g.report)});
    }
    // Information only: a package may carry a selection of what the repository holds.
    if (!plan.notInPackage.isEmpty()) {
        QTreeWidgetItem *node = group(twPlan, QStringLiteral("Not in the package"), int(plan.notInPackage.size()),
                                      QStringLiteral("kept as they are"));
        for (const ImportPlan::Leftover &l : plan.notInPackage)
            new QTreeWidgetItem(node, {ItemData::visibleBlanks(l.name), QStringLiteral("not in the package"),
                                       QStringLiteral("report %1").arg(l.destinationId)});
    }
    ItemData::boundColumns(twPlan);

    // A refused plan shows only its problem count; otherwise the action counts are shown.
    lblSummary->setText(plan.refused()
                            ? QStringLiteral("The import would be refused: %1 problem(s).").arg(plan.problems.size())
                            : QStringLiteral("%1 report(s) added, %2 overwritten, %3 refused.").arg(added).arg(overwritten).arg(refused));
    // A refused plan can only go Back.
    cmdImport->setEnabled(!plan.refused());

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdImport);
    buttons->addWidget(cmdBack);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblSummary);
    layout->addWidget(twPlan, 1);
    layout->addLayout(buttons);
    resize(680, 480);

    // Accepting returns to the caller, which then runs the import with the planned options.
    connect(cmdImport, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdBack, &QPushButton::clicked, this, &QDialog::reject);
}
