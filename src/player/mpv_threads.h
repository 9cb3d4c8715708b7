#pragma once

// Contract: the threads of ours that call into libmpv and that the UI thread never waits
// for. Freeing a render context waits until the core has taken its video output down, and
// destroying a core waits for the core to stop; the core may in turn wait for its video
// output to finish a frame and for a stream's network reads to give up. None of that may
// hold the UI thread, so such work (and the software renderer's thread, which ends with
// freeing its context) runs on threads started here and counted. At the end of the process
// (the destruction of this module's statics) those still running are waited for, up to a
// bound, so that libmpv and the heap are not torn down under them.

#include <chrono>
#include <functional>

namespace mpv_threads {

// Runs `work` on a new thread; `work` must not touch any QObject but through queued calls,
// and it is destroyed on that thread before the thread counts as done.
void start(std::function<void()> work);

// Waits until none of them runs any more, or `limit` has passed; true when none runs.
bool waitForAll(std::chrono::milliseconds limit);

} // namespace mpv_threads
