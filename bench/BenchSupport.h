#pragma once

// What every benchmark shares: the smoke switch CI sets and the median of paired ratios.

#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace BenchSupport {

// CI runs every benchmark once with a tiny iteration count (scripts/bench-smoke.sh).
inline bool smoke() { return qEnvironmentVariableIntValue("TARN_BENCH_SMOKE") != 0; }

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

} // namespace BenchSupport
