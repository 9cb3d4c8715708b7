#include "repositories/util/pin_prompt.h"

#include <utility>

PinPrompt::PinPrompt(QString pin, std::function<void()> onDone, QObject *parent)
    : QObject(parent)
    , m_pin(std::move(pin))
    , m_onDone(std::move(onDone))
{}

bool PinPrompt::check(const QString &entered)
{
    // A click and a key in the same frame must not run the guarded action twice.
    if (m_done)
        return true;
    if (entered != m_pin) {
        if (m_message.isEmpty()) {
            m_message = QString::fromUtf16(kWrongPinMessage);
            Q_EMIT messageChanged();
        }
        Q_EMIT rejected();
        return false;
    }
    m_done = true;
    Q_EMIT accepted();
    if (m_onDone)
        m_onDone();
    return true;
}
