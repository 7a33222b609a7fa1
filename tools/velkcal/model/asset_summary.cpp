// Summaries of hardware assets.
#include "tools/velkcal/model/asset_summary.h"

#include <cstdio>

#include "tools/velkcal/formats/gamma_table.h"
#include "tools/velkcal/model/code_words.h"
#include "tools/velkcal/support/bytes.h"
#include "tools/velkcal/support/quoting.h"

namespace velkcal {

namespace {

// Fills `c` from a record that has an `enable` switch and a `data` payload measured by sizeof. The
// static_cast checks nothing at run time, so T must be the type that belongs to the asset's name;
// ReadAssetContents makes that pairing.
template <typename T>
void Bytes(const velk::HwConfigPayload& a, AssetContents* c) {
  const T* r = static_cast<const T*>(a.config.get());
  c->kind = AssetContents::Kind::kBytes;
  c->has_enable = true;
  c->enable = r->enable;
  c->bytes = r->data;
  c->length = sizeof(r->data);
}

// Decided by the asset names alone: the gamut, gamma and intent codes play no part.
bool IsHdr(const velk::ColorMode& mode) {
  for (const std::string& n : mode.asset_names) {
    if (n == velk::kPostBlendHdrBlob) return true;
  }
  return false;
}

}  // namespace

// The name is the only tag that tells which type `config` points to, so each name must stay paired
// with its own record type. The result borrows from the record (`gamma`, `bytes`), so `a` must
// outlive it. A name not listed here leaves `c` at its defaults, which the callers handle as
// kUnknown.
AssetContents ReadAssetContents(const velk::HwConfigPayload& a) {
  AssetContents c;
  // Must come before the name tests, since every branch below reads through the pointer.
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
    // Both gamma tables share one record type. The typed pointer is kept because the callers need
    // three channels and the dither fields; `bytes` and `length` are not set for this kind.
    c.gamma = static_cast<const velk::GammaPostBlendConfig*>(a.config.get());
    c.kind = AssetContents::Kind::kGamma;
    c.has_enable = true;
    c.enable = c.gamma->enable;
  } else if (n == velk::kPostBlendDE) {
    const auto* r = static_cast<const velk::DETuningConfig*>(a.config.get());
    c.kind = AssetContents::Kind::kDetail;
    c.has_enable = true;
    c.enable = r->enable;
    // A second switch, separate from `enable`: AssetText shows `enable` in its state column and
    // this one among the details.
    c.de_enable = r->de_enable;
    c.bytes = r->params;
    c.length = sizeof(r->params);
  } else if (n == velk::kPostBlendHdrBlob) {
    const auto* r = static_cast<const velk::HdrConfig*>(a.config.get());
    // `has_enable` is not set for this blob, so its state is shown as "-" in text and null in
    // JSON.
    c.kind = AssetContents::Kind::kBlob;
    c.bytes = r->blob.data();
    c.length = r->blob.size();
  } else if (n == velk::kPostBlendGameBlob) {
    const auto* r = static_cast<const velk::GameConfig*>(a.config.get());
    c.kind = AssetContents::Kind::kBlob;
    c.has_enable = true;
    c.enable = r->enable;
    c.bytes = r->blob.data();
    // A blob's length is known only at run time, so it comes from size(), not from sizeof as with
    // the fixed payloads.
    c.length = r->blob.size();
  }
  return c;
}

std::string ColorModeText(const velk::ColorMode& mode) {
  std::string text =
      "gamut " + std::to_string(mode.gamut) + " (" +
      WordsText(GamutWords(mode.gamut)) + "), gamma " +
      std::to_string(mode.gamma) + " (" + WordsText(GammaWords(mode.gamma)) +
      "), intent " + std::to_string(mode.intent) + " " +
      Quoted(mode.intent_name) + ", " + (IsHdr(mode) ? "HDR" : "SDR");
  if (!mode.asset_names.empty()) {
    text += " [";
    for (size_t i = 0; i < mode.asset_names.size(); ++i) {
      // The separator goes before every name but the first: two names A and B give " [A, B]".
      text += (i > 0 ? ", " : "") + mode.asset_names[i];
    }
    text += "]";
  }
  return text;
}

Json ColorModeJson(const velk::ColorMode& mode) {
  Json j = Json::object();
  j["gamut"] = mode.gamut;
  // A code without known words gives an empty list here, where ColorModeText says "another gamut
  // word".
  j["gamut_words"] = GamutWords(mode.gamut);
  j["gamma"] = mode.gamma;
  j["gamma_words"] = GammaWords(mode.gamma);
  j["intent"] = mode.intent;
  j["intent_name"] = mode.intent_name;
  j["hdr"] = IsHdr(mode);
  j["asset_names"] = mode.asset_names;
  return j;
}

std::string AssetText(const velk::HwConfigPayload& asset) {
  AssetContents c = ReadAssetContents(asset);
  std::string what;
  switch (c.kind) {
    case AssetContents::Kind::kUnknown:
      // Two cases end in kUnknown, so the pointer is tested again to tell a missing record from an
      // unlisted name.
      what = asset.config == nullptr ? "no record" : "unknown record";
      break;
    case AssetContents::Kind::kBytes:
      what = "data " + std::to_string(c.length) + " bytes, crc32 " +
             Crc32Text(c.bytes, c.length);
      break;
    case AssetContents::Kind::kGamma: {
      const std::vector<uint32_t> tables[3] = {c.gamma->c0, c.gamma->c1,
                                               c.gamma->c2};
      what = ChannelSummary(tables);
      what += c.gamma->dither_enable
                  ? ", dither on, strength " +
                        std::to_string(c.gamma->dither_strength)
                  : ", dither off";
      break;
    }
    case AssetContents::Kind::kDetail:
      what = "de_enable " + std::to_string(c.de_enable) + ", params " +
             std::to_string(c.length) + " bytes, crc32 " +
             Crc32Text(c.bytes, c.length);
      break;
    case AssetContents::Kind::kBlob:
      what = "blob " + std::to_string(c.length) + " bytes, crc32 " +
             Crc32Text(c.bytes, c.length);
      break;
  }
  // The columns take 42 characters when the name fits in 18 and the size in 6 digits. A longer
  // name widens the line, and snprintf cuts it at 95 characters; `what` is appended afterwards, so
  // it is never cut.
  char line[96];
  std::snprintf(line, sizeof(line), "%-18s %6u bytes  %-8s ",
                asset.name.c_str(), asset.size,
                !c.has_enable ? "-"
                : c.enable    ? "enabled"
                              : "disabled");
  return line + what;
}

Json AssetJson(const velk::HwConfigPayload& asset) {
  AssetContents c = ReadAssetContents(asset);
  Json j = Json::object();
  j["name"] = asset.name;
  j["size"] = asset.size;
  // Null keeps "has no switch" apart from false, "switched off".
  j["enabled"] = c.has_enable ? Json(c.enable) : Json(nullptr);
  switch (c.kind) {
    case AssetContents::Kind::kUnknown:
      break;
    case AssetContents::Kind::kDetail:
      j["de_enable"] = c.de_enable;
      // A detail record also has a payload, so it goes on to get "data_size" and "crc32" like the
      // other two kinds.
      [[fallthrough]];
    case AssetContents::Kind::kBytes:
    case AssetContents::Kind::kBlob:
      j["data_size"] = c.length;
      j["crc32"] = Crc32Text(c.bytes, c.length);
      break;
    case AssetContents::Kind::kGamma: {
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
