#pragma once

// glibc gives a thread that finds the other pools busy a malloc pool of its own, up to eight
// per core, and a pool keeps the freed top of its heap. The players' decoder threads, the
// network thread and the catalogue workers would each leave tens of MB behind. One pool
// serves the program best: the heaps of the extra pools never get huge pages (see below),
// so a worker filling a catalogue there paid about 4 ms per MB of fresh memory, and on two
// cores the threads seldom wait for each other's malloc. Called first thing in main(),
// before Qt starts a thread; later calls change nothing.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include <malloc.h>
#include <unistd.h>

inline void limitMemoryPools()
{
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_ARENA_MAX, 1); });
}

// Gives the free memory of the heap back to the system. glibc returns only the free top of
// the heap by itself; a catalogue load frees tens of MB below it (the answer, the parser's
// buffers), which would otherwise stay resident. Takes a few ms: call it on a worker, after
// a large load.
inline void returnFreedMemory()
{
    malloc_trim(0);
}

// Memory the process touches for the first time costs a page fault per 4 KB; on the virtual
// machines we measured that is about 4 ms per MB, against 0.1 ms per MB in 2 MB pages. A
// catalogue load touches a few hundred MB (the answer, the parser's buffers, the records), so
// most of its time went to faults. glibc asks for huge pages for its heaps only when its
// "glibc.malloc.hugetlb" tunable says so, and it reads tunables once, before main(): the
// program therefore starts itself once more with the tunable added, unless it is set already
// (a user's own value wins) or the system has huge pages off. On failure it goes on as it is.
// Call first thing in main(), with main's argv.
inline void restartWithHugePageHeaps(char **argv)
{
#if defined(__linux__) && defined(__GLIBC__)
    const char *tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables && std::strstr(tunables, "glibc.malloc.hugetlb"))
        return;
    std::string mode;
    std::getline(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"), mode);
    if (mode.empty() || mode.find("[never]") != std::string::npos)
        return;
    std::string value = tunables && *tunables ? std::string(tunables) + ':' : std::string();
    value += "glibc.malloc.hugetlb=1";
    // By its own path rather than /proc/self/exe, which would rename the process "exe".
    char path[4096];
    const ssize_t size = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (size <= 0 || size >= ssize_t(sizeof path - 1))
        return;
    path[size] = '\0';
    if (::setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0)
        return;
    ::execv(path, argv);
#else
    (void)argv;
#endif
}
