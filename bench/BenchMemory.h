#pragma once

#include <cstdio>
#include <malloc.h>
#include <fstream>
#include <string>

namespace ostrel::bench {

// The process's resident memory in MiB as the kernel counts it: "VmRSS" now, "VmHWM" its peak;
// of this process, or of the one whose id `process` names.
inline double residentMiB(const char* field = "VmRSS", const std::string& process = "self")
{
    std::ifstream status("/proc/" + process + "/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stod(line.substr(prefix.size())) / 1024.0;
    }
    return 0;
}

// Starts the peak ("VmHWM") again from the memory resident now, so a later peak belongs to what
// ran in between. Returns false where the kernel does not allow it.
inline bool resetPeakResident()
{
    std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (!refs)
        return false;
    bool written = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && written;
}

// What malloc holds for the program now, in MiB: `inUse` of it in live blocks, `held` taken from
// the system (the difference is free memory the allocator keeps, fragmentation included).
struct HeapFigures {
    double inUse = 0;
    double held = 0;
};

inline HeapFigures heapMiB()
{
    struct mallinfo2 info = mallinfo2();
    constexpr double mebibyte = 1024.0 * 1024.0;
    return { static_cast<double>(info.uordblks + info.hblkhd) / mebibyte, static_cast<double>(info.arena + info.hblkhd) / mebibyte };
}

}
