// velk-bench: start-up, codec, save and request costs of the library,
// measured side by side with TinyXML-2's own work on the same files.
//
// Own flags (the Google Benchmark flags work as usual, e.g.
// --benchmark_repetitions=5 --benchmark_out=run.json):
//   --velk_sizes=4,16,64,256  modes per file to generate and measure
//   --velk_data_dir=DIR       keep the generated files in DIR (default: a
//                             temporary directory removed at exit)
// The first-call benchmarks start the executable again with
// --velk_child=KIND as its first argument (bench/fresh_process.h); that
// form is for them alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "bench/benchmarks.h"
#include "bench/corpus.h"
#include "bench/fresh_process.h"
#include "bench/summary.h"
#include "platform/android_log.h"
#include "platform/debug_handler.h"
#include "platform/properties.h"

namespace {

struct Options {
  std::vector<int> sizes{4, 16, 64, 256};
  std::string data_dir;
};

bool ParseSizes(const char* text, std::vector<int>* sizes) {
  sizes->clear();
  const char* p = text;
  while (*p != '\0') {
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    if (end == p || n < 1 || n > 999) return false;
    sizes->push_back(static_cast<int>(n));
    p = *end == ',' ? end + 1 : end;
    if (*end != ',' && *end != '\0') return false;
  }
  return !sizes->empty();
}

// Takes our flags out of argv, leaving the rest to Google Benchmark.
bool ParseOptions(int* argc, char** argv, Options* options) {
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    const char* arg = argv[i];
    if (std::strncmp(arg, "--velk_sizes=", 13) == 0) {
      if (!ParseSizes(arg + 13, &options->sizes)) {
        std::fprintf(stderr, "velk-bench: bad %s\n", arg);
        return false;
      }
    } else if (std::strncmp(arg, "--velk_data_dir=", 16) == 0) {
      options->data_dir = arg + 16;
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
  return true;
}

std::string MakeTempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr ? tmp : "/tmp") + "/velk-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

// Shows the first few error lines of a run; the rest would only repeat.
void ShowError(char letter, const char* tag, const char* msg) {
  static int shown = 0;
  if (shown < 10) {
    ++shown;
    std::fprintf(stderr, "%c/%s: %s\n", letter, tag, msg);
  }
}

// The debug-log handler of the display stack, as the benchmarks see it:
// every message is formatted, as a real handler would, and dropped; errors
// are shown. (Init writes thousands of warnings: the combiner refuses every
// pair with an HDR mode, and the merge loop offers an HDR generic mode
// every factory mode. Writing them to a terminal would measure the
// terminal.)
class QuietDebugHandler : public display::DebugHandler {
 public:
  void ErrorV(const char* format, va_list args) override {
    ShowError('E', "display", Format(format, args));
  }
  void WarningV(const char* format, va_list args) override {
    Format(format, args);
  }
  void InfoV(const char* format, va_list args) override {
    Format(format, args);
  }
  void DebugV(const char* format, va_list args) override {
    Format(format, args);
  }

 private:
  const char* Format(const char* format, va_list args) {
    std::vsnprintf(line_, sizeof(line_), format, args);
    return line_;
  }
  char line_[1024];
};

// The service logs its merges at the default level; those lines are
// formatted and dropped in the same way, errors are shown.
void QuietLogs() {
  static QuietDebugHandler handler;
  display::DebugHandler::debug_handler_ = &handler;
  velk::platform::SetLogSink([](int prio, const char* tag, const char* msg) {
    if (prio >= ANDROID_LOG_ERROR) {
      ShowError(velk::platform::LogPriorityLetter(prio), tag, msg);
    }
  });
}

// A child of the first-call benchmarks: argv[1] is the child flag.
int ChildMain(int argc, char** argv) {
  const std::string kind = argv[1] + std::strlen(velk::bench::kChildFlag);
  return velk::bench::RunStartupChild(
      kind, std::vector<std::string>(argv + 2, argv + argc));
}

}  // namespace

int main(int argc, char** argv) {
  QuietLogs();
  // Init merges the factory modes into the generic ones.
  property_set("vendor.display.velk.mode_combine", "1");
  if (argc > 1 && std::strncmp(argv[1], velk::bench::kChildFlag,
                               std::strlen(velk::bench::kChildFlag)) == 0) {
    return ChildMain(argc, argv);
  }

  Options options;
  if (!ParseOptions(&argc, argv, &options)) return 2;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  const bool temporary = options.data_dir.empty();
  const std::string dir = temporary ? MakeTempDir() : options.data_dir;
  if (dir.empty()) {
    std::fprintf(stderr, "velk-bench: cannot create a temporary directory\n");
    return 1;
  }

  const auto start = std::chrono::steady_clock::now();
  velk::bench::Corpus corpus;
  const bool generated = corpus.Generate(dir, options.sizes);
  if (generated) {
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "velk-bench: generated the files in %s (%.1f s)\n",
                 dir.c_str(), took.count());
    velk::bench::RegisterStartup(corpus);
    velk::bench::RegisterCodec(dir + "/codec");
    velk::bench::RegisterSave(corpus);
    velk::bench::RegisterRequests(corpus);

    velk::bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary(corpus, std::cout);
  }
  benchmark::Shutdown();

  if (temporary) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  return generated ? 0 : 1;
}
