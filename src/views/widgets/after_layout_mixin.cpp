#include "views/widgets/after_layout_mixin.h"

#include <QQuickWindow>

AfterLayoutMixin::AfterLayoutMixin(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without contents the scene graph never visits the item, and we would not know
    // which frame first held it.
    setFlag(ItemHasContents);
}

QSGNode *AfterLayoutMixin::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    // Runs while the UI thread waits for the scene graph to copy this frame.
    m_inFrame = true;
    return old;
}

void AfterLayoutMixin::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        watch(value.window);
}

void AfterLayoutMixin::watch(QQuickWindow *window)
{
    disconnect(m_swapped);
    m_inFrame = false;
    if (!window || m_reported)
        return;
    // Queued: frameSwapped may come from the render thread, and a queued call is dropped
    // with this item if the screen is gone first.
    m_swapped = connect(window, &QQuickWindow::frameSwapped, this,
                        &AfterLayoutMixin::onFrameSwapped, Qt::QueuedConnection);
    update();
}

void AfterLayoutMixin::onFrameSwapped()
{
    if (m_reported || !m_inFrame)
        return;
    m_reported = true;
    disconnect(m_swapped);
    Q_EMIT afterFirstLayout();
}
