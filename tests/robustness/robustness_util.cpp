// What the robustness tests share.
#include "tests/robustness/robustness_util.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace velk::test {

namespace {

// Stores freshly made features in the slots without looking at what they held, so it expects a
// mode whose slots are still empty.
void FillMode(orv::DispMode* m, int id, const std::string& name,
              uint32_t payload, uint8_t salt) {
  m->mode_info.mode_id = id;
  std::snprintf(m->mode_info.name, sizeof(m->mode_info.name), "%s",
                name.c_str());
  std::snprintf(m->mode_info.color_gamut, sizeof(m->mode_info.color_gamut),
                "srgb");
  std::snprintf(m->mode_info.dynamic_range, sizeof(m->mode_info.dynamic_range),
                "sdr");
  // The type doubles as the index into features, so the two land in slots 2 and 8 while
  // num_features is 2, not 9.
  for (uint32_t type : {2u, 8u}) {
    orv::DispFeature* f =
        orv::DispFeature::Init(type, static_cast<int>(payload), false);
    for (uint32_t i = 0; i < payload; ++i) {
      // The sum is cut to its low byte: type 2, id 10, salt 9 and i = 3 give 21 + 2 + 10 + 9 = 42.
      // Two saves with the same ids therefore need different salts to differ in payload.
      f->raw_data[i] = static_cast<uint8_t>(i * 7 + type + id + salt);
    }
    m->features[type] = f;
  }
  m->num_features = 2;
}

// The key includes its colon, and n + 1 also skips the tab after it; stol then passes over the
// padding and stops before " kB". Gives -1 when no line starts with the key.
long StatusField(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(in, line)) {
    if (line.compare(0, n, key) == 0) return std::stol(line.substr(n + 1));
  }
  return -1;
}

}  // namespace

std::unique_ptr<orv::DispModes> MakeModes(orv::ModeType type, int first_id,
                                          int count, uint32_t payload,
                                          uint8_t salt,
                                          const std::string& prefix) {
  std::unique_ptr<orv::DispModes> modes(
      orv::DispModes::Init(type, first_id, count));
  for (int i = 0; i < count; ++i) {
    int id = first_id + i;
    FillMode(&modes->modes[i], id, prefix + " " + std::to_string(id), payload,
             salt);
    // Chosen by position, not by id: a list starting at id 10 has mode 10 as its default.
    modes->modes[i].mode_info.is_default_mode = i == 0;
    modes->modes[i].mode_info.is_app_mode = type == orv::kModeTypeApp;
  }
  return modes;
}

std::unique_ptr<orv::DispMode> MakeMode(int id, const std::string& name,
                                        uint32_t payload, uint8_t salt) {
  std::unique_ptr<orv::DispMode> mode(
      orv::DispMode::Init(orv::UserFeature(), orv::ModeInfo()));
  FillMode(mode.get(), id, name, payload, salt);
  return mode;
}

std::unique_ptr<orv::VelkHostXmlStorage> HostStorage(const char* panel) {
  return std::unique_ptr<orv::VelkHostXmlStorage>(
      orv::VelkHostXmlStorage::Init(panel, false));
}

std::unique_ptr<orv::VelkMobileXmlStorage> UserStorage(const char* panel) {
  return std::unique_ptr<orv::VelkMobileXmlStorage>(
      orv::VelkMobileXmlStorage::Init(panel));
}

int WriteHostFile(const char* panel) {
  auto modes = MakeModes(orv::kModeTypeFactory, 0, 3, 2000, 1);
  modes->color_temp_lut = orv::PccLut::Init(4);
  return HostStorage(panel)->SaveModes(modes.get());
}

int WriteUserFile(const char* panel) {
  auto storage = UserStorage(panel);
  for (int i = 0; i < 2; ++i) {
    // Both modes are filled with id -1 and salt 2, so their payloads are identical; only the name
    // and the default flag tell them apart.
    auto mode = MakeMode(-1, "app " + std::to_string(i), 2000, 2);
    mode->mode_info.is_default_mode = i == 0;
    // Stops at the first failure, whatever its code; a mode saved before it is not taken back.
    if (storage->SaveMode(mode.get()) != 0) return -22;
  }
  return 0;
}

const char* FsOpName(platform::FsOp op) {
  using platform::FsOp;
  // Without a default label, a compiler can warn when an FsOp has no name here.
  switch (op) {
    case FsOp::kStat:
      return "stat";
    case FsOp::kOpen:
      return "open";
    case FsOp::kWrite:
      return "write";
    case FsOp::kFsync:
      return "fsync";
    case FsOp::kClose:
      return "close";
    case FsOp::kRename:
      return "rename";
    case FsOp::kUnlink:
      return "unlink";
    case FsOp::kListDirectory:
      return "list directory";
    case FsOp::kReadLink:
      return "read link";
    case FsOp::kLink:
      return "link";
    case FsOp::kChmod:
      return "chmod";
    case FsOp::kChown:
      return "chown";
  }
  return "?";
}

long CurrentRssKb() { return StatusField("VmRSS:"); }
long PeakRssKb() { return StatusField("VmHWM:"); }

void ResetPeakRss() {
  std::ofstream clear("/proc/self/clear_refs");
  // On Linux, writing 5 resets VmHWM to the current VmRSS. The stream is flushed when it is
  // destroyed, so the write is made before the function returns.
  clear << "5";
}

}  // namespace velk::test
