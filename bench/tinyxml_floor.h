// TinyXML-2's own work on a calibration file: the floor that Init and
// SaveModes are measured against.
#ifndef VELK_BENCH_TINYXML_FLOOR_H_
#define VELK_BENCH_TINYXML_FLOOR_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
}  // namespace tinyxml2

namespace velk::bench {

// Loads the files at `device_paths` the way the database does (entity
// processing on, whitespace preserved) and, when `read_texts` is set, reads
// the text of every "Feature" and "Lut" element with GetText(), which runs
// TinyXML-2's deferred entity and newline pass over it. Releases each
// document before the next file is loaded, as Init releases each storage
// once its modes are read. Returns the number of texts read (0 without
// `read_texts`), or -1 when a file does not load.
int64_t LoadDocuments(const std::vector<std::string>& device_paths,
                      bool read_texts);

// The limit any reader of the files must at least reach: each file read
// whole into memory with one read, then every "Feature" and "Lut" text found
// by a plain scan for its start tag and hex-decoded into a buffer of its
// own. The decoded buffers are kept until both files are read, as Init
// keeps its modes; each file's text is freed before the next is read.
// Returns the number of texts decoded, or -1 when a file cannot be read.
int64_t DecodePayloadsPlain(const std::vector<std::string>& device_paths);

// A document loaded as above and kept, to be saved again to its own path
// in the indented form, as the database saves.
class SavedDocument {
 public:
  explicit SavedDocument(const std::string& device_path);
  ~SavedDocument();
  SavedDocument(const SavedDocument&) = delete;
  SavedDocument& operator=(const SavedDocument&) = delete;

  bool loaded() const { return loaded_; }
  // Writes the document to the file with SaveFile: true on success.
  bool Save();
  // The least a durable replace costs: SaveFile into a temporary beside
  // the file, fsync of it, rename over the file, fsync of the directory.
  // True on success.
  bool SaveDurably();

 private:
  std::string host_path_;
  std::string temp_path_;
  tinyxml2::XMLDocument* doc_;
  bool loaded_;
};

}  // namespace velk::bench

#endif  // VELK_BENCH_TINYXML_FLOOR_H_
