#include "views/widgets/clock_source.h"

#include <QDateTime>

#include "repositories/util/util_repository.h"
#include "shared/config/service_locator.h"

ClockSource::ClockSource(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &ClockSource::tick);
    m_timer.start();
    tick();
}

void ClockSource::tick()
{
    // The format is read each time: the settings may switch it while the clock is shown.
    const QString text =
        service<UtilRepository>().getTimeFormat().format(QDateTime::currentDateTime());
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}
