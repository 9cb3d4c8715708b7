#pragma once

// Contract: placed inside a screen, emits afterFirstLayout() once, after the first frame
// that has the screen in it has been drawn, so that the screen's lists are laid out and
// can be scrolled by then. Never again for the same instance, however often the window
// redraws. Signals on the UI thread; the frame hook itself may run on the render thread.

#include <atomic>

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class AfterLayoutMixin : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool laidOut READ laidOut NOTIFY afterFirstLayout)

public:
    explicit AfterLayoutMixin(QQuickItem *parent = nullptr);

    bool laidOut() const { return m_reported; }

Q_SIGNALS:
    void afterFirstLayout();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void watch(QQuickWindow *window);
    void onFrameSwapped();

    // Set when the scene graph has taken this item into a frame.
    std::atomic<bool> m_inFrame = false;
    bool m_reported = false;
    QMetaObject::Connection m_swapped;
};
