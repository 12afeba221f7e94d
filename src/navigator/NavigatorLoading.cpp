/*
 * Builds the category tree and the list of the selected category from the repository session, and
 * keeps the status bar's counts in step with the list. Tree nodes are kept in m_nodes under a key
 * of 'c' plus the category id; addNode fills the map, ClearViews empties it, and most other code
 * finds nodes there. LoadCateg and RefreshMe rebuild the tree. LoadListView and a tree click fill
 * the list through LoadSubCategories and LoadReports, or through LoadRecycleBin for id 2. Every
 * list load passes its rows to addListItems, which adds them as one batch, reapplies the user's
 * sort and fits the columns.
 */
#include "frmMain.h"
#include "NavigatorInternal.h"

#include "ImageList1.h"
#include "repository/RepositorySession.h"
#include "shell/AppState.h"
#include "shell/ErrorBox.h"
#include "shell/Startup.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

// Loading the tree and the list, and what the status bar counts.

using namespace Navigator;

// ---- tree

QTreeWidgetItem *frmMain::addNode(int id, int parent, const QString &name, bool warnMissingParent)
{
    // The parent is looked up in m_nodes, so a parent must be added before any of its children; a
    // parent not added yet counts as missing.
    QTreeWidgetItem *parentNode = nullptr;
    if (parent != 0) {
        parentNode = m_nodes.value(QStringLiteral("c%1").arg(parent));
        if (!parentNode) {
            // A category whose parent is not in the tree would make the whole tree unloadable.
            if (warnMissingParent)
                prompter().message(QStringLiteral("Eroare la categoria ") + displayName(name) + QStringLiteral(" cu ID - ul ")
                                       + QString::number(id) + QStringLiteral(" si parintele ") + QString::number(parent)
                                       + QStringLiteral("!"),
                                   QStringLiteral("ZAT"), Prompter::Icon::Exclamation);
            // Null leaves the category out, and with it all its descendants, since their parent
            // lookups fail too; RefreshMe checks for null before expanding.
            return nullptr;
        }
    }
    // Parent 0 makes a top-level node directly under the tree widget.
    auto *node = parentNode ? new QTreeWidgetItem(parentNode) : new QTreeWidgetItem(twRep);
    const QString key = QStringLiteral("c%1").arg(id);
    ItemData::setKey(node, key);
    node->setText(0, displayName(name));
    // Ids 1 and 2 get fixed image pairs and, below, are left non-editable, so neither can be
    // renamed from the tree; every other category uses the pair 24, 25.
    if (id == 1)
        setNodeImages(node, 30, 30);
    else if (id == 2)
        setNodeImages(node, 26, 26);
    else
        setNodeImages(node, 24, 25);
    if (id != 1 && id != 2)
        node->setFlags(node->flags() | Qt::ItemIsEditable);
    // Stored under the same key the item carries, so m_nodes.value(ItemData::key(node)) gives the
    // node back.
    m_nodes.insert(key, node);
    return node;
}

void frmMain::LoadCateg(const QString &nodeKey)
{
    // Listening starts and the last change id is taken before the categories are read, so a change
    // written during the read is later than m_seenChange and the next check finds it.
    listenForChanges();
    m_seenChange = App::session().LastChangeId();
    ClearViews();
    const auto categories = App::session().GetCategoryList(-1, RepositorySession::Live);
    for (const CategoryItem &c : categories)
        addNode(c.IdCategory, c.IdParent, c.Name, true);
    // An unknown key leaves the tree built but nothing selected and the list empty.
    QTreeWidgetItem *node = m_nodes.value(nodeKey);
    if (!node)
        return;
    selectNode(node);
    twRep->scrollToItem(node);
    node->setExpanded(true);
    // Unlike RefreshMe, this path lists subcategories and reports even for id 2, not the bin
    // listing.
    const int id = ItemData::idOfKey(nodeKey);
    LoadSubCategories(id);
    LoadReports(id);
    txtRep->setText(fullPath(node));
}

void frmMain::ClearViews()
{
    txtRep->clear();
    // The counter is raised only while the tree is cleared, which can emit selection changes of
    // its own.
    ++m_programmaticSelect;
    twRep->clear();
    --m_programmaticSelect;
    // m_nodes holds pointers to the items just deleted, so it is emptied together with the tree.
    m_nodes.clear();
    lstRep->clear();
}

void frmMain::RefreshMe()
{
    RunCommand(QStringLiteral("modMain.RefreshMe()"), [this] {
        BusyCursor busy;
        const auto panels = StatusPanels(App::session());
        setPanelText(2, panels.first);
        setPanelText(3, panels.second);
        // The selected node, selected row and expanded nodes are kept by key, since ClearViews
        // deletes the items themselves.
        if (twRep->topLevelItemCount() > 0) {
            const QString nodeKey = selectedNodeKey();
            const QString listKey = ItemData::key(selectedListItem());
            QSet<QString> expanded;
            for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it)
                if (it.value()->isExpanded())
                    expanded.insert(it.key());
            // Read first: a refresh that fails (a server gone) leaves the views as they were.
            listenForChanges();
            // The change id is read before the categories, as in LoadCateg, and stored only once
            // the read has returned.
            const qint64 seen = App::session().LastChangeId();
            const auto categories = App::session().GetCategoryList(-1, RepositorySession::Live);
            m_seenChange = seen;
            ClearViews();
            // Lets the emptied views repaint and pending events run before the tree is rebuilt.
            QCoreApplication::processEvents();
            for (const CategoryItem &c : categories)
                if (QTreeWidgetItem *node = addNode(c.IdCategory, c.IdParent, c.Name, true))
                    if (expanded.contains(ItemData::key(node)))
                        node->setExpanded(true);
            if (!nodeKey.isEmpty()) {
                QTreeWidgetItem *node = m_nodes.value(nodeKey);
                // A selected category that no longer exists falls back to the root node.
                if (!node)
                    node = m_nodes.value(RootKey);
                if (node) {
                    selectNode(node);
                    twRep->scrollToItem(node);
                    const int id = ItemData::idOfKey(ItemData::key(node));
                    // Node id 2 is listed by LoadRecycleBin; any other node gets its subcategories
                    // and then its reports.
                    if (id == 2) {
                        LoadRecycleBin();
                    } else {
                        LoadSubCategories(id);
                        LoadReports(id);
                    }
                }
                // Only the first row with the remembered key is selected again, so a selection of
                // several rows comes back as one.
                if (!listKey.isEmpty()) {
                    lstRep->clearSelection();
                    for (int i = 0; i < lstRep->topLevelItemCount(); ++i) {
                        QTreeWidgetItem *item = lstRep->topLevelItem(i);
                        if (ItemData::key(item) == listKey) {
                            lstRep->setCurrentItem(item);
                            item->setSelected(true);
                            break;
                        }
                    }
                }
            } else if (QTreeWidgetItem *root = m_nodes.value(RootKey)) {
                selectNode(root);
            }
        } else {
            // Nothing shown yet (an earlier load failed, or another repository was opened):
            // a refresh shows the repository from its root.
            LoadCateg(RootKey);
        }
        // The path box follows whichever node ended up selected, also after a load from the root.
        if (QTreeWidgetItem *node = selectedNode())
            txtRep->setText(fullPath(node));
    });
    // The counts always tell what the list shows, also after a failed reload.
    ShowCounts();
}

void frmMain::ShowCounts()
{
    // Every row whose key is not of kind 'r' counts as a category, deleted categories in the bin
    // included.
    int categories = 0, reports = 0;
    for (int i = 0; i < lstRep->topLevelItemCount(); ++i) {
        if (kindOf(ItemData::key(lstRep->topLevelItem(i))) == QLatin1Char('r'))
            ++reports;
        else
            ++categories;
    }
    // Replaces panel 1 whole, so the partial text that LoadSubCategories and LoadReports build is
    // overwritten with both counts.
    setPanelText(1, QStringLiteral("No. Categories : ") + QString::number(categories) + QStringLiteral("  /  No. Reports : ")
                        + QString::number(reports));
}

void frmMain::twRep_NodeClick(QTreeWidgetItem *node)
{
    if (!node)
        return;
    RunCommand(QStringLiteral("modMain.twRep_NodeClick()"), [&] {
        if (!node->isSelected())
            selectNode(node);
        // The path box is set by LoadListView, so the click only needs the node selected.
        LoadListView(ItemData::idOfKey(ItemData::key(node)));
    });
}

// ---- list

QTreeWidgetItem *frmMain::newListItem(const QString &key, const QString &name, int image)
{
    auto *item = new QTreeWidgetItem;
    ItemData::setKey(item, key);
    item->setText(0, displayName(name));
    // The normalised image number is kept in ImageRole beside the icon built from the raw number.
    item->setData(0, ImageRole, ImageList1::normalised(image));
    item->setIcon(0, ImageList1::icon(image));
    // The flags are set whole, replacing the defaults; editable lets F2 and the Rename entries
    // start a label edit.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
    return item;
}

void frmMain::addListItems(const QList<QTreeWidgetItem *> &items)
{
    // One sort for the whole batch instead of one placement per row.
    lstRep->setSortingEnabled(false);
    // Sorting stays off while the rows go in and is switched back on only once the user has sorted
    // by a column, with the remembered column and order.
    lstRep->header()->setSectionsClickable(true);
    lstRep->addTopLevelItems(items);
    if (m_sortOn) {
        lstRep->header()->setSortIndicator(m_sortColumn, m_sortOrder);
        lstRep->setSortingEnabled(true);
    }
    // Columns are fitted after every batch, so a column widens with its longest text.
    fitListColumns();
}

void frmMain::fitListColumns()
{
    // Names, paths and dates are read whole, not cut off at a fixed width.
    for (int c = 0; c < lstRep->columnCount(); ++c)
        lstRep->resizeColumnToContents(c);
}

void frmMain::LoadListView(int id)
{
    RunCommand(QStringLiteral("LoadListView()"), [&] {
        BusyCursor busy;
        // The list is cleared once here; LoadSubCategories, LoadReports and LoadRecycleBin only
        // append.
        lstRep->clear();
        if (id == 2) {
            LoadRecycleBin();
        } else {
            LoadSubCategories(id);
            LoadReports(id);
        }
        if (QTreeWidgetItem *node = selectedNode())
            txtRep->setText(fullPath(node));
    });
}

void frmMain::LoadSubCategories(int id)
{
    RunCommand(QStringLiteral("frmMain.LoadSubCategories()"), [&] {
        const CategoryRows rows = App::session().GetSubCategoryRows(id);
        QList<QTreeWidgetItem *> items;
        items.reserve(rows.size());
        for (const CategoryRow &r : rows)
            items.append(newListItem(QStringLiteral("c%1").arg(r.IdCateg), r.Name, 24));
        addListItems(items);
        // Panel 1 gets the category count alone; LoadReports appends the report count to this text
        // when it is there.
        setPanelText(1, QStringLiteral("No. Categories : ") + QString::number(rows.size()));
    });
}

void frmMain::LoadReports(int id)
{
    RunCommand(QStringLiteral("frmMain.LoadReports()"), [&] {
        const ReportRows rows = App::session().GetReportRows(id);
        QList<QTreeWidgetItem *> items;
        items.reserve(rows.size());
        for (const ReportRow &r : rows) {
            // IdExtension chooses the row image; an extension id of 0 falls back to image 18.
            QTreeWidgetItem *item = newListItem(QStringLiteral("r%1").arg(r.IdReport), r.Name, r.IdExtension ? r.IdExtension : 18);
            item->setText(1, r.FilePath);
            item->setText(2, r.Version);
            item->setText(3, dateText(r.Modified));
            // First and last name are joined by a space; a null first name leaves a leading space
            // before the last name, and two nulls leave the column empty, which setCheckEntries
            // reads as not held.
            QString holder = r.UserFName.isNull() ? QString("") : r.UserFName;
            if (!r.UserLName.isNull())
                holder += QStringLiteral(" ") + r.UserLName;
            item->setText(4, holder);
            items.append(item);
        }
        addListItems(items);
        // Appends only after text from LoadSubCategories; an empty panel stays empty.
        if (!panelText(1).isEmpty())
            setPanelText(1, panelText(1) + QStringLiteral("  /  No. Reports : ") + QString::number(rows.size()));
    });
}

void frmMain::LoadRecycleBin()
{
    RunCommand(QStringLiteral("frmMain.LoadRecycleBin()"), [&] {
        RepositorySession &s = App::session();
        // The bin node can be absent from m_nodes; the image change is then skipped.
        QTreeWidgetItem *bin = m_nodes.value(BinKey);
        QList<QTreeWidgetItem *> items;
        const auto categories = s.GetCategoryList(-1, RepositorySession::Deleted);
        // The bin node switches to image 6 as soon as any deleted category or report is found.
        if (!categories.isEmpty() && bin)
            setNodeImages(bin, 6, 6);
        QString panel = QStringLiteral("No. Categories : ") + QString::number(categories.size());
        for (const CategoryItem &c : categories)
            items.append(newListItem(QStringLiteral("c%1").arg(c.IdCategory), c.Name, 1));
        const auto reports = s.GetReportList(-1, RepositorySession::Deleted);
        if (!reports.isEmpty() && bin)
            setNodeImages(bin, 6, 6);
        QHash<int, QString> holders;
        // Holders are read only when deleted reports exist, keyed by report id; a report missing
        // from the map gets an empty holder column.
        if (!reports.isEmpty())
            for (const CheckOuts::Held &h : s.HeldInRecycleBin())
                holders.insert(h.IdReport, h.Holder);
        panel += QStringLiteral("  /  No. Reports : ") + QString::number(reports.size());
        for (const ReportItem &r : reports) {
            // The image comes from the version text: Text gives 5, Excel gives 10, anything else
            // gives 18.
            const int image = r.Version == QLatin1String("Text") ? 5 : r.Version == QLatin1String("Excel") ? 10 : 18;
            QTreeWidgetItem *item = newListItem(QStringLiteral("r%1").arg(r.IdReport), r.Name, image);
            item->setText(1, r.FilePath);
            item->setText(2, r.Version);
            item->setText(3, dateText(r.Modified));
            item->setText(4, holders.value(r.IdReport));
            items.append(item);
        }
        setPanelText(1, panel);
        addListItems(items);
    });
}

void frmMain::lstRep_ColumnClick(int column)
{
    // Once on, sorting stays on: later listings and added rows are placed by it.
    m_sortOn = true;
    lstRep->clearSelection();
    m_sortColumn = column;
    // Each click flips the order whatever column it lands on, so clicking a new column after an
    // ascending sort sorts it descending.
    m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    lstRep->header()->setSortIndicator(m_sortColumn, m_sortOrder);
    lstRep->setSortingEnabled(true);
}

