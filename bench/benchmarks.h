// The benchmark families. Each Register function adds its benchmarks for
// the sizes of the corpus; the names are "<family>/<modes>" (or
// "<family>" for size-independent ones), which the summary table looks up.
#ifndef VELK_BENCH_BENCHMARKS_H_
#define VELK_BENCH_BENCHMARKS_H_

#include <string>
#include <vector>

#include "bench/corpus.h"

namespace velk::bench {

// Init of a service over the two files, the database's share of it (both
// storages' databases reading their modes once, as Init has them read), the
// TinyXML-2 floor (load plus every payload text read), the bare load and the
// limit (both files read whole, every payload text found by a plain scan and
// decoded): "Init", "Storages", "Floor", "Load", "Limit". The first calls of a
// process, "First": Init, the floor, the limit and the steps between them, each
// once in a fresh child, and Init and the floor again under the allocator
// settings a caller can give the process; one counter per call and setting.
void RegisterStartup(const Corpus& corpus);

// The child's side of "First": `kind` "init", "floor", "limit", "load",
// "checked" or "storages", `args` the filesystem root and the device paths of
// the generic and the factory file. Makes the one call, reports its time to the
// parent and returns the exit status.
int RunStartupChild(const std::string& kind,
                    const std::vector<std::string>& args);

// Hex decoding and encoding of one 3D LUT payload, and memcpy of the same
// number of text bytes: "HexDecode", "HexEncode", "Memcpy"; and the
// writer's encoding into a new text node of a document,
// "HexEncodeNewText". `scratch_root` is an empty directory that document
// may be created in.
void RegisterCodec(const std::string& scratch_root);

// SaveModes of the generic file's modes through a host storage, and
// TinyXML-2's SaveFile of the same document, plain and durable:
// "SaveModes", "SaveFile", "SaveFileDurable".
void RegisterSave(const Corpus& corpus);

// GetModesList and ProcessOps(kModeRenderIntent) on a service initialised
// over the largest size: "ModesList", "RenderIntentLast",
// "RenderIntentFirst".
void RegisterRequests(const Corpus& corpus);

}  // namespace velk::bench

#endif  // VELK_BENCH_BENCHMARKS_H_
