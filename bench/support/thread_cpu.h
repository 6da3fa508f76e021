#pragma once
// CPU time of the calling thread: on a shared machine the wall time also holds what
// the other processes take, this does not.

#include <ctime>

inline double thread_cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
