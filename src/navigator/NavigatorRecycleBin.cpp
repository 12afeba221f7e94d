/*
 * Moves the navigator's selected reports and categories into the recycle bin, restores them from
 * it, and empties it. Each command runs inside RunCommand. It takes ids from the selected list
 * rows (collectSelection) or from the selected tree node. It then checks, in order, that the items
 * are still as shown, that no hold refuses them, and that the user confirms, before calling the
 * repository session. Deleting redraws through RefreshMe; restoring and emptying redraw through
 * reloadAt on the bin node.
 */
#include "frmMain.h"
#include "NavigatorInternal.h"

#include "repository/RepositorySession.h"
#include "shell/AppState.h"
#include "shell/ErrorBox.h"

#include <QBrush>
#include <QLineEdit>
#include <QTreeWidget>

// Delete to the recycle bin, restore and empty it.

using namespace Navigator;

// Walks only the top-level rows of lstRep. A key's kind letter decides the list: 'r' goes to
// reports, 'c' to categories, and any other kind is skipped. With ghost set, each selected row of
// any kind is also marked with GhostRole and greyed in every column.
void frmMain::collectSelection(QList<int> &reports, QList<int> &categories, bool ghost)
{
    for (int i = 0; i < lstRep->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lstRep->topLevelItem(i);
        if (!item->isSelected())
            continue;
        const QString key = ItemData::key(item);
        const QChar kind = kindOf(key);
        if (ghost) {
            item->setData(0, GhostRole, true);
            for (int c = 0; c < lstRep->columnCount(); ++c)
                item->setForeground(c, QBrush(Qt::gray));
        }
        if (kind == QLatin1Char('r'))
            reports.append(ItemData::idOfKey(key));
        else if (kind == QLatin1Char('c'))
            categories.append(ItemData::idOfKey(key));
    }
}

void frmMain::mnuRDelete_Click()
{
    RunCommand(QStringLiteral("frmMain.mnuRDelete_Click()"), [&] {
        QList<int> reports, categories;
        if (listHasFocus()) {
            // With the list focused while the tree shows the bin, Delete empties the whole bin
            // rather than acting on the selected rows.
            if (selectedNodeKey() == BinKey) {
                EmptyRecycleBin();
                return;
            }
            collectSelection(reports, categories, false);
        } else if (treeHasFocus() && selectedNode()) {
            const QString key = selectedNodeKey();
            // From the tree, the root and report nodes are ignored, so only a category node or the
            // bin reaches the next steps.
            if (key == RootKey || kindOf(key) == QLatin1Char('r'))
                return;
            if (key == BinKey) {
                EmptyRecycleBin();
                return;
            }
            categories.append(ItemData::idOfKey(key));
        }
        // Neither view focused, or nothing selected: the command ends without asking anything.
        if (reports.isEmpty() && categories.isEmpty())
            return;
        if (!stillAsShown(reports, categories, QStringLiteral("Move them to the Recycle Bin anyway?")))
            return;
        // Holds are looked up among live items only. refusedForHeld ends the command when it
        // refuses; otherwise the same list goes to namingOwn to build the question.
        const auto held = App::session().HeldReports(reports, categories, RepositorySession::Live);
        if (refusedForHeld(held, QStringLiteral("The selected items cannot be moved to the Recycle Bin:")))
            return;
        if (prompter().message(namingOwn(QStringLiteral("Are you sure you want to move\rselected items in to Recycle Bin ?"), held),
                               QStringLiteral("Confirmation"), Prompter::Icon::Question, Prompter::Buttons::YesNo)
            != Prompter::Answer::Yes)
            return;
        App::session().DeleteItems(reports, categories);
        RefreshMe();
    });
}

// Clears the path box and both views and repaints them before LoadCateg rebuilds the tree, so
// stale rows do not linger during the reload. The list is filled only when key still has a node in
// m_nodes afterwards; the counts are refreshed either way.
void frmMain::reloadAt(const QString &key)
{
    txtRep->clear();
    ClearViews();
    twRep->repaint();
    lstRep->repaint();
    LoadCateg(key);
    if (QTreeWidgetItem *node = m_nodes.value(key)) {
        selectNode(node);
        LoadListView(ItemData::idOfKey(key));
    }
    ShowCounts();
}

void frmMain::EmptyRecycleBin()
{
    RunCommand(QStringLiteral("frmMain.EmptyRecycleBin()"), [&] {
        RepositorySession &s = App::session();
        // An already empty bin ends the command silently, before any hold check or question.
        if (s.IsRecycleBinEmpty())
            return;
        const auto held = s.HeldInRecycleBin();
        if (refusedForHeld(held, QStringLiteral("The Recycle Bin cannot be emptied:")))
            return;
        // What other consoles put into the bin or took out of it since it was shown.
        QStringList news;
        // Only changes after m_seenChange made by other sessions with action "deleted" or
        // "restored" are listed; this console's own changes never are.
        for (const ChangeLog::Change &c : s.ChangesSince(m_seenChange))
            if (c.session != s.SessionToken() && (c.action == QLatin1String("deleted") || c.action == QLatin1String("restored")))
                news << c.passiveText();
        if (!news.isEmpty()) {
            // The bin is reloaded before the question, so the user decides while seeing its
            // current contents; answering No keeps that reloaded view.
            reloadAt(BinKey);
            if (prompter().message(news.join(QLatin1Char('\r')) + QStringLiteral("\rEmpty the Recycle Bin anyway?"),
                                   QStringLiteral("Confirmation"), Prompter::Icon::Question, Prompter::Buttons::YesNo)
                != Prompter::Answer::Yes)
                return;
        }
        if (prompter().message(namingOwn(QStringLiteral("Are you sure you want to empty the Recycle Binn ?"), held),
                               QStringLiteral("Confirmation"), Prompter::Icon::Question, Prompter::Buttons::YesNo)
            != Prompter::Answer::Yes)
            return;
        // The view is reloaded only when the session reports that emptying succeeded.
        if (s.EmptyRecycleBin())
            reloadAt(BinKey);
    });
}

void frmMain::mnuRestoreItem_Click()
{
    RunCommand(QStringLiteral("mnuRestoreItem_Click()"), [&] {
        QList<int> reports, categories;
        // Restore always takes the list selection, whichever view has the focus, without ghosting
        // rows.
        collectSelection(reports, categories, false);
        if (!stillAsShown(reports, categories, QStringLiteral("Restore them anyway?")))
            return;
        // Holds are checked among deleted items here, since the items to restore are in the bin.
        if (refusedForHeld(App::session().HeldReports(reports, categories, RepositorySession::Deleted),
                           QStringLiteral("The selected items cannot be restored:")))
            return;
        if (App::session().RestoreItems(categories, reports))
            reloadAt(BinKey);
    });
}

