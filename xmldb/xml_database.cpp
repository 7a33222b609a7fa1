// File location and document life cycle of the calibration database.
#include "xmldb/xml_database.h"

#include <sys/stat.h>
#include <tinyxml2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>

#include "platform/fs.h"
#include "xmldb/atomic_file.h"
#include "xmldb/database_load.h"
#include "xmldb/db_log.h"
#include "xmldb/document_check.h"
#include "xmldb/piece_printer.h"
#include "xmldb/save_check.h"
#include "xmldb/xml_loader.h"
#include "xmldb/xml_schema.h"

namespace orv {

namespace {

constexpr char kCalibBaseName[] = "velk_calib_data";
constexpr char kUserBaseName[] = "disp_user_calib_data";
constexpr const char* kPathDirs[kNumXmlFilePaths] = {
    "/data/vendor/display",  // data
    "/usr/data/display",     // le_data
    "/oem/etc",              // system
    "/vendor/etc",           // vendor
};
constexpr char kPersistDir[] = "/mnt/vendor/persist/display";
constexpr char kFallbackPersistDir[] = "/persist/display";

// The longest panel name whose paths all fit their arrays: the longest
// directory, "/", the longest base name, "_" and ".xml" take the rest.
constexpr size_t Longest(std::initializer_list<const char*> texts) {
  size_t most = 0;
  for (const char* t : texts) {
    size_t n = 0;
    while (t[n] != '\0') ++n;
    most = n > most ? n : most;
  }
  return most;
}
constexpr size_t kMaxPanelNameLength =
    kXmlFilePathLength - 1 -
    (Longest({kPathDirs[0], kPathDirs[1], kPathDirs[2], kPathDirs[3],
              kPersistDir, kFallbackPersistDir}) +
     1 + Longest({kCalibBaseName, kUserBaseName}) + 1 + 4);

constexpr char kNewFileDeclaration[] = "xml version=\"1.0\" ";
constexpr char kNewFileComment[] =
    " Display calibration data: the modes of a panel and their LUTs ";

tinyxml2::XMLDocument* NewDocument() {
  return new (std::nothrow)
      tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE);
}

// LoadXmlFile, or the loader of an edit that replaces the first element's
// content.
using XmlLoader = XmlLoadResult (*)(const char* device_path,
                                    tinyxml2::XMLDocument* doc,
                                    const char** reason);

// Loads `path` into `doc` with `loader`. A file refused by the loader's
// checks is named in an error of operation `op`; a missing or malformed
// file is passed over quietly, as the caller moves on or creates it.
XmlLoadResult LoadPath(const char* op, const char* path,
                       tinyxml2::XMLDocument* doc,
                       XmlLoader loader = &LoadXmlFile) {
  const char* reason = "";
  const XmlLoadResult result = loader(path, doc, &reason);
  if (result == XmlLoadResult::kRefused) LogRefusedFile(op, path, reason);
  return result;
}

// The indented form of a document, written to the file as it is printed
// in pieces of kPieceSize: a file's text is never held whole in memory
// (printing to memory held it up to twice while the buffer grew, and then
// wrote it).
class FilePrinter : public PiecePrinter {
 public:
  explicit FilePrinter(AtomicFile* file) : file_(file) {}

  // Writes what is still in the piece: 0 or the first write error.
  int Flush() {
    if (used_ > 0) file_->Write(piece_, used_);
    used_ = 0;
    return file_->Write(nullptr, 0);
  }

 protected:
  void Write(const char* data, size_t size) override {
    if (size > kPieceSize - used_) {
      Flush();
      if (size >= kPieceSize) {
        file_->Write(data, size);
        return;
      }
    }
    std::memcpy(piece_ + used_, data, size);
    used_ += size;
  }

 private:
  static constexpr size_t kPieceSize = 64 * 1024;
  AtomicFile* file_;
  size_t used_ = 0;
  char piece_[kPieceSize];
};

// The user data of an edited document that was started anew because the
// file at path 0 does not load: its save keeps that file beside the new one.
char g_replaces_unloadable_file;

bool ReplacesUnloadableFile(const tinyxml2::XMLDocument& doc) {
  return doc.GetUserData() == &g_replaces_unloadable_file;
}

// The user data of an edited document whose file did not exist: the edit
// created it empty. Should its save fail, the empty file would hide the
// files of the later paths from every read, so it goes again.
char g_created_for_edit;

// The directory part of a device path.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// What stopped the save of `file` (asked for `path`) with `err`, and what
// would let it through; "" when the errno value says all there is.
std::string SaveFailureCause(const AtomicFile& file, int err,
                             const char* path) {
  using Step = AtomicFile::Step;
  const std::string target = file.target().empty() ? path : file.target();
  const std::string dir = DirectoryOf(target);
  const bool refused = err == EACCES || err == EPERM;
  if (file.step() == Step::kResolve) {
    return velk::platform::ResolutionProblem(path);
  }
  if (err == EROFS) return "the filesystem of " + dir + " is read-only";
  if (err == ENOSPC || err == EDQUOT) {
    return "no space left for a new copy of " + target + " in " + dir +
           " (a save writes the whole file anew beside the old one); free "
           "some space";
  }
  if ((err == EINVAL || err == ENXIO) && file.step() == Step::kProbeFile) {
    return "the file " + target + " is no longer a regular file";
  }
  if (refused && file.step() == Step::kProbeFile) {
    return "the file " + target +
           " is not writable by this process; make it writable or save "
           "elsewhere";
  }
  if (refused && file.step() == Step::kCreateTemporary) {
    return "the directory " + dir +
           " is not writable by this process (a save writes a new file "
           "there and renames it over the old one); make it writable or "
           "save elsewhere";
  }
  if (err == ENOENT && file.step() == Step::kCreateTemporary) {
    return "the directory " + dir + " does not exist";
  }
  return "";
}

// Prints `doc` in the indented form and replaces the file at `path` with
// it on behalf of operation `op`; 0 or an errno value, with what stopped
// it in `cause` (see SaveFailureCause).
int SaveDocument(const char* op, const tinyxml2::XMLDocument& doc,
                 const char* path, std::string* cause) {
  // A file the loader would refuse must not replace one it takes: the
  // calibration would then be lost for every later read and edit.
  LoadBoundExcess excess;
  if (!FitsLoadBounds(doc, &excess)) {
    DB_LOGE_AS(op,
               "Not saving %s: its %s would be %llu, above the %llu the "
               "loader accepts",
               path, excess.bound, excess.value, excess.limit);
    return EFBIG;
  }
  AtomicFile file(path);
  if (ReplacesUnloadableFile(doc)) file.KeepOldFile();
  int err = file.Open();
  if (err == 0) {
    std::unique_ptr<FilePrinter> printer(new (std::nothrow) FilePrinter(&file));
    if (printer == nullptr) return ENOMEM;
    doc.Print(printer.get());
    err = printer->Flush();
  }
  if (err == 0) err = file.Commit();
  if (err != 0) {
    *cause = SaveFailureCause(file, err, path);
    if (!cause->empty()) *cause += "; ";
    *cause += file.step() != AtomicFile::Step::kSyncDirectory
                  ? "nothing was changed"
                  : "the new file is in place but may not survive a power cut";
    return err;
  }
  if (!file.kept_path().empty()) {
    DB_LOGW_AS(op, "File (%s) did not load; it is kept as %s",
               file.target().c_str(), file.kept_path().c_str());
  }
  return 0;
}

// Whether nothing would be lost by creating `path` anew: it does not exist,
// or it is an empty regular file.
bool MissingOrEmpty(const char* path) {
  struct stat st;
  if (velk::platform::Stat(path, &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode) && st.st_size == 0;
}

// Whether `path` is a regular file (through links) that is not empty.
bool NonEmptyRegularFile(const char* path) {
  struct stat st;
  return velk::platform::Stat(path, &st) == 0 && S_ISREG(st.st_mode) &&
         st.st_size > 0;
}

// Gives `doc` what a new file holds: the declaration, a comment and an
// empty root.
void FillNewDocument(tinyxml2::XMLDocument* doc) {
  doc->InsertEndChild(doc->NewDeclaration(kNewFileDeclaration));
  doc->InsertEndChild(doc->NewComment(kNewFileComment));
  doc->InsertEndChild(doc->NewElement(schema::kRoot));
}

// Writes a new file holding the declaration, a comment and an empty root;
// 0 or an errno value, with what stopped it in `cause`.
int CreateEmptyFile(const char* path, std::string* cause) {
  tinyxml2::XMLDocument* doc = NewDocument();
  if (doc == nullptr) return ENOMEM;
  FillNewDocument(doc);
  const int err = SaveDocument("EditFile", *doc, path, cause);
  delete doc;
  return err;
}

// Removes the file at `path` if it still holds only what CreateEmptyFile
// wrote: an edit created it and could not fill it.
void RemoveCreatedFile(const char* path) {
  tinyxml2::XMLDocument fresh;
  FillNewDocument(&fresh);
  tinyxml2::XMLPrinter printer;
  fresh.Print(&printer);
  const std::string expected(printer.CStr(), printer.CStrSize() - 1);
  FILE* f = velk::platform::Fopen(path, "rb");
  if (f == nullptr) return;
  std::string now(expected.size() + 1, '\0');
  now.resize(std::fread(&now[0], 1, now.size(), f));
  std::fclose(f);
  if (now != expected) return;
  if (velk::platform::Unlink(path) == 0) {
    DB_LOGI_AS("SaveAndCloseFile",
               "Removed %s again: the edit created it empty and its save "
               "failed",
               path);
  }
}

// Ends a failed LoadFile or EditFile in the closed state: -22.
int CloseFailed(tinyxml2::XMLDocument** doc) {
  delete *doc;
  *doc = nullptr;
  return -22;
}

// The root element of a freshly loaded document, whatever its name, or null
// with the error of operation `op`.
tinyxml2::XMLElement* RootOf(tinyxml2::XMLDocument* doc, const char* op) {
  tinyxml2::XMLElement* root = doc->FirstChildElement();
  if (root == nullptr) LogNoRootElement(op);
  return root;
}

}  // namespace

void LogRefusedFile(const char* op, const char* path, const char* reason) {
  DB_LOGE_AS(op, "File (%s) refused: %s", path, reason);
}

void LogNoRootElement(const char* op) {
  DB_LOGE_AS(op,
             "Could not open the root node in display calibration file: "
             "\"Calib_Data\"");
}

bool HasDocument(const XmlDatabase& db, const char* op) {
  if (db.doc_ != nullptr && db.root_node_ != nullptr) return true;
  DB_LOGE_AS(op, "No file is currently loaded: root_node:%p",
             static_cast<void*>(db.root_node_));
  return false;
}

XmlDatabase::XmlDatabase(FileType file_type)
    : file_paths_{},
      file_type_(file_type),
      doc_(nullptr),
      mode_(nullptr),
      pcc_lut_(nullptr),
      top_luts_(nullptr),
      root_node_(nullptr) {}

XmlDatabase::~XmlDatabase() {
  delete doc_;
  doc_ = nullptr;
  delete mode_;
  mode_ = nullptr;
  delete pcc_lut_;  // frees its PccLut first when it owns it
  pcc_lut_ = nullptr;
  delete top_luts_;
  top_luts_ = nullptr;
}

XmlDatabase* XmlDatabase::Init(FileType file_type, const char* panel_name) {
  // The panel name becomes part of a file name; a '/' would reach other
  // directories.
  if (panel_name != nullptr && std::strchr(panel_name, '/') != nullptr) {
    DB_LOGE("Invalid panel name (%s): it must not contain '/'.", panel_name);
    return nullptr;
  }
  // A path longer than its array would be cut: the file of a long name
  // would then lose its ".xml" and be the file of every name sharing the
  // part that fits.
  if (panel_name != nullptr && std::strlen(panel_name) > kMaxPanelNameLength) {
    DB_LOGE(
        "Invalid panel name (%s): longer than the %zu bytes a file path "
        "has room for.",
        panel_name, kMaxPanelNameLength);
    return nullptr;
  }
  XmlDatabase* db = new (std::nothrow) XmlDatabase(file_type);
  if (db == nullptr) return nullptr;
  DB_LOGI("Obtaining file path for the type:%d", static_cast<int>(file_type));
  db->SetXmlFilePath(file_type, panel_name);
  return db;
}

void XmlDatabase::SetXmlFilePath(int file_type, const char* panel_name) {
  struct stat st;
  const char* persist_dir =
      velk::platform::Stat(kPersistDir, &st) == 0 && S_ISDIR(st.st_mode)
          ? kPersistDir
          : kFallbackPersistDir;
  const bool has_panel = panel_name != nullptr && panel_name[0] != '\0';

  for (int i = 0; i < kNumXmlFilePaths; ++i) {
    const char* dir =
        file_type == kFileTypeFactory ? persist_dir : kPathDirs[i];
    const char* base = has_panel && file_type != kFileTypeGeneric &&
                               file_type != kFileTypeFactory
                           ? kUserBaseName
                           : kCalibBaseName;
    // A result longer than the array is cut and terminated.
    if (has_panel) {
      std::snprintf(file_paths_[i], kXmlFilePathLength, "%s/%s_%s.xml", dir,
                    base, panel_name);
    } else {
      std::snprintf(file_paths_[i], kXmlFilePathLength, "%s/%s.xml", dir, base);
    }
  }
  DB_LOGI("XML file path: data:(%s), system(%s), vendor(%s), le_data (%s)",
          file_paths_[0], file_paths_[2], file_paths_[3], file_paths_[1]);
}

int XmlDatabase::LoadFile() { return LoadFileFrom(this, 0); }

int LoadFileFrom(XmlDatabase* db, int first_path) {
  static constexpr char kOp[] = "LoadFile";
  tinyxml2::XMLDocument*& doc = db->doc_;
  if (doc == nullptr) {
    doc = NewDocument();
    if (doc == nullptr) {
      DB_LOGE_AS(kOp, "Failed to create new TiXmlDocument object.");
      return -22;
    }
    const char* loaded = nullptr;
    for (int i = first_path; i < kNumXmlFilePaths; ++i) {
      const char* path = db->file_paths_[i];
      if (LoadPath(kOp, path, doc) == XmlLoadResult::kLoaded) {
        loaded = path;
        break;
      }
    }
    if (loaded == nullptr) {
      DB_LOGI_AS(kOp, "Couldn't load file.");
      return CloseFailed(&doc);
    }
    DB_LOGI_AS(kOp, "File (%s) loaded.", loaded);
    db->root_node_ = RootOf(doc, kOp);
    if (db->root_node_ == nullptr) return CloseFailed(&doc);
  }
  DB_LOGI_AS(kOp, "File loaded successfully.");
  return 0;
}

namespace {

// EditFile, or EditFileToReplaceContent (not `keep_content`), of `db` with
// the messages of operation `op`.
int EditPath0(XmlDatabase* db, const char* op, bool keep_content) {
  tinyxml2::XMLDocument*& doc = db->doc_;
  const XmlLoader loader =
      keep_content ? &LoadXmlFile : &LoadXmlFileWithoutFirstElementContent;
  delete doc;  // unsaved edits are given up
  doc = NewDocument();
  if (doc == nullptr) {
    DB_LOGE_AS(op, "Failed to create new TiXmlDocument object.");
    return -22;
  }
  const char* path = db->file_paths_[0];
  const XmlLoadResult loaded = LoadPath(op, path, doc, loader);
  // A file that is there but holds nothing the library reads (refused, not
  // well-formed, or without an element) still holds somebody's data: the
  // edit starts from a new document, and its save keeps that file beside
  // the new one, so that the file can be edited again and nothing is lost.
  // A file that merely could not be read now is left alone.
  const bool unloadable =
      loaded == XmlLoadResult::kRefused ||
      loaded == XmlLoadResult::kMalformed ||
      (loaded == XmlLoadResult::kLoaded && doc->FirstChildElement() == nullptr);
  if (unloadable && NonEmptyRegularFile(path)) {
    delete doc;
    doc = NewDocument();
    if (doc == nullptr) {
      DB_LOGE_AS(op, "Failed to create new TiXmlDocument object.");
      return -22;
    }
    FillNewDocument(doc);
    doc->SetUserData(&g_replaces_unloadable_file);
    DB_LOGI_AS(op,
               "File (%s) does not load: editing a new document; a save keeps "
               "the file beside it.",
               path);
  } else if (loaded != XmlLoadResult::kLoaded) {
    // Only a missing (or empty) file is created anew.
    if (!MissingOrEmpty(path)) {
      const std::string why = velk::platform::ResolutionProblem(path);
      DB_LOGE_AS(op, "Failed to load file: %s%s%s", path,
                 why.empty() ? "" : ": ", why.c_str());
      return CloseFailed(&doc);
    }
    DB_LOGI_AS(op, "File doesn't exist. Creating new.");
    struct stat st;
    const bool missing = velk::platform::Stat(path, &st) != 0;
    std::string cause;
    const int err = CreateEmptyFile(path, &cause);
    if (err != 0) {
      DB_LOGE_AS(op, "Failed to save file: %s, error %s: %s", path,
                 std::strerror(err), cause.c_str());
      return CloseFailed(&doc);
    }
    if (LoadPath(op, path, doc) != XmlLoadResult::kLoaded) {
      DB_LOGE_AS(op, "Failed to load file: %s", path);
      return CloseFailed(&doc);
    }
    if (missing) doc->SetUserData(&g_created_for_edit);
  }
  db->root_node_ = RootOf(doc, op);
  if (db->root_node_ == nullptr) return CloseFailed(&doc);
  DB_LOGI_AS(op, "File loaded for editing successfully: %s", path);
  return 0;
}

}  // namespace

int XmlDatabase::EditFile() {
  return EditPath0(this, __func__, /*keep_content=*/true);
}

int XmlDatabase::EditFileToReplaceContent() {
  return EditPath0(this, "EditFile", /*keep_content=*/false);
}

int XmlDatabase::SaveAndCloseFile() {
  if (doc_ == nullptr) {
    DB_LOGE("No file is currently loaded.");
    return -22;
  }
  const char* path = file_paths_[0];
  std::string cause;
  const int err = SaveDocument(__func__, *doc_, path, &cause);
  int result = 0;
  if (err != 0) {
    DB_LOGE("Failed to save file: %s, result %d, error %s%s%s", path,
            static_cast<int>(tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED),
            std::strerror(err), cause.empty() ? "" : ": ", cause.c_str());
    if (doc_->GetUserData() == &g_created_for_edit) RemoveCreatedFile(path);
    result = -22;
  } else {
    DB_LOGI("File saved and closed successfully: %s", path);
  }
  // root_node_ keeps its stale value: every user tests doc_ first.
  delete doc_;
  doc_ = nullptr;
  return result;
}

void XmlDatabase::CloseFile() {}

}  // namespace orv
