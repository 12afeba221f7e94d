#pragma once

#include <QString>

class QWidget;

// What start-up and the other windows ask of the navigator (the main window). The navigator
// implements it; whoever starts the program hands it over, so the shell needs no navigator header.
class NavigatorLink {
public:
    virtual ~NavigatorLink() = default;
    virtual QWidget *window() = 0;
    virtual void setPanelText(int panel, const QString &text) = 0;
    // Everything shown again from the repository (another one may have been opened).
    virtual void RefreshMe() = 0;
    virtual void ClearViews() = 0;
    virtual void LoadCateg(const QString &nodeKey) = 0;
};
