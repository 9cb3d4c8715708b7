/*
 * Debounces returnSoon() calls with one single-shot timer, then trims the heap on a worker and
 * finishes the promise whose future returned() awaits.
 */
#include "catalogue/freed_memory.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void FreedMemory::returnSoon()
{
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        // The promise is taken out on this thread, so a call during the trim starts a new one.
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
            (void)QtConcurrent::run([done = std::exchange(m_waiting, nullptr)] {
#if defined(__GLIBC__)
                malloc_trim(0);
#endif
                done->finish();
            });
        });
    }
    if (!m_waiting) {
        m_waiting = std::make_shared<QPromise<void>>();
        m_waiting->start();
        m_returned = m_waiting->future();
    }
    // Each call restarts the timer, pushing the trim back kDelayMs.
    m_timer->start(kDelayMs);
}

QCoro::Task<> FreedMemory::returned()
{
    QFuture<void> pending = m_returned;
    if (pending.isValid() && !pending.isFinished())
        co_await pending;
}
