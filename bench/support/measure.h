#pragma once
// What the console benchmarks share: timing one call, the median of a set of times, and
// reading "name=value" arguments (the name given with its dashes, "--runs").

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace bench_tool {

// Milliseconds `f` took, by the steady clock.
inline double ms_of(const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The middle value (the upper one of an even count); `v` must not be empty.
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The text after "name=" in the arguments, or nullptr when none gives it.
inline const char* option(int argc, char** argv, const char* name)
{
    const std::size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=')
            return argv[i] + n + 1;
    return nullptr;
}

// The number after "name=", or `fallback` when none gives it.
inline int option(int argc, char** argv, const char* name, int fallback)
{
    const char* text = option(argc, argv, name);
    return text ? std::atoi(text) : fallback;
}

}  // namespace bench_tool
