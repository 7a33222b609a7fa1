// The words of colour-mode codes, from the service's conversion.
#include "tools/velkcal/model/code_words.h"

#include <cstring>
#include <map>

#include "service/velk_mode_parser.h"
#include "tools/velkcal/support/quoting.h"
#include "tools/velkcal/support/word_list.h"

namespace velkcal {

namespace {

// Render intents up to this value are shifted by one; the service's own
// rule, which IntentRule names by comparing with the service's result.
constexpr int32_t kMaxShiftedIntent = 255;

void CopyWord(const std::string& word, char (&field)[orv::kModeStringLength]) {
  std::strncpy(field, word.c_str(), sizeof(field) - 1);
  field[sizeof(field) - 1] = '\0';
}

// Per gamut (first) and gamma (second) code, the gamut words that give it:
// each word the library exports converted once by a scratch service.
struct WordTable {
  std::map<int, std::vector<std::string>> gamut;
  std::map<int, std::vector<std::string>> gamma;
};

const WordTable& Table() {
  static const WordTable table = [] {
    WordTable t;
    for (const std::string* word :
         {&velk::kNative, &velk::kSrgb, &velk::kDcip3}) {
      orv::ModeInfo info;
      CopyWord(*word, info.color_gamut);
      velk::ColorMode mode = ConvertedWords(info);
      t.gamut[mode.gamut].push_back(*word);
      t.gamma[mode.gamma].push_back(*word);
    }
    return t;
  }();
  return table;
}

// IntentRule of `info`, given the colour mode the service made of it.
std::string RuleOf(const orv::ModeInfo& info, const velk::ColorMode& mode) {
  if (info.render_intent > kMaxShiftedIntent) {
    return "RenderIntent as it is, above 255";
  }
  if (mode.intent != info.render_intent + 1) {
    return "0 for \"" + velk::kNative + "\" with \"" + velk::kStandard + "\"";
  }
  return "RenderIntent + 1";
}

std::vector<std::string> Find(const std::map<int, std::vector<std::string>>& m,
                              int code) {
  auto it = m.find(code);
  return it != m.end() ? it->second : std::vector<std::string>();
}

}  // namespace

std::vector<std::string> GamutWords(int gamut) {
  return Find(Table().gamut, gamut);
}

std::vector<std::string> GammaWords(int gamma) {
  return Find(Table().gamma, gamma);
}

std::string WordsText(const std::vector<std::string>& words) {
  if (words.empty()) return "another gamut word";
  return WordList(words, " or ");
}

velk::ColorMode ConvertedWords(const orv::ModeInfo& info) {
  orv::DispMode mode(orv::UserFeature(), info);
  velk::VelkModeParser scratch;
  if (scratch.CreateColorModeFromVelkMode(mode) != 0 ||
      scratch.color_modes().empty()) {
    return velk::ColorMode();
  }
  return scratch.color_modes().front().first;
}

std::string IntentRule(const orv::ModeInfo& info) {
  return RuleOf(info, ConvertedWords(info));
}

std::string IntentOriginText(const orv::ModeInfo& info) {
  const velk::ColorMode mode = ConvertedWords(info);
  std::string text = "render intent " + std::to_string(info.render_intent) +
                     " → intent " + std::to_string(mode.intent) + " " +
                     Quoted(mode.intent_name);
  const std::string rule = RuleOf(info, mode);
  if (rule != "RenderIntent + 1") text += " (" + rule + ")";
  return text;
}

}  // namespace velkcal
