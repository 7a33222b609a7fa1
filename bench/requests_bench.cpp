// The requests a caller makes after Init: the mode list, and the hardware
// assets of one mode. Each copies what it hands out; the heap counter shows
// how much that is.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/benchmarks.h"
#include "bench/corpus.h"
#include "bench/heap_counter.h"
#include "bench/service_probe.h"

namespace velk::bench {

namespace {

// Sets up the service for both request benchmarks, outside their timed loops. A null return means
// the error is already recorded in `state`, so the caller has only to return.
std::unique_ptr<VelkKezInterface> InitService(benchmark::State& state,
                                              const CorpusSize* size) {
  // The root is set for the whole process, so it must be this size's before Init looks for its
  // files.
  UseRoot(size->root);
  std::unique_ptr<VelkKezInterface> service(NewService());
  // The count is a lower bound: with 64 modes per file, 64 or more listed modes pass and 63 do
  // not.
  if (service->Init(kPanel) != 0 ||
      ListedModes(service.get()) < static_cast<size_t>(size->modes)) {
    state.SkipWithError("Init did not list the modes of the files");
    return nullptr;
  }
  return service;
}

// The bytes a call asks for, which are the same at every call (a block may
// hold a few more, by the heap's history).
void CountHeap(benchmark::State& state, const HeapFigures& heap) {
  state.counters["allocs"] = static_cast<double>(heap.allocations);
  state.counters["alloc_bytes"] = static_cast<double>(heap.requested_bytes);
}

void ModesList(benchmark::State& state, const CorpusSize* size) {
  std::unique_ptr<VelkKezInterface> service = InitService(state, size);
  if (!service) return;
  HeapFigures heap;
  {
    // One untimed request is counted. The list is built before the window opens, so the figures
    // hold only what the request allocates, and the window is closed before the timed loop so that
    // counting does not slow it.
    ColorModeList list;
    HeapWindow window;
    RequestModesList(service.get(), &list);
    heap = window.Close();
  }
  // A new list per iteration makes each request fill an empty one; freeing the copy is part of the
  // measured time.
  for (auto _ : state) {
    ColorModeList list;
    if (RequestModesList(service.get(), &list) != 0) {
      state.SkipWithError("kModesList failed");
      break;
    }
    benchmark::DoNotOptimize(list.modes.data());
  }
  CountHeap(state, heap);
}

void RenderIntent(benchmark::State& state, const CorpusSize* size, bool last) {
  std::unique_ptr<VelkKezInterface> service = InitService(state, size);
  if (!service) return;
  const std::vector<ColorMode> modes = ListModes(service.get());
  auto input = std::make_unique<ModeRenderInputParams>();
  // front() and back() need a non-empty list: InitService has seen at least size->modes entries,
  // and ParseSizes in main.cpp accepts no size below 1.
  input->mode = last ? modes.back() : modes.front();
  HeapFigures heap;
  {
    HwConfigOutputParams out;
    HeapWindow window;
    RequestAssets(service.get(), kModeRenderIntent, *input, &out);
    heap = window.Close();
    if (out.hw_assets.empty()) {
      state.SkipWithError("the mode has no hardware assets");
      return;
    }
  }
  for (auto _ : state) {
    HwConfigOutputParams out;
    if (RequestAssets(service.get(), kModeRenderIntent, *input, &out) != 0) {
      state.SkipWithError("kModeRenderIntent failed");
      break;
    }
    benchmark::DoNotOptimize(out.hw_assets.data());
  }
  CountHeap(state, heap);
}

}  // namespace

void RegisterRequests(const Corpus& corpus) {
  // The benchmarks run after this returns and keep the pointer `&s`, so `s` must refer to the
  // corpus's own element, and the corpus must stay alive and unchanged until they have run.
  for (const CorpusSize& s : corpus.sizes()) {
    const std::string n = "/" + std::to_string(s.modes);
    benchmark::RegisterBenchmark(("ModesList" + n).c_str(), ModesList, &s)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("RenderIntentFirst" + n).c_str(),
                                 RenderIntent, &s, false)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("RenderIntentLast" + n).c_str(), RenderIntent,
                                 &s, true)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
}

}  // namespace velk::bench
