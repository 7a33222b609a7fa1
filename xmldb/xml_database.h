// The access layer over one calibration file: its candidate paths, the
// loaded document, and the reading and writing of modes and LUTs.
//
// Life cycle: Init; then for reading LoadFile, readers, CloseFile; for
// writing EditFile, writers, then SaveAndCloseFile (or CloseFile to give up,
// which keeps the edited document in memory until the next EditFile or
// SaveAndCloseFile). Reads come from the first of the four candidate paths
// that loads; edits and saves always go to path 0. Every reader and writer
// needs a loaded document.
//
// One thread uses a database at a time; nothing is locked, the last save of
// a file wins.
#ifndef VELK_XMLDB_XML_DATABASE_H_
#define VELK_XMLDB_XML_DATABASE_H_

#include <cstdint>

#include "records/disp_feature.h"
#include "records/disp_luts.h"
#include "records/disp_mode.h"
#include "records/export.h"
#include "records/mode_info_list.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
class XMLText;
}  // namespace tinyxml2

namespace orv {

enum FileType : int32_t {
  kFileTypeGeneric = 0,  // the panel's generic calibration file
  kFileTypeFactory = 1,  // the panel's factory calibration file (persist)
  kFileTypeUser = 2,     // the user file holding the app modes
};

// Number of candidate paths and the room of each, terminator included.
constexpr int kNumXmlFilePaths = 4;
constexpr int kXmlFilePathLength = 256;

// Largest payload of a feature in bytes, and largest packet count of a LUT.
constexpr uint32_t kMaxPayloadSize = 122023;

class VELK_EXPORT XmlDatabase {
 public:
  // Sets the file type; no document, no records, paths empty.
  explicit XmlDatabase(FileType file_type);
  // Releases the document and every record the database still holds; never
  // saves.
  ~XmlDatabase();
  XmlDatabase(const XmlDatabase&) = delete;
  XmlDatabase& operator=(const XmlDatabase&) = delete;

  // A new database for `file_type` and `panel_name` (null or empty: the
  // panel-independent names) with its paths set, or null. The caller owns it.
  static XmlDatabase* Init(FileType file_type, const char* panel_name);

  // Fills file_paths_ for the file type and panel name.
  void SetXmlFilePath(int file_type, const char* panel_name);

  // Makes sure a document is loaded for reading: 0 or -22.
  int LoadFile();
  // (Re)opens path 0 for editing, creating the file when missing: 0 or -22.
  int EditFile();
  // Writes the document to path 0 and releases it: 0 or -22.
  int SaveAndCloseFile();
  // Does nothing; the document stays loaded.
  void CloseFile();

  // Readers. EnumerateModes and ReadModes return new records owned by the
  // caller. GetMode and GetLuts return records the database keeps (mode_,
  // top_luts_): valid until the next GetMode (resp. GetLuts) that replaces
  // them, or the database's destruction; the caller never frees them.
  ModeInfoList* EnumerateModes();
  DispModes* ReadModes();
  DispMode* GetMode(int mode_id);
  // Stores the default mode id (or -22 when the file has none) through
  // `mode_id`, which must not be null; 0, or -22 without a loaded document.
  int GetDefaultModeId(int* mode_id);
  DispLuts* GetLuts();
  // Fills `luts` from a "Luts" element; `luts` owns the slot records put in.
  int GetLutsFromNode(tinyxml2::XMLElement* luts_node, DispLuts* luts);
  // Decodes 2 x `size` hex characters of `text` into `size` bytes at `out`.
  void ConvertCharArrayToUINT8Array(const char* text, unsigned int size,
                                    unsigned char* out);

  // Writers. The records passed in are read, never changed or taken over.
  int AddMode(DispMode* mode);
  int AddModes(DispModes* modes);
  int AddLutsInMode(tinyxml2::XMLElement* node, DispLuts* luts);
  int AddLuts(DispLuts* luts);
  template <typename T>
  int AddLut(DispLut<T>* lut);
  template <typename T>
  int AddLutInNode(tinyxml2::XMLElement* node, DispLut<T>* lut);
  int SetDefaultMode(int mode_id);
  int RemoveMode(int mode_id);
  int RenameMode(int mode_id, char* name);
  int ClearModes();
  // A new, unattached text node of the document holding the hex form of
  // `size` bytes, or null. The document owns the node.
  tinyxml2::XMLText* ConvertUINT8ArrayToCharArray(unsigned char* data,
                                                  unsigned int size);

  // The state below is public so that tools and tests can inspect it;
  // callers must not change it.
  char file_paths_[kNumXmlFilePaths][kXmlFilePathLength];
  FileType file_type_;
  tinyxml2::XMLDocument* doc_;
  DispMode* mode_;
  DispLut<PccLut>* pcc_lut_;
  DispLuts* top_luts_;
  tinyxml2::XMLElement* root_node_;
};

// PccLut is the only LUT record type.
template <>
VELK_EXPORT int XmlDatabase::AddLut<PccLut>(DispLut<PccLut>* lut);
template <>
VELK_EXPORT int XmlDatabase::AddLutInNode<PccLut>(tinyxml2::XMLElement* node,
                                                  DispLut<PccLut>* lut);

}  // namespace orv

#endif  // VELK_XMLDB_XML_DATABASE_H_
