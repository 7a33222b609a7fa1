// The calibration files the benchmarks read and write, generated at start
// by the library's own writer (examples/generator) and never checked in.
//
// Each size gets its own filesystem root holding a generic and a factory
// file of panel kPanel with that many modes each, and a second root for the
// save benchmarks, so that a rewrite can never change what Init reads.
#ifndef VELK_BENCH_CORPUS_H_
#define VELK_BENCH_CORPUS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace velk::bench {

// The panel name the files are written for and Init is called with.
constexpr const char* kPanel = "bench";

struct CorpusSize {
  int modes = 0;
  std::string root;          // filesystem root with the two files
  std::string save_root;     // filesystem root for SaveModes and SaveFile
  std::string generic_path;  // device path of the generic file (path 0)
  std::string factory_path;  // device path of the factory file
  int64_t generic_bytes = 0;
  int64_t factory_bytes = 0;

  int64_t total_bytes() const { return generic_bytes + factory_bytes; }
};

class Corpus {
 public:
  // Writes the files for every size under `dir` (created when missing).
  // Returns false, with a message on standard error, when a file cannot be
  // written.
  bool Generate(const std::string& dir, const std::vector<int>& sizes);

  const std::vector<CorpusSize>& sizes() const { return sizes_; }
  const CorpusSize* Find(int modes) const;

 private:
  std::vector<CorpusSize> sizes_;
};

// Makes `root` the filesystem root of the platform layer.
void UseRoot(const std::string& root);

}  // namespace velk::bench

#endif  // VELK_BENCH_CORPUS_H_
