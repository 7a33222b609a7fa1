// The indented form of a document, printed in pieces to wherever a subclass
// sends them: the file being saved, or only the count of its bytes.
#ifndef VELK_XMLDB_PIECE_PRINTER_H_
#define VELK_XMLDB_PIECE_PRINTER_H_

#include <tinyxml2.h>

namespace orv {

// An XMLPrinter that holds no text of its own: every piece goes to Write,
// which a subclass overrides. The output is byte for byte TinyXML-2's
// indented (not compact) form.
class PiecePrinter : public tinyxml2::XMLPrinter {
 public:
  PiecePrinter() : tinyxml2::XMLPrinter(nullptr, /*compact=*/false) {}

  // A text without a character that needs a reference, which is every
  // payload, goes out in one write. TinyXML-2 looks at each character of
  // it in turn, and that loop was most of a save. The empty PushText does
  // the text's bookkeeping (it seals an open element and marks the depth
  // at which a text was written); the output is byte for byte the same.
  bool Visit(const tinyxml2::XMLText& text) override;

 protected:
  void Putc(char ch) override { Write(&ch, 1); }
  void Print(const char* format, ...) override;
};

}  // namespace orv

#endif  // VELK_XMLDB_PIECE_PRINTER_H_
