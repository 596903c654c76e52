/* Benchmarks: rows measured in interleaved rounds, printed as a median and range. */
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// One row's measurements: host seconds per round, or why it did not run.
struct BenchRow {
    std::string name;
    std::vector<double> seconds;
    std::string failure; // empty while the row runs as it should
};

// The number of rounds from the optional argument (at least one).
inline unsigned int bench_rounds_arg(int argc, char **argv, int index, unsigned int fallback)
{
    unsigned int rounds = argc > index ? static_cast<unsigned int>(strtoul(argv[index], nullptr, 10)) : fallback;
    return rounds == 0 ? 1 : rounds;
}

// Runs every row once per round, the rows of a round one after the other,
// so that a quiet or a loaded minute of the host falls on all of them.
// measure(row index, &seconds) returns an empty string or the failure; a
// row that failed once is not run again.
template <typename Measure>
void bench_run_rounds(std::vector<BenchRow> &rows, unsigned int rounds, Measure measure)
{
    for (unsigned int round = 0; round < rounds; round++) {
        for (size_t i = 0; i < rows.size(); i++) {
            if (!rows[i].failure.empty()) {
                continue;
            }
            double seconds = 0.0;
            std::string failure = measure(i, &seconds);
            if (!failure.empty()) {
                rows[i].failure = failure;
                continue;
            }
            rows[i].seconds.push_back(seconds);
        }
    }
}

struct BenchSpread {
    double median;
    double low;
    double high;
};

// The median and range of value(seconds) over the rounds.
template <typename Value>
BenchSpread bench_spread(const BenchRow &row, Value value)
{
    std::vector<double> v;
    for (double s : row.seconds) {
        v.push_back(value(s));
    }
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    if (n == 0) {
        return {0.0, 0.0, 0.0};
    }
    double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
    return {median, v.front(), v.back()};
}

// Multiples of real time: "median  (low-high) over n rounds".
inline std::string bench_realtime_text(const BenchRow &row, double cycles, double real_hz)
{
    BenchSpread s = bench_spread(row, [&](double seconds) { return cycles / seconds / real_hz; });
    char text[128];
    snprintf(text, sizeof text, "%7.1fx real time  (%.1f-%.1fx, %zu rounds)  %6.1f emulated MHz", s.median, s.low,
             s.high, row.seconds.size(), s.median * real_hz / 1e6);
    return text;
}
