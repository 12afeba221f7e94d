#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QTimer>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

// Starts a view's in-place rename the way file managers do: a second, slow click on the name of
// the item that was already the one selected. A double-click, a key press, a focus change or a
// modal window in between calls it off, so keys meant for a command never land in an editor.
class SlowClickRename : public QObject {
public:
    SlowClickRename(QTreeWidget *view, std::function<void(QTreeWidgetItem *)> startRename);

    void cancel();
    bool isPending() const { return m_timer.isActive(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fire();

    QTreeWidget *m_view;
    std::function<void(QTreeWidgetItem *)> m_start;
    QTimer m_timer;
    QPersistentModelIndex m_armed;   // pressed on while already the only selected, current item
    QPersistentModelIndex m_pending; // waiting for the timer
};
