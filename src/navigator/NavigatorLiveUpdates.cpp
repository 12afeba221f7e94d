#include "frmMain.h"
#include "NavigatorInternal.h"

#include "repository/RepositorySession.h"
#include "shell/AppState.h"
#include "shell/ErrorBox.h"
#include "shell/frmOptions.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSqlDriver>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

// What other consoles change in the repository: shown in place without F5, and asked about
// before a command acts on an item that changed since the views showed it.

using namespace Navigator;

namespace {
// Changes a console leaves in the bin, or takes out of it: the bin's listing changes too.
bool touchesBin(const ChangeLog::Change &c)
{
    return c.action == QLatin1String("deleted") || c.action == QLatin1String("restored")
        || c.action == QLatin1String("emptied");
}
} // namespace

bool frmMain::event(QEvent *event)
{
    // A console brought to the front looks at once.
    if (event->type() == QEvent::WindowActivate)
        QTimer::singleShot(0, this, &frmMain::checkForChanges);
    return QMainWindow::event(event);
}

void frmMain::listenForChanges()
{
    RepositorySession &s = App::session();
    if (!s.HasChangeLog() || s.DatabaseKind() == RepositorySession::FileDatabase || !s.IsOpen())
        return;
    // A connection opened again (a server restart, another repository) listens anew.
    QSqlDriver *driver = s.Connection().driver();
    if (driver->subscribedToNotifications().contains(ChangeLog::Channel))
        return;
    driver->subscribeToNotification(ChangeLog::Channel);
    // What was written before the console listened is looked for once.
    m_changesWaiting = true;
    connect(driver, &QSqlDriver::notification, this, [this](const QString &, QSqlDriver::NotificationSource source) {
        if (source == QSqlDriver::OtherSource) {
            m_changesWaiting = true;
            checkForChanges();
        }
    });
}

void frmMain::checkForChanges()
{
    if (!LiveUpdatesOn() || !isVisible() || twRep->topLevelItemCount() == 0)
        return;
    RunCommand(QStringLiteral("checkForChanges()"), [this] {
        RepositorySession &s = App::session();
        if (!s.HasChangeLog())
            return;
        listenForChanges();
        // A server tells; a file is asked for its data version, one cheap read.
        if (s.DatabaseKind() == RepositorySession::FileDatabase && s.MayHaveChanged())
            m_changesWaiting = true;
        if (!m_changesWaiting)
            return;
        // Never under an open editor, menu or dialog: the next look shows it.
        if (m_editing > 0 || QApplication::activeModalWidget() || QApplication::activePopupWidget())
            return;
        m_changesWaiting = false;
        const QList<ChangeLog::Change> changes = s.ChangesSince(m_seenChange);
        if (changes.isEmpty())
            return;
        const int shown = ItemData::idOfKey(selectedNodeKey());
        bool tree = false, list = false;
        const ChangeLog::Change *news = nullptr;
        for (const ChangeLog::Change &c : changes) {
            if (c.session == s.SessionToken())
                continue; // what this console did it shows already
            news = &c;
            tree = tree || c.kind == QLatin1Char('c') || c.action == QLatin1String("moved");
            list = list || c.category == shown || c.oldCategory == shown || c.category < 0
                || (shown == 2 && touchesBin(c)) || (c.kind == QLatin1Char('c') && c.item == shown);
        }
        m_seenChange = changes.last().id;
        if (!news)
            return;
        reloadInPlace(tree, list);
        statusBar()->showMessage(QStringLiteral("Updated: ") + news->activeText(), 6000);
    });
}

void frmMain::reloadInPlace(bool tree, bool list)
{
    if (!tree && !list)
        return;
    const int treeTop = twRep->verticalScrollBar()->value(), treeLeft = twRep->horizontalScrollBar()->value();
    const int listTop = lstRep->verticalScrollBar()->value();
    QStringList selected;
    for (QTreeWidgetItem *item : lstRep->selectedItems())
        selected << ItemData::key(item);
    const QString current = ItemData::key(lstRep->currentItem());
    const qint64 seen = m_seenChange;
    if (tree) {
        RefreshMe();
    } else {
        LoadListView(ItemData::idOfKey(selectedNodeKey()));
        ShowCounts();
    }
    m_seenChange = qMax(m_seenChange, seen);
    for (int i = 0; i < lstRep->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lstRep->topLevelItem(i);
        const QString key = ItemData::key(item);
        if (key == current)
            lstRep->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        item->setSelected(selected.contains(key));
    }
    twRep->verticalScrollBar()->setValue(treeTop);
    twRep->horizontalScrollBar()->setValue(treeLeft);
    lstRep->verticalScrollBar()->setValue(listTop);
}

bool frmMain::stillAsShown(QChar kind, int id, const QString &question)
{
    return kind == QLatin1Char('r') ? stillAsShown(QList<int>{id}, {}, question) : stillAsShown({}, QList<int>{id}, question);
}

bool frmMain::stillAsShown(const QList<int> &reports, const QList<int> &categories, const QString &question)
{
    RepositorySession &s = App::session();
    if (!s.HasChangeLog())
        return true;
    QStringList what;
    bool gone = false;
    for (const auto &[kind, ids] : {std::pair{QChar('r'), &reports}, {QChar('c'), &categories}})
        for (int id : *ids) {
            const ChangeLog::Change c = s.ChangedSince(kind, id, m_seenChange);
            if (c.id == 0)
                continue;
            what << c.passiveText();
            gone = gone || c.action == QLatin1String("deleted") || c.action == QLatin1String("emptied");
        }
    if (what.isEmpty())
        return true;
    // The views show the items as they are now before the question (after a rename's editor closed).
    QTimer::singleShot(0, this, [this] { reloadInPlace(true, true); });
    if (gone) {
        prompter().message(what.join(QLatin1Char('\r')), AppTitle, Prompter::Icon::Exclamation);
        return false;
    }
    return prompter().message(what.join(QLatin1Char('\r')) + QLatin1Char('\r') + question, QStringLiteral("Confirmation"),
                              Prompter::Icon::Question, Prompter::Buttons::YesNo)
        == Prompter::Answer::Yes;
}
