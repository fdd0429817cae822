// SPDX-License-Identifier: Apache-2.0
// Runs the registered benchmarks with the console output, then prints a table
// of every benchmark's time as a ratio to the floor of its group and case.
//
// Names are <group>/<impl>/<case>, where <case> may itself hold slashes and
// benchmark arguments are appended to it. The impl "floor" is the unchecked
// baseline; with repetitions the median of each is compared.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr char kFloorImpl[] = "floor";

struct Measurement {
    std::string group;
    std::string impl;
    std::string kase;
    double ns;
};

bool SplitName(const std::string& name, Measurement* m) {
    size_t first = name.find('/');
    if (first == std::string::npos) return false;
    size_t second = name.find('/', first + 1);
    if (second == std::string::npos) return false;
    m->group = name.substr(0, first);
    m->impl = name.substr(first + 1, second - first - 1);
    m->kase = name.substr(second + 1);
    return true;
}

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            bool wanted = run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median"
                                                            : run.repetitions <= 1;
            if (!wanted) continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            if (!run.run_name.threads.empty()) name += "/" + run.run_name.threads;
            Measurement m;
            if (!SplitName(name, &m)) continue;
            m.ns = run.GetAdjustedRealTime() * 1e9 /
                   benchmark::GetTimeUnitMultiplier(run.time_unit);
            measurements_.push_back(m);
        }
    }

    // Groups and cases in the order they ran, the floor first in each case.
    void PrintRatios(FILE* out) const {
        if (measurements_.empty()) return;
        std::fprintf(out, "\n%-10s %-16s %-16s %12s %14s\n", "group", "case", "impl", "ns",
                     "ratio to floor");
        std::vector<bool> printed(measurements_.size(), false);
        for (size_t i = 0; i < measurements_.size(); ++i) {
            if (printed[i]) continue;
            const Measurement& lead = measurements_[i];
            const Measurement* floor = nullptr;
            for (const Measurement& m : measurements_)
                if (m.group == lead.group && m.kase == lead.kase && m.impl == kFloorImpl)
                    floor = &m;
            auto print_row = [&](const Measurement& m) {
                if (floor != nullptr && floor->ns > 0)
                    std::fprintf(out, "%-10s %-16s %-16s %12.2f %14.2f\n", m.group.c_str(),
                                 m.kase.c_str(), m.impl.c_str(), m.ns, m.ns / floor->ns);
                else
                    std::fprintf(out, "%-10s %-16s %-16s %12.2f %14s\n", m.group.c_str(),
                                 m.kase.c_str(), m.impl.c_str(), m.ns, "-");
            };
            if (floor != nullptr) print_row(*floor);
            for (size_t j = i; j < measurements_.size(); ++j) {
                const Measurement& m = measurements_[j];
                if (printed[j] || m.group != lead.group || m.kase != lead.kase) continue;
                printed[j] = true;
                if (&m != floor) print_row(m);
            }
        }
    }

  private:
    std::vector<Measurement> measurements_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                 : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    reporter.PrintRatios(stdout);
    benchmark::Shutdown();
    return 0;
}
