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
table { border-collapse: collapse; margin: 8px 0 16px; }
th, td { border: 1px solid #ccc; padding: 4px 8px; text-align: left;
         vertical-align: top; }
th { background: #f2f2f2; }
pre, .pre { font-family: monospace; font-size: 12px; white-space: pre-wrap; }
td.pre { white-space: pre; font-size: 11px; }
pre { background: #f8f8f8; padding: 8px; border: 1px solid #e4e4e4; }
.error { color: #b00020; }
.warning { color: #8a5a00; }
.ok { color: #2e7d32; }
.muted { color: #666; }
nav ul { margin: 4px 0; }
svg { max-width: 100%; height: auto; }
section.mode { page-break-inside: avoid; }
@media print {
  body { margin: 0; font-size: 11px; }
  nav { display: none; }
  h2 { page-break-before: always; }
}
)";

std::string Class(const std::string& css_class) {
  return css_class.empty() ? "" : " class=\"" + XmlEscape(css_class) + "\"";
}

std::string CellText(const Cell& c) {
  std::string cls = c.css_class;
  if (c.pre) cls += cls.empty() ? "pre" : " pre";
  return "<td" + Class(cls) + ">" + XmlEscape(c.text) + "</td>";
}

}  // namespace

HtmlPage::HtmlPage(const std::string& title) : title_(title) {}

void HtmlPage::Heading(int level, const std::string& text,
                       const std::string& id) {
  const std::string h = "h" + std::to_string(level);
  body_ += "<" + h + (id.empty() ? "" : " id=\"" + XmlEscape(id) + "\"") + ">" +
           XmlEscape(text) + "</" + h + ">\n";
}

void HtmlPage::Paragraph(const std::string& text,
                         const std::string& css_class) {
  body_ += "<p" + Class(css_class) + ">" + XmlEscape(text) + "</p>\n";
}

void HtmlPage::Preformatted(const std::string& text) {
  body_ += "<pre>" + XmlEscape(text) + "</pre>\n";
}

void HtmlPage::List(const std::vector<Cell>& items) {
  body_ += "<ul>\n";
  for (const Cell& i : items) {
    body_ += "<li" + Class(i.css_class) + ">" + XmlEscape(i.text) + "</li>\n";
  }
  body_ += "</ul>\n";
}

void HtmlPage::Table(const std::vector<std::string>& headers,
                     const std::vector<std::vector<Cell>>& rows) {
  body_ += "<table>\n<tr>";
  for (const std::string& h : headers) body_ += "<th>" + XmlEscape(h) + "</th>";
  body_ += "</tr>\n";
  for (const std::vector<Cell>& row : rows) {
    body_ += "<tr>";
    for (const Cell& c : row) body_ += CellText(c);
    body_ += "</tr>\n";
  }
  body_ += "</table>\n";
}

void HtmlPage::Raw(const std::string& markup) { body_ += markup; }

void HtmlPage::BeginSection(const std::string& css_class) {
  body_ += "<section" + Class(css_class) + ">\n";
}

void HtmlPage::EndSection() { body_ += "</section>\n"; }

std::string HtmlPage::Finish() const {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta "
         "charset=\"utf-8\">\n<title>" +
         XmlEscape(title_) + "</title>\n<style>" + kStyle +
         "</style>\n</head>\n<body>\n" + body_ + "</body>\n</html>\n";
}

}  // namespace velkcal
