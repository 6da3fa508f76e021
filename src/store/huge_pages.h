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
