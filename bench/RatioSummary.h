// Ratios of a case to its floor, one per repetition of a run, and their
// minimum, median and maximum, printed after the benchmarks. Each repetition
// measures the case and its floor back to back, so both see the same load.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Repetitions of each case: VERDIGO_BENCH_REPETITIONS, else the fallback.
inline int repetitions(int fallback = 3)
{
    const char* text = std::getenv("VERDIGO_BENCH_REPETITIONS");
    return text ? std::max(1, std::atoi(text)) : fallback;
}

class RatioSummary
{
public:
    // One repetition's figure for a named measure.
    void add(const std::string& measure, double value) { m_values[measure].push_back(value); }

    // Prints "<label>: min/median/max" of measure[i] / floor[i] over the
    // repetitions both have.
    void printRatio(
        const std::string& label, const std::string& measure, const std::string& floor, double goal = 0) const
    {
        const auto a = m_values.find(measure);
        const auto b = m_values.find(floor);
        if (a == m_values.end() || b == m_values.end())
            return;
        std::vector<double> ratios;
        for (std::size_t i = 0; i < a->second.size() && i < b->second.size(); ++i) {
            if (b->second[i] > 0)
                ratios.push_back(a->second[i] / b->second[i]);
        }
        if (ratios.empty())
            return;
        std::sort(ratios.begin(), ratios.end());
        std::printf("%s: ratio min %.2f median %.2f max %.2f over %zu repetitions", label.c_str(), ratios.front(),
            ratios[ratios.size() / 2], ratios.back(), ratios.size());
        if (goal > 0)
            std::printf(" (goal: median at most %.0f)", goal);
        std::printf("\n");
    }

    // Prints min/median/max of one measure.
    void printValues(const std::string& label, const std::string& measure, const char* unit) const
    {
        const auto a = m_values.find(measure);
        if (a == m_values.end() || a->second.empty())
            return;
        std::vector<double> values = a->second;
        std::sort(values.begin(), values.end());
        std::printf("%s: min %.1f median %.1f max %.1f %s over %zu repetitions\n", label.c_str(), values.front(),
            values[values.size() / 2], values.back(), unit, values.size());
    }

private:
    std::map<std::string, std::vector<double>> m_values;
};

} // namespace bench
