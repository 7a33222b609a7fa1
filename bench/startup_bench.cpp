// Init of a service over the generic and the factory file of a panel,
// beside TinyXML-2's floor on the same two files: repeated in one warm
// process, and once per fresh process as the display process makes it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/benchmarks.h"
#include "bench/corpus.h"
#include "bench/fresh_process.h"
#include "bench/heap_counter.h"
#include "bench/service_probe.h"
#include "bench/tinyxml_floor.h"
#include "storage/velk_host_xml_storage.h"
#include "xmldb/xml_database.h"

namespace velk::bench {

namespace {

void Init(benchmark::State& state, const CorpusSize* size) {
  UseRoot(size->root);
  // One untimed Init first: it shows that the files give the modes, and
  // its heap is counted (the counting is off in the timed loop).
  HeapFigures heap;
  size_t listed = 0;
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
  state.counters["listed"] = static_cast<double>(listed);
  state.counters["peak_heap_bytes"] = static_cast<double>(heap.peak_bytes);
  state.counters["peak_per_file_byte"] =
      static_cast<double>(heap.peak_bytes) /
      static_cast<double>(size->total_bytes());
}

// The database's share of Init: both storages read their file into their
// cache, and each list is taken over and its storage released before the
// next file is read, as in Init. Returns false when a file yields no modes.
bool ReadBothFiles() {
  std::unique_ptr<orv::DispModes> modes[2];
  for (const bool factory : {false, true}) {
    std::unique_ptr<orv::VelkHostXmlStorage> storage(
        orv::VelkHostXmlStorage::Init(kPanel, factory));
    if (!storage) return false;
    storage->CacheModes();
    modes[factory ? 1 : 0].reset(storage->GetCachedModes());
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

// The first call of a process: each iteration starts a child that makes
// the one call and reports its time. The child's start, its loading of the
// libraries and its exit are not timed. `env` holds the settings the child
// gets beside this process's environment.
void FirstCall(benchmark::State& state, const CorpusSize* size,
               const char* kind, const std::vector<std::string>* env) {
  const std::vector<std::string> args{size->root, size->generic_path,
                                      size->factory_path};
  for (auto _ : state) {
    double seconds = 0;
    if (!RunChild(kind, args, *env, &seconds)) {
      state.SkipWithError("the child did not report a time");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(state.iterations() * size->total_bytes());
}

constexpr char kFirstInit[] = "init";
constexpr char kFirstFloor[] = "floor";
// The steps of a first Init, each once in a fresh process of its own.
constexpr char kFirstLoad[] = "load";
constexpr char kFirstCheckedLoad[] = "checked";
constexpr char kFirstStorages[] = "storages";

// The environments the first calls are measured in: the benchmark's own,
// and two allocator settings a caller can give the display process (glibc;
// other C libraries ignore them). "Huge": malloc asks for transparent huge
// pages for its heap and its mapped blocks (glibc 2.35 and later). "Reuse":
// a fixed mapping threshold of 32 MB and a trim threshold of 64 MB, so that
// blocks up to 32 MB come from the heap and what is freed stays there for
// the next allocation instead of going back to the kernel: the generic
// file's buffer, freed before the factory file is read, then holds the
// factory file's. The suffix goes into the benchmark's name.
struct FirstCallSetting {
  const char* suffix;
  std::vector<std::string> env;
};
const FirstCallSetting kFirstCallSettings[] = {
    {"", {}},
    {"Huge", {"GLIBC_TUNABLES=glibc.malloc.hugetlb=1"}},
    {"Reuse",
     {"GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:"
      "glibc.malloc.trim_threshold=67108864"}},
};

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
    for (const FirstCallSetting& setting : kFirstCallSettings) {
      const std::string suffix = setting.suffix + n;
      benchmark::RegisterBenchmark(("FirstInit" + suffix).c_str(), FirstCall,
                                   &s, kFirstInit, &setting.env)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime();
      benchmark::RegisterBenchmark(("FirstFloor" + suffix).c_str(), FirstCall,
                                   &s, kFirstFloor, &setting.env)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime();
    }
    // The steps in the benchmark's own environment only.
    const std::pair<const char*, const char*> steps[] = {
        {"FirstLoad", kFirstLoad},
        {"FirstCheckedLoad", kFirstCheckedLoad},
        {"FirstStorages", kFirstStorages}};
    for (const auto& [family, kind] : steps) {
      benchmark::RegisterBenchmark((family + n).c_str(), FirstCall, &s, kind,
                                   &kFirstCallSettings[0].env)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime();
    }
  }
}

}  // namespace velk::bench
