// Writing velkcal's JSON documents.
#include "tools/velkcal/support/json_out.h"

#include <cstdio>

namespace velkcal {

// Starts documents whose two header members stay first because Json keeps insertion order, and
// prints the finished ones as text on standard output.
Json JsonDocument(const std::string& command) {
  Json doc = Json::object();
  doc["format"] = kJsonFormat;
  doc["command"] = command;
  return doc;
}

void PrintJson(const Json& doc) {
  const std::string text =
      doc.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace) +
      "\n";
  std::fputs(text.c_str(), stdout);
}

}  // namespace velkcal
