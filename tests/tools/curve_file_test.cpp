// The CSV and CAL forms of gamma tables: what the tool writes reads back to
// the same table, files from other tools' conventions read, and a file it
// cannot read is refused with the line at fault. Then the fitting of rows
// to a table: resampling, rounding, clamping and the monotonic check.
#include "tools/velkcal/formats/curves/curve_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/velkcal/formats/curves/curve_checks.h"
#include "tools/velkcal/formats/curves/curve_fit.h"
#include "tools/velkcal/formats/curves/curve_text.h"

namespace {

using velkcal::CurveError;
using velkcal::CurveFormat;
using velkcal::CurveRows;

// Three channels of `n` entries that differ from each other and fall
// nowhere, the last one at the top of the code range.
void MakeChannels(size_t n, uint32_t range, std::vector<uint32_t>* channels) {
  // Channel c follows (1 - 0.1c)x² + 0.1c·x, which runs from 0 to 1 for each channel but bends
  // differently. With 3 entries and a range of 1023, the middle codes of channels 0 and 1 are 256
  // (from 255.75) and 281 (from 281.325). A single entry takes x = 0, which avoids dividing by
  // zero and gives code 0.
  for (int c = 0; c < 3; ++c) {
    channels[c].clear();
    for (size_t i = 0; i < n; ++i) {
      double x = n > 1 ? static_cast<double>(i) / (n - 1) : 0.0;
      double y = x * x * (1.0 - 0.1 * c) + x * 0.1 * c;
      channels[c].push_back(static_cast<uint32_t>(y * range + 0.5));
    }
  }
}

CurveRows Read(const std::string& text, uint32_t range) {
  CurveRows rows;
  CurveError error;
  EXPECT_TRUE(velkcal::ReadCurveFile(text, range, velkcal::CurveScale::kUnknown,
                                     &rows, &error))
      << "line " << error.line << ": " << error.reason << "\n"
      << text;
  return rows;
}

struct RoundTripCase {
  CurveFormat format;
  size_t entries;
  uint32_t range;
};

TEST(CurveFile, WrittenTablesReadBackUnchanged) {
  // The 65535 case tests the precision of the written fractions. CAL values carry six decimals, so
  // rounding is off by at most 0.0000005, about 0.03 of a code at that range, and the nearest code
  // is still the original one. The single-entry case has no spacing between inputs to work from.
  const RoundTripCase cases[] = {
      {CurveFormat::kCsv, 257, 4095},
      {CurveFormat::kCsvNormalised, 257, 4095},
      {CurveFormat::kCal, 257, 4095},
      {CurveFormat::kCal, 1024, 1023},
      {CurveFormat::kCsvNormalised, 1024, 1023},
      {CurveFormat::kCal, 1, 4095},
      {CurveFormat::kCal, 1024, 65535},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(c.format)
                                    << ", " << c.entries << " entries");
    std::vector<uint32_t> channels[3];
    MakeChannels(c.entries, c.range, channels);
    velkcal::CurveHeader header{"a test table", c.range, "today"};
    std::string text = velkcal::WriteCurveFile(channels, header, c.format);
    CurveRows rows = Read(text, c.range);
    ASSERT_EQ(rows.input.size(), c.entries);
    // The table has as many entries as the file has rows, so the fit must only round. A resampled
    // or clamped value here would mean that writing or reading had altered the data.
    velkcal::FittedTable fitted = velkcal::FitToTable(rows, c.entries, c.range);
    EXPECT_FALSE(fitted.resampled);
    EXPECT_EQ(fitted.clamped, 0u);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(fitted.channels[ch], channels[ch]);
  }
}

TEST(CurveFile, CalHeaderStatesTheCodeRangeAndTheFields) {
  std::vector<uint32_t> channels[3];
  MakeChannels(3, 1023, channels);
  // The double quotes inside the description must come out as single ones, because a double quote
  // would end the CAL string early. The code range is stated both in the descriptor and under a
  // declared keyword.
  std::string text = velkcal::WriteCurveFile(
      channels, {"panel \"demo\", mode 2", 1023, "Wed Dec 23 10:00:00 2026"},
      CurveFormat::kCal);
  // The expected text stops after the second row's input, so the fractions of the middle codes are
  // not pinned here.
  const char* const expected_start =
      "CAL\n\n"
      "DESCRIPTOR \"panel 'demo', mode 2, codes 0 to 1023\"\n"
      "ORIGINATOR \"velkcal\"\n"
      "CREATED \"Wed Dec 23 10:00:00 2026\"\n"
      "DEVICE_CLASS \"DISPLAY\"\n"
      "COLOR_REP \"RGB\"\n"
      "KEYWORD \"CODE_RANGE\"\n"
      "CODE_RANGE \"1023\"\n\n"
      "NUMBER_OF_FIELDS 4\n"
      "BEGIN_DATA_FORMAT\n"
      "RGB_I RGB_R RGB_G RGB_B\n"
      "END_DATA_FORMAT\n\n"
      "NUMBER_OF_SETS 3\n"
      "BEGIN_DATA\n"
      "0.000000 0.000000 0.000000 0.000000\n"
      "0.500000 ";
  EXPECT_EQ(text.compare(0, std::string(expected_start).size(), expected_start),
            0)
      << text;
  // The tail is 45 characters: four values of 8 with 3 blanks make 35, the line end 1, and
  // END_DATA with its line end 9.
  EXPECT_EQ(text.substr(text.size() - 45),
            "1.000000 1.000000 1.000000 1.000000\nEND_DATA\n");
}

// The conventions of other calibration tools: comments, keywords of their
// own, fields in another order and fields beyond RGB, "\r\n" line ends, a
// byte-order mark, a format split over lines, blank lines, tabs.
TEST(CurveFile, ForeignCalFilesRead) {
  // The byte-order mark is a literal of its own because C and A are hex digits: joined to "CAL",
  // the last escape would swallow them. The "#" inside the quoted descriptor must stay text, while
  // the one after NUMBER_OF_SETS starts a comment.
  const std::string foreign =
      "\xEF\xBB\xBF"
      "CAL    \r\n"
      "# written by a measuring tool\r\n"
      "DESCRIPTOR \"bench fit # 3, not a comment\"\r\n"
      "ORIGINATOR \"some tool\"\r\n"
      "CREATED \"Mon Jan  5 09:00:00 2026\"\r\n"
      "KEYWORD \"TARGET_EXPONENT\"\r\n"
      "TARGET_EXPONENT \"2.2\"\r\n"
      "KEYWORD \"BENCH_ID\"\r\n"
      "BENCH_ID \"7\"\r\n"
      "DEVICE_CLASS \"DISPLAY\"\r\n"
      "COLOR_REP \"RGB\"\r\n"
      "\r\n"
      "NUMBER_OF_FIELDS 5\r\n"
      "BEGIN_DATA_FORMAT\r\n"
      "RGB_I\tRGB_B RGB_G\r\n"
      "RGB_R SAMPLE_WEIGHT\r\n"
      "END_DATA_FORMAT\r\n"
      "NUMBER_OF_SETS 3 # three sets\r\n"
      "BEGIN_DATA\r\n"
      "0.0 0.1 0.2 0.3 1\r\n"
      "5.0e-1\t0.5 0.5  0.5 1\r\n"
      "# a comment inside the data\r\n"
      "1 1 1 1.0 0.5\r\n"
      "END_DATA\r\n"
      "CAL\r\nBEGIN_DATA_FORMAT\r\n";  // a second table is not read
  CurveRows rows = Read(foreign, 1000);
  // Three sets are left once the comment between them is skipped and reading stops at the first
  // END_DATA.
  ASSERT_EQ(rows.input.size(), 3u);
  EXPECT_DOUBLE_EQ(rows.input[1], 0.5);
  // The fields run I, B, G, R, weight, so the first set's 0.1 0.2 0.3 is blue, green and red.
  // Scaled by the range of 1000, red gives 300, green 200 and blue 100.
  EXPECT_DOUBLE_EQ(rows.output[0][0], 300);  // RGB_R is the fourth field
  EXPECT_DOUBLE_EQ(rows.output[1][0], 200);
  EXPECT_DOUBLE_EQ(rows.output[2][0], 100);
  EXPECT_DOUBLE_EQ(rows.output[0][2], 1000);

  // No RGB_I field and old Mac line ends: the sets are evenly spaced.
  rows = Read(
      "CAL\rBEGIN_DATA_FORMAT RGB_R RGB_G RGB_B END_DATA_FORMAT\r"
      "BEGIN_DATA\r0 0 0\r0.25 0.5 0.75\r1 1 1\rEND_DATA\r",
      4);
  ASSERT_EQ(rows.input.size(), 3u);
  // The second of three evenly spaced sets lies at 1/2, and its blue value is 0.75 * 4 = 3.
  EXPECT_DOUBLE_EQ(rows.input[1], 0.5);
  EXPECT_DOUBLE_EQ(rows.output[2][1], 3);
}

TEST(CurveFile, CsvFormsRead) {
  struct Case {
    const char* name;
    const char* text;
    double input1;   // the second row's input
    double output1;  // the second row's c2, in codes of range 100
  };
  // Raw rows number their inputs 0, 1, 2, which read as 0, 0.5, 1, and their codes stay as
  // written. Normalised rows keep their inputs and have their outputs multiplied by the range, so
  // 0.3 becomes 30. In the case with colour names, c2 is the B column, the second one in the file.
  const Case cases[] = {
      {"raw with header", "index,c0,c1,c2\n0,0,0,0\n1,5,6,7\n2,9,9,9\n", 0.5,
       7},
      {"raw without header", "0,0,0,0\r\n1,5,6,7\r\n2,9,9,9\r\n", 0.5, 7},
      {"normalised",
       "# comment\ninput,c0,c1,c2\n0,0,0,0\n0.5,0.1,0.2,0.3\n"
       "1,1,1,1\n",
       0.5, 30},
      {"normalised without header", "0.0,0,0,0\n0.25,0.1,0.2,0.3\n1,1,1,1\n",
       0.25, 30},
      {"colour names, other order, semicolons, quotes",
       "\"In\";\"B\";\"G\";\"R\"\n0;0;0;0\n0.5;0.3;0.2;0.1\n1;1;1;1\n", 0.5,
       30},
      {"blanks between fields", "index c0 c1 c2\n0 0 0 0\n\n1 5 6 7\n2 9 9 9\n",
       0.5, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurveRows rows = Read(c.text, 100);
    ASSERT_EQ(rows.input.size(), 3u);
    EXPECT_DOUBLE_EQ(rows.input[1], c.input1);
    EXPECT_DOUBLE_EQ(rows.output[2][1], c.output1);
  }
}

// The last cases: what a file can cost is bounded by construction. A line
// splits into a bounded number of parts and a file holds a bounded number
// of lines, so a line of a million commas or a file of a million short
// lines is refused without holding a part or a line each (which cost some
// 30 to 50 times the file's size).
TEST(CurveFile, RefusesWhatItCannotReadNamingTheLine) {
  const std::string commas(1 << 20, ',');
  const std::string blanks = [] {
    std::string t;
    for (int i = 0; i < 5000; ++i) t += "RGB_X ";
    return t;
  }();
  std::string short_lines = "index,R,G,B\n";
  for (size_t i = 0; i <= velkcal::curves::kMaxLines; ++i) short_lines += "0\n";
  struct Case {
    std::string text;
    int line;
    std::string reason;
  };
  const Case cases[] = {
      {"", 0, "the file holds no data"},
      {"# only a comment\n\n", 0, "the file holds no data"},
      {"index,c0,c1,c2\n0,0,0,0\n1,2,x,3\n", 3, "not a number: \"x\""},
      {"index,c0,c1,c2\n0,0,0,0\n1,2,3\n", 3, "expected 4 values, found 3"},
      {"index,c0,c1\n0,0,0\n", 1, "the header names no column for B (c2)"},
      {"index,c0,c1,c2\n0,0,0,0\n2,1,1,1\n1,2,2,2\n", 4,
       "the input 1.000000 does not rise above the previous row's 2.000000"},
      {"0,0,0,0\n0.5,0,0,0\n0.5,1,1,1\n", 3,
       "the input 0.500000 does not rise above the previous row's 0.500000"},
      {"CAL\nBEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G\nEND_DATA_FORMAT\n"
       "BEGIN_DATA\n0 0 0\nEND_DATA\n",
       2, "the data format has no RGB_B field"},
      {"CAL\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G RGB_B\n"
       "END_DATA_FORMAT\nNUMBER_OF_SETS 3\nBEGIN_DATA\n0 0 0 0\n1 1 1 1\n"
       "END_DATA\n",
       10, "NUMBER_OF_SETS says 3, the data has 2 sets"},
      {"CAL\nNUMBER_OF_FIELDS 3\nBEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G RGB_B\n"
       "END_DATA_FORMAT\nBEGIN_DATA\n0 0 0 0\nEND_DATA\n",
       3, "NUMBER_OF_FIELDS says 3, the data format names 4"},
      {"CAL\nBEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n"
       "BEGIN_DATA\n0 0 0 0\n1 1 1\n",
       7, "expected 4 values, found 3"},
      {"CAL\nBEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n"
       "BEGIN_DATA\n0 0 0 0\n1 1 1 1\n",
       7, "the data has no END_DATA"},
      {"CAL\nBEGIN_DATA\n0 0 0 0\nEND_DATA\n", 2,
       "BEGIN_DATA before a data format"},
      {"CAL\nNUMBER_OF_SETS many\nBEGIN_DATA\nEND_DATA\n", 2,
       "NUMBER_OF_SETS needs a number"},
      {"CAL\nBEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n"
       "BEGIN_DATA\n0 0 0 0\n0.5 nan 0 0\nEND_DATA\n",
       7, "not a finite number: \"nan\""},
      {"index,R,G,B\n0,0,0,0\n1,inf,1,1\n", 3, "not a finite number: \"inf\""},
      {"index,R,G,B\n0,0,0,0\n1,0x3ff,1,1\n", 3, "not a number: \"0x3ff\""},
      {"\"a,b\",R,G,B\n0,0,0,0\n", 1,
       "the header names no column for an input or index"},
      {"index,R,Red,G,B\n0,0,0,0,0\n", 1,
       "the header names two columns for R (c0): \"R\" and \"Red\""},
      {"CAL\nNUMBER_OF_SETS 99999999999999999999\nBEGIN_DATA\nEND_DATA\n", 2,
       "NUMBER_OF_SETS needs a number"},
      {"input,R,G,B\n0,0,0,0\n-inf,1,1,1\n", 3,
       "not a finite number: \"-inf\""},
      {"index,R,G,B\n0,0,0,0\n" + commas + "\n", 3,
       "expected 4 values, found more than 1024"},
      {commas + "x\n0,0,0,0\n", 1,
       "the header has more than 1024 columns: not a curve file"},
      {"CAL\nBEGIN_DATA_FORMAT " + blanks + "\nBEGIN_DATA\nEND_DATA\n", 2,
       "the data format names more than 1024 fields: not a curve file"},
      {"CAL\nBEGIN_DATA_FORMAT\n" + blanks + "\nBEGIN_DATA\nEND_DATA\n", 2,
       "the data format names more than 1024 fields: not a curve file"},
      {"CAL\nBEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n"
       "BEGIN_DATA\n" +
           blanks + "\nEND_DATA\n",
       6, "expected 4 values, found more than 1024"},
      {short_lines, 0,
       "more than 1048576 lines: not a curve file (a table has at most 1024 "
       "entries)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    CurveRows rows;
    CurveError error;
    EXPECT_FALSE(velkcal::ReadCurveFile(
        c.text, 4095, velkcal::CurveScale::kUnknown, &rows, &error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.reason, c.reason);
  }
}

// A ramp of `n` rows from 0 to `top`, as a CAL file (normalised) or a raw
// CSV under an "index" header; `head` comes before the data.
std::string Ramp(size_t n, double top, bool cal, const std::string& head = "",
                 double last_input = 1.0) {
  std::string text = cal ? "CAL\n" + head +
                               "BEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G RGB_B\n"
                               "END_DATA_FORMAT\nBEGIN_DATA\n"
                         : head + "index,R,G,B\n";
  for (size_t i = 0; i < n; ++i) {
    double x = static_cast<double>(i) / static_cast<double>(n - 1);
    std::string v = std::to_string(x * top);
    text += (cal ? std::to_string(x * last_input) + " " + v + " " + v + " " + v
                 : std::to_string(i) + "," + v + "," + v + "," + v) +
            "\n";
  }
  return text + (cal ? "END_DATA\n" : "");
}

// A raw ramp of `n` rows to `top` under an "index" header with channel
// `flat` (every channel for -1) held at `code`.
std::string FlatChannel(size_t n, double top, int flat, int code) {
  std::string text = "index,R,G,B\n";
  for (size_t i = 0; i < n; ++i) {
    text += std::to_string(i);
    for (int c = 0; c < 3; ++c) {
      const double v =
          static_cast<double>(i) * top / static_cast<double>(n - 1);
      text += "," + std::to_string(flat < 0 || c == flat
                                       ? code
                                       : static_cast<int>(v + 0.5));
    }
    text += "\n";
  }
  return text;
}

// The wrong curves that read without error, each caught before it is saved:
// the fault names what is wrong and where; a sound file passes.
TEST(CurveChecks, CatchesCurvesThatCannotMeanTheTable) {
  const velkcal::CurveTable igc{"inverse gamma", 7, 4095};
  const velkcal::CurveTable gc{"gamma", 8, 1023};
  const velkcal::CurveTarget gamma{gc, 1023, 1024, igc};
  const velkcal::CurveTarget inverse{igc, 4095, 257, gc};
  std::string raw_csv = "index,R,G,B\n";
  for (int i = 0; i < 1024; ++i) {
    raw_csv += std::to_string(i) + "," + std::to_string(i) + "," +
               std::to_string(i) + "," + std::to_string(i) + "\n";
  }
  std::string codes16 = "index,R,G,B\n";
  for (int i = 0; i < 257; ++i) {
    const std::string v = std::to_string(i * 65535 / 256);
    codes16 += std::to_string(i) + "," + v + "," + v + "," + v + "\n";
  }
  // The same tables with the code range given (--range) and the largest
  // code the mode's table holds now.
  const velkcal::CurveTarget inverse_16bit{igc, 65535, 257, gc, 4095};
  const velkcal::CurveTarget inverse_10bit{igc, 1023, 257, gc, 4095};
  const velkcal::CurveTarget narrow_inverse{igc, 1023, 257, gc, 1023};
  struct Case {
    const char* name;
    std::string text;
    velkcal::CurveTarget target;
    const char* fault;  // a part of one of the faults; "" for none
    const char* note;   // a part of the one note; "" for none
  };
  const Case cases[] = {
      {"a sound CAL file", Ramp(1024, 1, true), gamma, "", ""},
      {"values 0 to 1 under an index header", Ramp(1024, 1, false), gamma,
       "3066 values are fractions, first on lines 3, 4 and 5, in a file of "
       "raw codes (the header's first column \"index\")",
       ""},
      {"raw codes in a CAL file", Ramp(1024, 1023, true), gamma,
       "3066 values lie outside 0 to 1, first on lines 8, 9 and 10, as far as "
       "1023 (values from 0 to 1: CAL text): codes rather than values "
       "from 0 to 1? give --raw",
       ""},
      {"one value of 1.25",
       "CAL\nBEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n"
       "BEGIN_DATA\n0 0 0 0\n0.5 0.5 1.25 0.5\n1 1 1 1\nEND_DATA\n",
       gamma, "1 value lies outside 0 to 1, on line 7, as far as 1.250000",
       "3 rows"},
      {"inputs that stop at 0.5", Ramp(1024, 1, true, "", 0.5), gamma,
       "the inputs run from 0.000000 (line 6) to 0.500000 (line 1029), not "
       "from 0 to 1: the table would be held flat beyond them",
       ""},
      {"an inverse-gamma export into the gamma table",
       Ramp(257, 1, true, "KEYWORD \"CODE_RANGE\"\nCODE_RANGE \"4095\"\n"),
       gamma,
       "line 3: CODE_RANGE 4095 is the code range of the inverse gamma table "
       "(feature 7), not the 0 to 1023 of the gamma table (feature 8)",
       "257 rows for a table of 1024 entries"},
      {"a gamma export into the inverse-gamma table",
       Ramp(1024, 1, true, "KEYWORD \"FEATURE_TYPE\"\nFEATURE_TYPE \"8\"\n"),
       inverse, "line 3: FEATURE_TYPE 8 names the gamma table (feature 8)", ""},
      {"an old CSV export's comment",
       "# panel \"demo\", generic mode 2, inverse gamma (feature 7)\n" +
           Ramp(1024, 1, true),
       gamma,
       "line 1: a comment names the inverse gamma table (feature 7), not the "
       "gamma table (feature 8)",
       ""},
      {"raw codes 0 to 1023 into a 4095 table", raw_csv, inverse,
       "the curve's peak, code 1023 on line 1025, lies below half the code "
       "range 0 to 4095",
       ""},
      {"ten sets for 1024 entries", Ramp(10, 1, true), gamma, "",
       "10 rows for a table of 1024 entries: the entries between rows are "
       "interpolated linearly"},
      {"one row",
       "CAL\nBEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G RGB_B\n"
       "END_DATA_FORMAT\nBEGIN_DATA\n1 1 1 1\nEND_DATA\n",
       gamma, "the inputs run from 1.000000 (line 6) to 1.000000 (line 6)",
       "1 row for a table of 1024 entries"},
      {"16-bit codes", codes16, inverse,
       "as far as 65535 (raw codes: the header's first column \"index\"): "
       "codes of a wider table? scale them to 0 to 4095",
       ""},
      {"16-bit codes with their range", codes16, inverse_16bit,
       "the code range 0 to 65535 (--range) lies beyond code 4095, the "
       "largest the inverse gamma table (feature 7) takes",
       ""},
      {"10-bit codes with their range into a 12-bit table", raw_csv,
       inverse_10bit,
       "the code range 0 to 1023 (--range) is not the range of the mode's "
       "inverse gamma table (feature 7), which reaches code 4095 now",
       ""},
      {"10-bit codes into a table of 10-bit codes", raw_csv, narrow_inverse, "",
       ""},
      {"a channel of zeros", FlatChannel(257, 4095, 2, 0), inverse,
       "channel B holds code 0 at every row (lines 2 to 258): a table that "
       "ignores its input",
       ""},
      {"every channel at the top", FlatChannel(257, 4095, -1, 4095), inverse,
       "channels R, G and B each hold one code at every row (lines 2 to 258)",
       ""},
      {"inputs far beyond 1",
       "input,R,G,B\n-1e308,0,0,0\n0,0,0,0\n1e308,1,1,1\n", gamma,
       "the inputs run from -1e+308 (line 2) to 1e+308 (line 4), not from 0 "
       "to 1",
       "3 rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurveRows rows = Read(c.text, c.target.code_range);
    velkcal::CurveVerdict v = velkcal::JudgeCurve(rows, c.target);
    EXPECT_EQ(v.unknown_scale, "");
    std::string faults;
    for (const std::string& f : v.faults) faults += f + "\n";
    if (c.fault[0] == '\0') {
      EXPECT_EQ(faults, "");
    } else {
      EXPECT_NE(faults.find(c.fault), std::string::npos) << faults;
    }
    if (c.note[0] == '\0') {
      EXPECT_TRUE(v.notes.empty()) << v.notes[0];
    } else {
      ASSERT_EQ(v.notes.size(), 1u);
      EXPECT_NE(v.notes[0].find(c.note), std::string::npos) << v.notes[0];
    }
  }
}

// The scale: the header's own words, the data, or the caller; where none
// of them says, the rows are not to be used.
TEST(CurveChecks, ScaleComesFromTheHeaderTheDataOrTheCaller) {
  using velkcal::CurveScale;
  struct Case {
    const char* text;
    CurveScale wanted;
    CurveScale scale;
  };
  const Case cases[] = {
      {"index,R,G,B\n0,0,0,0\n1,1,1,1\n", CurveScale::kUnknown,
       CurveScale::kRaw},
      {"input,R,G,B\n0,0,0,0\n1,1,1,1\n", CurveScale::kUnknown,
       CurveScale::kNormalised},
      {"x,R,G,B\n0,0,0,0\n1,1,1,1\n", CurveScale::kUnknown,
       CurveScale::kUnknown},
      {"0,0,0,0\n1,1,1,1\n", CurveScale::kUnknown, CurveScale::kUnknown},
      {"0,0,0,0\n1,1,1,1\n", CurveScale::kNormalised, CurveScale::kNormalised},
      {"0,0,0,0\n1,0.5,1,1\n", CurveScale::kUnknown, CurveScale::kNormalised},
      {"0,0,0,0\n1,7,1,1\n", CurveScale::kUnknown, CurveScale::kRaw},
      {"index,R,G,B\n0,0,0,0\n1,1,1,1\n", CurveScale::kNormalised,
       CurveScale::kNormalised},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CurveRows rows;
    CurveError error;
    ASSERT_TRUE(velkcal::ReadCurveFile(c.text, 100, c.wanted, &rows, &error));
    EXPECT_EQ(rows.scale, c.scale);
    velkcal::CurveVerdict v = velkcal::JudgeCurve(
        rows, {{"gamma", 8, 100}, 100, 2, {"inverse gamma", 7, 4095}});
    EXPECT_EQ(v.unknown_scale.empty(), c.scale != CurveScale::kUnknown);
  }
}

TEST(CurveFit, ResamplesRoundsAndClamps) {
  CurveRows rows;
  rows.input = {0.0, 0.5, 1.0};
  rows.output[0] = {0, 50, 100};
  rows.output[1] = {-3, 20.4, 120};  // below and above the range of 100
  rows.output[2] = {10, 10, 10};
  velkcal::FittedTable t = velkcal::FitToTable(rows, 5, 100);
  EXPECT_TRUE(t.resampled);
  EXPECT_EQ(t.channels[0], (std::vector<uint32_t>{0, 25, 50, 75, 100}));
  // -3 clamps to 0, 8.7 and 70.2 round, 120 clamps to 100.
  EXPECT_EQ(t.channels[1], (std::vector<uint32_t>{0, 9, 20, 70, 100}));
  EXPECT_EQ(t.channels[2], (std::vector<uint32_t>{10, 10, 10, 10, 10}));
  EXPECT_EQ(t.clamped, 2u);

  // Rows that cover only part of the inputs hold their end values.
  rows.input = {0.25, 0.75};
  for (auto& out : rows.output) out = {20, 60};
  t = velkcal::FitToTable(rows, 5, 100);
  EXPECT_EQ(t.channels[0], (std::vector<uint32_t>{20, 20, 40, 60, 60}));

  // Taken row by row when the counts agree and the rows lie at the
  // entries' inputs, up to the six decimals of a written file.
  rows.input = {0.0, 0.500001, 1.0};
  for (auto& out : rows.output) out = {1.4, 50.4, 99.6};
  t = velkcal::FitToTable(rows, 3, 100);
  EXPECT_FALSE(t.resampled);
  EXPECT_EQ(t.channels[0], (std::vector<uint32_t>{1, 50, 100}));

  // As many rows as entries at other inputs (a measurement with its own
  // steps) are resampled: the value at 0.25 does not become entry 1's at
  // 0.5, which lies two thirds of the way from 50 at 0.25 to 100 at 1.
  rows.input = {0.0, 0.25, 1.0};
  for (auto& out : rows.output) out = {0, 50, 100};
  t = velkcal::FitToTable(rows, 3, 100);
  EXPECT_TRUE(t.resampled);
  EXPECT_EQ(t.channels[0], (std::vector<uint32_t>{0, 67, 100}));

  // Inputs that stop short are held beyond their end, whatever the count.
  rows.input = {0.0, 0.5};
  for (auto& out : rows.output) out = {10, 90};
  t = velkcal::FitToTable(rows, 2, 100);
  EXPECT_TRUE(t.resampled);
  EXPECT_EQ(t.channels[0], (std::vector<uint32_t>{10, 90}));
  t = velkcal::FitToTable(rows, 3, 100);
  EXPECT_EQ(t.channels[0], (std::vector<uint32_t>{10, 90, 90}));
}

TEST(CurveFit, FindsTheFirstFallOfEachChannel) {
  // Channel 1 falls twice, from 5 to 4 and from 4 to 3, but only the first fall is reported. The
  // flat channel 2 has none, since equal neighbours are allowed.
  std::vector<uint32_t> channels[3] = {
      {0, 1, 2, 3}, {0, 5, 4, 3}, {0, 0, 0, 0}};
  std::vector<velkcal::Fall> falls = velkcal::FindFalls(channels);
  ASSERT_EQ(falls.size(), 1u);
  EXPECT_EQ(falls[0].channel, 1);
  // The entry is the index of the lower code, not of the one before it.
  EXPECT_EQ(falls[0].entry, 2u);
  EXPECT_EQ(falls[0].before, 5u);
  EXPECT_EQ(falls[0].code, 4u);
}

}  // namespace
