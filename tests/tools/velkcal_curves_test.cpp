// velkcal curves export and import over a copy of the example tree: a table
// sent out and back in is the same table, a dry run writes nothing, other
// entry counts are resampled, and a file that cannot be read is refused
// with its line.
#include <gtest/gtest.h>

#include <cstdlib>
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

  // Mode 2's table as CAL text in `file`.
  void ExportCal(const char* table, const std::string& file) {
    RunResult r = Run({"curves", "export", "--panel", "demo", "--mode", "2",
                       "--table", table, "--format", "cal", "-o", file});
    ASSERT_EQ(r.status, 0) << r.err;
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
  // rising curve, one value above the code range: refused, and with
  // --force saved with a warning for each.
  WriteText(file, "input,R,G,B\n0,0,0,0\n0.5,0.5,0.9,0.5\n1,1,0.8,1.2\n");
  std::vector<std::string> args = {"curves", "import", file,   "--panel",
                                   "demo",   "--mode", "0",    "--table",
                                   "igc",    "--name", "Flat", "--dry-run"};
  RunResult r = Run(args);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "velkcal: " + file +
                       ": 1 value lies outside 0 to 1, on line 4, as far as "
                       "1.200000 (values from 0 to 1: the header's first "
                       "column \"input\"); --force clamps to 0 to 4095\n"
                       "velkcal: " +
                       file +
                       ": not a curve of the inverse gamma table: nothing "
                       "saved\n");
  args.push_back("--force");
  r = Run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "generic mode 0 \"Natural\" with its inverse gamma from " +
                       file +
                       " (3 rows resampled to 257 entries; 766 of 771 codes "
                       "differ)\ndry run, nothing written: would have saved "
                       "\"Flat\" as app mode 2001 in " +
                       velk::test::kExampleUser + "\n");
  EXPECT_NE(r.err.find("warning: channel G is not monotonic: entry 129"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("warning: 1 value lies outside 0 to 1, on line 4"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("warning: 3 rows for a table of 257 entries"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(velk::test::LineCount(r.err), 3) << r.err;  // each warning once
  EXPECT_EQ(root_.ReadFile(velk::test::kExampleUser), before);

  // With --json the warnings go into the one document.
  args.push_back("--json");
  RunResult json = Run(args);
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.err, "");
  nlohmann::json doc = velk::test::ValidJson({"curves", "import"}, json.out);
  EXPECT_EQ(doc["format"], "velkcal/1");
  EXPECT_EQ(doc["dry_run"], true);
  EXPECT_EQ(doc["resampled"], true);
  EXPECT_EQ(doc["forced"], true);
  EXPECT_EQ(doc["clamped"], 37);  // the entries of B nearest input 1
  EXPECT_EQ(doc["warnings"].size(), 3u);
  EXPECT_EQ(root_.ReadFile(velk::test::kExampleUser), before);
}

// The wrong curves that used to be saved with exit 0: each is refused,
// nothing is written, and the reason names the lines; --force saves it with
// the same words as a warning.
TEST_F(CurvesTest, RefusesACurveThatCannotMeanItsTable) {
  const std::string igc_export = File("igc.cal");
  ExportCal("igc", igc_export);
  std::string normalised_under_index = "index,R,G,B\n";
  std::string raw_cal =
      "CAL\nBEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n"
      "BEGIN_DATA\n";
  std::string half_cal = raw_cal;
  for (int i = 0; i < 1024; ++i) {
    const std::string x = std::to_string(i / 1023.0);
    normalised_under_index +=
        std::to_string(i) + "," + x + "," + x + "," + x + "\n";
    const std::string code = std::to_string(i);
    raw_cal += x + " " + code + " " + code + " " + code + "\n";
    half_cal += std::to_string(i / 2046.0) + " " + x + " " + x + " " + x + "\n";
  }
  raw_cal += "END_DATA\n";
  half_cal += "END_DATA\n";
  // Codes of a narrower and of a wider table, which a code range given
  // with --range would store unscaled: the table dimmed, or holding codes
  // its hardware does not take.
  std::string codes10 = "index,R,G,B\n";
  std::string codes16 = "index,R,G,B\n";
  for (int i = 0; i < 257; ++i) {
    const std::string v10 = std::to_string(i * 1023 / 256);
    const std::string v16 = std::to_string(i * 65535 / 256);
    codes10 += std::to_string(i) + "," + v10 + "," + v10 + "," + v10 + "\n";
    codes16 += std::to_string(i) + "," + v16 + "," + v16 + "," + v16 + "\n";
  }
  struct Case {
    const char* name;
    std::string text;  // empty: the inverse-gamma export
    const char* table;
    std::string reason;
    std::vector<std::string> options = {};
  };
  const Case cases[] = {
      {"values 0 to 1 under an index header", normalised_under_index, "gc",
       ": 3066 values are fractions, first on lines 3, 4 and 5, in a file of "
       "raw codes"},
      {"a CAL file of raw codes", raw_cal, "gc",
       ": 3066 values lie outside 0 to 1, first on lines 8, 9 and 10"},
      {"an inverse-gamma export", "", "gc",
       ": line 11: FEATURE_TYPE 7 names the inverse gamma table (feature 7), "
       "not the gamma table (feature 8)"},
      {"inputs that stop at 0.5", half_cal, "gc",
       ": the inputs run from 0.000000 (line 6) to 0.500000 (line 1029), not "
       "from 0 to 1"},
      {"a gamma table's codes into the inverse gamma", raw_cal, "igc",
       ": 3066 values lie outside 0 to 1"},
      {"10-bit codes with their code range",
       codes10,
       "igc",
       ": the code range 0 to 1023 (--range) is not the range of the mode's "
       "inverse gamma table (feature 7), which reaches code 4095 now",
       {"--range", "1023"}},
      {"16-bit codes with their code range",
       codes16,
       "igc",
       ": the code range 0 to 65535 (--range) lies beyond code 4095, the "
       "largest the inverse gamma table (feature 7) takes",
       {"--range", "65535"}},
  };
  const std::string before = root_.ReadFile(velk::test::kExampleUser);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = igc_export;
    if (!c.text.empty()) {
      file = File("wrong.txt");
      WriteText(file, c.text);
    }
    std::vector<std::string> args = {"curves", "import", file,   "--panel",
                                     "demo",   "--mode", "2",    "--table",
                                     c.table,  "--name", "Wrong"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = Run(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("velkcal: " + file + c.reason), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(": nothing saved\n"), std::string::npos) << r.err;
    EXPECT_EQ(root_.ReadFile(velk::test::kExampleUser), before);

    args.insert(args.end(), {"--force", "--dry-run"});
    r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning:" + std::string(c.reason).substr(1)),
              std::string::npos)
        << r.err;
  }
  EXPECT_EQ(root_.ReadFile(velk::test::kExampleUser), before);

  // A file coarser than the table is saved, with a word about it.
  std::string ten =
      "CAL\nBEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G RGB_B\n"
      "END_DATA_FORMAT\nBEGIN_DATA\n";
  for (int i = 0; i < 10; ++i) {
    const std::string x = std::to_string(i / 9.0);
    ten += x + " " + x + " " + x + " " + x + "\n";
  }
  WriteText(File("ten.cal"), ten + "END_DATA\n");
  RunResult r = Run({"curves", "import", File("ten.cal"), "--panel", "demo",
                     "--mode", "2", "--table", "gc", "--name", "Ten"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "velkcal: " + File("ten.cal") +
                       ": warning: 10 rows for a table of 1024 entries: the "
                       "entries between rows are interpolated linearly\n");

  // Where neither the file nor the data says the scale, --raw or
  // --normalised does.
  WriteText(File("ones.csv"), "0,0,0,0\n1,1,1,1\n");
  r = Run({"curves", "import", File("ones.csv"), "--panel", "demo", "--mode",
           "2", "--table", "gc", "--name", "Ones", "--force"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("give --raw or --normalised; nothing saved"),
            std::string::npos)
      << r.err;
  r = Run({"curves", "import", File("ones.csv"), "--panel", "demo", "--mode",
           "2", "--table", "gc", "--name", "Ones", "--normalised"});
  EXPECT_EQ(r.status, 0) << r.err;
}

// The CSV export is plain CSV: a standard reader takes it row for row.
TEST_F(CurvesTest, CsvExportReadsBackWithPythonsCsvModule) {
  if (std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no python3 with its csv module on PATH";
  }
  for (const char* form : {"raw", "normalised"}) {
    SCOPED_TRACE(form);
    const std::string file = File(std::string(form) + ".csv");
    std::vector<std::string> args = {"curves", "export", "--panel", "demo",
                                     "--mode", "2",      "--table", "igc",
                                     "-o",     file};
    if (std::string(form) == "normalised") args.push_back("--normalised");
    RunResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // The range is in the message, not in the file.
    EXPECT_NE(r.out.find("codes 0 to 4095"), std::string::npos) << r.out;
    const std::string script =
        "import csv, sys\n"
        "rows = list(csv.DictReader(open(sys.argv[1], newline='')))\n"
        "print(len(rows), ','.join(rows[0].keys()), rows[-1]['B'])\n"
        "assert all(len(r) == 4 and None not in r for r in rows)\n";
    RunResult py = velk::test::RunHostProgram("/usr/bin/env",
                                              {"python3", "-c", script, file});
    ASSERT_EQ(py.status, 0) << py.err;
    EXPECT_EQ(py.out,
              std::string("257 ") +
                  (std::string(form) == "raw" ? "index" : "input") + ",R,G,B " +
                  (std::string(form) == "raw" ? "4095" : "1.000000") + "\n");
    const std::string text = root_.ReadFile(file.substr(root_.dir().size()));
    EXPECT_EQ(text.find('#'), std::string::npos) << text.substr(0, 200);
  }
}

// Export and import name the mode with the same option; --from-mode, the
// old name, still works.
TEST_F(CurvesTest, ImportTakesTheModeAsExportDoes) {
  const std::string file = File("cinema.cal");
  ExportCal("gc", file);
  for (const char* option : {"--mode", "--from-mode"}) {
    SCOPED_TRACE(option);
    RunResult r = Run({"curves", "import", file, "--panel", "demo", option, "2",
                       "--table", "gc", "--name", "Same", "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("generic mode 2 \"Cinema\" with its gamma"),
              std::string::npos)
        << r.out;
  }
  RunResult r = Run({"curves", "import", file, "--panel", "demo", "--mode", "2",
                     "--from-mode", "2", "--table", "gc", "--name", "x"});
  EXPECT_EQ(r.status, 2);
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
  RunResult r = Run({"curves", "import", file, "--panel", "demo", "--mode", "2",
                     "--table", "gc", "--name", "Measured"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "velkcal: " + file +
                       ": warning: 3 rows for a table of 1024 entries: the "
                       "entries between rows are interpolated linearly\n");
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
      // A range below the table's codes would write a file that does not
      // read back.
      {{"curves", "export", "--mode", "2", "--table", "gc", "--range", "255",
        "-o", File("low.csv")},
       1,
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
  EXPECT_FALSE(std::ifstream(File("low.csv")).good());
}

}  // namespace
