#include "player/mpv_threads.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace mpv_threads {
namespace {

using namespace std::chrono_literals;

class Registry
{
public:
    ~Registry()
    {
        // One stuck inside libmpv is left behind rather than holding the exit for ever.
        if (!waitForAll(5s))
            std::fputs("vantri: a media engine was still shutting down at exit\n", stderr);
    }

    void started()
    {
        std::lock_guard lock(m_lock);
        ++m_running;
    }
    void finished()
    {
        std::lock_guard lock(m_lock);
        --m_running;
        m_changed.notify_all();
    }
    bool waitForAll(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, limit, [this] { return m_running == 0; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_running = 0;
};

Registry &registry()
{
    // Made with the first thread, so destroyed before the statics made earlier (Qt's among
    // them) are.
    static Registry instance;
    return instance;
}

} // namespace

void start(std::function<void()> work)
{
    Registry &counted = registry();
    counted.started();
    std::thread(
        [&counted](std::function<void()> job) {
            job();
            job = nullptr; // what it holds (a core, images) goes before the thread counts as done
            counted.finished();
        },
        std::move(work))
        .detach();
}

bool waitForAll(std::chrono::milliseconds limit)
{
    return registry().waitForAll(limit);
}

} // namespace mpv_threads
