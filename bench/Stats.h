/*
 * Sorts its own copy of the samples to take the smallest, the largest and the middle value, and
 * prints the three in one aligned line.
 */
#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

// Median, min and max of a set of samples, printed in one line.
struct Stats {
    double median = 0, min = 0, max = 0;

    static Stats of(std::vector<double> samples)
    {
        Stats s;
        // No samples: all three stay 0.
        if (samples.empty())
            return s;
        std::sort(samples.begin(), samples.end());
        s.min = samples.front();
        s.max = samples.back();
        const size_t n = samples.size();
        // An even count averages the two middle values: {1, 2, 3, 10} gives (2 + 3) / 2 = 2.5.
        s.median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
        return s;
    }

    void print(const char* what, const char* unit) const
    {
        std::printf("%-44s median %8.2f %s  (min %.2f, max %.2f)\n", what, median, unit, min, max);
    }
};
