#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

// Who holds (has checked out) which report, for the changes a check-out forbids to everyone
// else: rename, move, delete to the bin, restore, empty the bin, save.
namespace CheckOuts {

struct Held {
    int IdReport = 0;
    QString Name;
    QString Holder; // "ana (Ana Pop)", or the login alone when the user has no name
    bool Mine = false;
};

// Held reports among reportIds and in the categories categoryIds (the reports directly in them;
// callers pass whole subtrees). `me`'s own are left out unless includeMine.
QList<Held> held(const QSqlDatabase &db, int me, const QList<int> &reportIds, const QList<int> &categoryIds,
                 bool includeMine = false);
// Held reports in the recycle bin (put there themselves or with their category).
QList<Held> heldInRecycleBin(const QSqlDatabase &db, int me, bool includeMine = false);

QList<Held> others(const QList<Held> &held);
QList<Held> mine(const QList<Held> &held);

// "'Report 7' is checked out by ana (Ana Pop)." (or "... by you.") a line each, joined by "\r"
// (the first ten, then how many more).
QString describe(const QList<Held> &held);

// Throws AppError(CheckedOut) naming the holders when held is not empty.
void refuse(const QList<Held> &held);

} // namespace CheckOuts
