// A validator for the part of JSON Schema (draft 2020-12) that velkcal's
// schemas use: "type" (a name or a list), "enum", "const", "properties",
// "required", "additionalProperties" (false or a schema), "items",
// "minItems", "maxItems", "minimum", "maximum", "anyOf", "oneOf", and "$ref"
// to "#/$defs/NAME" or to another schema file of the same folder
// ("common.schema.json#/$defs/NAME"). Any other keyword is refused, so
// that a schema never silently checks less than it says.
#ifndef VELK_TESTS_TOOLS_JSON_SCHEMA_H_
#define VELK_TESTS_TOOLS_JSON_SCHEMA_H_

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace velk::test {

class SchemaValidator {
 public:
  // Loads every "*.schema.json" of `dir`.
  explicit SchemaValidator(const std::string& dir);

  // The faults of `doc` against the schema file `schema` ("modes.schema.json"),
  // each "JSON-POINTER: reason"; empty when it is valid.
  std::vector<std::string> Validate(const std::string& schema,
                                    const nlohmann::json& doc) const;

  // The names of the loaded schema files.
  std::vector<std::string> Names() const;

 private:
  void Check(const std::string& file, const nlohmann::json& schema,
             const nlohmann::json& value, const std::string& at,
             std::vector<std::string>* faults) const;
  const nlohmann::json* Resolve(const std::string& file, const std::string& ref,
                                std::string* target_file) const;

  std::map<std::string, nlohmann::json> schemas_;
};

}  // namespace velk::test

#endif  // VELK_TESTS_TOOLS_JSON_SCHEMA_H_
