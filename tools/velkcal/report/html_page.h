// A self-contained HTML page: one file with its style sheet inline, no
// script and nothing fetched from anywhere, readable offline and printable.
// Text given to it is escaped; markup is added only through Raw.
#ifndef VELK_TOOLS_VELKCAL_REPORT_HTML_PAGE_H_
#define VELK_TOOLS_VELKCAL_REPORT_HTML_PAGE_H_

#include <string>
#include <vector>

namespace velkcal {

// Text as the page's markup: escaped, and each string in double quotes
// (a name from a file, quoted as the text outputs quote it) isolated in a
// <bdi>, so that a right-to-left override or other bidirectional control
// in a name reorders nothing after it. Such a control outside quotes is
// shown as "<U+202E>".
std::string HtmlText(const std::string& text);

// ` name="value"`, the value escaped; "" for an empty value (no attribute).
std::string HtmlAttribute(const char* name, const std::string& value);

// One cell of a table: text (escaped) with an optional class.
struct Cell {
  std::string text;
  std::string css_class;
  bool pre = false;  // keep line breaks and spacing
};

class HtmlPage {
 public:
  explicit HtmlPage(const std::string& title);

  // A section heading; an `id` makes it a target of the contents.
  void Heading(int level, const std::string& text, const std::string& id = "");
  void Paragraph(const std::string& text, const std::string& css_class = "");
  void Preformatted(const std::string& text);
  // Items of a list, each with its class ("error", "warning", "").
  void List(const std::vector<Cell>& items);
  // `row_ids`, when not empty, gives each row an id (a target of the
  // contents); "" leaves a row without one. `widths`, when not empty, fixes
  // each column's share of the page in percent, so that one long cell (a
  // name without blanks) cannot squeeze the others.
  void Table(const std::vector<std::string>& headers,
             const std::vector<std::vector<Cell>>& rows,
             const std::vector<std::string>& row_ids = {},
             const std::vector<int>& widths = {});
  // Markup the page takes as it is (an SVG element of the tool's own).
  void Raw(const std::string& markup);
  // A section, with an id when `id` is not "".
  void BeginSection(const std::string& css_class, const std::string& id = "");
  void EndSection();

  // The whole document.
  std::string Finish() const;

 private:
  std::string title_;
  std::string body_;
};

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_REPORT_HTML_PAGE_H_
