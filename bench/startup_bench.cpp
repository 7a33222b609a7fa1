// Init of a service over the generic and the factory file of a panel,
// beside TinyXML-2's floor on the same two files: repeated in one warm
// process, and once per fresh process as the display process makes it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/benchmarks.h"
#include "bench/corpus.h"
#include "bench/fresh_process.h"
#include "bench/heap_counter.h"
#include "bench/service_probe.h"
#include "bench/tinyxml_floor.h"
#include "storage/velk_host_xml_storage.h"
#include "xmldb/streaming_mode_reader.h"
#include "xmldb/xml_database.h"

namespace velk::bench {

namespace {

void Init(benchmark::State& state, const CorpusSize* size) {
  UseRoot(size->root);
  // One untimed Init first: it shows that the files give the modes, and
  // its heap is counted (the counting is off in the timed loop).
  HeapFigures heap;
  size_t listed = 0;
  const orv::ModesOnceCounts before = orv::GetModesOnceCounts();
  {
    std::unique_ptr<VelkKezInterface> service(NewService());
    HeapWindow window;
    const int rc = service->Init(kPanel);
    heap = window.Close();
    listed = ListedModes(service.get());
    if (rc != 0 || listed < static_cast<size_t>(size->modes)) {
      state.SkipWithError("Init did not list the modes of the files");
      return;
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<VelkKezInterface> service(NewService());
    state.ResumeTiming();
    benchmark::DoNotOptimize(service->Init(kPanel));
    state.PauseTiming();
    service.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * size->total_bytes());
  // The share of the two files the streaming reader read itself.
  const orv::ModesOnceCounts after = orv::GetModesOnceCounts();
  const double streamed = static_cast<double>(after.streamed - before.streamed);
  const double handed_over =
      static_cast<double>(after.handed_over - before.handed_over);
  state.counters["streamed_share"] = streamed / (streamed + handed_over);
  state.counters["listed"] = static_cast<double>(listed);
  state.counters["peak_heap_bytes"] = static_cast<double>(heap.peak_bytes);
  state.counters["peak_per_file_byte"] =
      static_cast<double>(heap.peak_bytes) /
      static_cast<double>(size->total_bytes());
}

// The database's share of Init: both storages' databases reading the modes
// of their file once, as Init has them read, each list kept until both are
// read. Returns false when a file yields no modes.
bool ReadBothFiles() {
  std::unique_ptr<orv::DispModes> modes[2];
  for (const bool factory : {false, true}) {
    std::unique_ptr<orv::XmlDatabase> db(orv::XmlDatabase::Init(
        factory ? orv::kFileTypeFactory : orv::kFileTypeGeneric, kPanel));
    orv::DispModes* read = nullptr;
    if (!db || orv::ReadModesOnce(db.get(), &read) != 0) return false;
    modes[factory ? 1 : 0].reset(read);
  }
  return modes[0] && modes[1];
}

// The library's checked load of both files, one after the other, without
// reading their modes: what the loader adds to TinyXML-2's own load.
bool LoadBothChecked() {
  for (const orv::FileType type :
       {orv::kFileTypeGeneric, orv::kFileTypeFactory}) {
    std::unique_ptr<orv::XmlDatabase> db(orv::XmlDatabase::Init(type, kPanel));
    if (!db || db->LoadFile() != 0) return false;
    db->CloseFile();
  }
  return true;
}

void Storages(benchmark::State& state, const CorpusSize* size) {
  UseRoot(size->root);
  HeapFigures heap;
  {
    HeapWindow window;
    const bool read = ReadBothFiles();
    heap = window.Close();
    if (!read) {
      state.SkipWithError("the storages read no modes");
      return;
    }
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadBothFiles());
  }
  state.SetBytesProcessed(state.iterations() * size->total_bytes());
  state.counters["peak_heap_bytes"] = static_cast<double>(heap.peak_bytes);
}

void Floor(benchmark::State& state, const CorpusSize* size, bool texts) {
  UseRoot(size->root);
  const std::vector<std::string> paths{size->generic_path, size->factory_path};
  HeapFigures heap;
  {
    HeapWindow window;
    const int64_t read = LoadDocuments(paths, texts);
    heap = window.Close();
    if (read < 0) {
      state.SkipWithError("the files do not load");
      return;
    }
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(LoadDocuments(paths, texts));
  }
  state.SetBytesProcessed(state.iterations() * size->total_bytes());
  state.counters["peak_heap_bytes"] = static_cast<double>(heap.peak_bytes);
}

// The limit: both files read whole, every payload text found by a plain
// scan and decoded into a buffer of its own.
void Limit(benchmark::State& state, const CorpusSize* size) {
  UseRoot(size->root);
  const std::vector<std::string> paths{size->generic_path, size->factory_path};
  HeapFigures heap;
  {
    HeapWindow window;
    const int64_t read = DecodePayloadsPlain(paths);
    heap = window.Close();
    if (read <= 0) {
      state.SkipWithError("the files hold no payload");
      return;
    }
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodePayloadsPlain(paths));
  }
  state.SetBytesProcessed(state.iterations() * size->total_bytes());
  state.counters["peak_heap_bytes"] = static_cast<double>(heap.peak_bytes);
}

constexpr char kFirstInit[] = "init";
constexpr char kFirstLimit[] = "limit";
constexpr char kFirstFloor[] = "floor";
// The steps of a first Init, each once in a fresh process of its own.
constexpr char kFirstLoad[] = "load";
constexpr char kFirstCheckedLoad[] = "checked";
constexpr char kFirstStorages[] = "storages";

// The environments the first calls are measured in: the benchmark's own,
// and two allocator settings a caller can give the display process (glibc;
// other C libraries ignore them). "huge": malloc asks for transparent huge
// pages for its heap and its mapped blocks (glibc 2.35 and later). "reuse":
// a fixed mapping threshold of 32 MB and a trim threshold of 64 MB, so that
// blocks up to 32 MB come from the heap and what is freed stays there for
// the next allocation instead of going back to the kernel: the generic
// file's buffer, freed before the factory file is read, then holds the
// factory file's.
struct FirstCallSetting {
  const char* suffix;  // of the counters' names
  std::vector<std::string> env;
};
const FirstCallSetting kFirstCallSettings[] = {
    {"", {}},
    {"_huge", {"GLIBC_TUNABLES=glibc.malloc.hugetlb=1"}},
    {"_reuse",
     {"GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:"
      "glibc.malloc.trim_threshold=67108864"}},
};

// One child of an iteration: its kind and setting.
struct FirstCallChild {
  const char* kind;
  const FirstCallSetting* setting;
  std::string label() const { return kind + std::string(setting->suffix); }
};

// Every step of a first Init in the benchmark's own environment, and Init
// and the floor in each of the caller's settings.
std::vector<FirstCallChild> FirstCallChildren() {
  std::vector<FirstCallChild> children;
  for (const char* kind : {kFirstLoad, kFirstCheckedLoad, kFirstFloor,
                           kFirstLimit, kFirstStorages, kFirstInit}) {
    children.push_back({kind, &kFirstCallSettings[0]});
  }
  for (size_t i = 1; i < std::size(kFirstCallSettings); ++i) {
    children.push_back({kFirstFloor, &kFirstCallSettings[i]});
    children.push_back({kFirstInit, &kFirstCallSettings[i]});
  }
  return children;
}

// The first calls of a process: each iteration starts one child per entry
// of FirstCallChildren, each making its one call and reporting its time,
// in an order drawn afresh for every iteration (from a fixed seed), so that
// no child always follows the same other one. The child's
// start, its loading of the libraries and its exit are not timed. The
// children of one iteration run within moments of each other, so that a
// change in the machine's speed reaches all of them alike. Reported for
// each child: its mean time ("<label>_ms"), the mean of its time over the
// floor's of its setting in the same iteration ("<label>_over_floor") and
// over the limit's in the benchmark's own environment ("<label>_over_limit"),
// and
// for the caller's settings the mean over the same kind's time in the
// benchmark's own environment ("<label>_over_plain"). The iteration's time
// is that of Init in the benchmark's own environment.
void FirstCalls(benchmark::State& state, const CorpusSize* size) {
  const std::vector<std::string> args{size->root, size->generic_path,
                                      size->factory_path};
  const std::vector<FirstCallChild> children = FirstCallChildren();
  const size_t count = children.size();
  std::vector<double> total(count, 0), over_floor(count, 0),
      over_limit(count, 0), over_plain(count, 0);
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  std::mt19937 shuffle_from(20261223);
  auto find = [&](const char* kind, const FirstCallSetting* setting) {
    for (size_t i = 0; i < count; ++i) {
      if (children[i].kind == kind && children[i].setting == setting) return i;
    }
    return count;
  };
  for (auto _ : state) {
    std::vector<double> seconds(count, 0);
    std::shuffle(order.begin(), order.end(), shuffle_from);
    for (const size_t i : order) {
      if (!RunChild(children[i].kind, args, children[i].setting->env,
                    &seconds[i])) {
        state.SkipWithError("a child did not report a time");
        return;
      }
    }
    for (size_t i = 0; i < count; ++i) {
      const FirstCallChild& c = children[i];
      total[i] += seconds[i];
      over_floor[i] += seconds[i] / seconds[find(kFirstFloor, c.setting)];
      over_limit[i] +=
          seconds[i] / seconds[find(kFirstLimit, &kFirstCallSettings[0])];
      over_plain[i] +=
          seconds[i] / seconds[find(c.kind, &kFirstCallSettings[0])];
    }
    state.SetIterationTime(seconds[find(kFirstInit, &kFirstCallSettings[0])]);
  }
  for (size_t i = 0; i < count; ++i) {
    const std::string label = children[i].label();
    const auto mean = benchmark::Counter::kAvgIterations;
    state.counters[label + "_ms"] = benchmark::Counter(total[i] * 1e3, mean);
    state.counters[label + "_over_floor"] =
        benchmark::Counter(over_floor[i], mean);
    state.counters[label + "_over_limit"] =
        benchmark::Counter(over_limit[i], mean);
    if (children[i].setting != &kFirstCallSettings[0]) {
      state.counters[label + "_over_plain"] =
          benchmark::Counter(over_plain[i], mean);
    }
  }
  state.SetBytesProcessed(state.iterations() * size->total_bytes());
}

}  // namespace

int RunStartupChild(const std::string& kind,
                    const std::vector<std::string>& args) {
  if (args.size() != 3) return 2;
  UseRoot(args[0]);
  const std::vector<std::string> paths{args[1], args[2]};
  std::unique_ptr<VelkKezInterface> service(NewService());
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  bool done = false;
  if (kind == kFirstInit) {
    done = service->Init(kPanel) == 0;
  } else if (kind == kFirstFloor) {
    done = LoadDocuments(paths, true) > 0;
  } else if (kind == kFirstLimit) {
    done = DecodePayloadsPlain(paths) > 0;
  } else if (kind == kFirstLoad) {
    done = LoadDocuments(paths, false) >= 0;
  } else if (kind == kFirstCheckedLoad) {
    done = LoadBothChecked();
  } else if (kind == kFirstStorages) {
    done = ReadBothFiles();
  }
  const std::chrono::duration<double> took = Clock::now() - start;
  if (!done) return 1;
  if (kind == kFirstInit && ListedModes(service.get()) == 0) return 1;
  ReportToParent(took.count());
  return 0;
}

void RegisterStartup(const Corpus& corpus) {
  for (const CorpusSize& s : corpus.sizes()) {
    const std::string n = "/" + std::to_string(s.modes);
    benchmark::RegisterBenchmark(("Init" + n).c_str(), Init, &s)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Storages" + n).c_str(), Storages, &s)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Floor" + n).c_str(), Floor, &s, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Load" + n).c_str(), Floor, &s, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Limit" + n).c_str(), Limit, &s)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("First" + n).c_str(), FirstCalls, &s)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
  }
}

}  // namespace velk::bench
