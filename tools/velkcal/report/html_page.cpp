// The HTML page of the report.
#include "tools/velkcal/report/html_page.h"

#include "tools/velkcal/support/markup.h"

namespace velkcal {

namespace {

// System fonts only: the page must not reach for the network.
const char kStyle[] = R"(
body { font-family: sans-serif; font-size: 14px; margin: 24px; color: #222; }
h1 { font-size: 22px; margin-bottom: 4px; }
h2 { font-size: 18px; border-bottom: 1px solid #ccc; margin-top: 32px; }
h3 { font-size: 15px; margin-top: 20px; }
table { border-collapse: collapse; margin: 8px 0 16px; max-width: 100%; }
th, td { border: 1px solid #ccc; padding: 4px 8px; text-align: left;
         vertical-align: top; overflow-wrap: break-word; }
table.fixed td { overflow-wrap: anywhere; }
th { background: #f2f2f2; }
table.fixed { table-layout: fixed; width: 100%; }
h1, h2, h3, h4, p, li { overflow-wrap: anywhere; }
pre, .pre { font-family: monospace; font-size: 12px; white-space: pre-wrap;
            overflow-wrap: anywhere; }
td.pre { font-size: 11px; }
pre { background: #f8f8f8; padding: 8px; border: 1px solid #e4e4e4; }
.error { color: #b00020; }
.warning { color: #8a5a00; }
.ok { color: #2e7d32; }
.muted { color: #666; }
nav ul { margin: 4px 0; }
nav ul ul { columns: 2; font-size: 13px; }
ul.summary li { margin: 2px 0; }
svg { max-width: 100%; height: auto; }
section.mode { page-break-inside: avoid; }
@media print {
  body { margin: 0; font-size: 11px; }
  nav { display: none; }
  h2 { page-break-before: always; }
}
)";

// The end of the quoted string whose opening quote is at `open`, as
// Quoted writes one (\" and \\ inside), or npos when it is not closed.
size_t ClosingQuote(const std::string& text, size_t open) {
  // A backslash takes the next character with it, so an escaped quote does not end the string. In
  // "a\"b" with the opening quote at 0, the backslash at 2 skips the quote at 3 and the result is
  // 5.
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      // With a backslash as the last character this steps past the end, the loop stops and the
      // string counts as not closed.
      ++i;
    } else if (text[i] == '"') {
      return i;
    }
  }
  return std::string::npos;
}

// The style sheet keeps line breaks through the class "pre", so the flag is turned into one:
// "error" with pre gives "error pre", and a plain cell gets no class attribute.
std::string CellText(const Cell& c) {
  std::string cls = c.css_class;
  if (c.pre) cls += cls.empty() ? "pre" : " pre";
  return "<td" + HtmlAttribute("class", cls) + ">" + HtmlText(c.text) + "</td>";
}

}  // namespace

// The leading space is part of the result, so callers append it straight after a tag name. The
// attribute name is written as it is and must be a fixed word.
std::string HtmlAttribute(const char* name, const std::string& value) {
  return value.empty()
             ? ""
             : " " + std::string(name) + "=\"" + XmlEscape(value) + "\"";
}

// Alternates between plain stretches and quoted strings. For a "b" c it writes the plain a, then b
// inside a bdi element between two quote entities, and the closing return adds the plain c.
std::string HtmlText(const std::string& text) {
  std::string html;
  size_t plain = 0;  // the start of the text not yet written
  for (size_t open = text.find('"'); open != std::string::npos;) {
    const size_t close = ClosingQuote(text, open);
    // An opening quote without a partner ends the pairing; the rest of the text, that quote
    // included, is written as plain text by the final return.
    if (close == std::string::npos) break;
    // Controls are made visible before escaping because their visible form contains angle
    // brackets, which would otherwise reach the page as markup.
    html += XmlEscape(ShownBidiControls(text.substr(plain, open - plain))) +
            "&quot;<bdi>" + XmlEscape(text.substr(open + 1, close - open - 1)) +
            "</bdi>&quot;";
    plain = close + 1;
    // The search resumes after the closing quote, so that one is not taken for the opening of
    // another string.
    open = text.find('"', plain);
  }
  return html + XmlEscape(ShownBidiControls(text.substr(plain)));
}

HtmlPage::HtmlPage(const std::string& title) : title_(title) {}

// The level goes unchecked into the tag name, and HTML has headings 1 to 6.
void HtmlPage::Heading(int level, const std::string& text,
                       const std::string& id) {
  const std::string h = "h" + std::to_string(level);
  body_ += "<" + h + HtmlAttribute("id", id) + ">" + HtmlText(text) + "</" + h +
           ">\n";
}

void HtmlPage::Paragraph(const std::string& text,
                         const std::string& css_class) {
  body_ += "<p" + HtmlAttribute("class", css_class) + ">" + HtmlText(text) +
           "</p>\n";
}

void HtmlPage::Preformatted(const std::string& text) {
  body_ += "<pre>" + HtmlText(text) + "</pre>\n";
}

void HtmlPage::List(const std::vector<Cell>& items) {
  body_ += "<ul>\n";
  for (const Cell& i : items) {
    // Only the text and class of an item are used; its pre flag has no effect in a list.
    body_ += "<li" + HtmlAttribute("class", i.css_class) + ">" +
             HtmlText(i.text) + "</li>\n";
  }
  body_ += "</ul>\n";
}

void HtmlPage::Table(const std::vector<std::string>& headers,
                     const std::vector<std::vector<Cell>>& rows,
                     const std::vector<std::string>& row_ids,
                     const std::vector<int>& widths) {
  if (widths.empty()) {
    body_ += "<table>\n";
  } else {
    // The class "fixed" selects the fixed table layout at full width, which makes the column
    // percentages binding whatever the cells hold.
    body_ += "<table class=\"fixed\">\n<colgroup>";
    for (int w : widths) {
      body_ += "<col style=\"width: " + std::to_string(w) + "%\">";
    }
    body_ += "</colgroup>\n";
  }
  body_ += "<tr>";
  for (const std::string& h : headers) body_ += "<th>" + HtmlText(h) + "</th>";
  body_ += "</tr>\n";
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::vector<Cell>& row = rows[r];
    // Ids are matched to rows by position, and rows beyond the end of row_ids get none.
    const std::string id = r < row_ids.size() ? row_ids[r] : "";
    body_ += "<tr" + HtmlAttribute("id", id) + ">";
    for (const Cell& c : row) body_ += CellText(c);
    body_ += "</tr>\n";
  }
  body_ += "</table>\n";
}

void HtmlPage::Raw(const std::string& markup) { body_ += markup; }

// Sections are plain open and close tags appended to the body, so the caller must pair each call
// with EndSection.
void HtmlPage::BeginSection(const std::string& css_class,
                            const std::string& id) {
  body_ += "<section" + HtmlAttribute("class", css_class) +
           HtmlAttribute("id", id) + ">\n";
}

void HtmlPage::EndSection() { body_ += "</section>\n"; }

// The title is escaped without HtmlText because a title element holds text only and would show the
// bdi tags literally. The body goes in unchanged, as each method escaped its text when adding it.
std::string HtmlPage::Finish() const {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta "
         "charset=\"utf-8\">\n<title>" +
         XmlEscape(ShownBidiControls(title_)) + "</title>\n<style>" + kStyle +
         "</style>\n</head>\n<body>\n" + body_ + "</body>\n</html>\n";
}

}  // namespace velkcal
