// The summary table and the goal checks.
#include "bench/summary.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace velk::bench {

namespace {

// The goals the benchmarks are held to.
constexpr double kInitOverFloor = 1.3;
// This bound is compared with the mean of the ratios taken within an iteration, not with the
// quotient of the two mean times that are printed next to it.
constexpr double kFirstInitOverFirstFloor = 1.2;
// The goal lines at the end print "2 GB/s" as fixed text, so changing this value means changing
// both of those strings as well.
constexpr double kHexTextBytesPerSecond = 2e9;
constexpr double kSaveOverDurableSaveFile = 1.2;
constexpr double kPeakOverFiles = 1.1;
// Used in two ways: as a band on both sides for Init's time per MB (0.85 to 1.15), and as an upper
// bound only for the time ratio of a request for the first mode (at most 1.15).
constexpr double kLinearity = 0.15;
// Init against the limit: the first call of a process at every size, the
// warm call at the sizes from kLimitLargeFrom modes on and below them
// (where the limit is a fraction of a millisecond, all in the cache), and
// the peak heap against the two files.
constexpr double kFirstInitOverFirstLimit = 0.75;
constexpr double kInitOverLimitLarge = 1.0;
constexpr double kInitOverLimitSmall = 1.5;
// Inclusive: a size of exactly 64 modes is already held to the stricter kInitOverLimitLarge.
constexpr int kLimitLargeFrom = 64;
constexpr double kPeakOverFilesStreaming = 0.6;
// Both linear sizes have to be in the corpus and have been run, or the linearity goal reads "not
// measured". They also become part of the benchmark names looked up for the first-mode request.
constexpr int kLinearSmall = 16;
constexpr int kLinearLarge = 256;

// NaN stands for a missing measurement throughout PrintSummary. Arithmetic carries it along, so a
// cell derived from even one missing figure comes out as "-". The format must take exactly one
// double, and the result is cut at 63 characters.
std::string Fmt(const char* format, double value) {
  if (std::isnan(value)) return "-";
  char buf[64];
  std::snprintf(buf, sizeof(buf), format, value);
  return buf;
}

const char* Verdict(bool met) { return met ? "met" : "NOT MET"; }

void PrintRow(std::ostream& out, const std::vector<std::string>& cells) {
  out << "|";
  for (const std::string& cell : cells) out << " " << cell << " |";
  out << "\n";
}

// The count is passed by hand and has to equal the number of cells in the header row printed just
// before, because nothing compares the two. The colon right-aligns a column in Markdown.
void PrintRule(std::ostream& out, int columns) {
  out << "|";
  for (int i = 0; i < columns; ++i) out << "---:|";
  out << "\n";
}

}  // namespace

// The base class call keeps the usual console output; the rest stores what PrintSummary needs
// later. A later run with the same name replaces the earlier one.
void SummaryReporter::ReportRuns(const std::vector<Run>& reports) {
  ConsoleReporter::ReportRuns(reports);
  for (const Run& run : reports) {
    // A failed run stores nothing. If no other run of that name succeeded, its figures become NaN
    // and the goals that rest on them alone are reported as not measured instead of missed.
    if (run.error_occurred) continue;
    Result r;
    // The adjusted time is per iteration in the run's own unit, and the multiplier is the number
    // of those units in a second: 5 ms / 1000 = 0.005 s. Benchmarks registered with different
    // units can then be divided by each other.
    r.seconds = run.GetAdjustedRealTime() /
                benchmark::GetTimeUnitMultiplier(run.time_unit);
    r.cpu_seconds = run.GetAdjustedCPUTime() /
                    benchmark::GetTimeUnitMultiplier(run.time_unit);
    for (const auto& [name, counter] : run.counters) {
      r.counters[name] = counter.value;
    }
    // This is the registered name without the arguments and settings that the library keeps in
    // other fields. A lookup such as "Init/16" therefore works only when the size is part of the
    // registered name itself.
    const std::string& name = run.run_name.function_name;
    if (run.run_type == Run::RT_Aggregate) {
      // The other aggregates, such as mean and standard deviation, are dropped here and must not
      // fall through to singles_, where they would overwrite a real run.
      if (run.aggregate_name == "median") medians_[name] = r;
    } else {
      // With repetitions each one lands on the same key, so the last remains. That is harmless as
      // long as Find looks at the medians first.
      singles_[name] = r;
    }
  }
}

// Prefers the median and falls back to the single run; null means that nothing was stored under
// the name. The pointer refers into the map, so it must not outlive the reporter.
const SummaryReporter::Result* SummaryReporter::Find(
    const std::string& name) const {
  auto m = medians_.find(name);
  if (m != medians_.end()) return &m->second;
  auto s = singles_.find(name);
  return s != singles_.end() ? &s->second : nullptr;
}

// Call this after the runs have been reported. Each table section prints its rows and at the same
// time narrows the flags of its goals; the verdicts follow at the end. A goal without figures does
// not make the result false, so a filtered run can still return true.
bool SummaryReporter::PrintSummary(const Corpus& corpus,
                                   std::ostream& out) const {
  // An ordered comparison with NaN is false, which would look like a missed goal. That is why a
  // figure is tested with isnan before it may set a flag to measured.
  const double nan = std::nan("");
  auto seconds = [&](const std::string& name) {
    const Result* r = Find(name);
    return r != nullptr ? r->seconds : nan;
  };
  auto cpu_seconds = [&](const std::string& name) {
    const Result* r = Find(name);
    return r != nullptr ? r->cpu_seconds : nan;
  };
  auto counter = [&](const std::string& name, const std::string& key) {
    const Result* r = Find(name);
    if (r == nullptr) return nan;
    auto c = r->counters.find(key);
    return c != r->counters.end() ? c->second : nan;
  };
  bool all_met = true;
  // The return value of PrintSummary changes only in here, so a new goal has to go through this
  // lambda to count. An unmeasured goal leaves all_met alone whatever its met flag says.
  auto check = [&](bool measured, bool met) {
    if (measured && !met) all_met = false;
    return measured ? Verdict(met) : "not measured";
  };

  // One stored median is enough for the heading to say "medians", even if some other benchmark
  // falls back to its single run.
  out << "\nSummary (" << (medians_.empty() ? "single runs" : "medians") << ", "
      << std::thread::hardware_concurrency()
      << " cores; times in ms, sizes in MB)\n";
  // In each pair, met starts true and is narrowed by && over the sizes, while measured turns true
  // at the first size that has a figure. Met at 16 modes and missed at 64 gives a missed goal; met
  // at 16 and not run at 64 gives a met one.
  bool init_met = true, init_measured = false;
  bool heap_met = true, heap_measured = false;
  bool first_met = true, first_measured = false;
  bool save_met = true, save_measured = false;
  bool limit_met = true, limit_measured = false;
  bool first_limit_met = true, first_limit_measured = false;
  // share_measured serves two goals, the streaming heap bound and the streamed share, since both
  // are judged in the same branch.
  bool stream_heap_met = true, streamed_all = true, share_measured = false;

  out << "\nStart-up: Init of a service over the generic and the factory file "
         "(merging on), the database's share of it (both storages' databases "
         "reading their modes once, as Init has them read), TinyXML-2's floor "
         "(load and GetText of every payload) "
         "and its bare load.\n\n";
  PrintRow(out, {"modes", "files", "Init", "storages", "floor", "load",
                 "Init/floor", "storages/floor", "Init/load", "Init per MB",
                 "peak heap", "peak/files"});
  PrintRule(out, 12);
  for (const CorpusSize& s : corpus.sizes()) {
    // The suffix has to match the registered names exactly: 16 modes give "/16" and so "Init/16".
    const std::string n = "/" + std::to_string(s.modes);
    const double files = static_cast<double>(s.total_bytes());
    // Decimal megabytes: 2,500,000 bytes are shown as 2.5.
    const double mb = files / 1e6;
    const double init = seconds("Init" + n);
    const double storages = seconds("Storages" + n);
    const double floor = seconds("Floor" + n);
    const double load = seconds("Load" + n);
    const double peak = counter("Init" + n, "peak_heap_bytes");
    // Testing the quotient covers both operands, as either one missing makes it NaN. With Init at
    // 24 ms and the floor at 20 ms the ratio is 1.2 and meets the goal; 28 ms would give 1.4 and
    // miss it.
    if (!std::isnan(init / floor)) {
      init_measured = true;
      init_met = init_met && init / floor <= kInitOverFloor;
    }
    // The heap has its own flags because the counter can be absent where the times are present,
    // and the other way round.
    if (!std::isnan(peak)) {
      heap_measured = true;
      heap_met = heap_met && peak / files <= kPeakOverFiles;
    }
    PrintRow(out, {std::to_string(s.modes), Fmt("%.1f", mb),
                   Fmt("%.1f", init * 1e3), Fmt("%.1f", storages * 1e3),
                   Fmt("%.1f", floor * 1e3), Fmt("%.1f", load * 1e3),
                   Fmt("%.2f", init / floor), Fmt("%.2f", storages / floor),
                   Fmt("%.2f", init / load), Fmt("%.2f", init * 1e3 / mb),
                   Fmt("%.1f", peak / 1e6), Fmt("%.2f", peak / files)});
  }

  // The first calls: each kind's mean time, and its mean over the floor's
  // in the same iteration, of family "First<setting>/<modes>".
  auto first_ms = [&](const std::string& family, const char* kind) {
    // The kind is the start of the counter's key: "init" reads "init_ms" and "init_huge" reads
    // "init_huge_ms".
    return counter(family, std::string(kind) + "_ms");
  };
  auto over_floor = [&](const std::string& family, const char* kind) {
    // A mean of ratios is not the ratio of the means. Iterations of 10 over 5 ms and 10 over 10 ms
    // give (2 + 1) / 2 = 1.5, whereas the mean times give 10 / 7.5 = 1.33, so this column need not
    // agree with the times beside it.
    return counter(family, std::string(kind) + "_over_floor");
  };

  out << "\nAgainst the limit (both files read whole, every payload text "
         "found by a plain scan and decoded into a buffer of its own), warm "
         "and as the first call of a process; the first-call ratios are the "
         "means of the ratios within an iteration. Streamed: the share of "
         "the files Init's streaming reader read itself.\n\n";
  PrintRow(out, {"modes", "limit", "first limit", "Init/limit",
                 "storages/limit", "floor/limit", "first Init/first limit",
                 "first storages/first limit", "first floor/first limit",
                 "peak/files", "streamed"});
  PrintRule(out, 11);
  for (const CorpusSize& s : corpus.sizes()) {
    const std::string n = "/" + std::to_string(s.modes);
    const std::string family = "First" + n;
    // The warm ratios are divided by this, so without a Limit run they turn into "-". The
    // first-call ratios come from counters of the First family and do not depend on it.
    const double limit = seconds("Limit" + n);
    const double warm = seconds("Init" + n) / limit;
    const double first = counter(family, "init_over_limit");
    // Already divided by the file size here, unlike the variable of the same name in the table
    // above.
    const double peak = counter("Init" + n, "peak_heap_bytes") /
                        static_cast<double>(s.total_bytes());
    const double share = counter("Init" + n, "streamed_share");
    if (!std::isnan(warm)) {
      limit_measured = true;
      // The bound depends on the size: a ratio of 1.2 passes at 16 modes (1.5) and fails at 64
      // (1.0).
      limit_met = limit_met &&
                  warm <= (s.modes >= kLimitLargeFrom ? kInitOverLimitLarge
                                                      : kInitOverLimitSmall);
    }
    if (!std::isnan(first)) {
      first_limit_measured = true;
      first_limit_met = first_limit_met && first <= kFirstInitOverFirstLimit;
    }
    // The streaming heap bound is judged only where a share was reported. A benchmark that sets
    // streamed_share must set peak_heap_bytes too, since a NaN peak would compare false and count
    // as missed.
    if (!std::isnan(share)) {
      share_measured = true;
      // The comparison is exact on purpose of the goal "all": a share of 0.999 misses it although
      // its cell is rounded to "100 %".
      streamed_all = streamed_all && share == 1.0;
      stream_heap_met = stream_heap_met && peak <= kPeakOverFilesStreaming;
    }
    PrintRow(out,
             {std::to_string(s.modes), Fmt("%.2f", limit * 1e3),
              Fmt("%.2f", first_ms(family, "limit")), Fmt("%.2f", warm),
              Fmt("%.2f", seconds("Storages" + n) / limit),
              Fmt("%.2f", seconds("Floor" + n) / limit), Fmt("%.2f", first),
              Fmt("%.2f", counter(family, "storages_over_limit")),
              Fmt("%.2f", counter(family, "floor_over_limit")),
              Fmt("%.2f", peak), Fmt("%.0f %%", share * 100)});
  }

  out << "\nFirst call: Init and the floor once in a fresh process, a child "
         "each, one after the other in every iteration, beside the warm "
         "figures above; the ratio to the first floor is the mean of the "
         "ratios within an iteration.\n\n";
  PrintRow(out, {"modes", "first Init", "first floor", "first Init/first floor",
                 "first Init/Init", "first floor/floor"});
  PrintRule(out, 6);
  for (const CorpusSize& s : corpus.sizes()) {
    const std::string n = "/" + std::to_string(s.modes);
    const std::string family = "First" + n;
    // Converted to seconds so that the division by the warm times below is between equal units;
    // the cells multiply by 1e3 again.
    const double first_init = first_ms(family, "init") / 1e3;
    const double first_floor = first_ms(family, "floor") / 1e3;
    const double ratio = over_floor(family, "init");
    if (!std::isnan(ratio)) {
      first_measured = true;
      first_met = first_met && ratio <= kFirstInitOverFirstFloor;
    }
    PrintRow(out, {std::to_string(s.modes), Fmt("%.1f", first_init * 1e3),
                   Fmt("%.1f", first_floor * 1e3), Fmt("%.2f", ratio),
                   Fmt("%.2f", first_init / seconds("Init" + n)),
                   Fmt("%.2f", first_floor / seconds("Floor" + n))});
  }

  out << "\nThe same with the allocator settings a caller can give the "
         "process: huge, malloc asking for transparent huge pages "
         "(GLIBC_TUNABLES=glibc.malloc.hugetlb=1); reuse, freed memory kept "
         "in the heap (glibc.malloc.mmap_threshold=33554432:"
         "glibc.malloc.trim_threshold=67108864).\n\n";
  PrintRow(out, {"modes", "huge: first Init", "huge: first floor",
                 "huge: Init/floor", "huge/plain first Init",
                 "reuse: first Init", "reuse: first floor", "reuse: Init/floor",
                 "reuse/plain first Init"});
  PrintRule(out, 9);
  for (const CorpusSize& s : corpus.sizes()) {
    const std::string family = "First/" + std::to_string(s.modes);
    std::vector<std::string> row{std::to_string(s.modes)};
    // Each setting appends four cells in the order of the header, which makes 1 + 2 * 4 = 9
    // columns. Another setting needs four more header cells and a larger count in PrintRule.
    for (const char* setting : {"huge", "reuse"}) {
      const std::string init = std::string("init_") + setting;
      const std::string floor = std::string("floor_") + setting;
      row.push_back(Fmt("%.1f", first_ms(family, init.c_str())));
      row.push_back(Fmt("%.1f", first_ms(family, floor.c_str())));
      row.push_back(Fmt("%.2f", over_floor(family, init.c_str())));
      row.push_back(Fmt("%.2f", counter(family, init + "_over_plain")));
    }
    PrintRow(out, row);
  }

  out << "\nThe steps of a first Init, each once in a fresh process, one "
         "after the other in every iteration: TinyXML-2's bare load of both "
         "files, the library's checked load of them (no modes read), the "
         "floor (bare load and GetText of every payload), both databases "
         "reading their modes once, and Init (the same, then merge and "
         "conversion). Ratios from the means of the ratios to the floor "
         "within an iteration.\n\n";
  PrintRow(out, {"modes", "first load", "first checked load", "first floor",
                 "first storages", "first Init", "checked load/load",
                 "storages/floor", "Init/storages"});
  PrintRule(out, 9);
  for (const CorpusSize& s : corpus.sizes()) {
    const std::string family = "First/" + std::to_string(s.modes);
    // Two columns divide one over-floor ratio by another so that the floor cancels out: 0.9 for
    // the checked load and 0.6 for the bare load give 1.5 between them.
    PrintRow(out,
             {std::to_string(s.modes), Fmt("%.1f", first_ms(family, "load")),
              Fmt("%.1f", first_ms(family, "checked")),
              Fmt("%.1f", first_ms(family, "floor")),
              Fmt("%.1f", first_ms(family, "storages")),
              Fmt("%.1f", first_ms(family, "init")),
              Fmt("%.2f",
                  over_floor(family, "checked") / over_floor(family, "load")),
              Fmt("%.2f", over_floor(family, "storages")),
              Fmt("%.2f", over_floor(family, "init") /
                              over_floor(family, "storages"))});
  }

  out << "\nSaving: SaveModes of the generic file's modes through a host "
         "storage (load for editing, rewrite, print, synced replace), "
         "TinyXML-2's SaveFile of the same document made durable (into a "
         "temporary, fsync, rename, fsync of the directory) and its plain "
         "SaveFile.\n\n";
  PrintRow(out,
           {"modes", "file", "SaveModes", "durable SaveFile", "SaveFile",
            "SaveModes/durable", "same in CPU time", "SaveModes/SaveFile"});
  PrintRule(out, 8);
  for (const CorpusSize& s : corpus.sizes()) {
    const std::string n = "/" + std::to_string(s.modes);
    const double save = seconds("SaveModes" + n);
    const double durable = seconds("SaveFileDurable" + n);
    const double save_file = seconds("SaveFile" + n);
    if (!std::isnan(save / durable)) {
      save_measured = true;
      save_met = save_met && save / durable <= kSaveOverDurableSaveFile;
    }
    // The size shown is that of the generic file alone, as only its modes are saved. The CPU ratio
    // leaves out the time spent waiting for the disk, which real time includes.
    PrintRow(out, {std::to_string(s.modes),
                   Fmt("%.1f", static_cast<double>(s.generic_bytes) / 1e6),
                   Fmt("%.1f", save * 1e3), Fmt("%.1f", durable * 1e3),
                   Fmt("%.1f", save_file * 1e3), Fmt("%.2f", save / durable),
                   Fmt("%.2f", cpu_seconds("SaveModes" + n) /
                                   cpu_seconds("SaveFileDurable" + n)),
                   Fmt("%.2f", save / save_file)});
  }

  // These names carry no size. The key is the one under which Google Benchmark reports the rate of
  // processed bytes.
  const double decode = counter("HexDecode", "bytes_per_second");
  const double encode = counter("HexEncode", "bytes_per_second");
  const double new_text = counter("HexEncodeNewText", "bytes_per_second");
  const double copy = counter("Memcpy", "bytes_per_second");
  out << "\nHex codec, bytes of text per second on one core (one 3D LUT, "
         "235856 characters):\n";
  out << "  decode " << Fmt("%.2f", decode / 1e9) << " GB/s, encode "
      << Fmt("%.2f", encode / 1e9) << " GB/s, memcpy of the same bytes "
      << Fmt("%.2f", copy / 1e9) << " GB/s\n";
  out << "  encode into a new text node of a document (the writer's step: "
         "allocation, codec, TinyXML-2's copy) "
      << Fmt("%.2f", new_text / 1e9) << " GB/s\n";

  // Time per MB at the large size over that at the small size.
  const CorpusSize* small = corpus.Find(kLinearSmall);
  const CorpusSize* large = corpus.Find(kLinearLarge);
  // Dividing by the file size first takes the growth of the files out. 2 ms for 1 MB and 36 ms for
  // 16 MB give 2.25 / 2 = 1.125, where 1 would be perfectly linear. The result is NaN if a size is
  // not in the corpus or either run is missing.
  auto growth = [&](const char* family) {
    if (small == nullptr || large == nullptr) return nan;
    const std::string f(family);
    return (seconds(f + "/" + std::to_string(kLinearLarge)) /
            static_cast<double>(large->total_bytes())) /
           (seconds(f + "/" + std::to_string(kLinearSmall)) /
            static_cast<double>(small->total_bytes()));
  };
  const double linear = growth("Init");
  out << "\nTime per MB at " << kLinearLarge << " modes / at " << kLinearSmall
      << " modes: Init " << Fmt("%.3f", linear) << ", storages "
      << Fmt("%.3f", growth("Storages")) << ", floor "
      << Fmt("%.3f", growth("Floor")) << ", load "
      << Fmt("%.3f", growth("Load")) << "\n";

  out << "\nRequests (microseconds; heap blocks and bytes allocated per "
         "call):\n";
  for (const char* family :
       {"ModesList", "RenderIntentFirst", "RenderIntentLast"}) {
    for (const CorpusSize& s : corpus.sizes()) {
      const std::string name =
          std::string(family) + "/" + std::to_string(s.modes);
      // A request that was not run is left out altogether, not printed as a line of dashes as in
      // the tables.
      if (Find(name) == nullptr) continue;
      out << "  " << name << ": " << Fmt("%.2f", seconds(name) * 1e6) << " us, "
          << Fmt("%.0f", counter(name, "allocs")) << " blocks, "
          << Fmt("%.0f", counter(name, "alloc_bytes")) << " bytes\n";
    }
  }
  // A request for the first mode scans one mode and copies one mode's
  // assets whatever the size of the list: it must cost the same at both
  // sizes.
  const std::string first_small =
      "RenderIntentFirst/" + std::to_string(kLinearSmall);
  const std::string first_large =
      "RenderIntentFirst/" + std::to_string(kLinearLarge);
  // Despite the names, these two hold bytes allocated per call, not numbers of blocks.
  const double first_allocs_small = counter(first_small, "alloc_bytes");
  const double first_allocs_large = counter(first_large, "alloc_bytes");
  const double first_time_ratio = seconds(first_large) / seconds(first_small);

  const bool linear_measured = !std::isnan(linear);
  // All three figures are needed, because the goal joins the time ratio and the equal allocations
  // in one verdict.
  const bool requests_measured = !std::isnan(first_time_ratio) &&
                                 !std::isnan(first_allocs_small) &&
                                 !std::isnan(first_allocs_large);
  out << "\nGoals:\n";
  out << "  Init <= " << kInitOverFloor
      << " x floor at every size: " << check(init_measured, init_met) << "\n";
  out << "  first Init <= " << kFirstInitOverFirstFloor
      << " x first floor at every size: " << check(first_measured, first_met)
      << "\n";
  out << "  hex decode >= 2 GB/s of text: "
      << check(!std::isnan(decode), decode >= kHexTextBytesPerSecond) << "\n";
  out << "  hex encode >= 2 GB/s of text: "
      << check(!std::isnan(encode), encode >= kHexTextBytesPerSecond) << "\n";
  out << "  SaveModes <= " << kSaveOverDurableSaveFile
      << " x durable SaveFile: " << check(save_measured, save_met) << "\n";
  out << "  first Init <= " << kFirstInitOverFirstLimit
      << " x first limit at every size: "
      << check(first_limit_measured, first_limit_met) << "\n";
  out << "  Init <= " << kInitOverLimitLarge << " x limit from "
      << kLimitLargeFrom << " modes, <= " << kInitOverLimitSmall
      << " x below: " << check(limit_measured, limit_met) << "\n";
  // This and the 1.1 goal below judge the same counter. A peak of 0.8 times the files misses this
  // one and meets the other.
  out << "  peak heap during Init <= " << kPeakOverFilesStreaming
      << " x the two files: " << check(share_measured, stream_heap_met) << "\n";
  out << "  Init streams all of the benchmark's files itself: "
      << check(share_measured, streamed_all) << "\n";
  out << "  peak heap during Init <= " << kPeakOverFiles
      << " x the two files: " << check(heap_measured, heap_met) << "\n";
  // The band is two-sided, so a ratio of 0.80 misses the goal just as 1.20 does.
  out << "  Init per MB at " << kLinearLarge << " modes within "
      << kLinearity * 100 << " % of that at " << kLinearSmall << ": "
      << check(linear_measured, std::fabs(linear - 1) <= kLinearity) << "\n";
  // Only a slower large size counts against the time, so a ratio of 0.9 is fine, but the allocated
  // bytes must be exactly equal.
  out << "  a request for the first mode costs the same at " << kLinearSmall
      << " and " << kLinearLarge << " modes (time ratio "
      << Fmt("%.2f", first_time_ratio) << ", same allocations): "
      << check(requests_measured, first_time_ratio <= 1 + kLinearity &&
                                      first_allocs_small == first_allocs_large)
      << "\n";
  return all_met;
}

}  // namespace velk::bench
