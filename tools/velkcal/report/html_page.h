// A self-contained HTML page: one file with its style sheet inline, no
// script and nothing fetched from anywhere, readable offline and printable.
// Text given to it is escaped; markup is added only through Raw.
#ifndef VELK_TOOLS_VELKCAL_REPORT_HTML_PAGE_H_
#define VELK_TOOLS_VELKCAL_REPORT_HTML_PAGE_H_

#include <string>
#include <vector>

namespace velkcal {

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
  void Table(const std::vector<std::string>& headers,
             const std::vector<std::vector<Cell>>& rows);
  // Markup the page takes as it is (an SVG element of the tool's own).
  void Raw(const std::string& markup);
  void BeginSection(const std::string& css_class);
  void EndSection();

  // The whole document.
  std::string Finish() const;

 private:
  std::string title_;
  std::string body_;
};

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_REPORT_HTML_PAGE_H_
