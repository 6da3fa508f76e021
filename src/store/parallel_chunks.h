#pragma once
// Work over the positions [0, count) split into contiguous chunks, each chunk on a
// thread of its own, for the checks of a large listing read back from a file: they look
// at every row, and one thread alone takes longer than the rest of a start.

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// How many chunks to split `count` positions into: one per `per_chunk` positions, at
// least one and at most one per processor (twelve at most).
inline std::size_t chunk_count(std::size_t count, std::size_t per_chunk)
{
    const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(count / std::max<std::size_t>(per_chunk, 1), 1, std::min<std::size_t>(processors, 12));
}

// Calls work(chunk, first, last) for chunk = 0 .. chunks - 1, whose [first, last) cover
// [0, count) in order, and returns once every call has returned. Chunk 0 runs on the
// calling thread, the others on threads of their own (on the calling thread as well when
// no thread starts). `work` must not throw.
template <class Work>
void in_chunks(std::size_t count, std::size_t chunks, const Work& work)
{
    chunks = std::max<std::size_t>(chunks, 1);
    const auto bound = [count, chunks](std::size_t chunk) { return count / chunks * chunk + count % chunks * chunk / chunks; };
    std::vector<std::thread> threads;
    threads.reserve(chunks - 1);
    for (std::size_t chunk = 1; chunk < chunks; ++chunk) {
        try {
            threads.emplace_back([&work, &bound, chunk] { work(chunk, bound(chunk), bound(chunk + 1)); });
        } catch (const std::system_error&) {
            work(chunk, bound(chunk), bound(chunk + 1));
        }
    }
    work(0, bound(0), bound(1));
    for (std::thread& thread : threads)
        thread.join();
}
