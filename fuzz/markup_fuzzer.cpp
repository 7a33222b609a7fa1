// Fuzz target: the loader's markup tokenizer against the parser.
//
// The fuzzed bytes are a file's text. Whatever the tokenizer accepts,
// TinyXML-2 must load (unless it is nested beyond the parser's own bound,
// where the loader expects it) with as many elements and attributes as the
// tokenizer counted. Whatever TinyXML-2 loads and the tokenizer refuses must
// be refused for markup XML does not allow or for a bound, never for a fault
// the parser would have refused as well. The verdict must not depend on how
// the text is cut into pieces. The tokenizer keeps no more than the names
// of the open elements and of one tag's attributes, in pieces: it
// allocates at most twice the text and a little besides.
#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/allocation_budget.h"
#include "fuzz/fuzz_support.h"
#include "xmldb/markup_tokenizer.h"

namespace {

using orv::MarkupFault;
using velk::fuzz::Check;

struct Counts {
  long elements = 0;
  long attributes = 0;
  int most_attributes = 0;  // on one element
};

Counts Count(const tinyxml2::XMLDocument& doc) {
  Counts counts;
  const tinyxml2::XMLNode* node = doc.FirstChild();
  while (node != nullptr) {
    if (const tinyxml2::XMLElement* e = node->ToElement()) {
      ++counts.elements;
      int n = 0;
      for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a != nullptr;
           a = a->Next()) {
        ++n;
      }
      counts.attributes += n;
      if (n > counts.most_attributes) counts.most_attributes = n;
    }
    // Depth first, without recursion.
    if (node->FirstChild() != nullptr) {
      node = node->FirstChild();
      continue;
    }
    while (node != nullptr && node->NextSibling() == nullptr)
      node = node->Parent();
    if (node != nullptr) node = node->NextSibling();
  }
  return counts;
}

MarkupFault Tokenize(const char* text, size_t size, size_t piece,
                     orv::MarkupTokenizer* tokenizer) {
  velk::fuzz::AllocationBudget budget("the markup tokenizer", size,
                                      /*constant=*/64 * 1024,
                                      /*per_byte=*/2);
  for (size_t at = 0; at < size; at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    const MarkupFault fault = tokenizer->Feed(text + at, n);
    if (fault != MarkupFault::kNone) return fault;
  }
  return tokenizer->Finish();
}

std::string Printed(const tinyxml2::XMLDocument& doc) {
  tinyxml2::XMLPrinter printer;
  doc.Print(&printer);
  return std::string(printer.CStr(), printer.CStrSize());
}

// The text with the content of its first element cut out, where the
// tokenizer places it, parses into the document `doc` (the whole text,
// parsed) becomes once that element's children are deleted: what an edit
// replacing the root's content relies on.
void CheckWithoutFirstContent(const char* text, size_t size,
                              const orv::MarkupTokenizer& tokenizer,
                              tinyxml2::XMLDocument* doc) {
  unsigned long long begin = 0;
  unsigned long long end = 0;
  if (!tokenizer.FirstElementContent(&begin, &end)) return;
  Check(begin <= end && end <= size, "content outside the text");
  std::string cut(text, static_cast<size_t>(begin));
  cut.append(text + end, size - static_cast<size_t>(end));
  tinyxml2::XMLDocument without(true, tinyxml2::PRESERVE_WHITESPACE);
  Check(without.Parse(cut.data(), cut.size()) == tinyxml2::XML_SUCCESS,
        std::string("the text without the first content is refused: ") +
            without.ErrorName());
  Check(without.FirstChildElement() != nullptr &&
            without.FirstChildElement()->FirstChild() == nullptr,
        "the first element keeps content");
  doc->FirstChildElement()->DeleteChildren();
  Check(Printed(without) == Printed(*doc),
        "the text without the first content parses into another document");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  orv::MarkupTokenizer tokenizer;
  const MarkupFault fault = Tokenize(text, size, size + 1, &tokenizer);
  for (size_t piece : {size_t{1}, size_t{7}, size / 2 + 1}) {
    orv::MarkupTokenizer again;
    const MarkupFault in_pieces = Tokenize(text, size, piece, &again);
    Check(in_pieces == fault, std::string("verdict changes with pieces of ") +
                                  std::to_string(piece) + ": " +
                                  orv::MarkupFaultText(fault) + " / " +
                                  orv::MarkupFaultText(in_pieces));
  }

  // The text as XMLDocument::LoadFile(FILE*) parses it: the whole file,
  // with a '\0' after it.
  tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  const tinyxml2::XMLError error =
      size == 0 ? tinyxml2::XML_ERROR_EMPTY_DOCUMENT : doc.Parse(text, size);

  if (fault == MarkupFault::kNone) {
    // The loader foresees exactly where the parser's own bound on nesting
    // refuses a text it accepts.
    const bool too_deep =
        tokenizer.max_depth() + orv::kParserNestingLevelsAboveElements >=
        static_cast<size_t>(TINYXML2_MAX_ELEMENT_DEPTH);
    Check(too_deep == (error == tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED),
          "the parser's bound on nesting is not where the loader expects it");
    if (too_deep) return 0;
    Check(
        error == tinyxml2::XML_SUCCESS,
        std::string("accepted, but the parser refuses it: ") + doc.ErrorName());
    const Counts counts = Count(doc);
    Check(counts.elements == tokenizer.elements(),
          "elements: parser " + std::to_string(counts.elements) +
              ", tokenizer " + std::to_string(tokenizer.elements()));
    Check(counts.attributes == tokenizer.attributes(),
          "attributes: parser " + std::to_string(counts.attributes) +
              ", tokenizer " + std::to_string(tokenizer.attributes()));
    CheckWithoutFirstContent(text, size, tokenizer, &doc);
    return 0;
  }
  if (error != tinyxml2::XML_SUCCESS) return 0;
  Check(!orv::ParserRefusesToo(fault),
        std::string("the parser loads it, but the tokenizer says: ") +
            orv::MarkupFaultText(fault));
  if (fault == MarkupFault::kTooManyElementAttributes) {
    Check(Count(doc).most_attributes > orv::kMaxXmlAttributesPerElement,
          "refused for attributes on one element it does not have");
  }
  return 0;
}
