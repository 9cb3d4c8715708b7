/*
 * Keeps one single-shot timer: each timeout shows the next queued toast, and when the queue runs
 * dry the queue is marked inactive.
 */
#include "repositories/util/toast_queue.h"

ToastQueue::ToastQueue(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDurationMs);
    connect(&m_timer, &QTimer::timeout, this, &ToastQueue::next);
}

void ToastQueue::show(const QString &text, double bottomPadding, double width)
{
    // A width of zero or less falls back to the default. Three quick calls show the first toast at
    // once, the second at 1 s and the third at 2 s, and the queue goes inactive at 3 s.
    m_queue.enqueue({text, bottomPadding, width > 0 ? width : kDefaultWidth});
    if (!m_active)
        next();
}

void ToastQueue::next()
{
    if (m_queue.isEmpty()) {
        m_active = false;
        Q_EMIT changed();
        return;
    }
    m_current = m_queue.dequeue();
    m_active = true;
    m_timer.start();
    Q_EMIT changed();
}
