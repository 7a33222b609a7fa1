// What the database and its storages ask of a loaded document's mode list
// beyond what the readers return.
#ifndef VELK_XMLDB_MODE_LIST_QUERY_H_
#define VELK_XMLDB_MODE_LIST_QUERY_H_

#include "xmldb/xml_database.h"
#include "xmldb/xml_schema.h"

namespace orv {

// The most modes EnumerateModes lists ("NumModes" above it is refused).
constexpr int kMaxListedModes = schema::kMaxNumModes;

// The number of "Mode" children of the mode list element `list`.
int CountModeElements(const tinyxml2::XMLElement* list);

// The number of "Mode" elements in the mode list of the document `db` has
// loaded: 0 without a mode list or without a loaded document.
int ModeElementCount(const XmlDatabase& db);

}  // namespace orv

#endif  // VELK_XMLDB_MODE_LIST_QUERY_H_
