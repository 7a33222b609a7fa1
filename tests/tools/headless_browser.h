// Opens a local HTML file in headless Chromium, as a reader would, and
// returns what the browser made of it: the document after loading, the
// messages the page wrote to the console, and a screenshot.
#ifndef VELK_TESTS_TOOLS_HEADLESS_BROWSER_H_
#define VELK_TESTS_TOOLS_HEADLESS_BROWSER_H_

#include <string>
#include <vector>

namespace velk::test {

// The browser: $VELK_CHROMIUM when set, else "chromium" or
// "chromium-browser" on PATH; "" when there is none.
std::string FindChromium();

struct PageLoad {
  bool ok = false;   // both runs of the browser exited 0
  std::string dom;   // the document as serialised after loading
  std::string text;  // its text: no tags, no style sheet, entities decoded
  std::vector<std::string> console;  // one entry per console message
  std::string log;  // the browser's standard error, for a failure message
};

// Loads `html_path` twice, in a new empty profile each time: once to dump
// the document with console logging on, once to save a screenshot of
// `width` x `height` pixels as `screenshot_path`. No network service of
// the browser is started; the sandbox is left on unless running as root or
// it cannot start here (then it is said once on standard error).
PageLoad LoadPage(const std::string& chromium, const std::string& html_path,
                  const std::string& screenshot_path, int width, int height);

// How wide the page lays out in a window `width` pixels wide: the
// document's scroll width, and the element that reaches furthest right
// ("TABLE: #, colour mode, ..."), measured by a copy of the page with a
// script added at its end (the page itself has none). A scroll width of -1
// when the browser gave no answer, with its log in `log`.
struct PageWidth {
  int scroll_width = -1;
  std::string widest;
  std::string log;
};
PageWidth MeasurePageWidth(const std::string& chromium,
                           const std::string& html_path, int width);

// Whether the text around a name with a bidirectional control reads in
// order: every text outside a <bdi> in an element holding such a control,
// measured character by character in a window `width` pixels wide.
// `checked` is the number of texts measured (-1 when the browser gave no
// answer, with its log in `log`); `reversed` the first element whose text
// runs right to left, "" when none does.
struct TextOrder {
  int checked = -1;
  std::string reversed;
  std::string log;
};
TextOrder CheckTextOrder(const std::string& chromium,
                         const std::string& html_path, int width);

}  // namespace velk::test

#endif  // VELK_TESTS_TOOLS_HEADLESS_BROWSER_H_
