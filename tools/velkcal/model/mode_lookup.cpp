// One mode of a panel by its id.
#include "tools/velkcal/model/mode_lookup.h"

#include <vector>

#include "tools/velkcal/formats/calibration/finding.h"
#include "tools/velkcal/model/panel_files.h"

namespace velkcal {

std::string FoundMode::Title() const {
  // A failed lookup has no mode, so its title is empty; ToJson has no such test and needs a found
  // mode.
  if (!mode) return "";
  return ModeTitle(KindOf(type), mode->mode_info.mode_id, mode->mode_info.name);
}

Json FoundMode::ToJson() const {
  Json j = Json::object();
  j["kind"] = KindName(KindOf(type));
  j["mode_id"] = mode->mode_info.mode_id;
  j["name"] = mode->mode_info.name;
  return j;
}

FoundMode FindPanelMode(Session& session, const std::string& mode_option,
                        const std::string& tree) {
  FoundMode found;
  const std::string in = tree.empty() ? "" : tree + ": ";
  const std::string* id_text = session.args().Value(mode_option);
  int id = 0;
  // A missing option and a value that is not a number end in the same usage error.
  if (id_text == nullptr || !ParseInt(*id_text, &id)) {
    found.exit_code =
        UsageFailure(session, "--" + mode_option + " needs a mode id");
    return found;
  }
  // The order is the priority: an id present in both the generic and the user file gives the
  // generic mode.
  std::vector<orv::FileType> sources = {
      orv::kFileTypeGeneric, orv::kFileTypeFactory, orv::kFileTypeUser};
  const std::string* from = session.args().Value("from");
  if (from != nullptr) {
    FileKind kind;
    if (!KindFromName(*from, &kind)) {
      found.exit_code =
          UsageFailure(session, "--from must be generic, factory or user");
      return found;
    }
    sources = {kind == FileKind::kFactory ? orv::kFileTypeFactory
               : kind == FileKind::kUser  ? orv::kFileTypeUser
                                          : orv::kFileTypeGeneric};
  }
  // Without a panel name there is no user file to look in.
  if (session.panel().empty()) {
    // With --from user and no panel name the list becomes empty, so both loops below are skipped
    // and the answer is "no mode ... in its user files".
    std::vector<orv::FileType> host;
    for (orv::FileType t : sources) {
      if (t != orv::kFileTypeUser) host.push_back(t);
    }
    sources = host;
  }
  for (orv::FileType t : sources) {
    found.mode = ReadOneMode(t, session.panel(), id);
    if (found.mode) {
      found.type = t;
      return found;
    }
  }
  // The files are checked for problems only after no source gave the mode, so a bad file does not
  // hide a mode found in another one. The first problem is reported in place of "no mode", which
  // would mislead when a file could not be read.
  for (orv::FileType t : sources) {
    std::string path;
    std::string problem =
        FileProblem(t, session.panel(), &session.logs(), &path);
    if (!problem.empty()) {
      found.exit_code = Fail(in + path, problem);
      return found;
    }
  }
  found.exit_code = Fail(
      in + PanelSubject(session.panel()),
      "no mode " + *id_text + " in its " +
          (from != nullptr ? *from : std::string("calibration")) + " files");
  return found;
}

}  // namespace velkcal
