// Lists of words in a sentence.
#include "tools/velkcal/support/word_list.h"

namespace velkcal {

std::string WordList(const std::vector<std::string>& words,
                     const char* last_joint) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? last_joint : ", ";
    text += words[i];
  }
  return text;
}

}  // namespace velkcal
