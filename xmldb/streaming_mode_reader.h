// The read of Init: all modes of a database's file, read once from the
// file's text as it streams past, without a document.
//
// Init reads each of its two files once and keeps nothing of them but the
// modes, so it needs neither the file's text in memory nor the parser's
// tree of it. This reader takes the file in pieces through one buffer, feeds
// each piece to the markup tokenizer (the same check, over the same bytes,
// as the loader's) and follows the elements the mode reader walks, decoding
// each payload text straight into its feature's buffer as it passes.
//
// It covers the files the library and the example generator write and the
// variations of hand-edited ones (attribute order and quoting, white space,
// comments and the declaration outside the features, CR LF line ends). At
// the first construct it does not follow exactly as the parser would (a
// reference in a text or value it reads, a CDATA section, markup inside a
// "Feature", nesting near the parser's own bound, a NUL byte), it gives the
// file to the document reader: the file is loaded by LoadXmlFile and read by
// ReadModes, from that candidate path on, with their verdicts and messages.
// Either way the result and every message are those of LoadFile followed
// by ReadModes.
#ifndef VELK_XMLDB_STREAMING_MODE_READER_H_
#define VELK_XMLDB_STREAMING_MODE_READER_H_

#include "records/disp_mode.h"
#include "records/export.h"
#include "xmldb/xml_database.h"

namespace orv {

// What LoadFile and then ReadModes of `db` give: -22 when no candidate path
// loads (or the one that loads has no element), else 0 with *modes set to
// the new list (owned by the caller) or null when its modes cannot be
// read. The messages are theirs. A file the streaming reader gives up on
// leaves its document loaded in `db`, as LoadFile does.
VELK_EXPORT int ReadModesOnce(XmlDatabase* db, DispModes** modes);

// Which of the two readers ReadModesOnce uses. The streaming reader is the
// one of every caller; the document reader alone serves the tests and the
// differential fuzz target, which compare the two. No caller can tell them
// apart but by their speed and memory.
enum class ModesOnceReader { kStreaming, kDocument };
VELK_EXPORT void SetModesOnceReader(ModesOnceReader reader);

// The bytes the streaming reader reads at a time: 64 KiB, or for the tests
// and the fuzz target as few as one, so that a short file crosses as many
// piece and part boundaries as a long one does (0 restores the 64 KiB).
// What it reads is the same whatever the size.
VELK_EXPORT void SetModesOncePieceBytes(size_t bytes);

// The files ReadModesOnce has read since the process started: those the
// streaming reader took to the end (whatever their verdict) and those it
// gave to the document reader.
struct ModesOnceCounts {
  long streamed = 0;
  long handed_over = 0;
};
VELK_EXPORT ModesOnceCounts GetModesOnceCounts();

}  // namespace orv

#endif  // VELK_XMLDB_STREAMING_MODE_READER_H_
