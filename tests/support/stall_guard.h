#pragma once

// Ends a test with a message when its UI thread stops turning its event loop: a call that
// hangs (inside libmpv, say) would otherwise sit there until the test runner's watchdog
// kills the run without a word about where. A timer on the UI thread beats; a thread of the
// guard's own checks the beat. The test may name the step it is in, for the message.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <QTimer>

class StallGuard
{
public:
    explicit StallGuard(std::chrono::seconds limit = std::chrono::seconds(60))
        : m_limit(limit)
    {
        beat();
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { beat(); });
        m_timer.start(200);
        m_thread = std::thread([this] { watch(); });
    }
    ~StallGuard()
    {
        m_done = true;
        m_thread.join();
    }
    StallGuard(const StallGuard &) = delete;
    StallGuard &operator=(const StallGuard &) = delete;

    // What the UI thread is about to do; `what` must outlive the step (a literal).
    void step(const char *what) { m_step = what; }

private:
    static qint64 now()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void beat() { m_lastBeat = now(); }
    void watch()
    {
        const qint64 limit = std::chrono::milliseconds(m_limit).count();
        while (!m_done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (now() - m_lastBeat > limit) {
                std::fprintf(stderr,
                             "FAIL: the UI thread has not run its event loop for %lld s "
                             "(a hang) in: %s\n",
                             static_cast<long long>(m_limit.count()), m_step.load());
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    std::chrono::seconds m_limit;
    QTimer m_timer;
    std::atomic<qint64> m_lastBeat = 0;
    std::atomic<const char *> m_step = "the test";
    std::atomic<bool> m_done = false;
    std::thread m_thread;
};
