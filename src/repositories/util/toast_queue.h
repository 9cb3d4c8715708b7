#pragma once

// Contract: the one queue of toasts of the window. show() queues a message; each message
// is current for 1 second, then the next one follows. The root view draws the current
// message; this object only decides what is shown and when. UI thread only.

#include <QObject>
#include <QQueue>
#include <QString>
#include <QTimer>

class ToastQueue : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(double bottomPadding READ bottomPadding NOTIFY changed)
    Q_PROPERTY(double width READ width NOTIFY changed)

public:
    static constexpr int kDurationMs = 1000;
    static constexpr double kDefaultWidth = 300;

    struct Toast
    {
        QString text;
        double bottomPadding = -1; // below 0: centred vertically
        double width = kDefaultWidth;
    };

    explicit ToastQueue(QObject *parent = nullptr);

    Q_INVOKABLE void show(const QString &text, double bottomPadding = -1,
                          double width = kDefaultWidth);

    bool active() const { return m_active; }
    QString text() const { return m_current.text; }
    double bottomPadding() const { return m_current.bottomPadding; }
    double width() const { return m_current.width; }
    int pending() const { return int(m_queue.size()); }

Q_SIGNALS:
    void changed();

private:
    void next();

    QQueue<Toast> m_queue;
    Toast m_current;
    bool m_active = false;
    QTimer m_timer;
};
