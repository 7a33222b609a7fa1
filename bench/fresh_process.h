// Measurements made in a process of their own: the benchmark executable runs
// itself again with a child flag, the child makes one call and prints what
// it measured, and the parent reads it. The first call of a process pays
// for what a warm loop never sees again: fresh heap pages and their faults,
// the binding of the library's symbols, first-touch of the allocator.
#ifndef VELK_BENCH_FRESH_PROCESS_H_
#define VELK_BENCH_FRESH_PROCESS_H_

#include <string>
#include <vector>

namespace velk::bench {

// The flag that makes the executable a child: "--velk_child=<kind>"
// followed by the kind's own arguments.
constexpr char kChildFlag[] = "--velk_child=";

// Runs this executable with kChildFlag + `kind` and `args`, in the same
// environment but for the "NAME=value" entries of `env`, which replace or
// add their variables, and waits for it; `seconds` receives the time the
// child reports. False when it could not be started, did not exit with 0 or
// reported no time.
bool RunChild(const std::string& kind, const std::vector<std::string>& args,
              const std::vector<std::string>& env, double* seconds);

// The child's side: prints the time its call took on standard output, for
// RunChild.
void ReportToParent(double seconds);

}  // namespace velk::bench

#endif  // VELK_BENCH_FRESH_PROCESS_H_
