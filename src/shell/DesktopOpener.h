#pragma once

#include <QString>
#include <functional>

// Opens a file or folder with the desktop's default program. The desktop's opener (xdg-open)
// reports a failure only by its exit status, after it has started and looked for a program;
// so `failed` is called later, from the event loop, or at once when no opener starts at all.
void OpenWithDesktop(const QString &path, std::function<void()> failed);

// After a report's file was written and the desktop did not open it: says so and offers to open
// its folder or to copy its path.
void OfferUnopenedFile(const QString &path);
