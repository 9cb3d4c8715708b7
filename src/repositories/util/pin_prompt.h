#pragma once

// Contract: one open parental PIN prompt. The PIN is read once, when the prompt opens, and
// every attempt is checked against that value; any number of attempts is allowed. The
// view draws `message`, clears its field on rejected() and closes its dialog on
// accepted(). The dialog host owns it until the view releases it. UI thread only.

#include <functional>

#include <QObject>
#include <QString>

class PinPrompt : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

public:
    // Shown under the field after a wrong PIN; not translated.
    static constexpr char16_t kWrongPinMessage[] = u"Please Introduce Correct PIN";

    PinPrompt(QString pin, std::function<void()> onDone, QObject *parent = nullptr);

    // The right PIN emits accepted(), so that the dialog closes first, then runs onDone,
    // once. A wrong one sets the message and emits rejected().
    Q_INVOKABLE bool check(const QString &entered);

    QString message() const { return m_message; }
    // Called by the view when its dialog is gone.
    Q_INVOKABLE void release() { deleteLater(); }

Q_SIGNALS:
    void accepted();
    void rejected();
    void messageChanged();

private:
    const QString m_pin;
    std::function<void()> m_onDone;
    QString m_message;
    bool m_done = false;
};
