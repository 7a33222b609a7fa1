// The check of a calibration file's markup before it is parsed: element
// nesting and numeric character references, the two things a hostile file
// could use against the parser. It follows the markup the way the parser
// splits it (comments, CDATA, processing instructions and other "<!"
// constructs, end tags, start tags with quoted attribute values, text) and
// leaves markup it cannot follow to the parser, which refuses it.
//
// The text is fed in pieces as it is read, so a file is checked without
// being held in memory twice; the verdict does not depend on where the
// pieces are cut.
#ifndef VELK_XMLDB_SHAPE_CHECK_H_
#define VELK_XMLDB_SHAPE_CHECK_H_

#include <cstddef>
#include <string>

#include "xmldb/load_bounds.h"

namespace orv {

// Longest body of a numeric character reference ("&#" ... ";"). Longer
// references are faults in the parser, never needed by a valid file.
constexpr size_t kMaxCharRefLength = 16;

class ShapeCheck {
 public:
  // Checks the next `size` bytes of the text. Returns null while the text
  // is acceptable so far, else a short static text saying why it is
  // refused; once refused, the check stays refused.
  const char* Feed(const char* data, size_t size);
  // Ends the text: decides what the last piece left open. Null or why.
  const char* Finish();

  // Whether the rest of the text no longer matters: the parser stops at a
  // '\0', and so does the check.
  bool done() const { return state_ == State::kDone; }

 private:
  enum class State {
    kText,  // character data up to the next '<'
    kSkip,  // inside a construct that ends at marker_
    kTag,   // inside a start tag
    kDone,  // a '\0' was met
  };

  const char* Run(const char* data, size_t size, bool final);
  const char* Scan(const char* p, const char* end, bool final,
                   const char** rest);

  State state_ = State::kText;
  const char* marker_ = nullptr;  // kSkip: the text that ends the construct
  char quote_ = '\0';             // kTag: the open quote, if any
  char last_ = '\0';              // kTag: the character before the next one
  int depth_ = 0;
  long elements_ = 0;
  const char* refused_ = nullptr;
  // The few bytes of the last piece that need the next one to be decided
  // (a cut reference, the start of a cut construct, a cut end marker).
  std::string carry_;
};

}  // namespace orv

#endif  // VELK_XMLDB_SHAPE_CHECK_H_
