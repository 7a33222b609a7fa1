// Counting what a save would write, against the loader's bounds.
#include "xmldb/save_check.h"

#include <tinyxml2.h>

#include "xmldb/load_bounds.h"
#include "xmldb/piece_printer.h"
#include "xmldb/read_payload.h"

namespace orv {

namespace {

// The parser's own bound on nesting, tighter than the markup check's: it
// refuses a document when its nesting reaches TINYXML2_MAX_ELEMENT_DEPTH
// levels, counting the document itself and the content of each element
// that has any (a childless element is printed "<a/>" and adds no level).
constexpr unsigned long long kMaxParserLevels =
    static_cast<unsigned long long>(TINYXML2_MAX_ELEMENT_DEPTH) - 1;

// Prints the document into nothing, counting its bytes, elements,
// attributes and depth on the way.
class CountingPrinter : public PiecePrinter {
 public:
  bool VisitEnter(const tinyxml2::XMLElement& element,
                  const tinyxml2::XMLAttribute* first) override {
    ++elements_;
    if (++depth_ > max_depth_) max_depth_ = depth_;
    const unsigned long long levels =
        depth_ + (element.FirstChild() != nullptr ? 1 : 0);
    if (levels > max_levels_) max_levels_ = levels;
    unsigned long long own = 0;
    for (const tinyxml2::XMLAttribute* a = first; a != nullptr; a = a->Next())
      ++own;
    attributes_ += own;
    if (own > max_own_attributes_) max_own_attributes_ = own;
    return PiecePrinter::VisitEnter(element, first);
  }
  bool VisitExit(const tinyxml2::XMLElement& element) override {
    --depth_;
    return PiecePrinter::VisitExit(element);
  }

  // The first bound exceeded, in the order a reader of the message can act
  // on: the size first.
  bool Fits(unsigned long long payload, LoadBoundExcess* excess) const {
    const LoadBoundExcess checks[] = {
        {"size in bytes", bytes_, kMaxXmlFileSize},
        {"payload bytes one read allocates", payload, kMaxReadPayloadBytes},
        {"number of elements", elements_,
         static_cast<unsigned long long>(kMaxXmlElements)},
        {"number of attributes of one element", max_own_attributes_,
         static_cast<unsigned long long>(kMaxXmlAttributesPerElement)},
        {"number of attributes", attributes_,
         static_cast<unsigned long long>(kMaxXmlAttributes)},
        {"nesting depth", max_depth_,
         static_cast<unsigned long long>(kMaxXmlNestingDepth)},
        {"nesting the parser follows", max_levels_, kMaxParserLevels},
    };
    for (const LoadBoundExcess& check : checks) {
      if (check.value > check.limit) {
        *excess = check;
        return false;
      }
    }
    return true;
  }

 protected:
  void Write(const char* /*data*/, size_t size) override { bytes_ += size; }

 private:
  unsigned long long bytes_ = 0;
  unsigned long long elements_ = 0;
  unsigned long long attributes_ = 0;
  unsigned long long max_own_attributes_ = 0;
  unsigned long long depth_ = 0;
  unsigned long long max_depth_ = 0;
  unsigned long long max_levels_ = 0;
};

}  // namespace

bool FitsLoadBounds(const tinyxml2::XMLDocument& doc, LoadBoundExcess* excess) {
  CountingPrinter printer;
  doc.Print(&printer);
  return printer.Fits(DocumentPayload(doc), excess);
}

}  // namespace orv
