// Headless Chromium for the report tests.
#include "tests/tools/headless_browser.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_root.h"
#include "tests/tools/velkcal_runner.h"

namespace velk::test {

namespace {

// A browser that hangs must not hang the suite.
constexpr char kTimeout[] = "/usr/bin/timeout";
// timeout takes a bare number as seconds. The limit holds for one run of the browser, so LoadPage,
// which makes two, can take up to 240 seconds before it gives up, and one run more when the
// sandbox has to be dropped.
constexpr char kSeconds[] = "120";

bool Executable(const std::string& path) {
  return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> CommonFlags(const std::string& profile) {
  std::vector<std::string> flags = {
      "--headless",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--user-data-dir=" + profile,
  };
  // The browser's sandbox refuses to start as root.
  if (::geteuid() == 0) flags.push_back("--no-sandbox");
  return flags;
}

// The list is built for timeout, whose own arguments come first: the limit, then the program to
// run, then that program's flags.
RunResult RunBrowser(const std::string& chromium,
                     const std::vector<std::string>& flags) {
  std::vector<std::string> args = {kSeconds, chromium};
  args.insert(args.end(), flags.begin(), flags.end());
  // Without timeout on the host the browser runs directly and nothing bounds its time. Skipping
  // two entries drops the limit and the browser's own path, so a new argument in front of them
  // must change that offset too.
  if (!Executable(kTimeout)) {
    return RunHostProgram(
        chromium, std::vector<std::string>(args.begin() + 2, args.end()));
  }
  // timeout passes on the browser's exit status, and exits with 124 when the time is up, so a hang
  // reaches the callers as a failed run.
  return RunHostProgram(kTimeout, args);
}

// What the browser says when its sandbox cannot start: a container without
// user namespaces, or without the setuid helper.
bool SandboxCannotStart(const RunResult& run) {
  // These words count only after a failed run: a browser that merely mentions its sandbox and
  // still exits 0 is not run again.
  if (run.status == 0) return false;
  for (const char* sign :
       {"No usable sandbox", "Failed to move to new namespace",
        "setuid sandbox", "sandbox_host_linux"}) {
    if (run.err.find(sign) != std::string::npos) return true;
  }
  return false;
}

// Runs the browser, with its sandbox where it can start. Where it cannot,
// the run is made again without it, once said on standard error: the pages
// under test are the suite's own local files, and nothing is fetched.
RunResult Browser(const std::string& chromium,
                  const std::vector<std::string>& flags) {
  // Kept for the life of the process, so after the first refusal later calls add the flag at once,
  // without a doomed first run or a second message.
  static bool without_sandbox = false;
  std::vector<std::string> plain = flags;
  if (without_sandbox) plain.push_back("--no-sandbox");
  RunResult run = RunBrowser(chromium, plain);
  // A run already made without the sandbox is returned whatever its result, which limits each call
  // to one retry.
  if (without_sandbox || !SandboxCannotStart(run)) return run;
  without_sandbox = true;
  std::fprintf(stderr,
               "headless browser: its sandbox cannot start here (no user "
               "namespaces?); running it without, for the suite's own local "
               "pages\n");
  plain.push_back("--no-sandbox");
  // The retry's result replaces the first one, so the refused run's standard error does not reach
  // the caller's log.
  return RunBrowser(chromium, plain);
}

std::string Decode(const std::string& text) {
  // "&amp;" must stay last: the text "&amp;lt;" stands for a literal "&lt;", and decoding the
  // ampersand first would turn it into "<". "&nbsp;" becomes a plain space, so that tests can
  // search with ordinary spaces.
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"},  {"&gt;", ">"},   {"&quot;", "\""},
      {"&#39;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"}};
  std::string out = text;
  for (const auto& e : kEntities) {
    const std::string from = e.first;
    // The search goes on behind the character just put in, so "&amp;amp;" gives "&amp;" and is not
    // decoded twice.
    for (size_t at = out.find(from); at != std::string::npos;
         at = out.find(from, at + 1)) {
      out.replace(at, from.size(), e.second);
    }
  }
  return out;
}

// The text of a serialised document: what is between the tags, outside
// the style sheet, with runs of white space made one space.
std::string PageText(const std::string& dom) {
  std::string text;
  size_t i = 0;
  while (i < dom.size()) {
    // The style sheet is skipped whole, 8 being the length of "</style>"; with no end tag the rest
    // of the document is dropped. A script gets no such treatment, so its source stays in the
    // text.
    if (dom.compare(i, 6, "<style") == 0) {
      size_t end = dom.find("</style>", i);
      i = end == std::string::npos ? dom.size() : end + 8;
      continue;
    }
    if (dom[i] == '<') {
      size_t end = dom.find('>', i);
      i = end == std::string::npos ? dom.size() : end + 1;
      // Each tag leaves a space, or the words of neighbouring table cells would run together:
      // "a</td><td>b" becomes "a b".
      text += ' ';
      continue;
    }
    text += dom[i++];
  }
  // Decoding waits until the tags are gone, or an escaped "&lt;p&gt;" in the text would be cut out
  // as a tag. It comes before the squeezing so that decoded "&nbsp;" collapses too.
  text = Decode(text);
  std::string squeezed;
  for (char c : text) {
    bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    // Leading blanks are dropped and later runs shrink to one, but a single space can remain at
    // the end: "<p>Hello</p>" gives "Hello ".
    if (blank && (squeezed.empty() || squeezed.back() == ' ')) continue;
    squeezed += blank ? ' ' : c;
  }
  return squeezed;
}

}  // namespace

std::string FindChromium() {
  const char* set = std::getenv("VELK_CHROMIUM");
  // A variable that is set but names nothing executable gives "" and does not fall back to PATH,
  // so another browser is never used in its place.
  if (set != nullptr && set[0] != '\0') return Executable(set) ? set : "";
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // The directory order outranks the name: "chromium-browser" in an earlier directory wins over
    // "chromium" in a later one.
    for (const char* name : {"chromium", "chromium-browser"}) {
      std::string candidate = dir + "/" + name;
      if (Executable(candidate)) return candidate;
    }
  }
  return "";
}

PageLoad LoadPage(const std::string& chromium, const std::string& html_path,
                  const std::string& screenshot_path, int width, int height) {
  PageLoad page;
  const std::string url =
      "file://" + std::filesystem::absolute(html_path).string();
  TempRoot profiles;
  std::vector<std::string> dump = CommonFlags(profiles.dir() + "/dump");
  dump.insert(dump.end(),
              {"--enable-logging=stderr", "--v=0", "--dump-dom", url});
  RunResult dom = Browser(chromium, dump);
  // The fields are filled even when the run failed, so callers check `ok` before trusting them.
  page.dom = dom.out;
  page.text = PageText(dom.out);
  page.log = dom.err;
  std::stringstream lines(dom.err);
  for (std::string line; std::getline(lines, line);) {
    // Chromium marks console messages this way in the log that --enable-logging=stderr sends here.
    // Further lines of a multi-line message lack the mark and are found only in `log`.
    if (line.find(":CONSOLE") != std::string::npos)
      page.console.push_back(line);
  }
  std::vector<std::string> shot = CommonFlags(profiles.dir() + "/shot");
  shot.insert(shot.end(), {"--hide-scrollbars",
                           "--window-size=" + std::to_string(width) + "," +
                               std::to_string(height),
                           "--screenshot=" + screenshot_path, url});
  RunResult png = Browser(chromium, shot);
  // The page's console messages are taken from the first run alone, so the second load does not
  // count them twice.
  if (png.status != 0) page.log += png.err;
  page.ok = dom.status == 0 && png.status == 0;
  return page;
}

namespace {

// Run in a copy of the page just before </body>: the page is laid out by
// then. Each sets attributes of the body, which the dump of the document
// then carries.
constexpr char kMeasure[] = R"(
  var most = 0, what = "";
  var all = document.body.querySelectorAll("*");
  for (var i = 0; i < all.length; i++) {
    var r = all[i].getBoundingClientRect().right;
    if (r > most) {
      most = r;
      what = all[i].tagName + ": " + all[i].textContent.slice(0, 60);
    }
  }
  document.body.setAttribute("data-scroll-width",
                             String(document.documentElement.scrollWidth));
  document.body.setAttribute("data-widest", what);
)";

// Every text outside a <bdi> in an element that holds a bidirectional
// control: its characters must stand left to right, each one right of the
// one before on the same line.
constexpr char kOrder[] = R"(
  var controls = /[\u200E\u200F\u202A-\u202E\u2066-\u2069]/;
  var checked = 0, reversed = "";
  var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  var range = document.createRange();
  for (var node = walker.nextNode(); node; node = walker.nextNode()) {
    var block = node.parentElement;
    if (block.closest("bdi, style, script")) continue;
    while (block.parentElement && getComputedStyle(block).display === "inline")
      block = block.parentElement;
    if (!controls.test(block.textContent)) continue;
    checked++;
    var last = null;
    for (var i = 0; i < node.data.length; i++) {
      if (/\s/.test(node.data[i])) { last = null; continue; }
      range.setStart(node, i);
      range.setEnd(node, i + 1);
      var r = range.getBoundingClientRect();
      if (r.width === 0) continue;
      if (last && Math.abs(last.top - r.top) < 1 && r.left < last.left &&
          !reversed) {
        reversed = block.textContent.slice(0, 120);
      }
      last = r;
    }
  }
  document.body.setAttribute("data-checked", String(checked));
  document.body.setAttribute("data-reversed", reversed);
)";

// The value ends at the next quote because the serialiser writes a quote inside a value as
// "&quot;", which Decode then restores. A missing attribute and an empty one both give "".
std::string Attribute(const std::string& dom, const std::string& name) {
  const std::string key = name + "=\"";
  size_t at = dom.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  size_t end = dom.find('"', at);
  return end == std::string::npos ? "" : Decode(dom.substr(at, end - at));
}

std::string PageAttributes(const std::string& chromium,
                           const std::string& html_path,
                           const std::string& script, int width,
                           std::string* log) {
  std::ifstream in(html_path, std::ios::binary);
  std::stringstream ss;
  // A file that cannot be opened leaves `html` empty, and is then reported as having no </body>.
  ss << in.rdbuf();
  std::string html = ss.str();
  // The last match is taken, so the same words earlier in the page, say in a script's string, do
  // not attract the insertion.
  const size_t body_end = html.rfind("</body>");
  if (body_end == std::string::npos) {
    *log = "no </body> in " + html_path;
    return "";
  }
  // The function wrapper keeps the script's variables from becoming globals of the page.
  html.insert(body_end,
              "<script>\n(function () {\n" + script + "})();\n</script>\n");
  TempRoot dir;
  const std::string copy = dir.dir() + "/measured.html";
  // The unnamed stream is closed at the end of this statement, so the copy is complete on disk
  // before the browser opens it. Relative links in the page resolve against the copy's directory,
  // not the original's.
  std::ofstream(copy, std::ios::binary) << html;
  std::vector<std::string> flags = CommonFlags(dir.dir() + "/profile");
  flags.insert(flags.end(), {"--hide-scrollbars",
                             "--window-size=" + std::to_string(width) + ",900",
                             "--dump-dom", "file://" + copy});
  RunResult dom = Browser(chromium, flags);
  *log = dom.err;
  // A failed run gives "", in which Attribute finds nothing, so both callers below keep their -1.
  return dom.status == 0 ? dom.out : "";
}

}  // namespace

PageWidth MeasurePageWidth(const std::string& chromium,
                           const std::string& html_path, int width) {
  PageWidth result;
  const std::string dom =
      PageAttributes(chromium, html_path, kMeasure, width, &result.log);
  const std::string scroll = Attribute(dom, "data-scroll-width");
  // A successful script always writes a number here, so empty means no answer. `widest` could not
  // serve as this test, since it may rightly be empty.
  if (scroll.empty()) return result;
  result.scroll_width = std::atoi(scroll.c_str());
  result.widest = Attribute(dom, "data-widest");
  return result;
}

TextOrder CheckTextOrder(const std::string& chromium,
                         const std::string& html_path, int width) {
  TextOrder result;
  const std::string dom =
      PageAttributes(chromium, html_path, kOrder, width, &result.log);
  const std::string checked = Attribute(dom, "data-checked");
  // An empty `reversed` proves nothing alone: it is also what a failed run (-1) or a page with no
  // such text (0) leaves, so callers look at `checked` as well.
  if (checked.empty()) return result;
  result.checked = std::atoi(checked.c_str());
  result.reversed = Attribute(dom, "data-reversed");
  return result;
}

}  // namespace velk::test
