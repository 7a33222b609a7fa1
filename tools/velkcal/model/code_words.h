// The words beside the codes of a colour mode: which colour-gamut words
// give a gamut or gamma code, and how the intent came from the display
// mode's render intent. The answers come from the service's own conversion
// (a scratch service object converts a mode of each gamut word the library
// exports), so that no second copy of its table can drift from it.
#ifndef VELK_TOOLS_VELKCAL_MODEL_CODE_WORDS_H_
#define VELK_TOOLS_VELKCAL_MODEL_CODE_WORDS_H_

#include <string>
#include <vector>

#include "records/disp_mode.h"
#include "service/velk_kez_interface.h"

namespace velkcal {

// The gamut words that give `gamut` ("native", "srgb" for 1); empty for a
// code that only a word the conversion does not know gives (0), or none.
std::vector<std::string> GamutWords(int gamut);
// The same for `gamma`.
std::vector<std::string> GammaWords(int gamma);

// "native or srgb", "dcip3", "another gamut word" (for no word).
std::string WordsText(const std::vector<std::string>& words);

// The colour mode the service makes of the display mode's words (its
// features left out).
velk::ColorMode ConvertedWords(const orv::ModeInfo& info);

// How the conversion took the colour mode's intent from the display mode's
// render intent: "RenderIntent + 1", "RenderIntent as it is, above 255"
// or "0 for \"native\" with \"standard\"".
std::string IntentRule(const orv::ModeInfo& info);

// "render intent 1 → intent 2 "vivid"", with the rule where it is not + 1.
std::string IntentOriginText(const orv::ModeInfo& info);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_MODEL_CODE_WORDS_H_
