// Throughput of the database's hex codec on one 3D LUT payload, beside
// memcpy of the same number of text bytes. Encoding is measured twice: the
// codec alone into a buffer that stays, and the writer's whole step, which
// also allocates the text and has TinyXML-2 make a text node of its own
// copy: two blocks of 236 KB and a second pass over the text per call,
// whose cost depends on the allocator's state (blocks of that size can be
// mapped and faulted anew on every call).
#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>
#include <vector>

#include "bench/benchmarks.h"
#include "bench/corpus.h"
#include "examples/generator/calibration_generator.h"
#include "xmldb/hex_codec.h"
#include "xmldb/xml_database.h"

namespace velk::bench {

namespace {

constexpr unsigned int kPayloadBytes = examples::kGamutPayloadSize;
constexpr int64_t kTextBytes = 2 * int64_t{kPayloadBytes};

std::vector<unsigned char> RandomPayload() {
  std::mt19937 rng(0x3d1u);
  std::vector<unsigned char> bytes(kPayloadBytes);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng() & 0xff);
  return bytes;
}

// The text form the writer produces, made here independently so that the
// decoder's result can be checked.
std::string HexText(const std::vector<unsigned char>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0xf]);
  }
  return text;
}

void HexDecode(benchmark::State& state) {
  const std::vector<unsigned char> bytes = RandomPayload();
  const std::string text = HexText(bytes);
  std::vector<unsigned char> out(kPayloadBytes);
  orv::XmlDatabase db(orv::kFileTypeGeneric);
  for (auto _ : state) {
    db.ConvertCharArrayToUINT8Array(text.c_str(), kPayloadBytes, out.data());
    benchmark::ClobberMemory();
  }
  if (out != bytes) state.SkipWithError("decoded bytes differ");
  state.SetBytesProcessed(state.iterations() * kTextBytes);
}

void HexEncode(benchmark::State& state) {
  const std::vector<unsigned char> bytes = RandomPayload();
  const std::string expected = HexText(bytes);
  std::string text(kTextBytes, '\0');
  for (auto _ : state) {
    orv::HexEncode(bytes.data(), kPayloadBytes, text.data());
    benchmark::ClobberMemory();
  }
  if (text != expected) state.SkipWithError("encoded text differs");
  state.SetBytesProcessed(state.iterations() * kTextBytes);
}

void HexEncodeNewText(benchmark::State& state,
                      const std::string& scratch_root) {
  std::vector<unsigned char> bytes = RandomPayload();
  const std::string expected = HexText(bytes);
  UseRoot(scratch_root);
  std::unique_ptr<orv::XmlDatabase> db(
      orv::XmlDatabase::Init(orv::kFileTypeGeneric, kPanel));
  if (!db || db->EditFile() != 0) {
    state.SkipWithError("no document to make text nodes in");
    return;
  }
  bool made = true;
  for (auto _ : state) {
    tinyxml2::XMLText* node =
        db->ConvertUINT8ArrayToCharArray(bytes.data(), kPayloadBytes);
    made = made && node != nullptr;
    // The node is not attached: free it, or the document would hold every
    // text made here.
    if (node != nullptr) db->doc_->DeleteNode(node);
  }
  tinyxml2::XMLText* node =
      db->ConvertUINT8ArrayToCharArray(bytes.data(), kPayloadBytes);
  if (!made || node == nullptr || expected != node->Value()) {
    state.SkipWithError("encoded text differs");
  }
  state.SetBytesProcessed(state.iterations() * kTextBytes);
}

void Memcpy(benchmark::State& state) {
  std::vector<unsigned char> from(kTextBytes, 'A');
  std::vector<unsigned char> to(kTextBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kTextBytes);
}

}  // namespace

void RegisterCodec(const std::string& scratch_root) {
  std::error_code ec;
  std::filesystem::create_directories(scratch_root + "/data/vendor/display",
                                      ec);
  benchmark::RegisterBenchmark("HexDecode", HexDecode);
  benchmark::RegisterBenchmark("HexEncode", HexEncode);
  benchmark::RegisterBenchmark("HexEncodeNewText", HexEncodeNewText,
                               scratch_root);
  benchmark::RegisterBenchmark("Memcpy", Memcpy);
}

}  // namespace velk::bench
