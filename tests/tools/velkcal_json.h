// velkcal's JSON output as the tests take it: parsed, checked for the
// format marker and validated against the shipped schema of its command.
#ifndef VELK_TESTS_TOOLS_VELKCAL_JSON_H_
#define VELK_TESTS_TOOLS_VELKCAL_JSON_H_

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/tools/json_schema.h"

namespace velk::test {

// The shipped schemas, loaded once.
const SchemaValidator& Schemas();

// The schema file of a command line's output: "modes.schema.json",
// "user-save.schema.json", "curves-export.schema.json".
std::string SchemaFor(const std::vector<std::string>& args);

// The JSON output `out` of the command line `args`; every fault against
// the command's schema and a missing format marker fail the test.
nlohmann::json ValidJson(const std::vector<std::string>& args,
                         const std::string& out);

}  // namespace velk::test

#endif  // VELK_TESTS_TOOLS_VELKCAL_JSON_H_
