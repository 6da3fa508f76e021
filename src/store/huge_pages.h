#pragma once
// Room for large arrays that are filled right away, backed by huge pages where the
// system offers them (Linux with transparent huge pages on request). Filling fresh
// memory costs a page fault for every 4 KB page otherwise, and on a virtual machine the
// faults cost more than the copying itself: the listing of 100,000 tracks fills about
// 16 MB.

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Reserves room for `count` elements in `container` (a std::vector or std::string not
// yet holding more) and asks for huge pages behind it.
template <class Container>
void reserve_huge(Container& container, std::size_t count)
{
    container.reserve(count);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t PAGE = 4096;
    const auto begin = reinterpret_cast<std::uintptr_t>(container.data());
    const std::uintptr_t first = (begin + PAGE - 1) & ~(PAGE - 1);
    const std::uintptr_t last = (begin + container.capacity() * sizeof(*container.data())) & ~(PAGE - 1);
    // Only worth it, and only possible, for regions spanning a huge page or more.
    if (last > first && last - first >= (std::uintptr_t{2} << 20))
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

// Blocks of 4 MB or more come from the system and go back to it when freed. The
// C library would otherwise, after the first such block is freed, serve the next ones
// from its heap and keep them there once freed: each listing read anew (an import, a
// reset, another program's write) left the one before it resident, freed but kept, about
// 45 MB at 100,000 tracks after a few of them. Idempotent; called before the first
// listing is built.
inline void return_large_blocks_to_the_system()
{
#if defined(__GLIBC__)
    static const bool set = [] {
        // Fixing the threshold also ends the library's moving of it, and of the trim threshold.
        return mallopt(M_MMAP_THRESHOLD, 4 << 20) == 1;
    }();
    (void)set;
#endif
}
