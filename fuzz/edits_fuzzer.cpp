// Fuzz target: the two edits of path 0 agree on every file.
//
// The fuzzed bytes become the generic calibration file at path 0, alone in
// its directory. It is edited as the host storage's SaveModes does it, once
// with EditFile and once with EditFileToReplaceContent (which never parses
// what the root holds): two modes are added in place of the root's content
// and the document is saved. Both must end alike: the same results, the
// same messages, the same files in the directory, byte for byte. After the
// edit that replaces the content the root has no children. Each edit and
// save stays within its allocation budget for the file.
#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/allocation_budget.h"
#include "fuzz/fuzz_support.h"
#include "platform/fs.h"
#include "xmldb/xml_database.h"

namespace {

using velk::fuzz::Check;

constexpr char kDataDir[] = "/data/vendor/display";

// What one edit and save leave behind.
struct Outcome {
  int edit = 0;
  int add = 0;
  int save = 0;
  std::string messages;
  std::string files;  // each name and content, in name order
};

void ClearDataDir() {
  std::vector<std::string> names;
  velk::platform::ListDirectory(kDataDir, &names);
  for (const std::string& name : names) {
    std::remove(
        velk::platform::HostPath((std::string(kDataDir) + "/" + name).c_str())
            .c_str());
  }
}

std::string DataDirFiles() {
  std::vector<std::string> names;
  velk::platform::ListDirectory(kDataDir, &names);
  std::string out;
  for (const std::string& name : names) {
    const std::string host =
        velk::platform::HostPath((std::string(kDataDir) + "/" + name).c_str());
    std::string content;
    if (FILE* f = std::fopen(host.c_str(), "rb")) {
      char buf[65536];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        content.append(buf, n);
      std::fclose(f);
    }
    out += name + " " + std::to_string(content.size()) + "\n" + content + "\n";
  }
  return out;
}

Outcome EditAndSave(const uint8_t* data, size_t size, bool replace_content) {
  ClearDataDir();
  velk::fuzz::WriteDeviceFile(velk::fuzz::kGenericPath, data, size);
  velk::fuzz::TakeMessages();
  Outcome out;
  {
    velk::fuzz::AllocationBudget budget(
        replace_content ? "EditFileToReplaceContent and save"
                        : "EditFile and save",
        size);
    std::unique_ptr<orv::XmlDatabase> db(
        orv::XmlDatabase::Init(orv::kFileTypeGeneric, nullptr));
    Check(db != nullptr, "no database");
    out.edit =
        replace_content ? db->EditFileToReplaceContent() : db->EditFile();
    if (out.edit == 0) {
      Check(db->root_node_ != nullptr, "an edit began without a root");
      if (replace_content) {
        Check(db->root_node_->FirstChild() == nullptr,
              "the edit replacing the root's content loaded its children");
      }
      orv::DispModes modes(orv::kModeTypeFactory, 4, 2, new orv::DispMode[2]);
      modes.owns_modes = true;
      for (int i = 0; i < 2; ++i) {
        modes.modes[i].num_features = 0;
        modes.modes[i].mode_info.mode_id = 20 + i;
      }
      out.add = db->AddModes(&modes);
      out.save = db->SaveAndCloseFile();
    }
  }
  out.messages = velk::fuzz::TakeMessages();
  out.files = DataDirFiles();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velk::fuzz::SetUpOnce();
  velk::fuzz::RecordMessages();

  const Outcome full = EditAndSave(data, size, false);
  const Outcome replaced = EditAndSave(data, size, true);
  Check(full.edit == replaced.edit,
        "edit results differ: " + std::to_string(full.edit) + " / " +
            std::to_string(replaced.edit));
  Check(full.add == replaced.add, "AddModes results differ");
  Check(full.save == replaced.save, "save results differ");
  Check(full.messages == replaced.messages,
        "messages differ:\n--- EditFile\n" + full.messages +
            "--- EditFileToReplaceContent\n" + replaced.messages);
  Check(full.files == replaced.files,
        "files differ:\n--- EditFile\n" + full.files +
            "--- EditFileToReplaceContent\n" + replaced.files);
  return 0;
}
