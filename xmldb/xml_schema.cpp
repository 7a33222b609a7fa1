// Reading of attribute text shared by the database's readers and writers.
#include "xmldb/xml_schema.h"

#include <cstdlib>

namespace orv::schema {

int32_t TextToInt(const char* text) {
  if (text == nullptr) return 0;
  // strtol saturates beyond the range of long; the low 32 bits of what it
  // gives are the value, as the files were always read.
  const long value = std::strtol(text, nullptr, 10);
  return static_cast<int32_t>(
      static_cast<uint32_t>(static_cast<unsigned long>(value)));
}

int32_t IntAttribute(const tinyxml2::XMLElement* element, const char* name,
                     int32_t absent) {
  const char* text = element->Attribute(name);
  return text != nullptr ? TextToInt(text) : absent;
}

}  // namespace orv::schema
