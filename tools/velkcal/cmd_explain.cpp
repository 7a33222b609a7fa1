// velkcal explain: every display mode of a panel's generic and factory file
// and what became of it in the service's colour-mode list.
//
// Every decision is the library's own, replayed step by step in the order
// the service's Init takes them: the files are read through host storages,
// each generic mode is offered the factory modes in order with the
// library's combiner (the first accepted one is merged; the combiner's
// message gives the reason of each refusal), then each mode, generic list
// first, is converted by a service object's CreateColorModeFromVelkMode.
// The list growing means listed; staying the same means a listed mode
// blocked it; a failure carries the converter's message.
#include <cstdio>
#include <memory>

#include "combine/combine_mode_interface.h"
#include "service/velk_mode_parser.h"
#include "tools/velkcal/asset_summary.h"
#include "tools/velkcal/commands.h"
#include "tools/velkcal/service_run.h"

namespace velkcal {

namespace {

// One offer of a factory mode to a generic mode. Ids and names are copied, so an attempt does not
// depend on the mode lists.
struct Attempt {
  int mode_id;
  std::string name;
  // The combiner's own code: kCombineMerged is acceptance, any other value a refusal.
  int result;
  std::string reason;  // the combiner's message, or how it refused silently
};

// What became of one mode. The fates of both files stand in one vector, generic modes first and
// each file in its own order; Merge, Convert and the printers find a mode's fate by that position
// alone.
struct Fate {
  orv::FileType file;
  int mode_id;
  std::string name;
  // Merging, for generic modes while merging applies.
  bool offered = false;
  bool merged = false;
  std::vector<Attempt> attempts;  // the last one merged when `merged`
  // Conversion.
  enum class Outcome { kListed, kDropped, kFailed } outcome = Outcome::kListed;
  // Left at its default for a failed mode, which is why the printers show the error in its place.
  velk::ColorMode colour;   // the mode's own colour mode (listed, dropped)
  size_t colour_index = 0;  // listed: its place; dropped: the blocker's
  bool intent_zero_rule = false;  // dropped because both have intent 0
  std::string error;              // failed: the converter's message
};

const char* FileName(orv::FileType type) { return KindName(KindOf(type)); }

// The combiner says why it refuses, except when the colour gamuts differ.
std::string Reason(const LogCapture& logs, size_t mark,
                   const orv::ModeInfo& generic, const orv::ModeInfo& factory) {
  // Takes the first error or warning on channel 'D' logged since `mark`, so the mark must be set
  // just before the combiner is called; an earlier one would pick up the reason of a previous
  // refusal.
  for (size_t i = mark; i < logs.lines().size(); ++i) {
    const LogLine& l = logs.lines()[i];
    if (l.channel == 'D' && (l.level == 'E' || l.level == 'W')) return l.text;
  }
  return std::string("no message; colour gamuts \"") + generic.color_gamut +
         "\" and \"" + factory.color_gamut + "\"";
}

// Offers each generic mode the factory modes in order and stops at the first accepted. With three
// factory modes of which the second is accepted, two attempts are recorded. The generic modes are
// handed over for change, so this must run before Convert. A factory mode merged once is still
// offered to later generic modes.
void Merge(orv::CombineModeInterface* combiner, orv::DispModes* generic,
           orv::DispModes* factory, LogCapture* logs,
           std::vector<Fate>* fates) {
  for (int i = 0; i < generic->num_modes; ++i) {
    // Generic modes come first in the fates, so their index needs no offset.
    Fate& fate = (*fates)[static_cast<size_t>(i)];
    fate.offered = true;
    orv::DispMode& g = generic->modes[i];
    for (int j = 0; j < factory->num_modes; ++j) {
      const orv::DispMode& f = factory->modes[j];
      size_t mark = logs->Mark();
      int result = combiner->CombineMode(&g, f);
      Attempt a{f.mode_info.mode_id, f.mode_info.name, result, ""};
      // The accepted attempt keeps an empty reason, which the JSON shows as null.
      if (result != orv::kCombineMerged) {
        a.reason = Reason(*logs, mark, g.mode_info, f.mode_info);
      }
      fate.attempts.push_back(a);
      if (result == orv::kCombineMerged) {
        fate.merged = true;
        break;
      }
    }
  }
}

// The first listed entry that blocks `mode`: the same key (gamut, gamma,
// intent and as many asset names), or intent 0 on both.
size_t Blocker(const velk::VelkModeParser& parser, const velk::ColorMode& mode,
               bool* intent_zero_rule) {
  // Searches from the front, so the lowest index wins when several entries would block. Asset
  // names are compared by number only: two modes with two assets each match here even if the names
  // differ.
  const auto& list = parser.color_modes();
  for (size_t k = 0; k < list.size(); ++k) {
    const velk::ColorMode& c = list[k].first;
    bool same_key = c.gamut == mode.gamut && c.gamma == mode.gamma &&
                    c.intent == mode.intent &&
                    c.asset_names.size() == mode.asset_names.size();
    // The same key takes precedence. Two modes of intent 0 with different gamuts are blocked by
    // the intent rule; if gamut, gamma and asset count agree as well, it is reported as the same
    // key.
    if (same_key || (mode.intent == 0 && c.intent == 0)) {
      *intent_zero_rule = !same_key;
      return k;
    }
  }
  return list.size();
}

// Converts one file's modes with the parser shared by both files. `first` is the position of the
// file's first mode in the fates. The list the parser has built so far decides whether a mode is
// listed, so the order of the calls is part of the result.
void Convert(orv::DispModes* modes, velk::VelkModeParser* parser,
             LogCapture* logs, std::vector<Fate>* fates, size_t first,
             std::vector<size_t>* source_of) {
  for (int i = 0; i < modes->num_modes; ++i) {
    Fate& fate = (*fates)[first + static_cast<size_t>(i)];
    orv::DispMode& mode = modes->modes[i];
    // Both are taken before the conversion: the size to see whether the list grew, the mark to
    // limit the search for an error message to this mode.
    size_t before = parser->color_modes().size();
    size_t mark = logs->Mark();
    int rc = parser->CreateColorModeFromVelkMode(mode);
    if (rc != 0) {
      fate.outcome = Fate::Outcome::kFailed;
      // When the converter logged no error on channel 'S', the result code stands in for the
      // message.
      std::string why = logs->FirstText(mark, 'S', 'E');
      fate.error = !why.empty() ? WithoutSourceLine(why)
                                : "result " + std::to_string(rc);
      continue;
    }
    if (parser->color_modes().size() > before) {
      fate.outcome = Fate::Outcome::kListed;
      // A new entry is at the end, so the old size is its index: a list that grew from 3 to 4 puts
      // this mode at index 3.
      fate.colour = parser->color_modes().back().first;
      fate.colour_index = before;
      // Grows together with the parser's list, so entry k names the fate behind colour mode k.
      // Dropped and failed modes must add nothing, or later indexes would shift.
      source_of->push_back(first + static_cast<size_t>(i));
      continue;
    }
    // Blocked: learn the mode's own key from a scratch converter.
    fate.outcome = Fate::Outcome::kDropped;
    velk::VelkModeParser scratch;
    // The new converter has an empty list, so no earlier mode can block this one and its colour
    // mode can be read from the front.
    if (scratch.CreateColorModeFromVelkMode(mode) == 0 &&
        !scratch.color_modes().empty()) {
      fate.colour = scratch.color_modes().front().first;
    }
    // Compares the colour just learned with the shared parser's list, not the scratch one, since
    // the blocker is there.
    fate.colour_index = Blocker(*parser, fate.colour, &fate.intent_zero_rule);
  }
}

std::string Describe(const Fate& f) {
  return std::string(FileName(f.file)) + " mode " + std::to_string(f.mode_id) +
         " \"" + f.name + "\"";
}

// Walks the files in the order in which the fates were filled; another order would put the wrong
// fate under a mode.
void PrintText(
    const Session& session, bool merging,
    const std::vector<std::pair<const HostRead*, orv::FileType>>& files,
    const std::vector<Fate>& fates, const std::vector<size_t>& source_of) {
  std::string text = PanelSubject(session.panel()) + ": merging ";
  text += merging ? "on" : "off";
  // The second entry of `files` is the factory file.
  if (merging && !files[1].first->modes) text += ", but no factory modes";
  text += "\n";
  // Runs on across both files and is not reset: after three generic modes the first factory mode
  // is fates[3].
  size_t next = 0;
  int listed = 0;
  int dropped = 0;
  int failed = 0;
  int merged = 0;
  for (const auto& file : files) {
    const HostRead& read = *file.first;
    text += "\n" + std::string(FileName(file.second)) + " file ";
    // An empty path means that no file was found. A file with a path but no mode list is shown
    // with 0 modes and takes no fates.
    if (read.path.empty()) {
      text += "none\n";
      continue;
    }
    int count = read.modes ? read.modes->num_modes : 0;
    text += read.path + ": " + std::to_string(count) + " mode" +
            (count == 1 ? "" : "s") + "\n";
    for (int i = 0; i < count; ++i, ++next) {
      const Fate& f = fates[next];
      text += "  mode " + std::to_string(f.mode_id) + " \"" + f.name + "\"\n";
      if (f.merged) {
        // Merge stops at the accepted factory mode, so the last attempt is the one merged.
        const Attempt& a = f.attempts.back();
        text += "    merged with factory mode " + std::to_string(a.mode_id) +
                " \"" + a.name + "\"\n";
        ++merged;
      } else if (f.offered) {
        text += "    not merged:";
        // The factory file has a mode list, but it is empty.
        if (f.attempts.empty()) text += " no factory modes";
        text += "\n";
        for (const Attempt& a : f.attempts) {
          text += "      factory mode " + std::to_string(a.mode_id) + " \"" +
                  a.name + "\": " + a.reason + "\n";
        }
      }
      // Merging and conversion are separate: a merged mode also has one of these outcomes. In the
      // totals, listed, dropped and failed add up to all modes, while merged overlaps them.
      switch (f.outcome) {
        case Fate::Outcome::kListed:
          text += "    listed as colour mode " +
                  std::to_string(f.colour_index) + ": " +
                  ColorModeText(f.colour) + "\n";
          ++listed;
          break;
        case Fate::Outcome::kDropped: {
          // source_of leads from the blocking colour mode back to the file mode that made it.
          std::string by = f.colour_index < source_of.size()
                               ? Describe(fates[source_of[f.colour_index]])
                               : "unknown";
          text += std::string("    dropped: ") +
                  (f.intent_zero_rule ? "intent 0, like" : "the same key as") +
                  " colour mode " + std::to_string(f.colour_index) + " (" + by +
                  "): " + ColorModeText(f.colour) + "\n";
          ++dropped;
          break;
        }
        case Fate::Outcome::kFailed:
          text += "    failed to convert: " + f.error + "\n";
          ++failed;
          break;
      }
    }
  }
  text += "\n" + std::to_string(listed) + " listed, " +
          std::to_string(dropped) + " dropped, " + std::to_string(failed) +
          " failed to convert, " + std::to_string(merged) + " merged\n";
  std::fputs(text.c_str(), stdout);
}

// Makes the same walk as PrintText and depends on the same order of files and fates.
void PrintJson(
    const Session& session, bool merging,
    const std::vector<std::pair<const HostRead*, orv::FileType>>& files,
    const std::vector<Fate>& fates, const std::vector<size_t>& source_of) {
  JsonWriter w;
  w.BeginObject();
  w.Key("panel").String(session.panel());
  w.Key("merging").Bool(merging);
  w.Key("files").BeginArray();
  size_t next = 0;
  for (const auto& file : files) {
    const HostRead& read = *file.first;
    w.BeginObject();
    w.Key("kind").String(FileName(file.second));
    w.Key("path");
    if (read.path.empty()) {
      w.Null();
    } else {
      w.String(read.path);
    }
    w.Key("modes").BeginArray();
    int count = read.modes ? read.modes->num_modes : 0;
    for (int i = 0; i < count; ++i, ++next) {
      const Fate& f = fates[next];
      w.BeginObject();
      w.Key("mode_id").Int(f.mode_id);
      w.Key("name").String(f.name);
      w.Key("merge");
      // Null here means that merging was not tried for this mode; an object whose "merged_with" is
      // null means that it was tried and no factory mode was accepted.
      if (!f.offered) {
        w.Null();
      } else {
        w.BeginObject();
        w.Key("merged_with");
        if (f.merged) {
          w.Int(f.attempts.back().mode_id);
        } else {
          w.Null();
        }
        w.Key("attempts").BeginArray();
        for (const Attempt& a : f.attempts) {
          w.BeginObject();
          w.Key("mode_id").Int(a.mode_id);
          w.Key("name").String(a.name);
          w.Key("result").Int(a.result);
          w.Key("reason");
          if (a.reason.empty()) {
            w.Null();
          } else {
            w.String(a.reason);
          }
          w.EndObject();
        }
        w.EndArray();
        w.EndObject();
      }
      // Indexed by the value of Outcome, so the words must stay in the order of that enum.
      static const char* const kOutcomes[] = {"listed", "dropped", "failed"};
      w.Key("outcome").String(kOutcomes[static_cast<int>(f.outcome)]);
      if (f.outcome == Fate::Outcome::kFailed) {
        w.Key("error").String(f.error);
      } else {
        w.Key("colour_mode").BeginObject();
        WriteColorModeMembers(f.colour, &w);
        w.EndObject();
        // The same field has two meanings, so the key follows the outcome: "index" is the mode's
        // own place, "blocked_by" that of the mode in its way.
        w.Key(f.outcome == Fate::Outcome::kListed ? "index" : "blocked_by")
            .Uint(f.colour_index);
      }
      if (f.outcome == Fate::Outcome::kDropped &&
          f.colour_index < source_of.size()) {
        const Fate& by = fates[source_of[f.colour_index]];
        w.Key("blocking_mode").BeginObject();
        w.Key("kind").String(FileName(by.file));
        w.Key("mode_id").Int(by.mode_id);
        w.Key("name").String(by.name);
        w.EndObject();
        w.Key("rule").String(f.intent_zero_rule ? "both intent 0" : "same key");
      }
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  std::fputs(w.str().c_str(), stdout);
}

int RunExplain(Session& session) {
  // This value is only printed. Whether modes are merged follows from `enabled`, set below when
  // the combiner is fetched.
  bool merging = SetUpMerging(session);
  HostRead generic;
  HostRead factory;
  int rc = ReadPanelFiles(session, &generic, &factory);
  if (rc != kExitOk) return rc;

  std::vector<Fate> fates;
  // Generic before factory, as the loops below and both printers expect. The pointers refer to the
  // two locals above, which live until the function returns.
  const std::vector<std::pair<const HostRead*, orv::FileType>> files = {
      {&generic, orv::kFileTypeGeneric}, {&factory, orv::kFileTypeFactory}};
  // All fates are made before any merging, so Merge and Convert only fill them in, and the ids and
  // names shown are those read from the files.
  for (const auto& file : files) {
    const orv::DispModes* modes = file.first->modes.get();
    for (int i = 0; modes != nullptr && i < modes->num_modes; ++i) {
      Fate f;
      f.file = file.second;
      f.mode_id = modes->modes[i].mode_info.mode_id;
      f.name = modes->modes[i].mode_info.name;
      fates.push_back(f);
    }
  }
  // As the service: merge only with merging on and both lists present.
  bool enabled = false;
  std::unique_ptr<orv::CombineModeInterface> combiner(
      GetCombineModeInterface(&enabled));
  // If any of these is lacking, `offered` stays false and the output says nothing of merging for
  // the single modes.
  if (enabled && combiner && generic.modes && factory.modes) {
    Merge(combiner.get(), generic.modes.get(), factory.modes.get(),
          &session.logs(), &fates);
  }
  // One parser serves both files, so a listed generic mode can block a factory mode converted
  // after it.
  velk::VelkModeParser parser;
  std::vector<size_t> source_of;  // colour-mode index -> fate index
  size_t first = 0;
  for (const auto& file : files) {
    orv::DispModes* modes = file.first->modes.get();
    // A file without a list added no fates, so `first` must not move for it.
    if (modes == nullptr) continue;
    Convert(modes, &parser, &session.logs(), &fates, first, &source_of);
    // With four generic modes the factory modes start at fate 4.
    first += static_cast<size_t>(modes->num_modes);
  }
  if (session.json()) {
    PrintJson(session, merging, files, fates, source_of);
  } else {
    PrintText(session, merging, files, fates, source_of);
  }
  // Dropped or failed modes are what the command reports, not a failure of the command, so the
  // status is still kExitOk.
  return kExitOk;
}

}  // namespace

const Command& ExplainCommand() {
  // Takes no positional arguments, hence the two zeros after the options; the panel comes from an
  // option.
  static const Command command = {
      {"explain",
       "",
       "say what became of every display mode of the generic and factory "
       "file",
       "Each mode is listed as a colour mode, merged with a factory mode (or "
       "not,\nwith the combiner's reason), dropped because a listed mode "
       "blocks it (the\nsame key, or intent 0 on both), or failed to convert "
       "(the converter's\nerror). --combine sets "
       "\"vendor.display.velk.mode_combine\" to 1 for this run.",
       {RootOption(),
        PanelOption(),
        JsonOption(),
        {"combine", 0, "", "merge the factory modes (for this run)"}},
       0,
       0},
      RunExplain};
  return command;
}

}  // namespace velkcal
