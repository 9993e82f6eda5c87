/*
 * Measures this process's CPU and memory use as percentages. The constructor records a starting
 * wall time and CPU time and reads total memory once; each sample() compares the CPU time used
 * since the previous sample with the wall time passed across all online cores, and resident memory
 * with that total, then moves the baseline forward. So each call reports the interval since the
 * last call, or since construction for the first one.
 */
#include "compose/ProcessStats.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <unistd.h>

namespace castcore {

namespace {

int64_t cpuTimeNs()
{
    timespec ts{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0)
        return 0;
    // Seconds and nanoseconds folded into one nanosecond count; a clock failure reads as 0.
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t memoryTotalKb()
{
    FILE *f = std::fopen("/proc/meminfo", "r");
    if (!f)
        return 0;
    long long kb = 0;
    // Only the first line of /proc/meminfo is parsed; if it is not MemTotal, the total is 0 and
    // every memory percentage comes out 0.
    if (std::fscanf(f, "MemTotal: %lld kB", &kb) != 1)
        kb = 0;
    std::fclose(f);
    return kb;
}

int64_t residentKb(long pageKb)
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    long long size = 0, resident = 0;
    if (std::fscanf(f, "%lld %lld", &size, &resident) != 2)
        resident = 0;
    std::fclose(f);
    // The second field of statm counts resident pages, so it is scaled by the page size in kB.
    return resident * pageKb;
}

int percent(double part, double whole)
{
    if (whole <= 0)
        return 0;
    // Adding 0.5 rounds to the nearest point: 1 of 3 gives 33.8 and then 33, while 2 of 3 gives
    // 67.2 and then 67. The result is clamped to 0..100.
    const double p = part / whole * 100.0 + 0.5;
    return p < 0 ? 0 : (p > 100 ? 100 : int(p));
}

} // namespace

ProcessStats::ProcessStats()
    : m_lastWall(std::chrono::steady_clock::now())
    , m_lastCpuNs(cpuTimeNs())
    , m_memoryTotalKb(memoryTotalKb())
{
    // sysconf answers -1 on failure; the floor of 1 keeps the CPU divisor positive.
    m_cores = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    // For example, a 4096-byte page gives 4 kB. The floor of 1 covers failure and pages smaller
    // than 1 kB.
    m_pageKb = std::max(1L, sysconf(_SC_PAGESIZE) / 1024);
}

void ProcessStats::sample(int *cpuPercent, int *memoryPercent)
{
    const auto wall = std::chrono::steady_clock::now();
    const int64_t cpu = cpuTimeNs();
    // For example, 0.5 s of CPU over 1 s of wall time on 2 cores gives 0.5 / 2, which is 25%.
    const double wallNs = double(std::chrono::duration_cast<std::chrono::nanoseconds>(wall - m_lastWall).count());
    *cpuPercent = percent(double(cpu - m_lastCpuNs), wallNs * double(m_cores));
    *memoryPercent = percent(double(residentKb(m_pageKb)), double(m_memoryTotalKb));
    m_lastWall = wall;
    m_lastCpuNs = cpu;
}

} // namespace castcore
