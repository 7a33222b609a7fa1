// The console reporter of the benchmarks, which also keeps the median of
// every benchmark (or its only run) and prints the summary table: the
// ratios that the performance goals are stated in, and whether each goal is
// met.
#ifndef VELK_BENCH_SUMMARY_H_
#define VELK_BENCH_SUMMARY_H_

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>

#include "bench/corpus.h"

namespace velk::bench {

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& reports) override;

  // Prints the summary of what ran, for the sizes of `corpus`. Returns
  // false when a goal is not met.
  bool PrintSummary(const Corpus& corpus, std::ostream& out) const;

 private:
  struct Result {
    double seconds = 0;      // real time per iteration
    double cpu_seconds = 0;  // CPU time per iteration
    std::map<std::string, double> counters;
  };
  const Result* Find(const std::string& name) const;

  std::map<std::string, Result> medians_;
  std::map<std::string, Result> singles_;
};

}  // namespace velk::bench

#endif  // VELK_BENCH_SUMMARY_H_
