#pragma once

// Contract: FreedMemory gives the heap's freed memory back to the system a moment after the
// last large catalogue load. glibc returns only the free top of its heap by itself; a load
// frees tens of MB below it (the answer, the readers' buffers), which would otherwise stay
// resident for the rest of the run. The lists of a catalogue come one after another, and
// each would fault in again what was given back before it, so the trim waits until loads
// have paused. It runs on a worker (it takes a few ms). UI thread only.

#include <memory>

#include <QFuture>
#include <QPromise>
#include <QTimer>

#include <qcoro/qcorotask.h>

class FreedMemory
{
public:
    // How long after the last large load the memory goes back.
    static constexpr int kDelayMs = 200;

    // After a large load: the trim starts kDelayMs after the last such call.
    void returnSoon();
    // Ends when the memory freed by the loads so far is back with the system.
    QCoro::Task<> returned();

private:
    std::unique_ptr<QTimer> m_timer;
    std::shared_ptr<QPromise<void>> m_waiting; // while the timer runs
    QFuture<void> m_returned;
};
