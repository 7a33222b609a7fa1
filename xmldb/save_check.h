// The check, before a save, that the loader would take the saved file back.
#ifndef VELK_XMLDB_SAVE_CHECK_H_
#define VELK_XMLDB_SAVE_CHECK_H_

namespace tinyxml2 {
class XMLDocument;
}

namespace orv {

// A bound of the loader (load_bounds.h) that a document would exceed once
// saved: its name as a message shows it, the document's value and the
// largest value accepted.
struct LoadBoundExcess {
  const char* bound;
  unsigned long long value;
  unsigned long long limit;
};

// Whether the indented form of `doc`, as a save writes it, stays within
// every bound of the loader that a saved document can reach: its size in
// bytes, the payload bytes its readers allocate (read_payload.h), its
// elements, the attributes of each element and of the whole file, and the
// nesting depth (also the parser's own, tighter bound on it). True, or false
// with the first bound found exceeded in `excess`. The text is only counted,
// never held.
//
// The loader's refusals of numeric character references and of a bare '&'
// cannot be reached: the printer writes neither (it escapes every '&' with
// a named reference), and the comments, declarations and CDATA sections it
// copies, where the loader looks for neither, come from files it accepted.
bool FitsLoadBounds(const tinyxml2::XMLDocument& doc, LoadBoundExcess* excess);

}  // namespace orv

#endif  // VELK_XMLDB_SAVE_CHECK_H_
