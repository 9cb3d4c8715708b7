#pragma once

// glibc gives a thread that finds the other pools busy a malloc pool of its own, up to eight
// per core, and a pool keeps the freed top of its heap. The players' decoder threads, the
// network thread and the catalogue workers would each leave tens of MB behind. Two pools
// serve the program well: the UI thread's and one that the other threads share. Called
// first thing in main(), before Qt starts a thread; later calls change nothing.

#include <mutex>

#include <malloc.h>

inline void limitMemoryPools()
{
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_ARENA_MAX, 2); });
}
