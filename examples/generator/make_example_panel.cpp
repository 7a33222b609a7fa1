// Writes the example device tree of the panel "demo": its generic, factory
// and user calibration files at their device paths under a directory.
//
//   velk-make-example DIR
//
// The files in examples/device come from this program; run it again after a
// change to the generator or the writer to regenerate them.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "examples/generator/calibration_generator.h"
#include "platform/fs.h"

namespace {

using velk::examples::ModeSpec;

constexpr char kPanel[] = "demo";

ModeSpec Mode(int id, const char* name, const char* range, const char* gamut,
              const char* quality, int intent) {
  ModeSpec s;
  s.mode_id = id;
  s.name = name;
  s.dynamic_range = range;
  s.color_gamut = gamut;
  s.picture_quality = quality;
  s.render_intent = intent;
  // The example carries the content of its 3D LUT and picture adjustment,
  // not the full room of their blocks, to keep the files small.
  s.gamut_payload_size = velk::examples::kGamut3DLutContentSize;
  s.pa_payload_size = velk::examples::kPaContentSize;
  return s;
}

std::vector<ModeSpec> GenericModes() {
  std::vector<ModeSpec> modes;
  modes.push_back(Mode(0, "Natural", "sdr", "native", "standard", -1));
  modes.back().is_default = true;
  modes.back().pcc_lut_packets = 4;  // a LUT set of its own
  modes.push_back(Mode(1, "sRGB", "sdr", "srgb", "standard", 0));
  modes.push_back(Mode(2, "Cinema", "sdr", "dcip3", "vivid", 1));
  modes.push_back(Mode(3, "HDR Cinema", "hdr", "dcip3", "vivid", 1));
  modes.back().hdr_blob = true;
  modes.push_back(Mode(4, "Game", "sdr", "srgb", "enhanced", 3));
  modes.back().game_blob = true;
  modes.back().is_merge = false;  // tuned by hand: keep its own tables
  // Same key as "sRGB": the service lists the first and drops this one.
  modes.push_back(Mode(5, "sRGB (legacy)", "sdr", "srgb", "standard", 0));
  modes.back().disable_dither = true;
  return modes;
}

std::vector<ModeSpec> FactoryModes() {
  std::vector<ModeSpec> modes;
  modes.push_back(Mode(1000, "Factory sRGB", "sdr", "srgb", "standard", 0));
  modes.push_back(Mode(1001, "Factory DCI-P3", "sdr", "dcip3", "vivid", 1));
  for (ModeSpec& s : modes) {
    s.hardware_features = false;
    s.merge_feature = true;
  }
  return modes;
}

std::vector<ModeSpec> UserModes() {
  std::vector<ModeSpec> modes;
  modes.push_back(Mode(2000, "My warm sRGB", "sdr", "srgb", "standard", 4));
  modes.back().is_default = true;
  return modes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velk-make-example DIR\n");
    return 2;
  }
  namespace fs = std::filesystem;
  fs::path root = fs::absolute(argv[1]);
  std::error_code ec;
  for (const char* dir :
       {"data/vendor/display", "vendor/etc", "mnt/vendor/persist/display"}) {
    fs::create_directories(root / dir, ec);
  }
  velk::platform::SetSysroot(root.string());

  struct File {
    orv::FileType type;
    orv::ModeType mode_type;
    std::vector<ModeSpec> specs;
    uint32_t seed;
  } files[] = {
      {orv::kFileTypeGeneric, orv::kModeTypeFactory, GenericModes(), 1},
      {orv::kFileTypeFactory, orv::kModeTypeFactory, FactoryModes(), 2},
      {orv::kFileTypeUser, orv::kModeTypeApp, UserModes(), 3},
  };
  for (File& f : files) {
    auto modes = velk::examples::BuildModes(f.specs, f.mode_type, f.seed);
    // The generic file carries the panel's colour-temperature LUT.
    if (f.type == orv::kFileTypeGeneric) {
      modes->color_temp_lut = velk::examples::ColourTemperatureLut();
    }
    if (velk::examples::WriteCalibration(f.type, kPanel, modes.get()) != 0) {
      std::fprintf(stderr, "velk-make-example: cannot write file type %d\n",
                   f.type);
      return 1;
    }
  }
  // The generic file ships read-only with the device: move it from the
  // writable copy to the vendor partition.
  fs::rename(root / "data/vendor/display/velk_calib_data_demo.xml",
             root / "vendor/etc/velk_calib_data_demo.xml", ec);
  if (ec) {
    std::fprintf(stderr, "velk-make-example: %s\n", ec.message().c_str());
    return 1;
  }
  return 0;
}
