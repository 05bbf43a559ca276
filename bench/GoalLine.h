// The goal line of a program whose work and floor are two Google Benchmark
// benchmarks: a reporter that prints the usual table, then one line with
// the work's time per iteration beside the floor's, their ratio (as
// printed, two decimals), the goal, and "met" or "NOT met", in wall time
// with the processor time beside it.
//
//   int main(int argc, char** argv) { return murrex::bench::runWithGoal(argc, argv, { ... }); }
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace murrex::bench {

struct Goal {
    // What the goal names, and the names of the two benchmarks.
    const char* what;
    const char* work;
    const char* floorName;
    const char* floor;
    // The work at most this many times the floor.
    double atMost;
};

class GoalReporter : public benchmark::ConsoleReporter {
public:
    explicit GoalReporter(Goal goal)
        : m_goal(goal)
    {
    }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            const std::string name = run.benchmark_name();
            if (name == m_goal.work)
                m_work = run, m_haveWork = true;
            else if (name == m_goal.floor)
                m_floor = run, m_haveFloor = true;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (!m_haveWork || !m_haveFloor)
            return;
        const char* unit = benchmark::GetTimeUnitString(m_work.time_unit);
        const double ratio = std::round(m_work.GetAdjustedRealTime() / m_floor.GetAdjustedRealTime() * 100) / 100;
        const double cpuRatio = std::round(m_work.GetAdjustedCPUTime() / m_floor.GetAdjustedCPUTime() * 100) / 100;
        std::printf("%s: %.3g %s; %s (the floor): %.3g %s; ratio %.2f (goal <= %.2g): %s; wall time per iteration (processor time: ratio %.2f)\n",
            m_goal.what, m_work.GetAdjustedRealTime(), unit, m_goal.floorName, m_floor.GetAdjustedRealTime(), unit, ratio, m_goal.atMost,
            ratio <= m_goal.atMost ? "met" : "NOT met", cpuRatio);
    }

private:
    Goal m_goal;
    Run m_work, m_floor;
    bool m_haveWork { false }, m_haveFloor { false };
};

inline int runWithGoal(int argc, char** argv, Goal goal)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    GoalReporter reporter(goal);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}
