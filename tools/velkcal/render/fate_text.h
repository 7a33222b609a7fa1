// What became of a display mode in the service's Init, in words: shared by
// explain's text and the report's explain table.
#ifndef VELK_TOOLS_VELKCAL_RENDER_FATE_TEXT_H_
#define VELK_TOOLS_VELKCAL_RENDER_FATE_TEXT_H_

#include <string>
#include <vector>

#include "tools/velkcal/model/panel_model.h"

namespace velkcal {

// "generic mode 1 "sRGB"".
std::string FateTitle(const ModeFate& fate);

// The merge of a generic mode: "merged with factory mode 1000 "Factory
// sRGB"", or "not merged:" followed by each refusing rule once, indented by
// two, with the factory modes it applies to and, indented by four, the
// combiner's own message. Empty when the mode was not offered.
std::vector<std::string> MergeLines(const PanelModel& model,
                                    const ModeFate& fate);

// "listed as colour mode 0: ...", "dropped: the same key as colour mode 1
// (...): ..." or "failed to convert, not listed: ...".
std::string OutcomeLine(const PanelModel& model, const ModeFate& fate);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_RENDER_FATE_TEXT_H_
