// velkcal report over the example panel: a page that stands alone, opened
// in a real browser, which must show the modes and the findings and log
// nothing to its console. The page and its screenshot are kept in the build
// directory for a reviewer to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
  std::string WriteReport(const std::string& name) {
    const std::string page = std::string(VELK_ARTEFACT_DIR) + "/" + name;
    RunResult r =
        Run({"report", "--panel", "demo", "--against", old_.dir(), "-o", page});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return page;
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
  EXPECT_NE(html.find("mode 4 &quot;Play&quot; -&gt; &quot;Game&quot;: "
                      "renamed"),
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
  EXPECT_NE(load.text.find("R (c0), exponent"), std::string::npos);
  EXPECT_TRUE(load.console.empty()) << load.log;
  ASSERT_TRUE(std::filesystem::exists(shot));
  EXPECT_GT(std::filesystem::file_size(shot), 10000u);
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
