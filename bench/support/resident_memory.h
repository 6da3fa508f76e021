#pragma once
// This process's memory as the system counts it, from /proc/self/status (Linux).

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace bench_tool {

// The value of `key` ("VmRSS:" the resident set, "VmHWM:" its peak) in MB; 0 where the
// system does not tell.
inline double resident_mb(const char* key = "VmRSS:")
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
    }
    return 0;
}

}  // namespace bench_tool
