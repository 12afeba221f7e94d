/*
 * Creates categories and reports under the selected tree node and applies in-place renames from
 * the list and the tree, each inside RunCommand. Creation asks the session for a unique name from
 * a base text, stores the item, adds its row, and opens the row's editor through startListEdit;
 * the finished edit comes back through lstRep_AfterLabelEdit. A rename is refused in order for an
 * empty text, an item changed since shown, a list name over 255 characters, a held report, or a
 * name already used beside it; only then is the item saved and the other view updated.
 */
#include "frmMain.h"
#include "NavigatorInternal.h"

#include "repository/NameRule.h"
#include "repository/RepositorySession.h"
#include "shell/AppState.h"
#include "shell/ErrorBox.h"

#include <QLineEdit>
#include <QTreeWidget>

// New categories and reports, and renaming them in place.

using namespace Navigator;

// result keeps its empty value when the lambda does not complete; callers treat an empty name as a
// reason to create nothing.
QString frmMain::CreateCategName(int parent, const QString &base)
{
    QString result;
    RunCommand(QStringLiteral("CreateCategName()"), [&] {
        result = App::session().UniqueCategoryName(parent, base);
    });
    return result;
}

QString frmMain::CreateReportName(int category, const QString &base)
{
    QString result;
    RunCommand(QStringLiteral("CreateReportName()"), [&] {
        result = App::session().UniqueReportName(category, base);
    });
    return result;
}

// Gives the list the focus and records it in m_focusView. It then makes item the only selected and
// current row and scrolls it into view, so the editor opens in column 0 of a visible row.
void frmMain::startListEdit(QTreeWidgetItem *item)
{
    lstRep->setFocus();
    m_focusView = lstRep;
    lstRep->clearSelection();
    lstRep->setCurrentItem(item);
    item->setSelected(true);
    lstRep->scrollToItem(item);
    lstRep->editItem(item, 0);
}

void frmMain::mnuNewCategory_Click()
{
    RunCommand(QStringLiteral("modMain.mnuNewCategory_Click()"), [&] {
        QTreeWidgetItem *node = selectedNode();
        // Nothing is created inside the recycle bin: it only holds deleted items.
        if (!node || ItemData::key(node) == BinKey)
            return;
        // The new category's parent is the id taken from the selected node's key.
        const int parent = ItemData::idOfKey(ItemData::key(node));
        const QString name = CreateCategName(parent, QStringLiteral("New Category"));
        if (name.isEmpty())
            return;
        const CategoryItem c = App::session().NewCategory(parent, name);
        // The new category gets a tree node under parent and a list row with image index 24.
        // Clearing the list selection first leaves the new row as the only selected one for
        // editing.
        addNode(c.IdCategory, parent, name, false);
        QTreeWidgetItem *item = newListItem(QStringLiteral("c%1").arg(c.IdCategory), name, 24);
        lstRep->clearSelection();
        addListItems({item});
        ShowCounts();
        startListEdit(item);
    });
}

void frmMain::mnuNewExcel_Click()
{
    RunCommand(QStringLiteral("modMain.mnuNewExcel_Click()"), [&] {
        QTreeWidgetItem *node = selectedNode();
        // Nothing is created inside the recycle bin: it only holds deleted items.
        if (!node || ItemData::key(node) == BinKey)
            return;
        const int category = ItemData::idOfKey(ItemData::key(node));
        const QString name = CreateReportName(category, QStringLiteral("New Report"));
        if (name.isEmpty())
            return;
        // Reports are created as RepositorySession::KindVelmora and shown with image index 17;
        // columns 2 and 3 get the version and the modified date from the stored report.
        const ReportItem r = App::session().NewReport(category, RepositorySession::KindVelmora, name);
        QTreeWidgetItem *item = newListItem(QStringLiteral("r%1").arg(r.IdReport), name, 17);
        item->setText(2, r.Version);
        item->setText(3, dateText(r.Modified));
        lstRep->clearSelection();
        addListItems({item});
        ShowCounts();
        startListEdit(item);
    });
}

// accepted becomes true only after a successful Save, so every refusal below returns false.
bool frmMain::lstRep_AfterLabelEdit(QTreeWidgetItem *item, const QString &newText)
{
    bool accepted = false;
    RunCommand(QStringLiteral("modMain.lstRep_AfterLabelEdit()"), [&] {
        if (!item)
            return;
        if (newText.isEmpty()) {
            prompter().message(QStringLiteral("No 0-length string allowed!"), QStringLiteral("Error"), Prompter::Icon::Critical);
            return;
        }
        const QString key = ItemData::key(item);
        const int id = ItemData::idOfKey(key);
        // Another console may have renamed, moved or deleted it since the list showed it.
        if (!stillAsShown(kindOf(key), id, QStringLiteral("Rename it anyway?")))
            return;
        if (kindOf(key) == QLatin1Char('c')) {
            if (newText.size() > 255) {
                prompter().message(QStringLiteral("The category name is too long ! (maximum 255 characters)"), AppTitle,
                                   Prompter::Icon::Exclamation);
                return;
            }
            CategoryItem c = App::session().GetCategory(id);
            // The name is checked among the children of the category's own parent, with its own id
            // passed along.
            if (App::session().CategoryNameExists(newText, c.IdParent, id)) {
                prompter().message(NameRule::categoryTakenText(), AppTitle, Prompter::Icon::Exclamation);
                return;
            }
            c.Name = newText;
            if (c.Save()) {
                accepted = true;
                // The tree node with the same key, when loaded, gets the new name too, so both
                // views agree.
                if (QTreeWidgetItem *node = m_nodes.value(key))
                    node->setText(0, newText);
            }
        } else if (kindOf(key) == QLatin1Char('r')) {
            if (newText.size() > 255) {
                prompter().message(QStringLiteral("The report name is too long ! (maximum 255 characters)"), AppTitle,
                                   Prompter::Icon::Exclamation);
                return;
            }
            // Only reports are checked for holds before renaming; the category branch above has no
            // such check.
            if (refusedForHeld(App::session().HeldReports({id}, {}, RepositorySession::Live),
                               QStringLiteral("The report cannot be renamed:")))
                return;
            ReportItem r = App::session().GetReport(id);
            if (App::session().ReportNameExists(newText, r.IdCateg, id)) {
                prompter().message(NameRule::reportTakenText(), AppTitle, Prompter::Icon::Exclamation);
                return;
            }
            r.Name = newText;
            accepted = r.Save();
            // Column 3 is set from r.Modified once Save has succeeded.
            if (accepted)
                item->setText(3, dateText(r.Modified));
        }
    });
    return accepted;
}

bool frmMain::twRep_AfterLabelEdit(QTreeWidgetItem *node, const QString &newText)
{
    bool accepted = false;
    RunCommand(QStringLiteral("modMain.twRep_AfterLabelEdit()"), [&] {
        const QString key = ItemData::key(node);
        // Tree nodes are categories; the root and the bin cannot be renamed.
        if (!node || key == RootKey || key == BinKey)
            return;
        if (newText.isEmpty()) {
            prompter().message(QStringLiteral("No 0-length string allowed!"), QStringLiteral("Error"), Prompter::Icon::Critical);
            return;
        }
        if (!stillAsShown(QLatin1Char('c'), ItemData::idOfKey(key), QStringLiteral("Rename it anyway?")))
            return;
        CategoryItem c = App::session().GetCategory(ItemData::idOfKey(key));
        if (App::session().CategoryNameExists(newText, c.IdParent, c.IdCategory)) {
            prompter().message(NameRule::categoryTakenText(), AppTitle, Prompter::Icon::Exclamation);
            return;
        }
        c.Name = newText;
        c.Save();
        accepted = true;
        node->setText(0, newText);
        // When the renamed node is the selected one, the path box is rebuilt from fullPath so that
        // it shows the new name.
        if (node->isSelected())
            txtRep->setText(fullPath(node));
    });
    return accepted;
}

