#pragma once

// How every benchmark judges its aims and ends. Each aim is judged once,
// where it is measured: its line carries "[goal ...: met]" or
// "[goal ...: MISSED]", the word from verdict(), and scripts/bench.sh counts
// those markers. A figure shown again (a summary beside its floor) carries
// no marker, so that no aim is counted twice. A benchmark exits non-zero
// when an aim was missed or a set-up or run failed (exitCode()), run alone
// as under bench.sh.

#include <atomic>

namespace benchverdict {

inline std::atomic<int> g_missed{0};
inline std::atomic<int> g_failures{0};

// Call once per aim.
inline const char *verdict(bool met)
{
    if (!met)
        g_missed.fetch_add(1);
    return met ? "met" : "MISSED";
}

// A set-up or run that could not be measured as asked; the benchmark says why.
inline void countFailure()
{
    g_failures.fetch_add(1);
}

inline int exitCode()
{
    return g_failures.load() > 0 || g_missed.load() > 0 ? 1 : 0;
}

} // namespace benchverdict
