/*
 * Main-window menu handlers that check the selected report in or out through the repository
 * session. Each runs inside RunCommand under its command name, acts only when the list has focus
 * and the selected item's key is of kind r, takes the report id from that key, and refreshes the
 * window when it acts.
 */
#include "frmMain.h"
#include "NavigatorInternal.h"

#include "repository/RepositorySession.h"
#include "shell/AppState.h"
#include "shell/ErrorBox.h"

#include <QTreeWidget>

// Check-out and check-in from the main window.

using namespace Navigator;

void frmMain::mnuCheckIn_Click()
{
    RunCommand(QStringLiteral("mnuCheckIn_Click()"), [&] {
        QTreeWidgetItem *item = selectedListItem();
        if (!listHasFocus() || !item || kindOf(ItemData::key(item)) != QLatin1Char('r'))
            return;
        const int id = ItemData::idOfKey(ItemData::key(item));
        RepositorySession &s = App::session();
        // What did not happen is said: another console may have taken or given back the report.
        if (s.IsCheckedOutByOther(id)) {
            prompter().message(QStringLiteral("The report was not checked in:\r") + s.NotHeldText({id}), AppTitle,
                               Prompter::Icon::Exclamation);
            return;
        }
        s.CheckInReports({id});
        RefreshMe();
    });
}

void frmMain::mnuCheckOut_Click()
{
    RunCommand(QStringLiteral("mnuCheckOut_Click()"), [&] {
        QTreeWidgetItem *item = selectedListItem();
        if (!listHasFocus() || !item || kindOf(ItemData::key(item)) != QLatin1Char('r'))
            return;
        const int id = ItemData::idOfKey(ItemData::key(item));
        RepositorySession &s = App::session();
        // An empty result means the report was not taken; the message then adds the session's
        // NotHeldText, and the window refreshes either way.
        if (s.CheckOutReports({id}, false).isEmpty())
            prompter().message(QStringLiteral("The report was not checked out:\r") + s.NotHeldText({id}), AppTitle,
                               Prompter::Icon::Exclamation);
        RefreshMe();
    });
}

