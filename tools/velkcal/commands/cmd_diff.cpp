// velkcal diff A.xml B.xml: what changed between two versions of a
// calibration file, mode by mode; velkcal diff --root OLD --root NEW
// --panel NAME: what the device offers differently, colour mode by colour
// mode. Exit 0 when they are the same, 1 when they differ, 2 on a usage
// error or a file or tree that cannot be read, as diff(1) does.
#include <cstdio>

#include "platform/fs.h"
#include "tools/velkcal/commands/commands.h"
#include "tools/velkcal/diff/diff_render.h"
#include "tools/velkcal/diff/mode_diff.h"
#include "tools/velkcal/diff/panel_diff.h"
#include "tools/velkcal/model/file_read.h"
#include "tools/velkcal/model/service_run.h"
#include "tools/velkcal/support/json_out.h"
#include "tools/velkcal/support/quoting.h"

namespace velkcal {

namespace {

// diff(1)'s status for trouble, which a difference must not be taken for.
constexpr int kExitTrouble = 2;

// Turns the marker for "no default" into a word, so that the marker's number never appears in a
// change. A file that gains default mode 3 shows "none" before and "3" after.
std::string DefaultText(int id) {
  return id == kNoDefault ? std::string("none") : std::to_string(id);
}

// Gives the comparison a list of plain pointers in file order. The modes still belong to contents,
// which must outlive the list and whatever is derived from it.
std::vector<const orv::DispMode*> Modes(const FileContents& contents) {
  std::vector<const orv::DispMode*> modes;
  for (const auto& m : contents.modes) modes.push_back(m.get());
  return modes;
}

Json FileJson(const std::string& file, FileKind kind,
              const FileContents& contents) {
  Json j;
  j["path"] = file;
  j["kind"] = KindName(kind);
  j["num_modes"] = contents.modes.size();
  // Null stands for a file without a default mode, so a reader of the JSON need not know the
  // marker value.
  j["default_mode"] = contents.default_mode == kNoDefault
                          ? Json(nullptr)
                          : Json(contents.default_mode);
  return j;
}

// Reads both files in full, compares the mode lists and then the values that belong to the file
// itself, and prints both results together. RunDiff has made sure that there are exactly two
// files.
int RunFileDiff(Session& session) {
  const std::vector<std::string>& files = session.args().positional();
  FileKind kinds[2] = {KindFromPath(files[0]), KindFromPath(files[1])};
  const std::string* type = session.args().Value("type");
  if (type != nullptr) {
    // --type overrides both kinds at once. Without it each file keeps the kind that its own path
    // suggests, so the two may differ.
    if (!KindFromName(*type, &kinds[0])) {
      return UsageFailure(session, "--type must be generic, factory or user");
    }
    kinds[1] = kinds[0];
  }
  FileContents contents[2];
  for (int i = 0; i < 2; ++i) {
    std::string reason;
    if (!ReadCalibrationFile(session, files[i], kinds[i], &contents[i],
                             &reason)) {
      // Stops at the first file that cannot be read and returns kExitTrouble, so that a script
      // does not mistake a failed read for a difference.
      return Fail(files[i], reason, kExitTrouble);
    }
  }
  const ModeListDelta delta =
      CompareModeLists(Modes(contents[0]), Modes(contents[1]));
  // Collects what belongs to no single mode: the default mode and the top-level LUT set.
  // ModeListDelta does not carry these, so they are kept beside it.
  std::vector<Change> file_changes;
  if (contents[0].default_mode != contents[1].default_mode) {
    file_changes.push_back({"DefaultMode",
                            DefaultText(contents[0].default_mode),
                            DefaultText(contents[1].default_mode)});
  }
  for (const Change& c :
       CompareLutSets(contents[0].top_luts.get(), contents[1].top_luts.get())) {
    // The prefix sets these apart from the LUT changes that are reported within a mode.
    file_changes.push_back({"top-level " + c.what, c.before, c.after});
  }
  // Both parts have to be free of changes. Two files with equal modes but DefaultMode 1 and 2 give
  // one entry in file_changes, so they count as different and the status is kExitFinding.
  const bool same = delta.Same() && file_changes.empty();
  if (session.json()) {
    Json doc = JsonDocument("diff");
    doc["before"] = FileJson(files[0], kinds[0], contents[0]);
    doc["after"] = FileJson(files[1], kinds[1], contents[1]);
    doc["same"] = same;
    doc["counts"] = CountsJson(delta);
    doc["file_changes"] = ChangesJson(file_changes);
    doc["modes"] = ModeDeltasJson(delta);
    PrintJson(doc);
  } else {
    std::string text = ModeListDeltaText(delta, file_changes, 0);
    text += files[0] + " -> " + files[1] + ": " +
            DeltaCounts(delta.same, delta.changed, delta.renamed, delta.removed,
                        delta.added, "mode") +
            (file_changes.empty() ? "" : ", the file's own values changed") +
            "\n";
    std::fputs(text.c_str(), stdout);
  }
  return same ? kExitOk : kExitFinding;
}

// diff FILE --mode A --against B: two modes of one file compared as two
// versions of one mode, say a mode and the copy it was made from.
int RunModeDiff(Session& session) {
  const Args& args = session.args();
  const std::string& file = args.positional()[0];
  int ids[2] = {0, 0};
  const char* const options[2] = {"mode", "against"};
  // Each option is needed, and the message names the one at fault. RunDiff comes here as soon as
  // either is given, so --mode 2 alone ends with the complaint about --against.
  for (int i = 0; i < 2; ++i) {
    const std::string* text = args.Value(options[i]);
    if (text == nullptr || !ParseInt(*text, &ids[i])) {
      return UsageFailure(session,
                          std::string("--") + options[i] +
                              " needs a mode id (--mode A --against B)");
    }
  }
  FileKind kind = KindFromPath(file);
  const std::string* type = args.Value("type");
  if (type != nullptr && !KindFromName(*type, &kind)) {
    return UsageFailure(session, "--type must be generic, factory or user");
  }
  // Both modes come from this single read, and the pointers in modes refer into it, so it has to
  // live until the comparison is printed.
  FileContents contents;
  std::string reason;
  if (!ReadCalibrationFile(session, file, kind, &contents, &reason)) {
    return Fail(file, reason, kExitTrouble);
  }
  const orv::DispMode* modes[2] = {nullptr, nullptr};
  // Index 0 belongs to --mode and index 1 to --against here and in titles. The output swaps them,
  // since --against plays the part of the old version.
  Json found[2];
  std::string titles[2];
  for (int i = 0; i < 2; ++i) {
    modes[i] = ModeWithId(contents.modes, ids[i]);
    // An id that the file does not have means there is nothing to compare, so it ends with
    // kExitTrouble and not with the status for a difference.
    if (modes[i] == nullptr) {
      return Fail(
          file, "no mode " + std::to_string(ids[i]) + " (--" + options[i] + ")",
          kExitTrouble);
    }
    found[i]["kind"] = KindName(kind);
    found[i]["mode_id"] = ids[i];
    found[i]["name"] = modes[i]->mode_info.name;
    titles[i] = "mode " + std::to_string(ids[i]) + " " +
                Quoted(modes[i]->mode_info.name);
  }
  // The first is the one compared against: the text reads "B -> A" as
  // the file diff reads "old -> new".
  const ModeDelta delta = CompareModes(*modes[1], *modes[0]);
  const bool same = delta.kind == DeltaKind::kSame;
  if (session.json()) {
    Json doc = JsonDocument("diff");
    doc["before"] = found[1];
    doc["after"] = found[0];
    doc["same"] = same;
    doc["mode"] = ModeDeltaJson(delta);
    PrintJson(doc);
  } else {
    std::string text = ModeDeltaBody(delta, 2);
    // The name change is put in front of the body separately. This relies on it being the first
    // attribute change of a renamed delta, an order that CompareModes has to keep.
    if (delta.renamed()) {
      text = "  " + ChangeText(delta.attributes.front()) + "\n" + text;
    }
    // The heading goes on last because it must come first in the output. It names the file once
    // and both modes, the --against one on the left.
    text = file + ": " + titles[1] + " -> " + titles[0] + ": " +
           (same ? std::string("the same") : ModeChangeName(delta)) + "\n" +
           text;
    std::fputs(text.c_str(), stdout);
  }
  return same ? kExitOk : kExitFinding;
}

// The model of the session's panel under `root`; false after the reason.
bool ModelUnder(Session& session, const std::string& root, PanelModel* model) {
  // The sysroot is a setting of the whole process, not an argument, so the models have to be
  // loaded one after the other, each under its own root.
  velk::platform::SetSysroot(HostRoot(root));
  int rc = LoadPanelModel(session, ModelOptions(), model);
  // Runs whether or not the load succeeded, which is why the result is held in rc first. Returning
  // straight from a failed load would leave later file access pointing at the other tree.
  session.RestoreRoot();
  return rc == kExitOk;
}

// Loads a model for each tree, compares them, and prints the warnings of both along with the
// result. RunDiff calls it only with exactly two roots, so the indexing below needs no check.
int RunPanelDiff(Session& session) {
  const std::vector<std::string> roots = session.args().Values("root");
  PanelModel models[2];
  for (int i = 0; i < 2; ++i) {
    if (!ModelUnder(session, roots[static_cast<size_t>(i)], &models[i])) {
      // One tree that does not load ends the run, since a comparison with an empty model would
      // show everything as added or removed.
      return kExitTrouble;
    }
  }
  const PanelDelta delta = ComparePanelModels(models[0], models[1]);
  Json warnings = Json::array();
  for (int i = 0; i < 2; ++i) {
    // Prefixes each warning with its tree, because the same panel and the same device paths occur
    // in both and a bare warning would not say which one is meant.
    const std::string tree = roots[static_cast<size_t>(i)] + ": ";
    const Json lines = WarningsJson(models[i], tree);
    warnings.insert(warnings.end(), lines.begin(), lines.end());
    if (!session.json()) PrintWarnings(models[i], tree);
  }
  if (session.json()) {
    Json doc = JsonDocument("diff");
    doc["panel"] = session.panel();
    doc["before_root"] = roots[0];
    doc["after_root"] = roots[1];
    doc["merging"] = models[1].merging;
    Json body = PanelDeltaJson(delta);
    // Lifts the members of the delta to the top level of the document. The warnings are set after
    // this loop, so a member of the same name could not replace them.
    for (auto it = body.begin(); it != body.end(); ++it) {
      doc[it.key()] = it.value();
    }
    doc["warnings"] = warnings;
    PrintJson(doc);
  } else {
    // Puts what could not be compared first, then the colour modes, then the changes file by file,
    // and closes with the summary line, where it is easy to find after a long report.
    std::string text = ColourModesNotComparedText(delta) +
                       PanelDeltaText(delta, 0) +
                       FileDeltasText(delta, roots[0], roots[1]);
    text += PanelSubject(session.panel()) + " " + roots[0] + " -> " + roots[1] +
            ", merging " + (models[1].merging ? "on" : "off") + ": " +
            PanelDeltaCounts(delta) + "\n";
    std::fputs(text.c_str(), stdout);
  }
  // A file that cannot be read is trouble, as it is for two files: what
  // could not be compared must not pass for the same.
  if (!delta.Compared()) return kExitTrouble;
  return delta.Same() ? kExitOk : kExitFinding;
}

// Chooses one of three comparisons from the number of files, the number of roots and the mode
// options. The functions it calls index their arguments without checking, so these conditions are
// what protects them.
int RunDiff(Session& session) {
  const size_t files = session.args().positional().size();
  const size_t roots = session.args().Values("root").size();
  const bool modes = session.args().Value("mode") != nullptr ||
                     session.args().Value("against") != nullptr;
  if (modes) {
    // A single --root is allowed with files, where it is the tree that their device paths lie
    // under. Only a second --root asks for a comparison of trees.
    if (files == 1 && roots <= 1) return RunModeDiff(session);
    // Works out what to report in place of the one file needed: "2 files" for two of them, "two
    // trees" for a second root, and "none" when no file was given.
    const std::string given = files > 1   ? std::to_string(files) + " files"
                              : roots > 1 ? std::string("two trees")
                                          : std::string("none");
    return UsageFailure(session,
                        "--mode A --against B compares two modes of one file: "
                        "give one file (" +
                            given + " given)");
  }
  // A single file without --mode or --against matches neither this nor the next test and ends in
  // the usage error, as does a mix of files and two roots.
  if (files == 2 && roots <= 1) return RunFileDiff(session);
  if (files == 0 && roots == 2) return RunPanelDiff(session);
  return UsageFailure(session,
                      "give two files (A.xml B.xml), one file with --mode A "
                      "--against B, or --root OLD --root NEW with --panel "
                      "NAME");
}

}  // namespace

const Command& DiffCommand() {
  // The bounds 0 and 2 only cover the range that the three forms need between them; which count
  // goes with which options is left to RunDiff. Being static, the command outlives every caller
  // that holds the reference.
  static const Command command = {
      {"diff",
       "[A.xml B.xml | FILE --mode A --against B]",
       "say what changed between two files, or what a device offers "
       "differently",
       "With two files: modes are matched by id; a mode whose name changed is "
       "shown as "
       "renamed.\nFor each mode every attribute that differs, each feature "
       "added, removed\nor changed (size, checksum; for inverse gamma and "
       "gamma the largest\ndifference per channel R, G, B = 0, 1, 2 and the "
       "entry where it occurs),\nand the LUT sets. A mode renamed and "
       "otherwise changed "
       "counts as both.\nWith one file, --mode A --against B compares two of "
       "its modes the same way\n(B as the old, A as the new). With --root, the "
       "files are device paths under\nthe root. With two trees (--root OLD "
       "--root NEW --panel NAME): the colour\nmodes the service lists, matched "
       "by key, each changed one with its source\ndisplay mode before and "
       "after, a merge made or broken with the rule and\nthe attributes behind "
       "it; then the changes of each of the three files, the\nuser file's app "
       "modes and default included.\nExit status: 0 the same, 1 they "
       "differ, 2 a usage error or a file that\ncannot be read.\n\n"
       "example: velkcal diff old/velk_calib_data_demo.xml "
       "velk_calib_data_demo.xml",
       {TwoRootsOption("to compare two trees"),
        PanelOption(),
        {"combine", 0, "", "with two trees: merging on in both"},
        JsonOption(),
        {"type", 0, "KIND",
         "generic, factory or user (default: from the paths)"},
        {"mode", 0, "A", "with one file: compare mode A with mode B"},
        {"against", 0, "B", "the mode --mode A is compared with"}},
       0,
       2,
       "velkcal diff --root examples/device "
       "/vendor/etc/velk_calib_data_demo.xml "
       "/mnt/vendor/persist/display/velk_calib_data_demo.xml"},
      RunDiff};
  return command;
}

}  // namespace velkcal
