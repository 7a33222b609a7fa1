// The markup check of a calibration file, fed piece by piece.
#include "xmldb/shape_check.h"

#include <algorithm>
#include <cstring>

namespace orv {

namespace {

constexpr char kTooDeep[] = "elements nested too deeply";
constexpr char kTooManyElements[] = "too many elements";
constexpr char kBadCharRef[] = "bad numeric character reference";

constexpr unsigned long kMaxUnicode = 0x10FFFF;

// The longest opener that tells one construct from another, "<![CDATA[".
constexpr size_t kLongestOpener = 9;

bool StartsWith(const char* p, const char* end, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return static_cast<size_t>(end - p) >= n && std::memcmp(p, prefix, n) == 0;
}

// The position after the first `marker` at or after `p`, or null.
const char* FindPast(const char* p, const char* end, const char* marker) {
  const size_t n = std::strlen(marker);
  while (static_cast<size_t>(end - p) >= n) {
    const void* hit = std::memchr(p, marker[0], static_cast<size_t>(end - p));
    if (hit == nullptr) return nullptr;
    p = static_cast<const char*>(hit);
    if (static_cast<size_t>(end - p) >= n && std::memcmp(p, marker, n) == 0)
      return p + n;
    ++p;
  }
  return nullptr;
}

bool IsAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z');
}

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v;
}

enum class Ref { kAcceptable, kBad, kCut };

// Judges a reference starting at the '&' at `p`: bad when it is numeric and
// its body is too long, or it is complete and names no Unicode character. A
// reference that is not complete is read as plain text; one that the end
// of the piece may cut (not `final`) waits for the next piece.
Ref JudgeRef(const char* p, const char* end, bool final) {
  if (end - p < 2) return final ? Ref::kAcceptable : Ref::kCut;
  if (p[1] != '#') return Ref::kAcceptable;
  const char* body = p + 2;
  const char* q = body;
  while (q < end && IsAlnum(*q)) ++q;
  const size_t length = static_cast<size_t>(q - body);
  if (length > kMaxCharRefLength) return Ref::kBad;
  if (q == end) return final ? Ref::kAcceptable : Ref::kCut;
  if (*q != ';' || length == 0) return Ref::kAcceptable;
  const int base = *body == 'x' ? 16 : 10;
  const char* digit = base == 16 ? body + 1 : body;
  if (digit == q) return Ref::kAcceptable;
  unsigned long value = 0;
  for (; digit < q; ++digit) {
    const int v = DigitValue(*digit, base);
    if (v < 0) return Ref::kAcceptable;  // not a number: read as plain text
    value = value * static_cast<unsigned long>(base) +
            static_cast<unsigned long>(v);
    if (value > kMaxUnicode) return Ref::kBad;
  }
  return Ref::kAcceptable;
}

}  // namespace

const char* ShapeCheck::Feed(const char* data, size_t size) {
  return Run(data, size, /*final=*/false);
}

const char* ShapeCheck::Finish() { return Run(nullptr, 0, /*final=*/true); }

const char* ShapeCheck::Run(const char* data, size_t size, bool final) {
  if (refused_ != nullptr || state_ == State::kDone) return refused_;
  const char* p = data;
  const char* end = data + size;
  if (!carry_.empty()) {
    // Only a few bytes wait: joining them to the piece costs one copy of
    // the piece at the rare cut.
    if (size > 0) carry_.append(data, size);
    p = carry_.data();
    end = p + carry_.size();
  } else if (size == 0) {
    return nullptr;
  }
  const char* rest = end;
  refused_ = Scan(p, end, final, &rest);
  std::string left(rest, end);
  carry_.swap(left);
  return refused_;
}

// Scans [p, end) from the current state. When the end of the piece cuts
// something that the next piece decides, stops there and sets `rest` to its
// first byte; the caller keeps those bytes for the next call.
const char* ShapeCheck::Scan(const char* p, const char* end, bool final,
                             const char** rest) {
  while (p < end) {
    switch (state_) {
      case State::kText: {
        // Text up to the next markup: searched with memchr, as the
        // payloads make up most of a file.
        const char* lt = static_cast<const char*>(
            std::memchr(p, '<', static_cast<size_t>(end - p)));
        if (lt == nullptr) lt = end;
        const char* nul = static_cast<const char*>(
            std::memchr(p, '\0', static_cast<size_t>(lt - p)));
        const char* text_end = nul != nullptr ? nul : lt;
        for (const char* amp = p;
             (amp = static_cast<const char*>(std::memchr(
                  amp, '&', static_cast<size_t>(text_end - amp)))) != nullptr;
             ++amp) {
          switch (JudgeRef(amp, end, final)) {
            case Ref::kBad:
              return kBadCharRef;
            case Ref::kCut:
              *rest = amp;
              return nullptr;
            case Ref::kAcceptable:
              break;
          }
        }
        if (nul != nullptr) {
          state_ = State::kDone;  // the parser stops here as well
          return nullptr;
        }
        p = lt;
        if (p == end) break;
        if (!final && static_cast<size_t>(end - p) < kLongestOpener) {
          *rest = p;  // the opener may be cut
          return nullptr;
        }
        state_ = State::kSkip;
        if (StartsWith(p, end, "<!--")) {
          p += 4;
          marker_ = "-->";
        } else if (StartsWith(p, end, "<![CDATA[")) {
          p += 9;
          marker_ = "]]>";
        } else if (StartsWith(p, end, "<?")) {
          p += 2;
          marker_ = "?>";
        } else if (StartsWith(p, end, "<!")) {
          p += 2;
          marker_ = ">";
        } else if (StartsWith(p, end, "</")) {
          if (depth_ > 0) --depth_;
          p += 2;
          marker_ = ">";
        } else {
          state_ = State::kTag;
          quote_ = '\0';
          last_ = '<';
          ++p;
        }
        break;
      }
      case State::kSkip: {
        const char* after = FindPast(p, end, marker_);
        if (after != nullptr) {
          p = after;
          state_ = State::kText;
          break;
        }
        // Keep what could be the start of a marker cut by the end.
        if (!final) {
          const size_t keep = std::strlen(marker_) - 1;
          *rest =
              std::max(p, end - std::min(keep, static_cast<size_t>(end - p)));
        }
        return nullptr;
      }
      case State::kTag: {
        for (; p < end; ++p) {
          const char t = *p;
          if (quote_ != '\0') {
            if (t == quote_) {
              quote_ = '\0';
            } else if (t == '&') {
              switch (JudgeRef(p, end, final)) {
                case Ref::kBad:
                  return kBadCharRef;
                case Ref::kCut:
                  *rest = p;
                  return nullptr;
                case Ref::kAcceptable:
                  break;
              }
            }
          } else if (t == '"' || t == '\'') {
            quote_ = t;
          } else if (t == '>') {
            break;
          }
          last_ = t;
        }
        // An unterminated tag at the very end: the parser refuses it.
        if (p == end) return nullptr;
        if (last_ != '/' && ++depth_ > kMaxXmlNestingDepth) return kTooDeep;
        if (++elements_ > kMaxXmlElements) return kTooManyElements;
        ++p;
        state_ = State::kText;
        break;
      }
      case State::kDone:
        return nullptr;
    }
  }
  return nullptr;
}

}  // namespace orv
