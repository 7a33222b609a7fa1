// The markup check of a calibration file, fed piece by piece.
//
// A state machine that takes one byte at a time, except in character data,
// where the payloads make up most of a file: there it searches with memchr.
// Each state knows what it has read of the construct it is in, so a piece
// may end anywhere without anything being kept back.
#include "xmldb/markup_tokenizer.h"

#include <algorithm>
#include <cstring>

#include "xmldb/text_stop.h"

namespace orv {

enum class MarkupTokenizer::State : uint8_t {
  kStart,        // white space before a byte-order mark
  kBom,          // step_ bytes of a byte-order mark read
  kText,         // character data, up to the next '<'
  kLt,           // after '<'
  kBang,         // after "<!"
  kCommentOpen,  // after "<!-"
  kCdataOpen,    // step_ bytes of "[CDATA[" read after "<!"
  kComment,      // in a comment; step_ dashes just read
  kCdata,        // in a CDATA section; step_ ']' just read
  kPiStart,      // after "<?"
  kPiTarget,     // in the target of a processing instruction
  kPiBody,       // in its content; step_ is 1 after a '?'
  kPiEnd,        // after a '?' that ends the target
  kEndStart,     // after "</"
  kEndName,      // in the name of an end tag
  kEndSpace,     // after it
  kStartName,    // in the name of a start tag
  kTagSpace,     // after white space in a start tag
  kAfterValue,   // after the closing quote of an attribute value
  kAttrName,     // in the name of an attribute
  kAttrEq,       // after it, before '='
  kAttrQuote,    // after '=', before the opening quote
  kAttrValue,    // in the value; quote_ ends it
  kSlash,        // after the '/' of an empty-element tag
};

namespace {

using Fault = MarkupFault;

constexpr char kCdataOpener[] = "[CDATA[";
constexpr size_t kCdataOpenerLength = sizeof(kCdataOpener) - 1;
constexpr unsigned char kBom[] = {0xEF, 0xBB, 0xBF};

// White space as the parser skips it: also vertical tab and form feed.
bool IsParserSpace(char c) { return IsXmlSpace(c) || c == '\v' || c == '\f'; }

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Name characters as the parser reads them, which for ASCII are those of
// XML; every byte above 127 counts as a letter, as it does for the parser.
bool IsNameStart(char c) {
  return static_cast<unsigned char>(c) >= 0x80 || IsAsciiLetter(c) ||
         c == ':' || c == '_';
}

bool IsNameChar(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// A byte of character data or of a value that changes nothing the check
// follows: no markup, reference, line end or end of the text.
bool IsPlainByte(char c) {
  return c != '<' && c != '&' && c != '\r' && c != '\0';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A byte that XML does not allow where the parser would have taken it as
// white space, or one that neither allows.
Fault Unexpected(char c) {
  if (c == '\0') return Fault::kUnterminated;
  if (IsParserSpace(c)) return Fault::kNotXmlMarkup;
  return Fault::kMalformedMarkup;
}

}  // namespace

const char* MarkupFaultText(MarkupFault fault) {
  switch (fault) {
    case Fault::kNone:
      return "no fault";
    case Fault::kEndTagAttributes:
      return "end tag with attributes";
    case Fault::kStrayEndTag:
      return "end tag without a start tag";
    case Fault::kLessThanInValue:
      return "'<' in an attribute value";
    case Fault::kNotXmlMarkup:
      return "markup that XML does not allow";
    case Fault::kTooDeep:
      return "elements nested too deeply";
    case Fault::kTooManyElements:
      return "too many elements";
    case Fault::kTooManyElementAttributes:
      return "too many attributes on one element";
    case Fault::kTooManyAttributes:
      return "too many attributes";
    case Fault::kTooManyOtherNodes:
      return "too many comments, CDATA sections or instructions";
    case Fault::kUnendedCharRef:
      return "\"&#\" not followed by digits and \";\"";
    case Fault::kEmptyCharRef:
      return "numeric character reference without digits";
    case Fault::kLongCharRef:
      return "numeric character reference with more digits than any "
             "character needs";
    case Fault::kBadCharRef:
      return "numeric character reference to a character XML does not allow";
    case Fault::kShiftedAmpersand:
      return "bare '&' that the parser would read as another byte";
    case Fault::kMalformedMarkup:
      return "malformed markup";
    case Fault::kUnterminated:
      return "unterminated markup";
    case Fault::kUnclosedElement:
      return "element not closed";
    case Fault::kMismatchedEndTag:
      return "end tag of another element";
    case Fault::kRepeatedAttribute:
      return "attribute given twice";
    case Fault::kMisplacedInstruction:
      return "processing instruction after other markup";
    case Fault::kTextAtEnd:
      return "text after the last markup";
    case Fault::kEmpty:
      return "empty document";
  }
  return "unknown fault";
}

bool ParserRefusesToo(MarkupFault fault) {
  return fault >= Fault::kMalformedMarkup;
}

// Numeric character references. The parser takes every '&' of a text or
// value that starts no named reference it knows: where "&#" follows, it
// looks for the first ';' after it and reads the digits back from there
// to the last '#' (or 'x'), expanding whatever it finds. Each "&#" must
// therefore start a reference that XML allows, ended within the digits the
// largest code point needs: then the parser's search ends at that ';', and
// it reads each byte of a text a bounded number of times. Leading zeros
// are allowed in any number, as XML allows them; the parser reads them
// once each.
namespace {

enum RefState : uint8_t {
  kRefIdle,     // in no reference
  kRefAmp,      // after a '&'
  kRefHash,     // after "&#"
  kRefHexMark,  // after "&#x"
  kRefDigits,   // after a digit of the reference
};

// The characters XML 1.0 allows in a document.
bool IsXmlChar(unsigned long c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= kMaxCharRefValue);
}

// The named references the parser knows (after the '&'), each one bit of
// References::matching_.
constexpr const char* kNamedReferences[] = {"amp;", "lt;", "gt;", "quot;",
                                            "apos;"};
constexpr uint8_t kAllNames = (1u << 5) - 1;

}  // namespace

MarkupFault MarkupTokenizer::References::Step(char c) {
  const char last = last_;
  last_ = c;
  switch (state_) {
    case kRefIdle:
      Idle(last, c);
      return Fault::kNone;
    case kRefAmp:
      if (named_ == 0 && c == '#') {
        state_ = kRefHash;
        return Fault::kNone;
      }
      return Named(last, c);
    case kRefHash:
      if (c == 'x') {
        hex_ = true;
        state_ = kRefHexMark;
        return Fault::kNone;
      }
      break;
    default:
      break;
  }
  const int digit = hex_ ? HexValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
  if (digit >= 0) {
    state_ = kRefDigits;
    if (digits_ == 0 && digit == 0) return Fault::kNone;
    if (++digits_ > (hex_ ? kMaxCharRefHexDigits : kMaxCharRefDecimalDigits))
      return Fault::kLongCharRef;
    value_ = value_ * (hex_ ? 16u : 10u) + static_cast<unsigned long>(digit);
    return Fault::kNone;
  }
  if (c != ';') return Fault::kUnendedCharRef;
  if (state_ != kRefDigits) return Fault::kEmptyCharRef;
  const bool allowed = IsXmlChar(value_);
  hex_ = false;
  digits_ = 0;
  value_ = 0;
  state_ = kRefIdle;
  shortened_ = true;
  return allowed ? Fault::kNone : Fault::kBadCharRef;
}

// The byte `c` after a '&' and `named_` bytes of a named reference.
MarkupFault MarkupTokenizer::References::Named(char last, char c) {
  uint8_t still = 0;
  for (size_t n = 0; n < 5; ++n) {
    if ((matching_ & (1u << n)) == 0 || kNamedReferences[n][named_] != c)
      continue;
    if (kNamedReferences[n][named_ + 1] == '\0') {
      state_ = kRefIdle;
      shortened_ = true;
      return Fault::kNone;
    }
    still = static_cast<uint8_t>(still | (1u << n));
  }
  if (still != 0) {
    matching_ = still;
    ++named_;
    return Fault::kNone;
  }
  // The '&' starts no reference: the parser keeps it where it stands only
  // if nothing before it was made shorter.
  if (shortened_) return Fault::kShiftedAmpersand;
  Idle(last, c);
  return Fault::kNone;
}

// The byte `c` in no reference, after `last`: a '&' may start one, and the
// parser makes a line end of CR and LF, in either order, one LF.
void MarkupTokenizer::References::Idle(char last, char c) {
  if (c == '&') {
    state_ = kRefAmp;
    named_ = 0;
    matching_ = kAllNames;
    return;
  }
  state_ = kRefIdle;
  if ((c == '\n' && last == '\r') || (c == '\r' && last == '\n'))
    shortened_ = true;
}

void MarkupTokenizer::References::Plain(const char* p, const char* end) {
  if (p == end) return;
  if (!shortened_) {
    Idle(last_, *p);
    for (const char* cr = static_cast<const char*>(
             std::memchr(p, '\r', static_cast<size_t>(end - p)));
         cr != nullptr && !shortened_;
         cr = static_cast<const char*>(
             std::memchr(cr + 1, '\r', static_cast<size_t>(end - cr - 1)))) {
      if ((cr > p && cr[-1] == '\n') || (cr + 1 < end && cr[1] == '\n'))
        shortened_ = true;
    }
  }
  last_ = end[-1];
}

void MarkupTokenizer::References::PlainWithoutCr(const char* p,
                                                 const char* end) {
  if (p == end) return;
  if (!shortened_) Idle(last_, *p);
  last_ = end[-1];
}

MarkupFault MarkupTokenizer::References::End() const {
  if (state_ >= kRefHash) return Fault::kUnendedCharRef;
  if (state_ == kRefAmp && shortened_) return Fault::kShiftedAmpersand;
  return Fault::kNone;
}

MarkupTokenizer::MarkupTokenizer() : state_(State::kStart) {}

MarkupFault MarkupTokenizer::Feed(const char* data, size_t size) {
  return Feed(data, size, nullptr, 0);
}

MarkupFault MarkupTokenizer::Feed(const char* data, size_t size,
                                  const PlainText* runs, size_t count) {
  if (done_ || size == 0) return fault_;
  piece_ = data;
  plain_ = runs;
  plain_end_ = runs + count;
  const MarkupFault fault = Run(data, data + size);
  piece_offset_ += size;
  plain_ = plain_end_ = nullptr;
  return fault;
}

// A search of the text may stop anywhere, as at the end of a piece; so it
// stops where a plain run begins, which is then taken whole when it lies
// in an element's text with no reference open: none of its bytes can end
// the text, start a reference, make a line end or end the document. A run
// reached in any other way is searched as the text it is.
const char* MarkupTokenizer::TextEnd(const char** p, const char* end) {
  while (plain_ != plain_end_ && plain_->begin <= *p) {
    if (plain_->begin == *p && plain_->end <= end && !open_.empty() &&
        refs_.idle()) {
      started_ = true;
      refs_.PlainWithoutCr(plain_->begin, plain_->end);
      *p = plain_->end;
    }
    ++plain_;
  }
  return plain_ != plain_end_ && plain_->begin < end ? plain_->begin : end;
}

bool MarkupTokenizer::FirstElementContent(unsigned long long* begin,
                                          unsigned long long* end) const {
  if (!first_closed_) return false;
  *begin = first_begin_;
  *end = first_end_;
  return true;
}

MarkupFault MarkupTokenizer::Finish() {
  if (done_) return fault_;
  return EndOfText();
}

MarkupFault MarkupTokenizer::Fail(MarkupFault fault) {
  fault_ = fault;
  done_ = true;
  ReleaseNames();
  return fault;
}

// The end of the text, or a '\0' in character data: the parser stops there.
MarkupFault MarkupTokenizer::EndOfText() {
  done_ = true;
  if (state_ == State::kStart || (state_ == State::kText && !started_))
    return Fail(Fault::kEmpty);
  if (state_ == State::kBom) return Fail(Fault::kTextAtEnd);
  if (state_ != State::kText) return Fail(Fault::kUnterminated);
  if (!open_.empty()) return Fail(Fault::kUnclosedElement);
  if (top_text_) return Fail(Fault::kTextAtEnd);
  ReleaseNames();
  return fault_;
}

// Once the verdict is given the names are no longer needed; the parser,
// which runs next, gets their memory back.
void MarkupTokenizer::ReleaseNames() {
  NameBytes().swap(open_names_);
  NameBytes().swap(tag_names_);
}

void MarkupTokenizer::NodeAtTop() {
  if (open_.empty()) only_instructions_ = false;
}

MarkupFault MarkupTokenizer::OtherNode() {
  return ++other_nodes_ > kMaxXmlOtherNodes ? Fault::kTooManyOtherNodes
                                            : Fault::kNone;
}

MarkupFault MarkupTokenizer::Run(const char* p, const char* end) {
  while (p < end) {
    const char c = *p;
    if (state_ == State::kStart) {
      if (IsParserSpace(c)) {
        ++p;
        continue;
      }
      if (static_cast<unsigned char>(c) == kBom[0]) {
        state_ = State::kBom;
        step_ = 1;
        ++p;
        continue;
      }
      state_ = State::kText;
      continue;  // the byte is read again as character data
    }
    if (state_ == State::kBom) {
      if (static_cast<unsigned char>(c) == kBom[step_]) {
        ++p;
        if (++step_ == sizeof(kBom)) state_ = State::kText;
        continue;
      }
      // Not a byte-order mark: the bytes read were text.
      started_ = true;
      top_text_ = true;
      NodeAtTop();
      state_ = State::kText;
      continue;
    }
    if (state_ == State::kText) {
      const char* text_end = TextEnd(&p, end);
      if (p == end) break;
      const Fault fault = Text(&p, text_end);
      if (fault != Fault::kNone || done_) return fault_;
      continue;
    }
    // The bytes of a value, and of the name of an element or attribute,
    // change nothing but what is kept of them: taken in one step.
    if (state_ == State::kAttrValue && refs_.idle() && IsPlainByte(c) &&
        c != quote_) {
      const char* q = p + 1;
      while (q < end && IsPlainByte(*q) && *q != quote_) ++q;
      refs_.PlainWithoutCr(p, q);
      p = q;
      continue;
    }
    if ((state_ == State::kStartName || state_ == State::kAttrName) &&
        IsNameChar(c)) {
      const char* q = p + 1;
      while (q < end && IsNameChar(*q)) ++q;
      NameBytes& names = state_ == State::kStartName ? open_names_ : tag_names_;
      names.insert(names.end(), p, q);
      p = q;
      continue;
    }
    ++p;
    cursor_ = p;
    const Fault fault = Byte(c);
    if (fault != Fault::kNone) return Fail(fault);
  }
  return fault_;
}

// Character data from *p: stops after the '<' that ends it, at a '\0' (the
// end of the text for the parser) or at the end of the piece.
MarkupFault MarkupTokenizer::Text(const char** at, const char* end) {
  const char* p = *at;
  if (*p != '\0') started_ = true;  // a byte after the white space and BOM
  if (!open_.empty() && refs_.idle()) {
    // Within an element, a text of none of the four bytes up to its '<'
    // (or the end of the piece) is taken in one search.
    const char* q = FindTextStop(p, end);
    if (q == end) {
      refs_.PlainWithoutCr(p, end);
      *at = end;
      return Fault::kNone;
    }
    if (*q == '<') {
      refs_.PlainWithoutCr(p, q);
      return TextEndsAt(q, at);
    }
  }
  const char* stop = static_cast<const char*>(
      std::memchr(p, '<', static_cast<size_t>(end - p)));
  if (stop == nullptr) stop = end;
  const char* nul = static_cast<const char*>(
      std::memchr(p, '\0', static_cast<size_t>(stop - p)));
  if (nul != nullptr) stop = nul;
  if (open_.empty()) {
    // Text at the top level, usually a few line ends: the parser makes a
    // node of it unless it is all white space.
    for (; p < stop; ++p) {
      if (!top_text_ && !IsParserSpace(*p)) {
        top_text_ = true;
        NodeAtTop();
      }
      const Fault fault = refs_.Step(*p);
      if (fault != Fault::kNone) return Fail(fault);
    }
  } else {
    while (p < stop) {
      if (refs_.idle()) {
        const char* amp = static_cast<const char*>(
            std::memchr(p, '&', static_cast<size_t>(stop - p)));
        refs_.Plain(p, amp != nullptr ? amp : stop);
        if (amp == nullptr) break;
        p = amp;
      }
      const Fault fault = refs_.Step(*p++);
      if (fault != Fault::kNone) return Fail(fault);
    }
  }
  if (stop == end) {
    *at = end;
    return Fault::kNone;
  }
  if (*stop == '\0') {
    *at = stop + 1;
    return EndOfText();
  }
  return TextEndsAt(stop, at);
}

// The text ends at the '<' at `stop`: so does any reference in it.
MarkupFault MarkupTokenizer::TextEndsAt(const char* stop, const char** at) {
  *at = stop + 1;
  const Fault fault = refs_.End();
  if (fault != Fault::kNone) return Fail(fault);
  last_markup_ = Offset(stop);
  refs_.Reset();
  top_text_ = false;
  state_ = State::kLt;
  return Fault::kNone;
}

MarkupFault MarkupTokenizer::Byte(char c) {
  switch (state_) {
    case State::kLt:
      if (c == '!') {
        state_ = State::kBang;
        return Fault::kNone;
      }
      if (c == '?') {
        if (!only_instructions_ || !open_.empty())
          return Fault::kMisplacedInstruction;
        state_ = State::kPiStart;
        return Fault::kNone;
      }
      if (c == '/') {
        if (open_.empty()) return Fault::kStrayEndTag;
        end_matched_ = 0;
        end_differs_ = false;
        state_ = State::kEndStart;
        return Fault::kNone;
      }
      if (IsNameStart(c)) return OpenTag(c);
      return Unexpected(c);
    case State::kBang:
      if (c == '-') {
        state_ = State::kCommentOpen;
      } else if (c == kCdataOpener[0]) {
        step_ = 1;
        state_ = State::kCdataOpen;
      } else {
        // "<!DOCTYPE" and the like, which the parser skips to the first '>'.
        return c == '\0' ? Fault::kUnterminated : Fault::kNotXmlMarkup;
      }
      return Fault::kNone;
    case State::kCommentOpen:
      if (c != '-')
        return c == '\0' ? Fault::kUnterminated : Fault::kNotXmlMarkup;
      NodeAtTop();
      step_ = 0;
      state_ = State::kComment;
      return OtherNode();
    case State::kCdataOpen:
      if (c != kCdataOpener[step_])
        return c == '\0' ? Fault::kUnterminated : Fault::kNotXmlMarkup;
      if (++step_ == kCdataOpenerLength) {
        NodeAtTop();
        step_ = 0;
        state_ = State::kCdata;
        return OtherNode();
      }
      return Fault::kNone;
    case State::kComment:
      // "--" may appear only as the start of "-->".
      if (c == '\0') return Fault::kUnterminated;
      if (step_ == 2) {
        if (c != '>') return Fault::kNotXmlMarkup;
        state_ = State::kText;
        return Fault::kNone;
      }
      step_ = c == '-' ? step_ + 1 : 0;
      return Fault::kNone;
    case State::kCdata:
      if (c == '\0') return Fault::kUnterminated;
      if (c == '>' && step_ == 2) {
        state_ = State::kText;
      } else if (c == ']') {
        if (step_ < 2) ++step_;
      } else {
        step_ = 0;
      }
      return Fault::kNone;
    case State::kPiStart:
      if (!IsNameStart(c))
        return c == '\0' ? Fault::kUnterminated : Fault::kNotXmlMarkup;
      state_ = State::kPiTarget;
      return OtherNode();
    case State::kPiTarget:
      // The target ends with white space or with the "?>" that ends all.
      if (IsNameChar(c)) return Fault::kNone;
      if (IsXmlSpace(c)) {
        step_ = 0;
        state_ = State::kPiBody;
        return Fault::kNone;
      }
      if (c == '?') {
        state_ = State::kPiEnd;
        return Fault::kNone;
      }
      return c == '\0' ? Fault::kUnterminated : Fault::kNotXmlMarkup;
    case State::kPiEnd:
      if (c != '>')
        return c == '\0' ? Fault::kUnterminated : Fault::kNotXmlMarkup;
      state_ = State::kText;
      return Fault::kNone;
    case State::kPiBody:
      if (c == '\0') return Fault::kUnterminated;
      if (c == '>' && step_ == 1) {
        state_ = State::kText;
      } else {
        step_ = c == '?' ? 1 : 0;
      }
      return Fault::kNone;
    case State::kEndStart:
    case State::kEndName:
      if (IsNameChar(c) && (state_ == State::kEndName || IsNameStart(c))) {
        EndNameByte(c);
        state_ = State::kEndName;
        return Fault::kNone;
      }
      if (state_ == State::kEndStart) {
        return c == '\0' ? Fault::kUnterminated : Fault::kMalformedMarkup;
      }
      [[fallthrough]];
    case State::kEndSpace:
      if (IsXmlSpace(c)) {
        state_ = State::kEndSpace;
        return Fault::kNone;
      }
      if (c == '>') return EndTagEnd();
      if (IsNameStart(c) || c == '/') return Fault::kEndTagAttributes;
      return Unexpected(c);
    case State::kStartName:
      if (IsNameChar(c)) {
        open_names_.push_back(c);
        return Fault::kNone;
      }
      [[fallthrough]];
    case State::kTagSpace:
    case State::kAfterValue:
      if (IsXmlSpace(c)) {
        state_ = State::kTagSpace;
        return Fault::kNone;
      }
      if (c == '>') return StartTagEnd(/*empty=*/false);
      if (c == '/') {
        state_ = State::kSlash;
        return Fault::kNone;
      }
      if (IsNameStart(c)) {
        // Only after white space: the parser would also take one that
        // follows a value directly.
        if (state_ != State::kTagSpace) return Fault::kNotXmlMarkup;
        if (++attributes_ > kMaxXmlAttributes) return Fault::kTooManyAttributes;
        if (++element_attributes_ > kMaxXmlAttributesPerElement)
          return Fault::kTooManyElementAttributes;
        tag_names_.push_back(c);
        state_ = State::kAttrName;
        return Fault::kNone;
      }
      return Unexpected(c);
    case State::kAttrName:
      if (IsNameChar(c)) {
        tag_names_.push_back(c);
        return Fault::kNone;
      }
      if (IsXmlSpace(c) || c == '=') {
        const Fault fault = AttributeNameEnd();
        if (fault != Fault::kNone) return fault;
        state_ = c == '=' ? State::kAttrQuote : State::kAttrEq;
        return Fault::kNone;
      }
      return Unexpected(c);
    case State::kAttrEq:
      if (IsXmlSpace(c)) return Fault::kNone;
      if (c != '=') return Unexpected(c);
      state_ = State::kAttrQuote;
      return Fault::kNone;
    case State::kAttrQuote:
      if (IsXmlSpace(c)) return Fault::kNone;
      if (c != '"' && c != '\'') return Unexpected(c);
      quote_ = c;
      refs_.Reset();
      state_ = State::kAttrValue;
      return Fault::kNone;
    case State::kAttrValue:
      if (c == quote_) {
        const Fault fault = refs_.End();
        if (fault != Fault::kNone) return fault;
        refs_.Reset();
        state_ = State::kAfterValue;
        return Fault::kNone;
      }
      if (c == '<') return Fault::kLessThanInValue;
      if (c == '\0') return Fault::kUnterminated;
      return refs_.Step(c);
    case State::kSlash:
      if (c == '>') return StartTagEnd(/*empty=*/true);
      return c == '\0' ? Fault::kUnterminated : Fault::kMalformedMarkup;
    case State::kStart:
    case State::kBom:
    case State::kText:
      break;  // handled by Run
  }
  return Fault::kNone;
}

MarkupFault MarkupTokenizer::OpenTag(char c) {
  NodeAtTop();
  if (++elements_ > kMaxXmlElements) return Fault::kTooManyElements;
  element_attributes_ = 0;
  tag_names_.clear();
  tag_ends_.clear();
  element_begin_ = open_names_.size();
  open_names_.push_back(c);
  state_ = State::kStartName;
  return Fault::kNone;
}

MarkupFault MarkupTokenizer::StartTagEnd(bool empty) {
  if (open_.empty() && !first_element_) {
    first_element_ = true;
    first_open_ = !empty;
    first_begin_ = Offset(cursor_);  // the byte after the '>'
  }
  if (empty) {
    open_names_.resize(element_begin_);
  } else {
    open_.push_back(open_names_.size() - element_begin_);
    if (open_.size() > max_depth_) max_depth_ = open_.size();
    if (open_.size() > static_cast<size_t>(kMaxXmlNestingDepth))
      return Fault::kTooDeep;
  }
  refs_.Reset();
  state_ = State::kText;
  return Fault::kNone;
}

// A byte of the end tag's name, matched against the name of the element it
// must close as it comes, so that the end tag's name need not be kept.
void MarkupTokenizer::EndNameByte(char c) {
  const size_t length = open_.back();
  if (!end_differs_ && end_matched_ < length &&
      open_names_[open_names_.size() - length + end_matched_] == c) {
    ++end_matched_;
  } else {
    end_differs_ = true;
  }
}

// The parser refuses an element with an attribute named twice. A start tag
// holds at most kMaxXmlAttributesPerElement attributes, so each name is
// compared with a bounded number of others.
MarkupFault MarkupTokenizer::AttributeNameEnd() {
  const size_t begin = tag_ends_.empty() ? 0 : tag_ends_.back();
  const size_t length = tag_names_.size() - begin;
  const auto name = tag_names_.begin() + static_cast<std::ptrdiff_t>(begin);
  size_t earlier = 0;
  for (const size_t end : tag_ends_) {
    if (end - earlier == length &&
        std::equal(name, tag_names_.end(),
                   tag_names_.begin() + static_cast<std::ptrdiff_t>(earlier)))
      return Fault::kRepeatedAttribute;
    earlier = end;
  }
  tag_ends_.push_back(tag_names_.size());
  return Fault::kNone;
}

MarkupFault MarkupTokenizer::EndTagEnd() {
  if (end_differs_ || end_matched_ != open_.back())
    return Fault::kMismatchedEndTag;
  open_names_.resize(open_names_.size() - open_.back());
  open_.pop_back();
  if (open_.empty() && first_open_) {
    first_open_ = false;
    first_closed_ = true;
    first_end_ = last_markup_;
  }
  refs_.Reset();
  state_ = State::kText;
  return Fault::kNone;
}

}  // namespace orv
