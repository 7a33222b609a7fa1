// The markup check of a calibration file: a tokenizer that follows the
// markup as XML 1.0 defines it, over exactly the bytes the parser reads, and
// counts what a hostile file could use against the parser.
//
// It accepts only well-formed markup: start tags with attributes separated
// by white space and quoted values holding no '<', end tags without
// attributes that close the element they name, comments without "--",
// CDATA sections and processing instructions (the declaration among them).
// On such markup every XML parser sees the same structure, so nothing can
// hide from the counts. Markup the parser would read beyond that (an end
// tag with attributes, "<!DOCTYPE", white space after '<') is refused:
// no file the library or an XML tool writes contains it.
//
// In character data and attribute values it is as lenient as the parser: a
// bare '&' or bytes that are not UTF-8 are taken as they are, but for a
// bare '&' after something the parser makes shorter in the same text or
// value (a reference, or a line end of two bytes), in whose place the
// parser writes the byte that stood a few places earlier. Not so a
// numeric character reference, which the parser expands: each "&#" there
// must be followed by digits (decimal, or hexadecimal after "x"), at most
// as many as the largest code point needs, and a ';', and name a character
// XML allows. The parser would turn any other into a '\0' that cuts the
// text short, a byte sequence that is no character, or nothing, and it
// looks for the ';' to the end of the text at each one, which a text of
// nothing but "&#" makes take time in the square of its length. Where XML
// leaves the document's outline to the parser (text or several elements at
// the top level, the declaration after white space, the end of the text at
// a '\0'), it follows the parser. What the parser refuses on its own
// (unclosed or mismatched elements, a repeated attribute, a processing
// instruction after other markup) it refuses too, so that whatever it
// accepts, the parser loads with the same elements and attributes.
//
// The text is fed in pieces as it is read; the verdict does not depend on
// where the pieces are cut.
#ifndef VELK_XMLDB_MARKUP_TOKENIZER_H_
#define VELK_XMLDB_MARKUP_TOKENIZER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "xmldb/load_bounds.h"

namespace orv {

// White space as XML has it, between the parts of a tag.
inline bool IsXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Why a text is refused.
enum class MarkupFault {
  kNone,
  // Markup that the parser reads but XML does not allow, and the bounds of
  // load_bounds.h: the file is refused.
  kEndTagAttributes,
  kStrayEndTag,
  kLessThanInValue,
  kNotXmlMarkup,
  kTooDeep,
  kTooManyElements,
  kTooManyElementAttributes,
  kTooManyAttributes,
  kTooManyOtherNodes,
  kUnendedCharRef,
  kEmptyCharRef,
  kLongCharRef,
  kBadCharRef,
  kShiftedAmpersand,
  // Text that the parser refuses as well: the file is malformed.
  kMalformedMarkup,
  kUnterminated,
  kUnclosedElement,
  kMismatchedEndTag,
  kRepeatedAttribute,
  kMisplacedInstruction,
  kTextAtEnd,
  kEmpty,
};

// A short static text naming the fault.
const char* MarkupFaultText(MarkupFault fault);

// Whether the parser refuses a text with this fault by itself, so that the
// file is malformed rather than refused by the check.
bool ParserRefusesToo(MarkupFault fault);

// Bytes [begin, end) of a piece that hold no '<', '&', CR or NUL: character
// data exactly as it stands, whatever comes before or after it.
struct PlainText {
  const char* begin;
  const char* end;
};

class MarkupTokenizer {
 public:
  MarkupTokenizer();

  // Checks the next `size` bytes of the text. Returns kNone while the text
  // is acceptable so far, else the fault; once refused, it stays refused.
  MarkupFault Feed(const char* data, size_t size);
  // Feed, told of `count` runs of plain text in the piece, in order and
  // apart, that a reader has already searched (the payload texts it
  // decoded): one the tokenizer reaches in an element's text, with no
  // reference open, is taken in one step rather than searched again. The
  // verdict is Feed's whatever the runs are, as long as each holds none of
  // the four bytes.
  MarkupFault Feed(const char* data, size_t size, const PlainText* runs,
                   size_t count);
  // Ends the text: decides what it left open. kNone or the fault.
  MarkupFault Finish();

  // Elements and attributes seen so far.
  long elements() const { return elements_; }
  long attributes() const { return attributes_; }
  // The deepest nesting of elements seen so far.
  size_t max_depth() const { return max_depth_; }
  // Whether the first element at the top level has content and has been
  // closed: then [*begin, *end) are the offsets in the text of that
  // content, from the byte after its start tag's '>' to the '<' of its end
  // tag. False for a first element written "<a/>" or still open.
  bool FirstElementContent(unsigned long long* begin,
                           unsigned long long* end) const;

 private:
  enum class State : uint8_t;

  // The numeric character references of one text or attribute value (see
  // the .cpp file).
  class References {
   public:
    void Reset() { *this = References(); }
    bool idle() const { return state_ == 0; }
    MarkupFault Step(char c);
    // Takes the bytes [p, end), none of them a '&', while idle.
    void Plain(const char* p, const char* end);
    // Plain, for bytes of which none is a CR either.
    void PlainWithoutCr(const char* p, const char* end);
    // The text or value ends here: kNone, or the fault of a reference
    // still open.
    MarkupFault End() const;

   private:
    MarkupFault Named(char last, char c);
    void Idle(char last, char c);

    uint8_t state_ = 0;  // where in a reference: see Step
    bool hex_ = false;
    // The parser has made the text shorter before here, by a reference or
    // a line end of two bytes.
    bool shortened_ = false;
    char last_ = '\0';      // the byte before
    uint8_t named_ = 0;     // bytes of a named reference read after '&'
    uint8_t matching_ = 0;  // the names they may still begin, one bit each
    int digits_ = 0;        // significant digits read
    unsigned long value_ = 0;
  };

  MarkupFault Run(const char* p, const char* end);
  // Where the text from `p` is to be searched up to, short of `end`: the
  // start of the next plain run ahead. Takes a plain run that starts at
  // `p` whole, moving `*p` past it.
  const char* TextEnd(const char** p, const char* end);
  MarkupFault Text(const char** at, const char* end);
  MarkupFault TextEndsAt(const char* stop, const char** at);
  MarkupFault Byte(char c);
  MarkupFault Fail(MarkupFault fault);
  MarkupFault EndOfText();
  MarkupFault OpenTag(char c);
  MarkupFault StartTagEnd(bool empty);
  void EndNameByte(char c);
  void ReleaseNames();
  MarkupFault AttributeNameEnd();
  MarkupFault EndTagEnd();
  void NodeAtTop();
  MarkupFault OtherNode();

  // The offset in the whole text of `at`, a byte of the piece being fed.
  unsigned long long Offset(const char* at) const {
    return piece_offset_ + static_cast<unsigned long long>(at - piece_);
  }

  State state_;
  MarkupFault fault_ = MarkupFault::kNone;
  bool done_ = false;
  bool started_ = false;  // something came after the white space and BOM
  bool only_instructions_ = true;  // no other node at the top level yet
  bool top_text_ = false;  // text at the top level since the last markup
  uint8_t step_ = 0;       // progress through a multi-byte marker
  char quote_ = '\0';
  References refs_;
  long elements_ = 0;
  long attributes_ = 0;
  long other_nodes_ = 0;  // comments, CDATA sections, instructions
  int element_attributes_ = 0;
  // Names are compared byte for byte: an end tag closes only the element
  // of exactly its name, and a start tag may not name one attribute twice,
  // as the parser has it. The bytes kept are those of the open elements'
  // names and of the start tag being read, so they take no more memory
  // than the text that holds them: in pieces, which a long name never
  // copies as it grows.
  using NameBytes = std::deque<char>;
  NameBytes open_names_;      // the open elements' names, then the new one
  std::vector<size_t> open_;  // the length of each open element's name
  size_t element_begin_ = 0;  // where the new element's name begins
  // The end tag being read: how much of its element's name it has matched,
  // and whether a byte differed.
  size_t end_matched_ = 0;
  bool end_differs_ = false;
  // The attribute names of the start tag being read, one after another,
  // and where each ends.
  NameBytes tag_names_;
  std::vector<size_t> tag_ends_;
  size_t max_depth_ = 0;
  // Where the piece being fed starts, in memory and in the whole text, and
  // the byte after the one Byte() is reading.
  const char* piece_ = nullptr;
  unsigned long long piece_offset_ = 0;
  const char* cursor_ = nullptr;
  // The plain runs of the piece being fed not yet reached.
  const PlainText* plain_ = nullptr;
  const PlainText* plain_end_ = nullptr;
  unsigned long long last_markup_ = 0;  // offset of the latest markup's '<'
  // The first element at the top level: whether its start tag was read,
  // and where its content begins and ends (end set once it is closed).
  bool first_element_ = false;
  bool first_open_ = false;  // it is the open element at the top
  bool first_closed_ = false;
  unsigned long long first_begin_ = 0;
  unsigned long long first_end_ = 0;
};

}  // namespace orv

#endif  // VELK_XMLDB_MARKUP_TOKENIZER_H_
