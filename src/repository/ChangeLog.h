#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// What every console changed in the repository, one row per item changed, so that other
// consoles can tell what changed since they last looked: to show it without a key press, and
// to ask before acting on an item that changed meanwhile. It lives beside the layout (it is
// added on connect and never written into a package); without it consoles work as before.
namespace ChangeLog {

struct Change {
    qint64 id = 0;
    QDateTime when;
    QString who;     // the login, with the user's name when he has one
    QString session; // the console (or tool) that made it
    QChar kind;      // 'r' report, 'c' category
    int item = 0;
    int category = 0;    // the category whose listing shows the item now
    int oldCategory = 0; // where it showed before a move, or 0
    QString action;      // "renamed", "changed", "moved", "added", "deleted", "restored", ...
    QString name;        // the item's name before the change
    QString detail;      // the new name, or where it went

    // "ana renamed 'Budget 2027' to 'Budget 2028'"
    QString activeText() const;
    // "'Budget 2027' was renamed to 'Budget 2028' by ana at 14:02."
    QString passiveText() const;
};

// Creates the table when missing; false when the login may not (the log is then off).
bool ensure(const QSqlDatabase &db);
bool exists(const QSqlDatabase &db);

// One row, in the caller's transaction; on a server it also wakes the listening consoles when
// that transaction commits.
void record(const QSqlDatabase &db, const QString &session, int user, QChar kind, int item, int category,
            int oldCategory, const QString &action, const QString &name, const QString &detail = QString());

qint64 lastId(const QSqlDatabase &db);
// The changes after `since`, oldest first, at most `limit`.
QList<Change> since(const QSqlDatabase &db, qint64 since, int limit);
// The newest change of one item after `since` made by another session; id 0 when none.
Change latestOf(const QSqlDatabase &db, QChar kind, int item, qint64 since, const QString &exceptSession);

// The server's channel consoles listen on.
inline const QString Channel = QStringLiteral("velmora_changes");

} // namespace ChangeLog
