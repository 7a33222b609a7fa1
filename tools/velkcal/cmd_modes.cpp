// velkcal modes: the colour modes of a panel exactly as a caller of the
// service gets them, with their hardware and software assets.
#include <cstdio>
#include <memory>

#include "combine/combine_mode_interface.h"
#include "platform/properties.h"
#include "service/velk_kez_interface.h"
#include "tools/velkcal/asset_summary.h"
#include "tools/velkcal/commands.h"
#include "tools/velkcal/panel_files.h"
#include "tools/velkcal/service_run.h"

namespace velkcal {

namespace {

// Runs one asset operation for one mode. The mode goes in and the assets come back through two
// local structures that the payloads only point to, so both structures have to stay alive until
// ProcessOps returns. RunModes calls this twice per mode, with a different operation each time.
int Assets(velk::VelkKezInterface* service, velk::VelkKezOps op,
           const velk::ColorMode& mode,
           std::vector<velk::HwConfigPayload>* assets) {
  velk::ModeRenderInputParams input;
  input.mode = mode;
  velk::HwConfigOutputParams output;
  velk::VelkKezPayload in;
  // A payload holds just a size and an address, so len and payload must describe the same
  // structure; the same holds for the output pair below.
  in.len = sizeof(input);
  in.payload = &input;
  velk::VelkKezPayload out;
  out.len = sizeof(output);
  out.payload = &output;
  // The assets are moved out before anyone looks at rc, so a failed call also replaces what
  // *assets held. The caller has to test the result before using them.
  int rc = service->ProcessOps(op, in, &out);
  *assets = std::move(output.hw_assets);
  return rc;
}

// One mode with the answers of both operations. RunModes fills the complete vector before
// printing, so a refusal at a later mode leaves no half-printed listing.
struct Listed {
  velk::ColorMode mode;
  std::vector<velk::HwConfigPayload> hardware;
  std::vector<velk::HwConfigPayload> software;
};

void PrintText(const std::string& panel, bool merging,
               const std::vector<Listed>& listed) {
  std::string text = PanelSubject(panel) + ": " +
                     std::to_string(listed.size()) + " colour mode" +
                     (listed.size() == 1 ? "" : "s") + ", merging " +
                     (merging ? "on" : "off") + "\n";
  for (size_t i = 0; i < listed.size(); ++i) {
    text += "\ncolour mode " + std::to_string(i) + ": " +
            ColorModeText(listed[i].mode) + "\n";
    // The pairs hold pointers to the two vectors, which avoids copying them, and both groups share
    // one loop. An empty group still gets its heading, followed by "none".
    const std::pair<const char*, const std::vector<velk::HwConfigPayload>*>
        groups[] = {{"hardware", &listed[i].hardware},
                    {"software", &listed[i].software}};
    for (const auto& g : groups) {
      text += std::string("  ") + g.first + " assets:";
      if (g.second->empty()) text += " none";
      text += "\n";
      for (const auto& a : *g.second) text += "    " + AssetText(a) + "\n";
    }
  }
  std::fputs(text.c_str(), stdout);
}

void PrintJson(const std::string& panel, bool merging,
               const std::vector<Listed>& listed) {
  JsonWriter w;
  w.BeginObject();
  w.Key("panel").String(panel);
  w.Key("merging").Bool(merging);
  w.Key("modes").BeginArray();
  for (size_t i = 0; i < listed.size(); ++i) {
    w.BeginObject();
    // The index is the position in the service's list, counted from 0, and matches the number in
    // the text output. It is not a mode id.
    w.Key("index").Uint(i);
    WriteColorModeMembers(listed[i].mode, &w);
    w.Key("hardware_assets").BeginArray();
    for (const auto& a : listed[i].hardware) WriteAssetJson(a, &w);
    w.EndArray();
    w.Key("software_assets").BeginArray();
    for (const auto& a : listed[i].software) WriteAssetJson(a, &w);
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  std::fputs(w.str().c_str(), stdout);
}

int RunModes(Session& session) {
  const std::string& panel = session.panel();
  // Merging is set up before the service is created, so the setting is in place when Init runs.
  // The returned flag is needed later just for the printed report.
  bool merging = SetUpMerging(session);
  HostRead generic;
  HostRead factory;
  // The two file results are not used further on. The call counts for its exit code, which ends
  // the command before the service is started.
  int rc = ReadPanelFiles(session, &generic, &factory);
  if (rc != kExitOk) return rc;

  std::unique_ptr<velk::VelkKezInterface> service(GetVelkKezInterface(2, 0));
  if (!service)
    return Fail(PanelSubject(panel), "the library gives no service");
  // The mark is taken right before Init, so the reason looked up after a failure comes from
  // messages logged since then and not from the file reading above.
  size_t mark = session.logs().Mark();
  rc = service->Init(panel);
  if (rc != 0) {
    std::string why = session.logs().FirstText(mark, 'S', 'E');
    // With no logged reason, why is empty and is itself the second branch, so the message simply
    // ends after the number, as in "failed with -1".
    return Fail(PanelSubject(panel),
                "the service's Init failed with " + std::to_string(rc) +
                    (!why.empty() ? ": " + WithoutSourceLine(why) : why));
  }
  velk::ColorModeList list;
  velk::VelkKezPayload request;
  request.prop = velk::kModesList;
  request.len = sizeof(list);
  request.payload = &list;
  rc = service->GetProperty(&request);
  if (rc != 0) {
    return Fail(PanelSubject(panel), "the service refuses the mode list (" +
                                         std::to_string(rc) + ")");
  }
  std::vector<Listed> listed;
  for (const velk::ColorMode& mode : list.modes) {
    Listed l;
    l.mode = mode;
    // The || stops at the first refusal, so the software operation is not asked for once the
    // hardware one has failed. One refused mode ends the whole command.
    if (Assets(service.get(), velk::kModeRenderIntent, mode, &l.hardware) !=
            0 ||
        Assets(service.get(), velk::kModeSwAssets, mode, &l.software) != 0) {
      return Fail(PanelSubject(panel),
                  "the service refuses the assets of " + ColorModeText(mode));
    }
    listed.push_back(std::move(l));
  }
  if (session.json()) {
    PrintJson(panel, merging, listed);
  } else {
    PrintText(panel, merging, listed);
  }
  return kExitOk;
}

}  // namespace

// The command is a function-local static, built at the first call, so the returned reference stays
// valid after the function returns.
const Command& ModesCommand() {
  static const Command command = {
      {"modes",
       "",
       "initialise the service for a panel and print every colour mode with "
       "its assets",
       "The service is used exactly as a caller uses it: GetVelkKezInterface"
       "(2, 0),\nInit(panel), the mode list, then both asset operations for "
       "each mode.\n--combine sets \"vendor.display.velk.mode_combine\" to 1 "
       "for this run, so that\nthe factory file's calibration is merged.",
       {RootOption(),
        PanelOption(),
        JsonOption(),
        {"combine", 0, "", "merge the factory modes (for this run)"}},
       0,
       0},
      RunModes};
  return command;
}

}  // namespace velkcal
