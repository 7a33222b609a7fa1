// The subset of JSON Schema that velkcal's schemas use.
#include "tests/tools/json_schema.h"

#include <filesystem>
#include <fstream>

namespace velk::test {

namespace {

using nlohmann::json;

// Goes by how the parser stored the number: 3 is both "integer" and "number", 3.0 only "number".
// An unknown type name matches no value and so ends as a fault.
bool HasType(const json& v, const std::string& type) {
  if (type == "object") return v.is_object();
  if (type == "array") return v.is_array();
  if (type == "string") return v.is_string();
  if (type == "boolean") return v.is_boolean();
  if (type == "null") return v.is_null();
  if (type == "integer") return v.is_number_integer();
  if (type == "number") return v.is_number();
  return false;
}

// The first five, apart from "$defs", are accepted as notes and lead to no check. A keyword added
// here also needs its check in Check, or schemas that use it would pass unchecked.
const char* const kKnownKeywords[] = {"$schema",
                                      "$id",
                                      "$defs",
                                      "title",
                                      "description",
                                      "type",
                                      "enum",
                                      "const",
                                      "properties",
                                      "required",
                                      "additionalProperties",
                                      "items",
                                      "minItems",
                                      "maxItems",
                                      "minimum",
                                      "maximum",
                                      "anyOf",
                                      "oneOf",
                                      "$ref"};

}  // namespace

SchemaValidator::SchemaValidator(const std::string& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // The suffix is 12 characters long. The length is tested first because the subtraction is
    // unsigned and would wrap round for a shorter name.
    if (name.size() < 12 || name.substr(name.size() - 12) != ".schema.json") {
      continue;
    }
    std::ifstream in(entry.path());
    // The key is the bare file name, the form in which a $ref names another file. A file that is
    // not valid JSON makes parse throw, so no validator is built from a half-read folder.
    schemas_[name] = json::parse(in);
  }
}

std::vector<std::string> SchemaValidator::Names() const {
  std::vector<std::string> names;
  for (const auto& s : schemas_) names.push_back(s.first);
  return names;
}

std::vector<std::string> SchemaValidator::Validate(const std::string& schema,
                                                   const json& doc) const {
  std::vector<std::string> faults;
  auto it = schemas_.find(schema);
  // An unknown schema has to be a fault, since an empty list would mean that the document is
  // valid.
  if (it == schemas_.end()) return {"no schema " + schema};
  Check(schema, it->second, doc, "", &faults);
  return faults;
}

// Splits a reference at "#": "common.schema.json#/$defs/NAME" gives that file and the pointer
// "/$defs/NAME", while "#/$defs/NAME" stays in `file`. With no "#" the pointer is empty and means
// the whole document. The result points into schemas_, so it lives as long as the validator does.
const json* SchemaValidator::Resolve(const std::string& file,
                                     const std::string& ref,
                                     std::string* target_file) const {
  size_t hash = ref.find('#');
  std::string name = hash == 0 ? file : ref.substr(0, hash);
  std::string pointer = hash == std::string::npos ? "" : ref.substr(hash + 1);
  auto it = schemas_.find(name);
  if (it == schemas_.end()) return nullptr;
  *target_file = name;
  const json::json_pointer p(pointer);
  if (!it->second.contains(p)) return nullptr;
  return &it->second.at(p);
}

// Applies one schema to one value and calls itself for the parts of both, adding to `faults` as it
// goes. `file` is the schema file that `schema` stands in, needed to resolve a "$ref" that starts
// with "#"; `at` is the path of the value, empty for the whole document.
void SchemaValidator::Check(const std::string& file, const json& schema,
                            const json& value, const std::string& at,
                            std::vector<std::string>* faults) const {
  const std::string where = at.empty() ? "/" : at;
  // The schema true allows every value and false none, which is how "additionalProperties": false
  // refuses a member: the member's value is checked against false.
  if (schema.is_boolean()) {
    if (!schema.get<bool>()) faults->push_back(where + ": not allowed");
    return;
  }
  for (auto k = schema.begin(); k != schema.end(); ++k) {
    bool known = false;
    for (const char* w : kKnownKeywords) known = known || k.key() == w;
    if (!known) faults->push_back(where + ": unsupported keyword " + k.key());
  }
  if (schema.contains("$ref")) {
    std::string target;
    const json* s = Resolve(file, schema["$ref"].get<std::string>(), &target);
    if (s == nullptr) {
      faults->push_back(where + ": unresolved $ref " + schema["$ref"].dump());
      return;
    }
    // The target's own file goes along, so that a "#/..." inside it is looked up there and not in
    // the file that referred to it. Keywords beside the "$ref" are still applied afterwards.
    Check(target, *s, value, at, faults);
  }
  if (schema.contains("type")) {
    const json& t = schema["type"];
    bool ok = false;
    if (t.is_string()) {
      ok = HasType(value, t.get<std::string>());
    } else {
      for (const json& one : t)
        ok = ok || HasType(value, one.get<std::string>());
    }
    if (!ok) {
      faults->push_back(where + ": " + value.dump() + " is not of type " +
                        t.dump());
      // With the wrong type the remaining keywords would only add faults that follow from this
      // one.
      return;
    }
  }
  if (schema.contains("enum")) {
    bool ok = false;
    for (const json& e : schema["enum"]) ok = ok || e == value;
    if (!ok) faults->push_back(where + ": " + value.dump() + " not in enum");
  }
  if (schema.contains("const") && schema["const"] != value) {
    faults->push_back(where + ": " + value.dump() + " is not " +
                      schema["const"].dump());
  }
  if (value.is_number()) {
    // Both limits are inclusive: a value equal to the minimum or the maximum passes.
    if (schema.contains("minimum") && value < schema["minimum"]) {
      faults->push_back(where + ": below the minimum");
    }
    if (schema.contains("maximum") && value > schema["maximum"]) {
      faults->push_back(where + ": above the maximum");
    }
  }
  if (value.is_object()) {
    if (schema.contains("required")) {
      for (const json& r : schema["required"]) {
        if (!value.contains(r.get<std::string>())) {
          faults->push_back(where + ": missing member " + r.dump());
        }
      }
    }
    const json* props =
        schema.contains("properties") ? &schema["properties"] : nullptr;
    // A member listed in "properties" is checked by its own schema and any other by
    // "additionalProperties". When neither applies, the member is allowed.
    for (auto m = value.begin(); m != value.end(); ++m) {
      const std::string child = at + "/" + m.key();
      if (props != nullptr && props->contains(m.key())) {
        Check(file, (*props)[m.key()], m.value(), child, faults);
      } else if (schema.contains("additionalProperties")) {
        Check(file, schema["additionalProperties"], m.value(), child, faults);
      }
    }
  }
  if (value.is_array()) {
    if (schema.contains("minItems") && value.size() < schema["minItems"]) {
      faults->push_back(where + ": too few items");
    }
    if (schema.contains("maxItems") && value.size() > schema["maxItems"]) {
      faults->push_back(where + ": too many items");
    }
    if (schema.contains("items")) {
      for (size_t i = 0; i < value.size(); ++i) {
        Check(file, schema["items"], value[i], at + "/" + std::to_string(i),
              faults);
      }
    }
  }
  for (const char* combinator : {"anyOf", "oneOf"}) {
    if (!schema.contains(combinator)) continue;
    int matches = 0;
    for (const json& s : schema[combinator]) {
      // Each alternative gets a list of its own, because a failed one is no fault as long as
      // enough others match. Only the number of matches is reported, not why an alternative
      // failed.
      std::vector<std::string> sub;
      Check(file, s, value, at, &sub);
      matches += sub.empty() ? 1 : 0;
    }
    bool one = std::string(combinator) == "oneOf";
    // "oneOf" wants exactly one match, so two are as wrong as none; "anyOf" is content with one or
    // more.
    if (one ? matches != 1 : matches == 0) {
      faults->push_back(where + ": " + std::to_string(matches) + " of the " +
                        combinator + " schemas match");
    }
  }
}

}  // namespace velk::test
