#pragma once
// What the benchmark programs with a closing table share: a reporter that
// keeps the median time per iteration of each case, and a run with the
// repetitions of all cases shuffled together, so that a change in the
// machine's load while the program runs falls on every case alike.
//
//     int main(int argc, char** argv) {
//         benchsupport::MedianReporter reporter;
//         if (!benchsupport::runInterleaved(argc, argv, reporter)) return 1;
//         std::printf("%.3f ms\n", reporter.msPerIteration("BM_Case", "1000").cpu);
//     }

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace benchsupport {

// Prints as the console reporter does and keeps, for each function and
// argument, the median ms per iteration (wall clock and process CPU) of its
// repetitions: the median aggregate when the library reports one, else
// worked out from the runs.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        double wall = 0, cpu = 0;
    };

    void ReportRuns(const std::vector<Run>& runs) override;
    // Zero times for a case that did not run. `args` as the library names
    // them ("1000", "10/2"), empty for a case without.
    Times msPerIteration(const std::string& function, const std::string& args = {});

private:
    struct Entry {
        Times median;
        std::vector<Times> samples;
    };
    std::map<std::string, std::map<std::string, Entry>> entries_;
};

// Initialises the library from the command line, with random interleaving
// on unless the command line chooses, runs the cases it selects through
// `reporter` and shuts the library down. False, after saying which, for
// arguments the library does not know.
bool runInterleaved(int argc, char** argv, benchmark::BenchmarkReporter& reporter);

} // namespace benchsupport
