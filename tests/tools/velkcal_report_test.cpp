// velkcal report over the example panel: a page that stands alone, opened
// in a real browser, which must show the modes and the findings and log
// nothing to its console. The page and its screenshot are kept in the build
// directory for a reviewer to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/example_tree.h"
#include "tests/tools/headless_browser.h"
#include "tests/tools/velkcal_json.h"

namespace {

using velk::test::RunResult;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Sets word `word` of the payload of feature `type` of mode `mode_id`, the
// payload's words little-endian in hex.
void SetWord(std::string* xml, int mode_id, int type, size_t word,
             uint32_t value) {
  size_t mode = xml->find("<Mode ModeID=\"" + std::to_string(mode_id) + "\"");
  size_t feature =
      xml->find("FeatureType=\"" + std::to_string(type) + "\"", mode);
  size_t start = xml->find('>', feature) + 1;
  char hex[9];
  std::snprintf(hex, sizeof(hex), "%02X%02X%02X%02X", value & 0xFF,
                (value >> 8) & 0xFF, (value >> 16) & 0xFF,
                (value >> 24) & 0xFF);
  xml->replace(start + 8 * word, 8, hex);
}

// Channel c of an inverse-gamma table of 257 entries as `f` says, in codes
// of 4095; its words start at 3, one channel every 1024.
void SetInverseGamma(std::string* xml, int mode_id,
                     const std::function<double(int, double)>& f) {
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 257; ++i) {
      const double code = std::round(4095 * f(c, i / 256.0));
      SetWord(xml, mode_id, 7, 3 + 1024 * static_cast<size_t>(c) + i,
              static_cast<uint32_t>(code));
    }
  }
}

class ReportTest : public velk::test::ExampleTree {
 protected:
  void SetUp() override {
    ExampleTree::SetUp();
    std::filesystem::copy(VELK_EXAMPLE_DIR, old_.dir(),
                          std::filesystem::copy_options::recursive);
    // The old tree had mode 4 under its former name.
    std::string xml = old_.ReadFile(velk::test::kExampleGeneric);
    xml.replace(xml.find("Name=\"Game\""), 11, "Name=\"Play\"");
    old_.WriteFile(velk::test::kExampleGeneric, xml);
    std::filesystem::create_directories(VELK_ARTEFACT_DIR);
  }

  // The report of the example panel against the old tree, kept as
  // `name`.html in the artefact directory.
  std::string WriteReport(const std::string& name,
                          std::vector<std::string> extra = {}) {
    const std::string page = std::string(VELK_ARTEFACT_DIR) + "/" + name;
    std::vector<std::string> args = {"report",   "--panel", "demo", "--against",
                                     old_.dir(), "-o",      page};
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return page;
  }

  // The new tree's generic file, read and written by its host path (the
  // root's own helpers follow the platform root, which the old tree's took
  // over).
  std::string ReadGeneric() const {
    return ReadText(root_.dir() + velk::test::kExampleGeneric);
  }
  void WriteGeneric(const std::string& xml) const {
    std::ofstream(root_.dir() + velk::test::kExampleGeneric, std::ios::binary)
        << xml;
  }

  velk::test::TempRoot old_;
};

const char* const kModeNames[] = {"generic mode 0 \"Natural\"",
                                  "generic mode 1 \"sRGB\"",
                                  "generic mode 2 \"Cinema\"",
                                  "generic mode 3 \"HDR Cinema\"",
                                  "generic mode 4 \"Game\"",
                                  "generic mode 5 \"sRGB (legacy)\"",
                                  "factory mode 1000 \"Factory sRGB\"",
                                  "factory mode 1001 \"Factory DCI-P3\"",
                                  "user mode 2000 \"My warm sRGB\""};

const char* const kFindings[] = {
    "line 5: warning: no factory mode merges into this mode",
    ("line 38: warning: no factory mode merges into this mode: the generic "
     "mode is an HDR mode"),
    "line 60: warning: the service does not list this mode"};

TEST_F(ReportTest, StandsAloneAndSaysWhatChanged) {
  const std::string html = ReadText(WriteReport("report_plain.html"));
  // Nothing that runs or is fetched: no script, no link, no remote URL
  // (the SVG namespace name is not fetched).
  for (const char* banned :
       {"<script", "<link", "@import", "url(", "https://", "<iframe"}) {
    EXPECT_EQ(html.find(banned), std::string::npos) << banned;
  }
  std::string rest = html;
  for (size_t at = rest.find("http://"); at != std::string::npos;
       at = rest.find("http://", at + 1)) {
    EXPECT_EQ(rest.compare(at, 26, "http://www.w3.org/2000/svg"), 0)
        << rest.substr(at, 60);
  }
  EXPECT_NE(html.find("mode 4 &quot;<bdi>Play</bdi>&quot; -&gt; "
                      "&quot;<bdi>Game</bdi>&quot;: renamed"),
            std::string::npos);
  EXPECT_NE(html.find("Merging off: 5 colour modes"), std::string::npos);
  EXPECT_NE(html.find("Merging on: 5 colour modes"), std::string::npos);
  // One set of charts for every display mode with a table: six generic,
  // two factory, one user mode.
  size_t charts = 0;
  for (size_t at = html.find("<svg"); at != std::string::npos;
       at = html.find("<svg", at + 1)) {
    ++charts;
  }
  EXPECT_EQ(charts, 9u);

  RunResult json = Run({"report", "--panel", "demo", "--json", "-o",
                        std::string(VELK_ARTEFACT_DIR) + "/report_json.html"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(velk::test::ValidJson({"report"}, json.out)["against"], nullptr);
  RunResult gamma =
      Run({"report", "--panel", "demo", "--json", "--gamma", "2.4", "-o",
           std::string(VELK_ARTEFACT_DIR) + "/report_json.html"});
  EXPECT_EQ(velk::test::ValidJson({"report"}, gamma.out)["gamma"], 2.4);
  EXPECT_EQ(
      Run({"report", "--panel", "demo", "--gamma", "0", "-o", "-"}).status, 2);
}

TEST_F(ReportTest, RendersInAHeadlessBrowser) {
  const std::string chromium = velk::test::FindChromium();
  if (chromium.empty()) GTEST_SKIP() << "no chromium on PATH or VELK_CHROMIUM";
  const std::string page = WriteReport("report.html");
  const std::string shot = std::string(VELK_ARTEFACT_DIR) + "/report.png";
  std::filesystem::remove(shot);
  velk::test::PageLoad load =
      velk::test::LoadPage(chromium, page, shot, 1300, 2400);
  ASSERT_TRUE(load.ok) << load.log;
  for (const char* name : kModeNames) {
    EXPECT_NE(load.text.find(name), std::string::npos) << name;
  }
  for (const char* finding : kFindings) {
    EXPECT_NE(load.text.find(finding), std::string::npos) << finding;
  }
  EXPECT_NE(load.text.find("R (c0): gain "), std::string::npos);
  EXPECT_TRUE(load.console.empty()) << load.log;
  ASSERT_TRUE(std::filesystem::exists(shot));
  EXPECT_GT(std::filesystem::file_size(shot), 10000u);
}

// A review reads the page on a laptop or a projector: no table, chart or
// line may push the page wider than the window.
TEST_F(ReportTest, FitsAWindowOf1280Pixels) {
  const std::string chromium = velk::test::FindChromium();
  if (chromium.empty()) GTEST_SKIP() << "no chromium on PATH or VELK_CHROMIUM";
  // A changed table, and a mode whose name is long, unbroken and markup.
  std::string xml = ReadGeneric();
  SetWord(&xml, 1, 7, 43, 4095);
  const std::string name = "<b>&" + std::string(300, 'W') + "</b>";
  xml.replace(xml.find("Name=\"Game\""), 11,
              "Name=\"&lt;b&gt;&amp;" + std::string(300, 'W') + "&lt;/b&gt;\"");
  WriteGeneric(xml);
  const std::string page = WriteReport("report_wide.html", {"--gamma", "2.2"});
  for (int width : {1280, 1400}) {
    velk::test::PageWidth w =
        velk::test::MeasurePageWidth(chromium, page, width);
    ASSERT_GT(w.scroll_width, 0) << w.log;
    EXPECT_LE(w.scroll_width, width) << "widest: " << w.widest;
    const std::string shot = std::string(VELK_ARTEFACT_DIR) + "/report_" +
                             std::to_string(width) + ".png";
    velk::test::PageLoad load =
        velk::test::LoadPage(chromium, page, shot, width, 3000);
    ASSERT_TRUE(load.ok) << load.log;
    EXPECT_TRUE(load.console.empty()) << load.log;
    // The name as the library keeps it: its first 255 bytes.
    EXPECT_NE(load.text.find(name.substr(0, 200)), std::string::npos);
  }
}

// A name may hold a right-to-left override or another bidirectional
// control: it keeps to its own name, and the text after it reads in order,
// on the page and in the charts' headings.
TEST_F(ReportTest, ANameWithABidiControlReordersNothingAfterIt) {
  std::string xml = ReadGeneric();
  SetWord(&xml, 4, 7, 43, 4095);  // mode 4 changed, so that it is charted
  xml.replace(xml.find("Name=\"Game\""), 11, "Name=\"Ga\u202Eme\"");
  xml.replace(xml.find("Name=\"Cinema\""), 13, "Name=\"Cin\u2067ema\"");
  WriteGeneric(xml);
  const std::string page = WriteReport("report_bidi.html");
  const std::string html = ReadText(page);
  EXPECT_NE(html.find("generic mode 4 &quot;<bdi>Play</bdi>&quot; -&gt; "
                      "&quot;<bdi>Ga\u202Eme</bdi>&quot;: renamed"),
            std::string::npos);
  EXPECT_NE(html.find(">generic mode 4 &quot;Ga&lt;U+202E&gt;me&quot;"),
            std::string::npos);
  const std::string chromium = velk::test::FindChromium();
  if (chromium.empty()) GTEST_SKIP() << "no chromium on PATH or VELK_CHROMIUM";
  const velk::test::TextOrder order =
      velk::test::CheckTextOrder(chromium, page, 1280);
  ASSERT_GT(order.checked, 0) << order.log;
  EXPECT_EQ(order.reversed, "");
}

// What a review needs first, and a way to every mode.
TEST_F(ReportTest, SummarisesAndLinksEveryMode) {
  std::string xml = ReadGeneric();
  SetWord(&xml, 1, 7, 43, 4095);  // entry 40 of R of mode 1's inverse gamma
  WriteGeneric(xml);
  const std::string html =
      ReadText(WriteReport("report_review.html", {"--gamma", "2.2"}));
  const size_t summary = html.find("<h2 id=\"summary\">Summary</h2>");
  ASSERT_NE(summary, std::string::npos);
  EXPECT_LT(summary, html.find("<nav>"));
  EXPECT_LT(summary, html.find("<h2 id=\"files\">"));
  // A short contents is open.
  EXPECT_EQ(html.find("<details>"), std::string::npos);
  for (const std::string& said : std::vector<std::string>{
           "generic file: 0 errors, 3 warnings",
           "merging off: 5 colour modes listed; 3 display modes dropped",
           // Which colour modes were compared: a broken merge shows only
           // merged.
           "Changes since " + old_.dir() +
               ", merging off: 4 colour modes the "
               "same, 1 changed, 0 removed, 0 added; generic file: 4 modes the "
               "same, "
               "1 changed, 1 renamed, 0 removed, 0 added",
           "<p>merging off: 4 colour modes the same, 1 changed",
           // A rename names the new name too, as the diff does.
           "href=\"#change-generic-4\">generic mode 4 "
           "&quot;<bdi>Play</bdi>&quot; "
           "-&gt; &quot;<bdi>Game</bdi>&quot;: renamed",
           "href=\"#change-generic-1\">generic mode 1 "
           "&quot;<bdi>sRGB</bdi>&quot;: changed",
           // The old and new tables, overlaid and subtracted.
           "generic mode 1 &quot;sRGB&quot;: new, with the old dashed",
           "generic mode 1 &quot;sRGB&quot;: new minus old",
           // And the colour mode it gives, as the service hands its tables
           // over.
           "&quot;standard&quot;, SDR: new, with the old dashed",
           "&quot;standard&quot;, SDR: new minus old",
           ">R (c0): largest +4025 at entry 40<",
           ">reference: power law, exponent 2.2<"}) {
    EXPECT_NE(html.find(said), std::string::npos) << said;
  }
  // The contents links every colour mode (five with merging off, five on)
  // and every display mode, and every link has its target.
  const std::string nav =
      html.substr(html.find("<nav>"), html.find("</nav>") - html.find("<nav>"));
  size_t colour = 0;
  size_t display = 0;
  for (size_t at = nav.find("href=\"#"); at != std::string::npos;
       at = nav.find("href=\"#", at + 1)) {
    const size_t start = at + 7;
    const std::string id = nav.substr(start, nav.find('"', start) - start);
    EXPECT_NE(html.find(" id=\"" + id + "\""), std::string::npos) << id;
    colour += id.rfind("colour-mode-", 0) == 0;
    display += id.rfind("mode-", 0) == 0;
  }
  EXPECT_EQ(colour, 10u);
  EXPECT_EQ(display, 9u);
}

// A panel of many modes: the summary still comes first, and each long list
// of the contents is folded behind its count.
TEST_F(ReportTest, ALongContentsIsFoldedAfterTheSummary) {
  std::string xml = ReadGeneric();
  std::string modes;
  for (int id = 100; id < 160; ++id) {
    modes += "<Mode ModeID=\"" + std::to_string(id) + "\" Name=\"Many " +
             std::to_string(id) +
             "\" NumOfFeatures=\"0\" DynamicRange=\"sdr\" "
             "ColorGamut=\"srgb\" PictureQuality=\"standard\"></Mode>\n";
  }
  xml.insert(xml.find("</Disp_Modes>"), modes);
  xml.replace(xml.find("NumModes=\"6\""), 12, "NumModes=\"66\"");
  WriteGeneric(xml);
  const std::string html = ReadText(WriteReport("report_long.html"));
  const size_t summary = html.find("<h2 id=\"summary\">Summary</h2>");
  ASSERT_NE(summary, std::string::npos);
  const size_t nav = html.find("<nav>");
  EXPECT_LT(summary, nav);
  const std::string contents = html.substr(nav, html.find("</nav>") - nav);
  EXPECT_NE(contents.find("<details><summary>69 display modes</summary>"),
            std::string::npos)
      << contents.substr(0, 2000);
  EXPECT_NE(contents.find("href=\"#mode-generic-159\""), std::string::npos);
}

// The legend gives each channel's gain and exponent apart, and channels
// that lie on each other are said to and drawn so that all show.
TEST_F(ReportTest, LegendFitsGainAndExponentApart) {
  struct Case {
    std::function<double(int, double)> curve;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {[](int c, double x) { return (0.8 + 0.1 * c) * std::pow(x, 2.2); },
       {">R (c0): gain 0.80, exponent 2.20<",
        ">G (c1): gain 0.90, exponent 2.20<",
        ">B (c2): gain 1.00, exponent 2.20<"}},
      {[](int c, double x) { return std::pow(x, 2.2) * (1 - 0.0004 * c); },
       {" codes of each other: drawn R widest, B narrowest<",
        "stroke=\"#d62728\" stroke-width=\"4.0\""}},
  };
  for (const Case& c : cases) {
    std::string xml = ReadGeneric();
    SetInverseGamma(&xml, 1, c.curve);
    WriteGeneric(xml);
    RunResult r = Run({"plot", "--panel", "demo", "--mode", "1", "-o", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& s : c.said) {
      EXPECT_NE(r.out.find(s), std::string::npos) << s;
    }
  }
}

TEST_F(ReportTest, AFileTheServiceSkipsIsAFindingOnThePage) {
  // Written by path: the root's own helpers follow the platform root,
  // which the old tree's took over.
  std::ofstream(root_.dir() + velk::test::kExampleGeneric, std::ios::binary)
      << "<Calib_Data>\n  <Disp_Modes NumModes=\"1\">\n";
  const std::string page = std::string(VELK_ARTEFACT_DIR) + "/skipped.html";
  RunResult r = Run({"report", "--panel", "demo", "-o", page});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the service skips this file"), std::string::npos)
      << r.err;
  const std::string html = ReadText(page);
  EXPECT_NE(html.find("Merging off: 2 colour modes"), std::string::npos);
  EXPECT_NE(html.find("the service skips this file: line 2: not well-formed "
                      "XML"),
            std::string::npos);
}

// The old tree's files are not this panel's findings, but one it cannot
// read is said, named by its tree, and its changes are not shown as every
// mode added.
TEST_F(ReportTest, SaysWhichFileOfTheOldTreeItSkips) {
  old_.WriteFile(velk::test::kExampleGeneric,
                 "<Calib_Data>\n  <Disp_Modes NumModes=\"1\">\n");
  const std::string page = std::string(VELK_ARTEFACT_DIR) + "/old_skipped.html";
  const std::string said = old_.dir() + ": " + velk::test::kExampleGeneric +
                           ": the service skips this file: line 2";
  RunResult r =
      Run({"report", "--panel", "demo", "--against", old_.dir(), "-o", page});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("velkcal: warning: " + said), std::string::npos)
      << r.err;
  const std::string html = ReadText(page);
  EXPECT_NE(
      html.find("not compared: in " + old_.dir() + ", cannot be read: line 2"),
      std::string::npos);
  EXPECT_EQ(html.find(": added"), std::string::npos);
  RunResult json = Run({"report", "--panel", "demo", "--against", old_.dir(),
                        "--json", "-o", page});
  const auto doc = velk::test::ValidJson({"report"}, json.out);
  ASSERT_EQ(doc["warnings"].size(), 1u) << json.out;
  EXPECT_EQ(doc["warnings"][0].get<std::string>().rfind(said, 0), 0u)
      << json.out;
}

TEST_F(ReportTest, RefusesWhatItCannotDo) {
  EXPECT_EQ(Run({"report", "--panel", "demo"}).status, 2);
  RunResult none = Run({"report", "--panel", "nosuch", "-o", "-"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no generic or factory calibration file"),
            std::string::npos)
      << none.err;
  EXPECT_EQ(none.out, "");
  RunResult bad_old = Run(
      {"report", "--panel", "demo", "--against", "/no/such/tree", "-o", "-"});
  EXPECT_NE(bad_old.status, 0);
  EXPECT_EQ(bad_old.out, "");
}

}  // namespace
