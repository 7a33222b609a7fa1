// velk-bench: start-up, codec, save and request costs of the library,
// measured side by side with TinyXML-2's own work on the same files.
//
// Own flags (the Google Benchmark flags work as usual, e.g.
// --benchmark_repetitions=5 --benchmark_out=run.json):
//   --velk_sizes=4,16,64,256  modes per file to generate and measure
//   --velk_data_dir=DIR       keep the generated files in DIR (default: a
//                             temporary directory removed at exit)
#include <benchmark/benchmark.h>

#include <chrono>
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
#include "bench/summary.h"
#include "platform/android_log.h"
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

// The service logs its merges at the default level; those lines are
// dropped (formatting them is still part of the cost), errors are shown.
void QuietServiceLog() {
  velk::platform::SetLogSink([](int prio, const char* tag, const char* msg) {
    static int shown = 0;
    if (prio >= ANDROID_LOG_ERROR && shown < 10) {
      ++shown;
      std::fprintf(stderr, "%c/%s: %s\n",
                   velk::platform::LogPriorityLetter(prio), tag, msg);
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(&argc, argv, &options)) return 2;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  QuietServiceLog();
  // Init merges the factory modes into the generic ones.
  property_set("vendor.display.velk.mode_combine", "1");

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
