// Generates the benchmark files with the example generator.
#include "bench/corpus.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "examples/generator/calibration_generator.h"
#include "platform/fs.h"
#include "xmldb/xml_database.h"

namespace velk::bench {

namespace {

namespace fs = std::filesystem;

// Fixed seeds: every run measures the same bytes.
constexpr uint32_t kGenericSeed = 0x5eed0001;
// Generate adds the mode count to each base, so 4 modes give 0x5eed0005 for the generic file and
// 0x5eed1004 for the factory one. The two ranges stay apart while counts are below 0xfff.
constexpr uint32_t kFactorySeed = 0x5eed1000;

bool MakeDirs(const std::string& root, const char* device_dir) {
  std::error_code ec;
  // The paths are joined as strings because device_dir starts with a slash, and the path operator
  // "/" would drop root in front of an absolute path. A directory that already exists leaves ec
  // clear, so a kept data directory can be used again.
  fs::create_directories(fs::path(root + device_dir), ec);
  if (ec) {
    std::fprintf(stderr, "velk-bench: cannot create %s%s: %s\n", root.c_str(),
                 device_dir, ec.message().c_str());
    return false;
  }
  return true;
}

// Path 0 of the file type, as the database derives it.
std::string FirstPath(orv::FileType type) {
  // The result depends on the root in force, so UseRoot must have run first. A null database gives
  // an empty path.
  std::unique_ptr<orv::XmlDatabase> db(orv::XmlDatabase::Init(type, kPanel));
  return db ? db->file_paths_[0] : "";
}

int64_t FileBytes(const std::string& device_path) {
  struct stat st {};
  // The -1 for a file that cannot be examined falls under the same "<= 0" test in Generate as an
  // empty file.
  if (platform::Stat(device_path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool WriteFile(orv::FileType type, int modes, uint32_t seed) {
  const bool factory = type == orv::kFileTypeFactory;
  std::unique_ptr<orv::DispModes> list = examples::BuildModes(
      examples::BenchmarkSpecs(modes, factory), orv::kModeTypeFactory, seed);
  if (!list || examples::WriteCalibration(type, kPanel, list.get()) != 0) {
    std::fprintf(stderr, "velk-bench: cannot write the %s file of %d modes\n",
                 factory ? "factory" : "generic", modes);
    return false;
  }
  return true;
}

}  // namespace

void UseRoot(const std::string& root) { platform::SetSysroot(root); }

bool Corpus::Generate(const std::string& dir, const std::vector<int>& sizes) {
  // Starting over invalidates every CorpusSize pointer handed out before. The registered
  // benchmarks hold such pointers, so the corpus must not be generated again once they are
  // registered.
  sizes_.clear();
  for (int modes : sizes) {
    CorpusSize s;
    s.modes = modes;
    s.root = dir + "/modes-" + std::to_string(modes);
    s.save_root = dir + "/save-" + std::to_string(modes);
    // The factory file lives in the preferred persist directory, which
    // must exist before the paths are derived.
    if (!MakeDirs(s.root, "/data/vendor/display") ||
        !MakeDirs(s.root, "/mnt/vendor/persist/display") ||
        !MakeDirs(s.save_root, "/data/vendor/display")) {
      return false;
    }
    // Deriving the paths, writing, measuring and HostPath below all go through the platform layer,
    // so the root has to be switched before them. It stays switched after the return, which is why
    // each benchmark selects its own root.
    UseRoot(s.root);
    s.generic_path = FirstPath(orv::kFileTypeGeneric);
    s.factory_path = FirstPath(orv::kFileTypeFactory);
    if (!WriteFile(orv::kFileTypeGeneric, modes, kGenericSeed + modes) ||
        !WriteFile(orv::kFileTypeFactory, modes, kFactorySeed + modes)) {
      return false;
    }
    s.generic_bytes = FileBytes(s.generic_path);
    s.factory_bytes = FileBytes(s.factory_path);
    std::error_code ec;
    // The source goes through HostPath under the current root, while the target in save_root is
    // put together by hand because that root is not the active one. Overwriting replaces a copy
    // that an earlier run may have rewritten.
    fs::copy_file(platform::HostPath(s.generic_path.c_str()),
                  s.save_root + s.generic_path,
                  fs::copy_options::overwrite_existing, ec);
    if (s.generic_bytes <= 0 || s.factory_bytes <= 0 || ec) {
      std::fprintf(stderr, "velk-bench: the files of %d modes are missing\n",
                   modes);
      return false;
    }
    // Only a size whose files all passed the checks gets here. After a failure the list still
    // holds the sizes completed before it.
    sizes_.push_back(s);
  }
  return true;
}

// Returns null for a count that was not generated, and the first entry if a count was given twice.
// The pointer is good until the next Generate.
const CorpusSize* Corpus::Find(int modes) const {
  for (const CorpusSize& s : sizes_) {
    if (s.modes == modes) return &s;
  }
  return nullptr;
}

}  // namespace velk::bench
