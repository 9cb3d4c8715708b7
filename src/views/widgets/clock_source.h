#pragma once

// Contract: the current local time as text, in the user's 12- or 24-hour format, renewed
// once per second while the object lives. UI thread only.

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class ClockSource : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    explicit ClockSource(QObject *parent = nullptr);
    QString text() const { return m_text; }

Q_SIGNALS:
    void textChanged();

private:
    void tick();

    QTimer m_timer;
    QString m_text;
};
