// velkcal curves export and import over a copy of the example tree: a table
// sent out and back in is the same table, a dry run writes nothing, other
// entry counts are resampled, and a file that cannot be read is refused
// with its line.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/tools/example_tree.h"
#include "tests/tools/velkcal_json.h"

namespace {

using velk::test::RunResult;

class CurvesTest : public velk::test::ExampleTree {
 protected:
  // The raw CSV of a mode's table, without its comment lines (which name
  // the mode).
  std::string RawTable(const std::string& mode, const std::string& table) {
    RunResult r = Run({"curves", "export", "--panel", "demo", "--mode", mode,
                       "--table", table, "-o", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string rows;
    size_t at = r.out.find("index,");
    return at == std::string::npos ? rows : r.out.substr(at);
  }

  // A file of the test's own beside the tree (not a device path).
  std::string File(const std::string& name) const {
    return root_.dir() + "/" + name;
  }

  static void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
};

TEST_F(CurvesTest, ExportThenImportGivesTheSameTable) {
  struct Case {
    const char* table;
    std::vector<std::string> format;
    const char* mode;
  };
  const Case cases[] = {
      {"igc", {"--format", "cal"}, "2"},
      {"gc", {"--format", "cal"}, "2"},
      {"igc", {"--format", "csv"}, "1"},
      {"gc", {"--format", "csv", "--normalised"}, "1000"},
  };
  int saved = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.format.back());
    const std::string file = File(std::string("curve_") + c.table + ".txt");
    std::vector<std::string> args = {"curves", "export", "--panel", "demo",
                                     "--mode", c.mode,   "--table", c.table,
                                     "-o",     file};
    args.insert(args.end(), c.format.begin(), c.format.end());
    RunResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string name = std::string("back ") + std::to_string(saved);
    r = Run({"curves", "import", file, "--panel", "demo", "--from-mode", c.mode,
             "--table", c.table, "--name", name});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("0 of "), std::string::npos) << r.out;
    // The example's user file holds app mode 2000; the storage numbers on.
    const std::string id = std::to_string(2001 + saved);
    EXPECT_NE(r.out.find("saved \"" + name + "\" as app mode " + id),
              std::string::npos)
        << r.out;
    EXPECT_EQ(RawTable(id, c.table), RawTable(c.mode, c.table));
    ++saved;

    args.push_back("--json");
    RunResult json = Run(args);
    nlohmann::json doc = velk::test::ValidJson({"curves", "export"}, json.out);
    EXPECT_EQ(doc["code_range"], std::string(c.table) == "igc" ? 4095 : 1023);
  }
}

TEST_F(CurvesTest, DryRunSaysWhatWouldBeSavedAndWritesNothing) {
  const std::string before = root_.ReadFile(velk::test::kExampleUser);
  const std::string file = File("flat.csv");
  // Three rows for a table of 257 entries, the middle one too high for a
  // rising curve, one value above the code range.
  WriteText(file, "input,c0,c1,c2\n0,0,0,0\n0.5,0.5,0.9,0.5\n1,1,0.8,1.2\n");
  RunResult r = Run({"curves", "import", file, "--panel", "demo", "--from-mode",
                     "0", "--table", "igc", "--name", "Flat", "--dry-run"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "generic mode 0 \"Natural\" with its inverse gamma from " +
                       file +
                       " (3 rows resampled to 257 entries; 766 of 771 codes "
                       "differ)\ndry run, nothing written: would have saved "
                       "\"Flat\" as app mode 2001 in " +
                       velk::test::kExampleUser + "\n");
  EXPECT_NE(r.err.find("warning: channel G (c1) is not monotonic: entry 129"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(velk::test::LineCount(r.err), 2) << r.err;  // each warning once
  EXPECT_NE(r.err.find("warning: 37 values clamped to the code range 0 to "
                       "4095"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(root_.ReadFile(velk::test::kExampleUser), before);

  // With --json the warnings go into the one document.
  RunResult json =
      Run({"curves", "import", file, "--panel", "demo", "--from-mode", "0",
           "--table", "igc", "--name", "Flat", "--dry-run", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.err, "");
  nlohmann::json doc = velk::test::ValidJson({"curves", "import"}, json.out);
  EXPECT_EQ(doc["format"], "velkcal/1");
  EXPECT_EQ(doc["dry_run"], true);
  EXPECT_EQ(doc["resampled"], true);
  EXPECT_EQ(doc["warnings"].size(), 2u);
  EXPECT_EQ(root_.ReadFile(velk::test::kExampleUser), before);
}

// A file written by another tool's conventions: comments, keywords of its
// own, fields in another order, "\r\n", and fewer sets than the table has
// entries.
TEST_F(CurvesTest, ImportsAForeignCalFile) {
  const std::string file = File("measured.cal");
  WriteText(file,
            "CAL\r\n# measured on the bench\r\nDESCRIPTOR \"panel #4\"\r\n"
            "KEYWORD \"TARGET_EXPONENT\"\r\nTARGET_EXPONENT \"2.2\"\r\n"
            "NUMBER_OF_FIELDS 4\r\nBEGIN_DATA_FORMAT\r\n"
            "RGB_I RGB_B RGB_G RGB_R\r\nEND_DATA_FORMAT\r\n"
            "NUMBER_OF_SETS 3\r\nBEGIN_DATA\r\n0 0 0 0\r\n"
            "0.5 0.25 0.25 0.25\r\n1 1 1 1\r\nEND_DATA\r\n");
  RunResult r = Run({"curves", "import", file, "--panel", "demo", "--from-mode",
                     "2", "--table", "gc", "--name", "Measured"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("(3 rows resampled to 1024 entries; "),
            std::string::npos)
      << r.out;
  const std::string table = RawTable("2001", "gc");
  // Entry 1023 is input 1; the middle of the table lies on the line from
  // (0.5, 0.25) to (1, 1).
  EXPECT_NE(table.find("\n1023,1023,1023,1023\n"), std::string::npos);
  EXPECT_NE(table.find("\n767,639,639,639\n"), std::string::npos) << table;
}

TEST_F(CurvesTest, RefusesWhatItCannotUse) {
  const std::string bad = File("bad.cal");
  WriteText(bad,
            "CAL\nBEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n"
            "BEGIN_DATA\n0 0 0 0\n0.5 0.5 0,5 0.5\nEND_DATA\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // empty: not compared
  };
  const std::string missing = File("missing.csv");
  const Case cases[] = {
      {{"curves", "import", bad, "--from-mode", "2", "--table", "igc", "--name",
        "x"},
       1,
       "velkcal: " + bad + ":7: not a number: \"0,5\"\n"},
      {{"curves", "import", missing, "--from-mode", "2", "--table", "igc",
        "--name", "x"},
       1,
       ""},
      {{"curves", "import", bad, "--from-mode", "2", "--table", "lut", "--name",
        "x"},
       2,
       "velkcal curves import: --table must be igc or gc\n"
       "Try 'velkcal help curves import'.\n"},
      {{"curves", "export", "--mode", "2", "--table", "igc", "--format", "xls",
        "-o", "-"},
       2,
       "velkcal curves export: --format must be csv or cal\n"
       "Try 'velkcal help curves export'.\n"},
      {{"curves", "export", "--mode", "77", "--table", "igc", "-o", "-"},
       1,
       "velkcal: panel \"demo\": no mode 77 in its calibration files\n"},
      {{"curves", "export", "--mode", "2", "--table", "igc", "--range", "0",
        "-o", "-"},
       2,
       ""},
  };
  const std::string before = root_.ReadFile(velk::test::kExampleUser);
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--panel", "demo"});
    SCOPED_TRACE(args[1] + " " + args[2]);
    RunResult r = Run(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(root_.ReadFile(velk::test::kExampleUser), before);
}

}  // namespace
