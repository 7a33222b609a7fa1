// The fate of a display mode in words.
#include "tools/velkcal/render/fate_text.h"

#include "tools/velkcal/model/asset_summary.h"
#include "tools/velkcal/model/code_words.h"
#include "tools/velkcal/support/quoting.h"

namespace velkcal {

namespace {

// At most this many factory mode ids are named for one reason; beyond, the
// count.
constexpr size_t kNamedIds = 8;

// The indexes are positions in model.factory.modes, not mode ids, and nothing checks them against
// its size. A single one gets its full title. Several give the count and their ids, so nine modes
// with ids 1000 to 1008 read "9 factory modes (1000, 1001, ..., 1007, ...)", with the ninth left
// out.
std::string FactoryModes(const PanelModel& model,
                         const std::vector<int>& indexes) {
  if (indexes.size() == 1) {
    const orv::ModeInfo& m =
        model.factory.modes[static_cast<size_t>(indexes[0])]->mode_info;
    return ModeTitle(FileKind::kFactory, m.mode_id, m.name);
  }
  std::string text = std::to_string(indexes.size()) + " factory modes (";
  for (size_t i = 0; i < indexes.size() && i < kNamedIds; ++i) {
    text += (i > 0 ? ", " : "") +
            std::to_string(model.factory.modes[static_cast<size_t>(indexes[i])]
                               ->mode_info.mode_id);
  }
  // Strictly greater, so exactly eight modes are all named and no ellipsis follows.
  if (indexes.size() > kNamedIds) text += ", ...";
  return text + ")";
}

}  // namespace

std::string FateTitle(const ModeFate& f) {
  return ModeTitle(f.kind, f.mode_id, f.name);
}

std::string IntentLine(const PanelModel& model, const ModeFate& f) {
  return IntentOriginText(model.ModeOf(f).mode_info);
}

std::vector<std::string> MergeLines(const PanelModel& model,
                                    const ModeFate& f) {
  std::vector<std::string> lines;
  // A merged mode gets this one line and returns before its attempts are looked at.
  if (f.merged_with) {
    const orv::ModeInfo& m =
        model.factory.modes[static_cast<size_t>(*f.merged_with)]->mode_info;
    lines.push_back("merged with " +
                    ModeTitle(FileKind::kFactory, m.mode_id, m.name));
    return lines;
  }
  if (!f.offered) return lines;
  lines.push_back(f.attempts.empty() ? "not merged: no factory modes"
                                     : "not merged:");
  for (const ReasonGroup& g : GroupedReasons(f)) {
    // The rule comes first because one rule can cover several factory modes; the message line
    // below it is left out when the combiner gave none.
    lines.push_back("  " + FactoryModes(model, g.factory_indexes) + ": " +
                    g.rule);
    if (!g.message.empty()) {
      lines.push_back("    (the combiner says " + Quoted(g.message) + ")");
    }
  }
  return lines;
}

std::string OutcomeLine(const PanelModel& model, const ModeFate& f) {
  switch (f.outcome) {
    case Outcome::kListed:
      return "listed as colour mode " + std::to_string(f.color_index) + ": " +
             ColorModeText(f.color_mode);
    case Outcome::kDropped: {
      // For a dropped mode, color_index is that of the colour mode it collided with, and SourceOf
      // looks up the display mode behind it. A null result is printed as "unknown".
      const ModeFate* by = model.SourceOf(f.color_index);
      // The std::string makes the + signs join text; two plain literals cannot be added.
      return std::string("dropped: ") +
             (f.intent_zero_rule ? "intent 0, like" : "the same key as") +
             " colour mode " + std::to_string(f.color_index) + " (" +
             (by != nullptr ? FateTitle(*by) : std::string("unknown")) +
             "): " + ColorModeText(f.color_mode);
    }
    case Outcome::kFailed:
      return "failed to convert, not listed: " + f.error;
  }
  // Reached only by an outcome that none of the cases names.
  return "";
}

}  // namespace velkcal
