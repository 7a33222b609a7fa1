// Fuzz target: Init through the streaming reader and through the document
// reader, over the same two files, must be the same Init.
//
// The fuzzed bytes are split at the first kFactoryMarker into the generic
// and the factory calibration file of the panel-independent names (no
// marker: no factory file); the first byte's low bit turns mode merging on,
// and its next three bits choose the size of the streaming reader's pieces
// (from one byte up), so that short inputs cross piece and part boundaries
// anywhere.
// For each reader the service is initialised, its modes listed, both
// operations run on every mode and the dither property fetched after each,
// and every message of both log channels is recorded. The two runs must
// give the same result, the same modes, the same bytes of every asset and
// the same messages (the service's source lines and list addresses aside).
#include <cctype>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/android_log.h"
#include "platform/debug_handler.h"
#include "platform/properties.h"
#include "service/velk_kez_interface.h"
#include "xmldb/streaming_mode_reader.h"

namespace {

using velk::fuzz::Check;

// What differs from one run to the next in a message: the source line of
// the service's messages ("():123 "), the address of a mode list
// ("_modes = 5f3a...", kept when it is zero) and those printed as "%pK".
std::string Normalised(std::string text) {
  const size_t line = text.find("():");
  if (line != std::string::npos) {
    size_t end = line + 3;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    text.erase(line + 3, end - line - 3);
  }
  for (size_t at = text.find("_modes = "); at != std::string::npos;
       at = text.find("_modes = ", at + 1)) {
    const size_t begin = at + 9;
    size_t end = begin;
    while (end < text.size() &&
           std::isxdigit(static_cast<unsigned char>(text[end])) != 0)
      ++end;
    const std::string digits = text.substr(begin, end - begin);
    if (digits.find_first_not_of('0') != std::string::npos)
      text.replace(begin, end - begin, "ADDRESS");
  }
  // Addresses printed with "%pK".
  for (size_t at = text.find("0x"); at != std::string::npos;
       at = text.find("0x", at + 2)) {
    size_t end = at + 2;
    while (end < text.size() &&
           std::isxdigit(static_cast<unsigned char>(text[end])) != 0)
      ++end;
    if (end < text.size() && text[end] == 'K')
      text.replace(at + 2, end - at - 2, "ADDRESS");
  }
  return text;
}

// Every message of both channels, in order, into one record.
class Recorder : public display::DebugHandler {
 public:
  explicit Recorder(std::string* out) : out_(out) {
    previous_ = display::DebugHandler::debug_handler_;
    display::DebugHandler::debug_handler_ = this;
    velk::platform::SetLogSink([this](int prio, const char*, const char* msg) {
      Add(static_cast<char>('0' + prio), msg);
    });
  }
  ~Recorder() override {
    velk::platform::SetLogSink([](int, const char*, const char*) {});
    display::DebugHandler::debug_handler_ = previous_;
  }
  void ErrorV(const char* f, va_list a) override { AddV('E', f, a); }
  void WarningV(const char* f, va_list a) override { AddV('W', f, a); }
  void InfoV(const char* f, va_list a) override { AddV('I', f, a); }
  void DebugV(const char* f, va_list a) override { AddV('D', f, a); }

 private:
  void AddV(char level, const char* format, va_list args) {
    char buf[2048];
    std::vsnprintf(buf, sizeof(buf), format, args);
    Add(level, buf);
  }
  void Add(char level, const char* text) {
    *out_ += level;
    *out_ += ' ';
    *out_ += Normalised(text);
    *out_ += '\n';
  }

  std::string* out_;
  display::DebugHandler* previous_;
};

void AddInt(std::string* out, const char* what, long long value) {
  *out += what;
  *out += '=';
  *out += std::to_string(value);
  *out += '\n';
}

void AddBytes(std::string* out, const void* data, size_t size) {
  static const char kHex[] = "0123456789ABCDEF";
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    *out += kHex[bytes[i] >> 4];
    *out += kHex[bytes[i] & 0x0F];
  }
}

// Every asset with the bytes of its record; the records that hold strings
// or tables with their content rather than the bytes of the objects, which
// hold addresses.
void AddAssets(std::string* out, const velk::HwConfigOutputParams& params) {
  for (const velk::HwConfigPayload& a : params.hw_assets) {
    *out += "asset " + a.name + " " + std::to_string(a.size) + " ";
    Check(a.config != nullptr, "asset without a record");
    if (a.name == velk::kPostBlendHdrBlob) {
      const auto* hdr = static_cast<const velk::HdrConfig*>(a.config.get());
      AddBytes(out, hdr->blob.data(), hdr->blob.size());
    } else if (a.name == velk::kPostBlendGameBlob) {
      const auto* game = static_cast<const velk::GameConfig*>(a.config.get());
      *out += game->enable ? "enabled " : "disabled ";
      AddBytes(out, game->blob.data(), game->blob.size());
    } else if (a.name == velk::kPostBlendGc || a.name == velk::kPostBlendIgc) {
      const auto* g =
          static_cast<const velk::GammaPostBlendConfig*>(a.config.get());
      *out += g->enable ? "enabled " : "disabled ";
      for (const std::vector<uint32_t>* c : {&g->c0, &g->c1, &g->c2}) {
        AddBytes(out, c->data(), c->size() * sizeof(uint32_t));
        *out += ' ';
      }
      *out += std::to_string(g->dither_enable) + " " +
              std::to_string(g->dither_strength) + " " + std::get<0>(g->caps) +
              " " + std::to_string(std::get<1>(g->caps)) + " " +
              std::to_string(std::get<2>(g->caps).first) + " " +
              std::to_string(std::get<2>(g->caps).second);
    } else {
      AddBytes(out, a.config.get(), a.size);
    }
    *out += '\n';
  }
}

// Everything a caller sees of an Init through `reader`, as text.
std::string InitThrough(orv::ModesOnceReader reader) {
  orv::SetModesOnceReader(reader);
  std::string seen;
  std::unique_ptr<velk::VelkKezInterface> service(GetVelkKezInterface(2, 0));
  Check(service != nullptr, "no service");
  {
    Recorder recorder(&seen);
    AddInt(&seen, "init", service->Init(""));
  }
  velk::ColorModeList list;
  AddInt(&seen, "list",
         velk::fuzz::GetPropertyInto(service.get(), velk::kModesList, &list));
  for (const velk::ColorMode& mode : list.modes) {
    AddInt(&seen, "gamut", mode.gamut);
    AddInt(&seen, "gamma", mode.gamma);
    AddInt(&seen, "intent", mode.intent);
    seen += "intent_name " + mode.intent_name + "\n";
    for (const std::string& name : mode.asset_names) seen += name + "\n";
    for (const velk::VelkKezOps op :
         {velk::kModeRenderIntent, velk::kModeSwAssets}) {
      velk::HwConfigOutputParams out;
      AddInt(&seen, "ops", velk::fuzz::ModeOps(service.get(), op, mode, &out));
      AddAssets(&seen, out);
    }
    velk::HwConfigOutputParams dither;
    AddInt(&seen, "dither",
           velk::fuzz::GetPropertyInto(service.get(), velk::kPbDitherHwConfig,
                                       &dither));
    AddAssets(&seen, dither);
  }
  AddInt(&seen, "deinit", service->DeInit());
  return seen;
}

// The first line where the two records part, for the report.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t line = a.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t begin = line == std::string::npos ? 0 : line + 1;
  return "document: " + a.substr(begin, a.find('\n', begin) - begin) +
         "\nstreaming: " + b.substr(begin, b.find('\n', begin) - begin);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velk::fuzz::SetUpOnce();
  const bool merge = size > 0 && (data[0] & 1) != 0;
  Check(
      property_set("vendor.display.velk.mode_combine", merge ? "1" : "0") == 0,
      "cannot set merging");

  static constexpr size_t kPieceBytes[] = {0, 1, 2, 3, 16, 61, 256, 4093};
  orv::SetModesOncePieceBytes(size > 0 ? kPieceBytes[(data[0] >> 1) & 7] : 0);

  velk::fuzz::WritePanelFiles(data, size);

  const std::string document = InitThrough(orv::ModesOnceReader::kDocument);
  const std::string streaming = InitThrough(orv::ModesOnceReader::kStreaming);
  orv::SetModesOnceReader(orv::ModesOnceReader::kStreaming);
  if (document != streaming) {
    velk::fuzz::Fail("the readers differ\n" +
                     FirstDifference(document, streaming));
  }
  return 0;
}
