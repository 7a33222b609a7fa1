// Summaries of hardware assets.
#include "tools/velkcal/model/asset_summary.h"

#include <cstdio>

#include "tools/velkcal/formats/gamma_table.h"
#include "tools/velkcal/support/bytes.h"

namespace velkcal {

namespace {

// What a record holds, read by the asset's name: the name says which
// configuration record `config` points to.
struct Contents {
  enum class Kind {
    kUnknown,
    kBytes,
    kGamma,
    kDetail,
    kBlob
  } kind = Kind::kUnknown;
  bool has_enable = false;
  bool enable = false;
  const void* bytes = nullptr;  // kBytes, kDetail, kBlob
  size_t length = 0;
  const velk::GammaPostBlendConfig* gamma = nullptr;
  uint32_t de_enable = 0;
};

template <typename T>
void Bytes(const velk::HwConfigPayload& a, Contents* c) {
  const T* r = static_cast<const T*>(a.config.get());
  c->kind = Contents::Kind::kBytes;
  c->has_enable = true;
  c->enable = r->enable;
  c->bytes = r->data;
  c->length = sizeof(r->data);
}

Contents Read(const velk::HwConfigPayload& a) {
  Contents c;
  if (a.config == nullptr) return c;
  const std::string& n = a.name;
  if (n == velk::kPostBlendPcc) {
    Bytes<velk::PccConfig>(a, &c);
  } else if (n == velk::kPostBlendGamut) {
    Bytes<velk::GamutConfig>(a, &c);
  } else if (n == velk::kPostBlendPa) {
    Bytes<velk::PaConfig>(a, &c);
  } else if (n == velk::kPostBlendDither) {
    Bytes<velk::DitherConfig>(a, &c);
  } else if (n == velk::kPostBlendPaDither) {
    Bytes<velk::PaDitherConfig>(a, &c);
  } else if (n == velk::kPostBlendIgc || n == velk::kPostBlendGc) {
    c.gamma = static_cast<const velk::GammaPostBlendConfig*>(a.config.get());
    c.kind = Contents::Kind::kGamma;
    c.has_enable = true;
    c.enable = c.gamma->enable;
  } else if (n == velk::kPostBlendDE) {
    const auto* r = static_cast<const velk::DETuningConfig*>(a.config.get());
    c.kind = Contents::Kind::kDetail;
    c.has_enable = true;
    c.enable = r->enable;
    c.de_enable = r->de_enable;
    c.bytes = r->params;
    c.length = sizeof(r->params);
  } else if (n == velk::kPostBlendHdrBlob) {
    const auto* r = static_cast<const velk::HdrConfig*>(a.config.get());
    c.kind = Contents::Kind::kBlob;
    c.bytes = r->blob.data();
    c.length = r->blob.size();
  } else if (n == velk::kPostBlendGameBlob) {
    const auto* r = static_cast<const velk::GameConfig*>(a.config.get());
    c.kind = Contents::Kind::kBlob;
    c.has_enable = true;
    c.enable = r->enable;
    c.bytes = r->blob.data();
    c.length = r->blob.size();
  }
  return c;
}

bool IsHdr(const velk::ColorMode& mode) {
  for (const std::string& n : mode.asset_names) {
    if (n == velk::kPostBlendHdrBlob) return true;
  }
  return false;
}

}  // namespace

std::string ColorModeText(const velk::ColorMode& mode) {
  std::string text = "gamut " + std::to_string(mode.gamut) + ", gamma " +
                     std::to_string(mode.gamma) + ", intent " +
                     std::to_string(mode.intent) + " \"" + mode.intent_name +
                     "\", " + (IsHdr(mode) ? "HDR" : "SDR");
  if (!mode.asset_names.empty()) {
    text += " [";
    for (size_t i = 0; i < mode.asset_names.size(); ++i) {
      text += (i > 0 ? ", " : "") + mode.asset_names[i];
    }
    text += "]";
  }
  return text;
}

Json ColorModeJson(const velk::ColorMode& mode) {
  Json j = Json::object();
  j["gamut"] = mode.gamut;
  j["gamma"] = mode.gamma;
  j["intent"] = mode.intent;
  j["intent_name"] = mode.intent_name;
  j["hdr"] = IsHdr(mode);
  j["asset_names"] = mode.asset_names;
  return j;
}

std::string AssetText(const velk::HwConfigPayload& asset) {
  Contents c = Read(asset);
  std::string what;
  switch (c.kind) {
    case Contents::Kind::kUnknown:
      what = asset.config == nullptr ? "no record" : "unknown record";
      break;
    case Contents::Kind::kBytes:
      what = "data " + std::to_string(c.length) + " bytes, crc32 " +
             Crc32Text(c.bytes, c.length);
      break;
    case Contents::Kind::kGamma: {
      const std::vector<uint32_t> tables[3] = {c.gamma->c0, c.gamma->c1,
                                               c.gamma->c2};
      what = ChannelSummary(tables);
      what += c.gamma->dither_enable
                  ? ", dither on, strength " +
                        std::to_string(c.gamma->dither_strength)
                  : ", dither off";
      break;
    }
    case Contents::Kind::kDetail:
      what = "de_enable " + std::to_string(c.de_enable) + ", params " +
             std::to_string(c.length) + " bytes, crc32 " +
             Crc32Text(c.bytes, c.length);
      break;
    case Contents::Kind::kBlob:
      what = "blob " + std::to_string(c.length) + " bytes, crc32 " +
             Crc32Text(c.bytes, c.length);
      break;
  }
  char line[96];
  std::snprintf(line, sizeof(line), "%-18s %6u bytes  %-8s ",
                asset.name.c_str(), asset.size,
                !c.has_enable ? "-"
                : c.enable    ? "enabled"
                              : "disabled");
  return line + what;
}

Json AssetJson(const velk::HwConfigPayload& asset) {
  Contents c = Read(asset);
  Json j = Json::object();
  j["name"] = asset.name;
  j["size"] = asset.size;
  j["enabled"] = c.has_enable ? Json(c.enable) : Json(nullptr);
  switch (c.kind) {
    case Contents::Kind::kUnknown:
      break;
    case Contents::Kind::kDetail:
      j["de_enable"] = c.de_enable;
      [[fallthrough]];
    case Contents::Kind::kBytes:
    case Contents::Kind::kBlob:
      j["data_size"] = c.length;
      j["crc32"] = Crc32Text(c.bytes, c.length);
      break;
    case Contents::Kind::kGamma: {
      const std::vector<uint32_t> tables[3] = {c.gamma->c0, c.gamma->c1,
                                               c.gamma->c2};
      j["table"] = TableJson(tables, std::nullopt, c.gamma->dither_enable,
                             c.gamma->dither_strength);
      break;
    }
  }
  return j;
}

}  // namespace velkcal
