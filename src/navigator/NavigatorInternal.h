#pragma once

// What the files of the navigator share: keys, texts and small helpers of the main window.

#include "repository/CheckOuts.h"
#include "shell/ItemData.h"
#include "shell/Prompter.h"

#include <QDateTime>
#include <QString>

namespace Navigator {

inline const QString RootKey = QStringLiteral("c1");
inline const QString BinKey = QStringLiteral("c2");

inline QString displayName(const QString &name) { return name.isNull() ? QStringLiteral("Unknown") : name; }

inline QString dateText(const QDateTime &d) { return ItemData::dateText(d); }

// Told when the clipboard holds items of a repository other than the one open now.
inline const QString ForeignClipboardText =
    QStringLiteral("The items on the clipboard were cut or copied in another repository; they cannot be pasted here.");

inline QChar kindOf(const QString &key) { return key.isEmpty() ? QChar() : key.at(0).toLower(); }

// Says why a change is refused when it would touch reports other users hold; true when it is.
inline bool refusedForHeld(const QList<CheckOuts::Held> &held, const QString &change)
{
    const QList<CheckOuts::Held> others = CheckOuts::others(held);
    if (others.isEmpty())
        return false;
    prompter().message(change + QLatin1Char('\r') + CheckOuts::describe(others), AppTitle, Prompter::Icon::Exclamation);
    return true;
}

// A question that names the reports the administrator holds himself among what it touches.
inline QString namingOwn(const QString &question, const QList<CheckOuts::Held> &held)
{
    const QList<CheckOuts::Held> own = CheckOuts::mine(held);
    return own.isEmpty() ? question : question + QLatin1Char('\r') + CheckOuts::describe(own);
}

} // namespace Navigator
