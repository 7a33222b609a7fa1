// The bounds a calibration file must stay within to be loaded at all. They
// keep a hostile or broken file from taking the device's memory or time, and
// each lies well above what the largest valid file needs, so that nothing the
// writers produce comes near them.
//
// The largest valid file holds 999 modes (generic ids 0 to 999 allow no
// more), each with its 15 attributes, 30 features of 3 attributes and a LUT
// set of a "Luts" element and five "Lut" elements of at most 2 attributes:
// 37 elements and about 116 attributes a mode, 37,000 elements and 116,000
// attributes a file.
#ifndef VELK_XMLDB_LOAD_BOUNDS_H_
#define VELK_XMLDB_LOAD_BOUNDS_H_

#include <cstddef>

namespace orv {

// Files above this size are not read at all. A mode with every feature of
// a panel is about 320 KB of text (the 3D LUT alone is 236 KB), so the
// largest panels, of 256 modes, have files of about 81 MB; the bound admits
// those with room to spare and refuses a file of 100 MB or more before
// reading it, so that a stray file cannot take the device's memory.
constexpr size_t kMaxXmlFileSize = size_t{96} << 20;

// Deepest element nesting accepted; the calibration schema needs five
// ("Calib_Data", "Disp_Modes", "Mode", "Luts", "Lut"). The parser follows
// less still (about a hundred levels) and refuses deeper files itself; this
// bound keeps the markup check's own record of the open elements small.
constexpr int kMaxXmlNestingDepth = 1000;

// The parser's own bound on nesting, TINYXML2_MAX_ELEMENT_DEPTH, counts the
// document as one level and each element with content (every start tag but
// "<a/>") as one more, and refuses a text that reaches it. In elements open
// at once, as the markup check counts them, a text is refused by the parser
// when they reach the bound less this many levels.
constexpr size_t kParserNestingLevelsAboveElements = 1;

// A reader that follows the text itself rather than the parser leaves the
// verdict to the parser once the elements open at once come within this
// many levels of the parser's bound: a margin wider than the one level the
// parser counts above the elements, so that near the bound, where the
// parser's own way of counting decides, the reader never gives a verdict
// of its own.
constexpr size_t kParserNestingMargin = 8;
static_assert(kParserNestingMargin > kParserNestingLevelsAboveElements,
              "the margin must cover the parser's own count");

// Most elements accepted in one file. The parser's nodes take several times
// the text they come from (an element of a few bytes costs about a hundred),
// so a file made of little else than tags could take many times its size in
// memory. The largest valid file has about 37,000 elements.
constexpr long kMaxXmlElements = 262144;

// Most comments, CDATA sections and processing instructions (the
// declaration among them) accepted in one file. Each is a node of the
// parser's of about a hundred bytes, made of as few as five bytes of text
// ("<?a?>"), and no other bound counts them: a file of 90 MB of empty
// comments took 1.5 GB to load, one of instructions 2 GB. A file the
// library writes holds a declaration and a comment.
constexpr long kMaxXmlOtherNodes = 262144;

// Most attributes accepted on one element. The parser compares each new
// attribute with every earlier one of its element, so the time an element
// takes grows with the square of its attributes (100,000 of them took 41 s).
// A "Mode" has 15, the most of any element of the schema.
constexpr int kMaxXmlAttributesPerElement = 64;

// Most attributes accepted in one file: like elements, they cost the parser
// many times the few bytes they take in the text. The largest valid file has
// about 116,000.
constexpr long kMaxXmlAttributes = 524288;

// Most significant digits (those after the leading zeros) of a numeric
// character reference, and the largest value it may name: the last Unicode
// code point, U+10FFFF, has 7 decimal digits (1114111) and 6 hexadecimal
// ones. A longer reference cannot name a character; the parser would wrap
// its value around and read another one. Its ';' must follow within these
// digits, so that the parser's search for it stays within the reference.
constexpr int kMaxCharRefDecimalDigits = 7;
constexpr int kMaxCharRefHexDigits = 6;
constexpr unsigned long kMaxCharRefValue = 0x10FFFF;

// Most payload bytes one read of one file allocates: the declared
// "DataSize" of every feature it reads, whether decoded from the text or,
// without a text, zero-filled, and 16 bytes for every declared packet of
// every PCC LUT. A declared size costs a few bytes of text whatever it
// says, so without this bound a file of 2.8 MB (2000 modes of 30 empty
// features of the largest size) took 7 GB. A payload written out takes two
// hex characters a byte, so a file within kMaxXmlFileSize holds less than
// half of it in payloads written out; the save check counts the declared
// sizes themselves against this bound as well (a record without payload
// bytes is written with its size and no text), so every file a save
// writes reads back.
//
// The mode records that ReadModes allocates for the declared "NumModes",
// before it reads a mode, count against the same bound: the count costs a
// few bytes of text whatever it says, and a file of 1 MB of "<Mode/>" took
// 215 MB. A record is 1,384 bytes (on x86-64), so the bound admits 36,366
// modes without payloads, fewer with them; a valid file has at most 999
// (1.4 MB of records).
constexpr unsigned long long kMaxReadPayloadBytes = kMaxXmlFileSize / 2;

}  // namespace orv

#endif  // VELK_XMLDB_LOAD_BOUNDS_H_
