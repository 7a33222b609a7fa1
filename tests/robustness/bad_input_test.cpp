// Hostile calibration files: a file of 100 MB, a document nested 10,000
// levels deep, an attribute of 1 MB, hex text with odd characters, counts
// and sizes of 4294967295. Each is read by every reader in a child process;
// each must end in a clear, orderly answer (a refusal with its message, or
// the format's own cut), with the child's memory growing by no more than a
// small multiple of the file's size.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "tests/robustness/robustness_util.h"
#include "tests/support/capture.h"
#include "tests/support/temp_root.h"
#include "xmldb/xml_database.h"

namespace {

constexpr char kFile[] = "/data/vendor/display/velk_calib_data.xml";
constexpr size_t kMB = 1024 * 1024;

// Memory the readers may take on top of what the process had: a multiple
// of the file's size (per input below), plus room for the allocator. The
// sanitizer's allocator holds freed blocks in quarantine and adds shadow
// memory, so it gets twice the room.
#if defined(__SANITIZE_ADDRESS__)
#define VELK_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELK_TEST_ASAN 1
#endif
#endif
#ifdef VELK_TEST_ASAN
constexpr long kAllocatorFactor = 2;
constexpr long kSlackKb = 32 * 1024;
#else
constexpr long kAllocatorFactor = 1;
constexpr long kSlackKb = 8 * 1024;
#endif

// Writes a file piece by piece, so that a 100 MB file never sits in the
// test's memory.
class Writer {
 public:
  explicit Writer(FILE* f) : f_(f) {}
  Writer& operator<<(const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), f_);
    return *this;
  }
  Writer& Repeat(const std::string& s, size_t times) {
    std::string block;
    size_t per_block = s.empty() ? 0 : std::max<size_t>(1, 65536 / s.size());
    for (size_t i = 0; i < per_block; ++i) block += s;
    while (times >= per_block && per_block > 0) {
      *this << block;
      times -= per_block;
    }
    for (size_t i = 0; i < times; ++i) *this << s;
    return *this;
  }

 private:
  FILE* f_;
};

const char kHead[] = "<?xml version=\"1.0\" ?>\n<Calib_Data>\n";
const std::string kMode =
    "<Mode ModeID=\"0\" DisplayID=\"0\" IsDefaultMode=\"1\" IsAppMode=\"0\" "
    "Name=\"m\" NumOfFeatures=\"1\" IsMerge=\"1\">";

// A well-formed file of about `bytes` bytes: modes of one small feature,
// as many as "NumModes" says.
void WriteModes(Writer& w, size_t bytes) {
  const std::string mode =
      "<Mode ModeID=\"7\" DisplayID=\"0\" IsDefaultMode=\"0\" IsAppMode=\"0\" "
      "Name=\"filler\" NumOfFeatures=\"1\" IsMerge=\"1\"><Feature "
      "FeatureType=\"2\" Disable=\"false\" "
      "DataSize=\"4\">01020304</Feature></Mode>\n";
  const size_t count = bytes / mode.size();
  w << kHead << "<Disp_Modes NumModes=\"" << std::to_string(count)
    << "\" DefaultMode=\"7\">\n";
  w.Repeat(mode, count);
  w << "</Disp_Modes>\n</Calib_Data>\n";
}

struct Outcome {
  int load = -1;
  bool read_modes = false;  // ReadModes gave a list
  int read_count = 0;
  bool enumerate = false;  // EnumerateModes gave a list
  bool get_mode = false;   // GetMode(0) gave a mode
  std::string name;        // name of mode 0 by GetMode
  std::string payload;     // payload of feature 3 of mode 0 by GetMode
  int pcc_packets = -1;    // packets of the top-level PCC LUT, -1 none
};

struct BadInput {
  const char* name;
  std::function<void(Writer&)> write;
  // Checks the outcome and the messages; returns what is wrong, or "".
  std::function<std::string(const Outcome&,
                            const velk::test::CaptureDebugHandler&)>
      check;
  // Memory the readers may take, as a multiple of the file's size.
  long factor = 3;

  friend void PrintTo(const BadInput& b, std::ostream* os) { *os << b.name; }
};

std::string Expect(bool ok, const std::string& what) {
  return ok ? "" : what + "; ";
}

std::vector<BadInput> Inputs() {
  return {
      {"File100MBNeverClosed",
       [](Writer& w) {
         w << kHead << "<Disp_Modes NumModes=\"1\">" << kMode
           << "<Feature FeatureType=\"3\" Disable=\"false\" DataSize=\"100\">";
         w.Repeat("0123456789ABCDEF", 100 * kMB / 16);
       },
       [](const Outcome& o, const velk::test::CaptureDebugHandler& log) {
         return Expect(o.load == -22, "load did not refuse") +
                Expect(log.Has('E', "refused: file too large"),
                       "no load message");
       }},
      {"File100MBOfModes", [](Writer& w) { WriteModes(w, 100 * kMB); },
       [](const Outcome& o, const velk::test::CaptureDebugHandler& log) {
         return Expect(o.load == -22, "load did not refuse") +
                Expect(log.Has('E', "refused: file too large"),
                       "no load message");
       }},
      // Below the loader's size bound, but 400,000 modes: the parser's own
      // nodes would take about seven times the text of a file this dense,
      // so the loader refuses it for its attribute count (ten a mode)
      // before parsing.
      {"File60MBOfModes", [](Writer& w) { WriteModes(w, 60 * kMB); },
       [](const Outcome& o, const velk::test::CaptureDebugHandler& log) {
         return Expect(o.load == -22, "load did not refuse") +
                Expect(log.Has('E', "refused: too many attributes"),
                       "no load message");
       }},
      {"Nested10000Deep",
       [](Writer& w) {
         w << kHead << "<Disp_Modes NumModes=\"1\">" << kMode;
         w.Repeat("<n>", 10000);
         w.Repeat("</n>", 10000);
         w << "</Mode></Disp_Modes></Calib_Data>\n";
       },
       [](const Outcome& o, const velk::test::CaptureDebugHandler& log) {
         return Expect(o.load == -22, "load did not refuse") +
                Expect(log.Has('I', "Couldn't load file."), "no load message");
       }},
      {"Attribute1MB",
       [](Writer& w) {
         w << kHead << "<Disp_Modes NumModes=\"1\"><Mode ModeID=\"0\" "
           << "NumOfFeatures=\"0\" Name=\"";
         w.Repeat("x", kMB);
         w << "\"/></Disp_Modes></Calib_Data>\n";
       },
       [](const Outcome& o, const velk::test::CaptureDebugHandler&) {
         return Expect(o.load == 0 && o.read_modes && o.enumerate && o.get_mode,
                       "a long name made a reader fail") +
                Expect(o.name == std::string(255, 'x'), "name not cut to 255");
       }},
      {"Count1MBOfDigits",
       [](Writer& w) {
         w << kHead << "<Disp_Modes NumModes=\"";
         w.Repeat("9", kMB);
         w << "\">" << kMode << "</Mode></Disp_Modes></Calib_Data>\n";
       },
       [](const Outcome& o, const velk::test::CaptureDebugHandler&) {
         return Expect(o.load == 0, "load failed") +
                Expect(
                    !o.read_modes || o.read_count <= 999,
                    "ReadModes made a list of " + std::to_string(o.read_count));
       }},
      // The parser looked for the ';' to the end of the text at every "&#":
      // 2 MiB took 16 s, the largest file would take hours.
      {"PayloadOfReferencesWithoutTheirEnd",
       [](Writer& w) {
         w << kHead << "<Disp_Modes NumModes=\"1\">" << kMode
           << "<Feature FeatureType=\"3\" Disable=\"false\" DataSize=\"4\">";
         w.Repeat("&#", kMB);
         w << "</Feature></Mode></Disp_Modes></Calib_Data>\n";
       },
       [](const Outcome& o, const velk::test::CaptureDebugHandler& log) {
         return Expect(o.load == -22, "load did not refuse") +
                Expect(log.Has('E', "refused: \"&#\" not followed by digits"),
                       "no load message");
       }},
      {"NameOfReferencesWithoutTheirEnd",
       [](Writer& w) {
         w << kHead << "<Disp_Modes NumModes=\"1\"><Mode ModeID=\"0\" "
           << "NumOfFeatures=\"0\" Name='";
         w.Repeat("&#", kMB / 2);
         w << "'/></Disp_Modes></Calib_Data>\n";
       },
       [](const Outcome& o, const velk::test::CaptureDebugHandler& log) {
         return Expect(o.load == -22, "load did not refuse") +
                Expect(log.Has('E', "refused: \"&#\" not followed by digits"),
                       "no load message");
       }},
      // 2.8 MB declaring 7 GB of zero-filled payloads, which ReadModes
      // allocated; one mode's 3.7 MB are within the bound.
      {"EmptyFeaturesOfTheLargestSize",
       [](Writer& w) {
         std::string features;
         for (int t = 0; t < 30; ++t) {
           features += "<Feature FeatureType=\"" + std::to_string(t) +
                       "\" DataSize=\"122023\"/>";
         }
         w << kHead << "<Disp_Modes NumModes=\"2000\">";
         for (int i = 0; i < 2000; ++i) {
           w << "<Mode ModeID=\"" << std::to_string(i)
             << "\" NumOfFeatures=\"1\">" << features << "</Mode>\n";
         }
         w << "</Disp_Modes></Calib_Data>\n";
       },
       [](const Outcome& o, const velk::test::CaptureDebugHandler& log) {
         return Expect(o.load == 0 && !o.read_modes && o.get_mode,
                       "ReadModes took the modes, or GetMode failed") +
                Expect(log.Has('E', "payload bytes one read allocates"),
                       "no payload message");
       },
       // The parser's nodes for 62,000 elements of few bytes each.
       10},
      {"HexWithOddCharacters",
       [](Writer& w) {
         w << kHead << "<Disp_Modes NumModes=\"1\">" << kMode
           << "<Feature FeatureType=\"3\" Disable=\"false\" DataSize=\"8\">"
           << "zZ!~ .gG-+aF09@`"
           << "</Feature></Mode></Disp_Modes></Calib_Data>\n";
       },
       [](const Outcome& o, const velk::test::CaptureDebugHandler&) {
         // 'z' 0x7A-0x37=0x43->3, 'Z'->3, '!' 0x21-0x30->1, '~'->7, ' '->0,
         // '.'->E, 'g'->0, 'G'->0, '-'->D, '+'->B, 'a'->A, 'F'->F, '0', '9',
         // '@'->9, '`'->9.
         return Expect(o.get_mode, "GetMode failed") +
                Expect(o.payload ==
                           std::string("\x33\x17\x0E\x00\xDB\xAF\x09\x99", 8),
                       "odd hex not decoded by the arithmetic");
       }},
      {"DataSizeAllOnes",
       [](Writer& w) {
         w << kHead << "<Disp_Modes NumModes=\"1\">" << kMode
           << "<Feature FeatureType=\"3\" Disable=\"false\" "
              "DataSize=\"4294967295\">"
           << "00112233"
           << "</Feature></Mode></Disp_Modes></Calib_Data>\n";
       },
       [](const Outcome& o, const velk::test::CaptureDebugHandler& log) {
         return Expect(!o.read_modes && !o.get_mode,
                       "a reader took the feature") +
                Expect(log.Has('E', "Invalid size or type. size:-1, type:3"),
                       "no size message");
       }},
      {"NumModesAllOnes",
       [](Writer& w) {
         w << kHead << "<Disp_Modes NumModes=\"2147483647\">" << kMode
           << "</Mode></Disp_Modes></Calib_Data>\n";
       },
       [](const Outcome& o, const velk::test::CaptureDebugHandler& log) {
         return Expect(o.load == 0 && !o.enumerate && !o.read_modes,
                       "a reader took 2147483647 modes") +
                Expect(log.Has('E', "Unexpedetly high number of modes"),
                       "no EnumerateModes message");
       }},
      {"NumPacketsAllOnes",
       [](Writer& w) {
         w << kHead
           << "<Luts NumLuts=\"1\"><Lut Type=\"0\" NumPackets=\"4294967295\">"
           << "00"
           << "</Lut></Luts></Calib_Data>\n";
       },
       [](const Outcome& o, const velk::test::CaptureDebugHandler& log) {
         return Expect(o.pcc_packets == -1, "a LUT of 4294967295 packets") +
                Expect(
                    log.Has('E', "Unexpectedly high number of PCC LUT packets"),
                    "no packets message");
       }},
  };
}

Outcome ReadEverything() {
  Outcome o;
  std::unique_ptr<orv::XmlDatabase> db(
      orv::XmlDatabase::Init(orv::kFileTypeGeneric, nullptr));
  o.load = db->LoadFile();
  if (o.load != 0) return o;
  std::unique_ptr<orv::DispModes> modes(db->ReadModes());
  o.read_modes = modes != nullptr;
  o.read_count = modes != nullptr ? modes->num_modes : 0;
  modes.reset();
  std::unique_ptr<orv::ModeInfoList> list(db->EnumerateModes());
  o.enumerate = list != nullptr;
  list.reset();
  if (orv::DispMode* mode = db->GetMode(0)) {
    o.get_mode = true;
    o.name = mode->mode_info.name;
    if (orv::DispFeature* f = mode->features[3]) {
      o.payload.assign(reinterpret_cast<char*>(f->raw_data), f->data_size);
    }
  }
  if (orv::DispLuts* luts = db->GetLuts()) {
    if (luts->luts[0] != nullptr)
      o.pcc_packets = luts->luts[0]->lut->num_packets;
  }
  return o;
}

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, EndsInAnOrderlyAnswerWithBoundedMemory) {
  velk::test::TempRoot root;
  root.MakeDir("/data/vendor/display");
  const std::string host = root.Host(kFile);
  {
    FILE* f = std::fopen(host.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    Writer w(f);
    GetParam().write(w);
    ASSERT_EQ(std::fclose(f), 0);
  }
  struct stat st;
  ASSERT_EQ(::stat(host.c_str(), &st), 0);
  const long file_kb = static_cast<long>(st.st_size / 1024);

  velk::test::ChildResult child = velk::test::RunInChild([&] {
    velk::test::ResetPeakRss();
    const long before_kb = velk::test::CurrentRssKb();
    velk::test::CaptureDebugHandler log(128);
    Outcome o = ReadEverything();
    const long grown_kb = velk::test::PeakRssKb() - before_kb;
    return std::to_string(grown_kb) + "\n" + GetParam().check(o, log);
  });
  ASSERT_TRUE(child.exited) << child.text;
  const size_t eol = child.text.find('\n');
  ASSERT_NE(eol, std::string::npos) << child.text;
  EXPECT_EQ(child.text.substr(eol + 1), "");
  const long grown_kb = std::stol(child.text.substr(0, eol));
  RecordProperty("file_kb", std::to_string(file_kb));
  RecordProperty("memory_growth_kb", std::to_string(grown_kb));
  // Valgrind's own bookkeeping makes the process far larger.
  if (std::getenv("VELK_UNDER_VALGRIND") != nullptr) return;
  EXPECT_LE(grown_kb, GetParam().factor * kAllocatorFactor * file_kb + kSlackKb)
      << "file " << file_kb << " kB, memory grew by " << grown_kb << " kB";
}

INSTANTIATE_TEST_SUITE_P(Files, BadInputTest, ::testing::ValuesIn(Inputs()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
