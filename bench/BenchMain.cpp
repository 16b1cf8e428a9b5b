/*
 * Runs of each batch are printed by the console reporter first, then filed by function name and
 * argument string. A case keeps the library's median aggregate when one arrives, and otherwise one
 * sample per plain run. msPerIteration reads that store after the run. runInterleaved adds the
 * interleaving flag unless the command line names it, then initialises, checks the arguments, runs
 * and shuts down, in that order.
 */
#include "bench/BenchMain.h"

#include <algorithm>

namespace benchsupport {

void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        // Runs with an error are skipped before this, so they never create an entry.
        Entry& e = entries_[run.run_name.function_name][run.run_name.args];
        // In ms whatever the case's own unit.
        const double toMs = 1000 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
            e.median = {run.GetAdjustedRealTime() * toMs, run.GetAdjustedCPUTime() * toMs};
        else if (run.run_type == Run::RT_Iteration && run.iterations > 0)
            e.samples.push_back({run.real_accumulated_time * 1000 / static_cast<double>(run.iterations),
                                 run.cpu_accumulated_time * 1000 / static_cast<double>(run.iterations)});
    }
}

MedianReporter::Times MedianReporter::msPerIteration(const std::string& function, const std::string& args) {
    const auto f = entries_.find(function);
    if (f == entries_.end()) return {};
    const auto a = f->second.find(args);
    if (a == f->second.end()) return {};
    const Entry& e = a->second;
    // A median above zero means the library reported one; with neither a median nor samples this
    // is the zero Times.
    if (e.median.wall > 0 || e.samples.empty()) return e.median;
    const auto middle = [&](double Times::*field) {
        std::vector<double> v;
        for (const Times& t : e.samples)
            v.push_back(t.*field);
        std::sort(v.begin(), v.end());
        // An even count takes the upper middle: samples of 4 and 6 ms give 6.
        return v[v.size() / 2];
    };
    return {middle(&Times::wall), middle(&Times::cpu)};
}

bool runInterleaved(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    for (char* a : args)
        given = given || std::string(a).starts_with("--benchmark_enable_random_interleaving");
    // Inserted at index 1 so the program name stays first; `interleave` outlives `args` until the
    // function returns.
    if (!given) args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    // Initialize removes the flags it understands and lowers `count`, so only unknown ones remain
    // for the check.
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

} // namespace benchsupport
