/*
 * Main-window handlers that put categories and reports on the system clipboard as a marker text
 * from the session, and paste them into a category. Cut and copy take either the list selection or
 * the selected tree category, and pass m_seenChange with the ids so the session can build the
 * marker. Paste finds the target category, then checks the marker in turn for its form, its
 * repository, a session refusal, name clashes and, for a cut, reports held by others, before
 * PasteItems runs.
 */
#include "frmMain.h"
#include "NavigatorInternal.h"

#include "repository/RepositorySession.h"
#include "shell/AppState.h"
#include "shell/ErrorBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTreeWidget>

// Cut, copy and paste of categories and reports.

using namespace Navigator;

bool frmMain::IsOurClipboard() const
{
    return App::session().IsOurClipboard(QGuiApplication::clipboard()->text());
}

void frmMain::mnuCut_Click()
{
    RunCommand(QStringLiteral("Cut"), [&] {
        QList<int> reports, categories;
        if (listHasFocus())
            collectSelection(reports, categories, true);
        else if (treeHasFocus() && selectedNode())
            categories.append(ItemData::idOfKey(selectedNodeKey()));
        QGuiApplication::clipboard()->setText(App::session().CutItems(reports, categories, m_seenChange));
    });
}

void frmMain::mnuCopy_Click()
{
    RunCommand(QStringLiteral("Copy()"), [&] {
        QList<int> reports, categories;
        if (listHasFocus())
            collectSelection(reports, categories, false);
        else if (treeHasFocus() && selectedNode())
            categories.append(ItemData::idOfKey(selectedNodeKey()));
        QGuiApplication::clipboard()->setText(App::session().CopyItems(reports, categories, m_seenChange));
    });
}

void frmMain::mnuPaste_Click()
{
    RunCommand(QStringLiteral("Paste"), [&] {
        BusyCursor busy;
        int target = 0;
        // In the list, a selected category item is the target; otherwise the selected tree node
        // is.
        if (listHasFocus()) {
            QTreeWidgetItem *item = selectedListItem();
            if (item && kindOf(ItemData::key(item)) == QLatin1Char('c'))
                target = ItemData::idOfKey(ItemData::key(item));
            else if (selectedNode())
                target = ItemData::idOfKey(selectedNodeKey());
        } else if (treeHasFocus() && selectedNode()) {
            target = ItemData::idOfKey(selectedNodeKey());
        } else {
            return;
        }
        RepositorySession &s = App::session();
        // What the clipboard names is pasted, whichever console cut or copied it.
        const QString marker = QGuiApplication::clipboard()->text();
        if (!RepositorySession::IsClipboardMarker(marker))
            return;
        if (!IsOurClipboard()) {
            prompter().message(ForeignClipboardText, AppTitle, Prompter::Icon::Exclamation);
            return;
        }
        if (const QString refusal = s.PasteRefusal(marker); !refusal.isEmpty()) {
            prompter().message(refusal, AppTitle, Prompter::Icon::Exclamation);
            // After a refusal the window reloads in place so it shows the repository as it is now.
            reloadInPlace(true, true);
            return;
        }
        const QString clash = s.PasteNameClash(target, marker);
        if (!clash.isEmpty()) {
            prompter().message(clash, AppTitle, Prompter::Icon::Exclamation);
            return;
        }
        const RepositorySession::NavigatorClipboard clip = RepositorySession::ParseClipboardMarker(marker);
        // Only a cut is checked for held reports; refusedForHeld speaks only of reports other
        // users hold.
        if (clip.cut && refusedForHeld(s.HeldReports(clip.reports, clip.categories, RepositorySession::Live),
                                       QStringLiteral("The cut items cannot be moved:")))
            return;
        // A failed paste leaves the clipboard as it was and does not refresh.
        if (!s.PasteItems(target, marker))
            return;
        // A moved set is pasted once.
        if (clip.cut)
            QGuiApplication::clipboard()->clear();
        RefreshMe();
    });
}

