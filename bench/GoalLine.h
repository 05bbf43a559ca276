// The goal line of a program whose work and its floor are timed in turn in
// one process: many short rounds, each a turn of the work and a turn of the
// floor (every other round the floor first), so that a busy moment of the
// machine falls on both, not on one of them. A turn runs its side enough
// times to last about a millisecond (at least once). The line gives the
// medians of the rounds' time per run of each side, their ratio (as
// printed, two decimals), the goal, and "met" or "NOT met", judged in wall
// time, with the ratio in processor time (all of this process's threads)
// and the pages each side first touched a run (medians) beside it.
//
//   int main(int argc, char** argv)
//   {
//       const int rounds = murrex::bench::roundsThenBenchmarks(argc, argv);
//       ... // the work's and the floor's state
//       murrex::bench::goalInTurn({ ... }, { work }, { floor }, rounds);
//       benchmark::Shutdown();
//   }
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace murrex::bench {

struct Goal {
    // What the goal names, and what its floor is.
    const char* what;
    const char* floorName;
    // The work at most this many times the floor.
    double atMost;
};

// One side of the pair: `run` is timed; `after`, when given, runs untimed
// after each run (putting back what the run changed).
struct Side {
    std::function<void()> run;
    std::function<void()> after {};
};

// The optional first argument is the number of rounds (`fallback` without
// it); then the Google Benchmark part, which `--benchmark_filter='^$'` skips.
inline int roundsThenBenchmarks(int& argc, char**& argv, int fallback = 40)
{
    int rounds = fallback;
    if (argc > 1 && argv[1][0] != '-') {
        rounds = std::max(1, std::atoi(argv[1]));
        argv[1] = argv[0];
        --argc;
        ++argv;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return rounds;
}

// A figure as printf prints it with `decimals` decimals. A verdict judged on
// it agrees with the figure printed beside it: a ratio of 1.304 prints as
// 1.30 and meets a goal of at most 1.3 (unrounded it would not), a share of
// 0.896 prints as 0.90 and meets a goal of at least 0.9.
inline double asPrinted(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return std::strtod(text, nullptr);
}

namespace detail {

    inline double processCpuMs()
    {
        timespec t {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }

    inline double wallMs()
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // Pages this process touched for the first time (minor page faults):
    // on this virtual machine each costs tens of microseconds, so a side
    // that fills memory new to the program pays for it.
    inline double pagesTouched()
    {
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_minflt);
    }

    struct Times {
        std::vector<double> wall, cpu, pages; // a run's ms and pages, one figure a round
    };

    // `times` runs of one side; its time a run goes into `into`.
    inline void turn(const Side& side, int times, Times& into)
    {
        double wall = 0, cpu = 0, pages = 0;
        if (!side.after) {
            const double w = wallMs(), c = processCpuMs(), p = pagesTouched();
            for (int i = 0; i < times; ++i)
                side.run();
            wall = wallMs() - w;
            cpu = processCpuMs() - c;
            pages = pagesTouched() - p;
        } else {
            for (int i = 0; i < times; ++i) {
                const double w = wallMs(), c = processCpuMs(), p = pagesTouched();
                side.run();
                wall += wallMs() - w;
                cpu += processCpuMs() - c;
                pages += pagesTouched() - p;
                side.after();
            }
        }
        into.wall.push_back(wall / times);
        into.cpu.push_back(cpu / times);
        into.pages.push_back(pages / times);
    }

    inline double median(std::vector<double> v)
    {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }

    // Runs a side as often as lasts about a millisecond, by the quickest of
    // three warm runs (the first also fills caches).
    inline int timesPerTurn(const Side& side)
    {
        Times warm;
        for (int i = 0; i < 3; ++i)
            turn(side, 1, warm);
        const double quickest = *std::min_element(warm.wall.begin(), warm.wall.end());
        return std::clamp(int(1.0 / std::max(quickest, 1e-4)), 1, 1000);
    }

    // A time with three or four figures.
    inline int decimals(double v) { return v >= 100 ? 1 : v >= 10 ? 2 : 3; }

}

// Times the work and the floor in turn over `rounds` rounds and prints the
// goal line; true when the goal is met.
inline bool goalInTurn(const Goal& goal, const Side& work, const Side& floor, int rounds)
{
    using namespace detail;
    // Runs of each first: caches and buffers warm.
    const int workTimes = timesPerTurn(work), floorTimes = timesPerTurn(floor);
    Times w, f;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2) {
            turn(floor, floorTimes, f);
            turn(work, workTimes, w);
        } else {
            turn(work, workTimes, w);
            turn(floor, floorTimes, f);
        }
    }
    const double wall = median(w.wall), floorWall = median(f.wall);
    const double ratio = asPrinted(wall / std::max(floorWall, 1e-9), 2);
    const double cpuRatio = asPrinted(median(w.cpu) / std::max(median(f.cpu), 1e-9), 2);
    const bool met = ratio <= goal.atMost;
    // Milliseconds, or microseconds for a floor under one.
    const bool micro = floorWall < 1;
    const double scale = micro ? 1000 : 1;
    const char* unit = micro ? "us" : "ms";
    const double workCpu = median(w.cpu) * scale, floorCpu = median(f.cpu) * scale;
    std::printf("%s: %.*f %s; %s (the floor): %.*f %s; ratio %.2f (goal <= %.2g): %s; wall time a run, medians of %d rounds in turn "
                "(%d and %d runs a turn); in processor time %.*f against %.*f %s, ratio %.2f; pages first touched a run %.0f and %.0f\n",
        goal.what, decimals(wall * scale), wall * scale, unit, goal.floorName, decimals(floorWall * scale), floorWall * scale, unit, ratio,
        goal.atMost, met ? "met" : "NOT met", rounds, workTimes, floorTimes, decimals(workCpu), workCpu, decimals(floorCpu), floorCpu, unit,
        cpuRatio, median(w.pages), median(f.pages));
    std::fflush(stdout);
    return met;
}

}
