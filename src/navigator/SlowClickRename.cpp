/*
 * Watches a tree view and its viewport and turns a second, unhurried left click on the already
 * selected item into a call of the rename callback. A press arms the index only for the current,
 * only selected, editable item in column 0. A release on that same index starts a single-shot
 * timer, and fire calls the callback if the view is still unchanged. Double-clicks, keys,
 * shortcuts, focus loss, wheel events, or a new press while waiting all go through cancel, which
 * clears both indexes.
 */
#include "SlowClickRename.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTreeWidget>

SlowClickRename::SlowClickRename(QTreeWidget *view, std::function<void(QTreeWidgetItem *)> startRename)
    : QObject(view), m_view(view), m_start(std::move(startRename))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SlowClickRename::fire);
    // Mouse events arrive at the viewport and keys and focus at the view, so both are filtered;
    // the object is parented to view.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

void SlowClickRename::cancel()
{
    m_timer.stop();
    m_armed = QPersistentModelIndex();
    m_pending = QPersistentModelIndex();
}

bool SlowClickRename::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (watched != m_view->viewport())
            break;
        // A press while a rename waits is the second half of a double-click, or another click.
        const bool wasPending = m_timer.isActive();
        cancel();
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A press while the timer runs counts as the second press of a double-click and arms
        // nothing; right, middle and modified clicks arm nothing either.
        if (wasPending || mouse->button() != Qt::LeftButton || mouse->modifiers() != Qt::NoModifier)
            break;
        const QModelIndex at = m_view->indexAt(mouse->position().toPoint());
        QTreeWidgetItem *item = m_view->itemFromIndex(at);
        if (item && at.column() == 0 && item == m_view->currentItem() && item->isSelected()
            && m_view->selectedItems().size() == 1 && (item->flags() & Qt::ItemIsEditable))
            m_armed = at;
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (watched != m_view->viewport())
            break;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex at = m_view->indexAt(mouse->position().toPoint());
        if (m_armed.isValid() && at == QModelIndex(m_armed) && mouse->button() == Qt::LeftButton) {
            m_pending = m_armed;
            // Waiting 100 ms past the double-click interval lets a double-click's second press
            // arrive first and cancel.
            m_timer.start(QApplication::doubleClickInterval() + 100);
        }
        m_armed = QPersistentModelIndex();
        break;
    }
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::FocusOut:
    case QEvent::Wheel:
        cancel();
        break;
    default:
        break;
    }
    // Returns false, so every event still reaches the view.
    return false;
}

void SlowClickRename::fire()
{
    const QModelIndex at = m_pending;
    m_pending = QPersistentModelIndex();
    QTreeWidgetItem *item = m_view->itemFromIndex(at);
    // Only while nothing else has happened: the same item still selected, the view still in front
    // with the focus (an open editor holds the focus itself).
    if (!item || item != m_view->currentItem() || !item->isSelected() || QApplication::activeModalWidget()
        || QApplication::activePopupWidget() || !m_view->hasFocus())
        return;
    m_start(item);
}
