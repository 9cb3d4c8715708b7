#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Fresh memory costs a page fault per 4 KB on first touch, and each fault is a trap into the
// kernel that also clears the page: some 10 µs each on our test machines, 0.2 s for a
// catalogue's text. The first two helpers below lower that for large buffers; where the
// system offers neither (transparent huge pages off, a kernel before 5.14) they change
// nothing, and they never change contents.

namespace memory_detail {
// madvise() over the whole units of `unit` bytes inside the range.
inline void adviseInside(void *memory, size_t bytes, uintptr_t unit, int advice)
{
#if defined(__linux__)
    const auto start = reinterpret_cast<uintptr_t>(memory);
    const auto begin = (start + unit - 1) & ~(unit - 1);
    const auto end = (start + bytes) & ~(unit - 1);
    if (end > begin)
        (void)::madvise(reinterpret_cast<void *>(begin), end - begin, advice);
#else
    (void)memory;
    (void)bytes;
    (void)unit;
    (void)advice;
#endif
}
} // namespace memory_detail

// Asks for huge pages for the whole 2 MB pages inside the range, so that filling it costs a
// fault per 2 MB instead of one per 4 KB. For buffers of megabytes that are filled in full.
inline void adviseHugePages(void *memory, size_t bytes)
{
#if defined(__linux__)
    memory_detail::adviseInside(memory, bytes, 2 * 1024 * 1024, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)bytes;
#endif
}

// Faults the range in with one call instead of a trap per page, after adviseHugePages().
inline void faultIn(void *memory, size_t bytes)
{
    constexpr int kPopulateWrite = 23; // MADV_POPULATE_WRITE
    adviseHugePages(memory, bytes);
    memory_detail::adviseInside(memory, bytes, 4096, kPopulateWrite);
}

// Gives the whole pages inside the range back to the system; they read as zeros if touched
// again. For the unused end of a buffer that asked for huge pages, which the system may
// have filled in full.
inline void releasePages(void *memory, size_t bytes)
{
#if defined(__linux__)
    memory_detail::adviseInside(memory, bytes, 4096, MADV_DONTNEED);
#else
    (void)memory;
    (void)bytes;
#endif
}
