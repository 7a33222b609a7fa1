// A list of words as a sentence says it: "a", "a and b", "a, b and c".
#ifndef VELK_TOOLS_VELKCAL_SUPPORT_WORD_LIST_H_
#define VELK_TOOLS_VELKCAL_SUPPORT_WORD_LIST_H_

#include <string>
#include <vector>

namespace velkcal {

// The words joined by ", ", the last two by `last_joint` (" and ", " or ");
// "" for none.
std::string WordList(const std::vector<std::string>& words,
                     const char* last_joint);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_SUPPORT_WORD_LIST_H_
