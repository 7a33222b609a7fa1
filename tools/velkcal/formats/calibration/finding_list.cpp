// Numbers as the library reads them, and the list of findings.
#include "tools/velkcal/formats/calibration/finding_list.h"

#include <cerrno>
#include <cstdlib>

#include "tools/velkcal/support/quoting.h"

namespace velkcal {

namespace {

// A file with one fault in every element would otherwise give a line per
// element.
constexpr int kShownPerText = 5;

// Accepts one optional minus and then at least one digit: "-7" passes, while "", "-", "+7", " 7"
// and "7x" fail. strtoll takes a leading number from the last three as well, so this test is what
// tells a plainly written number from one that merely reads as one.
bool PlainDecimal(const std::string& s) {
  size_t start = !s.empty() && s[0] == '-' ? 1 : 0;
  if (start == s.size()) return false;
  for (size_t i = start; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

}  // namespace

std::string Quote(const std::string& s) { return Quoted(s); }

Number ReadNumber(const tinyxml2::XMLElement* el, const char* name) {
  Number n;
  const tinyxml2::XMLAttribute* a = el->FindAttribute(name);
  if (a == nullptr) return n;
  n.present = true;
  n.line = a->GetLineNum();
  n.text = a->Value();
  // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would mark
  // a good number as overflowing.
  errno = 0;
  long long v = std::strtoll(n.text.c_str(), nullptr, 10);
  bool overflow = errno == ERANGE;
  n.wide = v;
  // The range spans both the signed and the unsigned 32-bit readings, because the same Number
  // serves either. "4294967295" is clean, though Signed() gives -1 for it.
  n.clean = !overflow && PlainDecimal(n.text) && v >= INT32_MIN &&
            v <= static_cast<long long>(UINT32_MAX);
  return n;
}

void FindingList::Error(int line, std::string text) {
  Add(line, true, std::move(text));
}

void FindingList::Warning(int line, std::string text) {
  Add(line, false, std::move(text));
}

void FindingList::Add(int line, bool error, std::string text) {
  // The text alone is the key, so the same words on different lines count as repeats. The lookup
  // must come before the text is moved from below.
  Repeats& r = repeats_[text];
  r.error = r.error || error;
  r.last_line = line;
  if (++r.count > kShownPerText) return;
  findings_.push_back({line, error, std::move(text)});
}

// With eight equal texts, five are already in the list and this adds one more for the other three.
// That one is an error if any of the eight was.
void FindingList::Finish() {
  for (const auto& r : repeats_) {
    if (r.second.count <= kShownPerText) continue;
    findings_.push_back({r.second.last_line, r.second.error,
                         "the same " +
                             std::to_string(r.second.count - kShownPerText) +
                             " more times up to this line: " + r.first});
  }
  repeats_.clear();
}

// The value named is the signed one: "12abc" is reported as reading as 12, and "4294967296" as 0
// once cut to 32 bits.
void FindingList::WarnUnclean(const Number& n, const char* name) {
  if (n.present && !n.clean) {
    Warning(n.line, Quote(name) + " " + Quote(n.text) + " reads as " +
                        std::to_string(n.Signed()));
  }
}

void FindingList::WarnFlag(const tinyxml2::XMLElement* el, const char* name) {
  Number n = ReadNumber(el, name);
  if (n.present && !n.clean) {
    Warning(n.line, Quote(name) + " " + Quote(n.text) + " reads as " +
                        (n.Signed() != 0 ? "true" : "false") +
                        " (flags are the numbers 0 and 1)");
  }
}

std::string FindingList::Negative(const Number& n) {
  // For "-1" the phrase becomes " is negative: it reads as 4294967295, which is", and the caller
  // completes it with its limit, such as " above 29".
  if (n.wide >= 0) return " is";
  return " is negative: it reads as " + std::to_string(n.Unsigned()) +
         ", which is";
}

}  // namespace velkcal
