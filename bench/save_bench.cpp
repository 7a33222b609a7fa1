// SaveModes of a file's modes through a host storage, beside TinyXML-2's
// own SaveFile of the document that SaveModes writes: plain, and made
// durable as SaveModes makes its file (synced temporary, rename, synced
// directory).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/benchmarks.h"
#include "bench/corpus.h"
#include "bench/tinyxml_floor.h"
#include "storage/velk_host_xml_storage.h"

namespace velk::bench {

namespace {

void SaveModes(benchmark::State& state, const CorpusSize* size) {
  UseRoot(size->save_root);
  // One storage supplies the modes and the other only writes, so the cache of the reader is not
  // the one being saved through.
  std::unique_ptr<orv::VelkHostXmlStorage> reader(
      orv::VelkHostXmlStorage::Init(kPanel, false));
  std::unique_ptr<orv::VelkHostXmlStorage> writer(
      orv::VelkHostXmlStorage::Init(kPanel, false));
  if (!reader || !writer) {
    state.SkipWithError("no storage");
    return;
  }
  // The cache has to be filled before GetCachedModes is asked for it. The result is owned here and
  // reused by every iteration, so reading is not timed.
  reader->CacheModes();
  std::unique_ptr<orv::DispModes> modes(reader->GetCachedModes());
  // The count must match exactly, since the throughput below is based on the size of the whole
  // generic file.
  if (!modes || modes->num_modes != size->modes) {
    state.SkipWithError("the modes were not read");
    return;
  }
  for (auto _ : state) {
    if (writer->SaveModes(modes.get()) != 0) {
      state.SkipWithError("SaveModes failed");
      break;
    }
  }
  // The size was taken when the corpus was generated and is not measured again: 10 saves of a
  // 4,000,000-byte file count as 40,000,000 bytes.
  state.SetBytesProcessed(state.iterations() * size->generic_bytes);
}

void SaveFile(benchmark::State& state, const CorpusSize* size, bool durable) {
  UseRoot(size->save_root);
  // The document is loaded once, before the loop, so the iterations contain only the writing.
  SavedDocument doc(size->generic_path);
  if (!doc.loaded()) {
    state.SkipWithError("the file does not load");
    return;
  }
  for (auto _ : state) {
    if (!(durable ? doc.SaveDurably() : doc.Save())) {
      state.SkipWithError("SaveFile failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * size->generic_bytes);
}

}  // namespace

void RegisterSave(const Corpus& corpus) {
  for (const CorpusSize& s : corpus.sizes()) {
    const std::string n = "/" + std::to_string(s.modes);
    // Real time matters here because waiting for the disk uses no CPU time; the default CPU clock
    // would leave those waits out. The entry's address is kept, so the corpus must stay unchanged
    // until the run ends.
    benchmark::RegisterBenchmark(("SaveModes" + n).c_str(), SaveModes, &s)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("SaveFile" + n).c_str(), SaveFile, &s, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // Same function as SaveFile; the final true selects SaveDurably.
    benchmark::RegisterBenchmark(("SaveFileDurable" + n).c_str(), SaveFile, &s,
                                 true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

}  // namespace velk::bench
