// Validated JSON output of velkcal.
#include "tests/tools/velkcal_json.h"

#include <gtest/gtest.h>

namespace velk::test {

// Turns the text of one velkcal run into checked JSON: the command words pick a schema file name,
// and the parsed document is held against that schema and the format marker. Faults are recorded
// as non-fatal failures, so the caller still gets the document back.
const SchemaValidator& Schemas() {
  static const SchemaValidator validator(VELKCAL_SCHEMA_DIR);
  return validator;
}

std::string SchemaFor(const std::vector<std::string>& args) {
  std::string name = args.empty() ? "" : args[0];
  // The commands of two words ("user save", "curves export").
  if ((name == "user" || name == "curves") && args.size() > 1) {
    name += "-" + args[1];
  }
  return name + ".schema.json";
}

nlohmann::json ValidJson(const std::vector<std::string>& args,
                         const std::string& out) {
  // With exceptions off, bad text gives a discarded value, which goes back before any schema is
  // looked up.
  nlohmann::json doc = nlohmann::json::parse(out, nullptr, false);
  if (doc.is_discarded()) {
    ADD_FAILURE() << "not JSON:\n" << out;
    return doc;
  }
  for (const std::string& fault : Schemas().Validate(SchemaFor(args), doc)) {
    ADD_FAILURE() << SchemaFor(args) << ": " << fault;
  }
  EXPECT_EQ(doc.value("format", ""), "velkcal/1");
  return doc;
}

}  // namespace velk::test
