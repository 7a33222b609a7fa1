// The one JSON contract of velkcal's output: every document is an object
// that starts with "format": "velkcal/1" and the command's name, is
// written by nlohmann-json with its members in the order they were set,
// and spells a thing the way the calibration format does (`color_`), with
// `null` for an absent value.
#ifndef VELK_TOOLS_VELKCAL_SUPPORT_JSON_OUT_H_
#define VELK_TOOLS_VELKCAL_SUPPORT_JSON_OUT_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace velkcal {

using Json = nlohmann::ordered_json;

// The version of the contract; a change that breaks a reader raises it.
constexpr char kJsonFormat[] = "velkcal/1";

// A new document of `command` ("modes", "user save").
Json JsonDocument(const std::string& command);

// Writes the document, indented by two, with a final newline, to standard
// output. Bytes that are not UTF-8 are replaced, never an abort.
void PrintJson(const Json& doc);

// `value`, or null when absent.
template <typename T>
Json OrNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// `text`, or null when it is empty (a text that is absent).
inline Json TextOrNull(const std::string& text) {
  return text.empty() ? Json(nullptr) : Json(text);
}

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_SUPPORT_JSON_OUT_H_
