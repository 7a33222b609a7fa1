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
  // A panel name containing '/' is refused (null and an error): it would
  // place the files in other directories; so is one too long for its paths
  // to fit their arrays (a cut path would name another panel's file).
  static XmlDatabase* Init(FileType file_type, const char* panel_name);

  // Fills file_paths_ for the file type and panel name; a path longer than
  // 255 characters is cut (Init refuses the names that would make one).
  // The name is used as given.
  void SetXmlFilePath(int file_type, const char* panel_name);

  // Makes sure a document is loaded for reading: 0 or -22. Paths 0 to 3 are
  // tried in order; a file that is missing, unreadable, not well-formed, or
  // refused by the loader (above 96 MiB, more than 262,144 elements,
  // elements nested deeper than 1000 levels, a numeric character reference
  // that is not digits ended by ';' or names a character XML does not
  // allow, such as U+0000, a surrogate or one beyond U+10FFFF) does not
  // load and the next path is tried.
  int LoadFile();
  // (Re)opens path 0 for editing, creating the file when path 0 is missing
  // or empty: 0 or -22. The new file is written like a save. A regular
  // path-0 file that is there but does not load is not read: the edit
  // starts from a new document (declaration, comment, empty root), and its
  // save keeps that file beside the new one, renamed
  // "<name>.unreadable-<n>" (the library never removes it). Anything else
  // at path 0 that does not load fails the edit ("Failed to load file").
  int EditFile();
  // EditFile for an edit that replaces everything the root element holds
  // (AddModes): the same verdicts, messages and new document or kept file,
  // but the root's content is never parsed, and the root is loaded without
  // children. What lies outside the root's content is kept as EditFile
  // keeps it.
  int EditFileToReplaceContent();
  // Writes the document to path 0 and releases it: 0 or -22. The whole text
  // goes to a temporary file beside path 0 (beside the final target when
  // path 0 is a symbolic link) that is synced and renamed over it, so the
  // file holds either the old or the new document; on a failure the old
  // file stays as it was. Its permission bits, and its owner and group
  // where the process may give them, are kept. A folder that takes no new
  // file fails the save, also when the file itself may be written (a write
  // in place could be left half done); the error names the cause (folder
  // or file not writable, no space, a link leading out of the root) and
  // what would let the save through.
  // A document the loader would refuse once saved (above one of its bounds:
  // size, elements, attributes, nesting) is not written: -22 and an error
  // naming the bound.
  int SaveAndCloseFile();
  // Does nothing; the document stays loaded.
  void CloseFile();

  // Readers. EnumerateModes and ReadModes return new records owned by the
  // caller. GetMode and GetLuts return records the database keeps (mode_,
  // top_luts_): valid until the next GetMode (resp. GetLuts) that replaces
  // them, or the database's destruction; the caller never frees them.
  ModeInfoList* EnumerateModes();
  // A "NumModes" below 0, or more than 999 above the number of "Mode"
  // elements, is refused (null, error "Invalid number of modes"), so that
  // the list stays near the size of the file whatever the count says.
  DispModes* ReadModes();
  // Fills the mode's LUT set from the "Luts" child of its own "Mode"
  // element, where AddMode writes it. A second "Feature" of one type takes
  // the slot; the first is freed.
  DispMode* GetMode(int mode_id);
  // Stores the default mode id (or -22 when the file has none) through
  // `mode_id`, which must not be null; 0, or -22 without a loaded document.
  int GetDefaultModeId(int* mode_id);
  DispLuts* GetLuts();
  // Fills `luts` from a "Luts" element; `luts` owns the slot records put in.
  // Neither may be null. Slot records stored before a failure stay.
  int GetLutsFromNode(tinyxml2::XMLElement* luts_node, DispLuts* luts);
  // Decodes 2 x `size` hex characters of `text` into `size` bytes at `out`,
  // which must hold `size` bytes. Decoding stops at the end of a shorter
  // text: a last byte with one character keeps that high nibble, and the
  // bytes the text does not reach are set to zero.
  void ConvertCharArrayToUINT8Array(const char* text, unsigned int size,
                                    unsigned char* out);

  // Writers. The records passed in are read, never changed or taken over;
  // they must not be null except where stated. Changes stay in the document
  // until SaveAndCloseFile.
  int AddMode(DispMode* mode);
  int AddModes(DispModes* modes);
  int AddLutsInMode(tinyxml2::XMLElement* node, DispLuts* luts);
  int AddLuts(DispLuts* luts);
  template <typename T>
  int AddLut(DispLut<T>* lut);
  template <typename T>
  int AddLutInNode(tinyxml2::XMLElement* node, DispLut<T>* lut);
  int SetDefaultMode(int mode_id);
  // Removes the first child of the mode list whose "ModeID" is `mode_id` and
  // counts a positive "NumModes" down. A mode list without "NumModes" has
  // nothing to count: the mode is removed and the result is 0.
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

// PccLut is the only LUT record type. AddLut accepts a null `lut` only to
// refuse it (-22, after counting "NumLuts" up).
template <>
VELK_EXPORT int XmlDatabase::AddLut<PccLut>(DispLut<PccLut>* lut);
template <>
VELK_EXPORT int XmlDatabase::AddLutInNode<PccLut>(tinyxml2::XMLElement* node,
                                                  DispLut<PccLut>* lut);

}  // namespace orv

#endif  // VELK_XMLDB_XML_DATABASE_H_
