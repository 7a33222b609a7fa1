// The loaded-state test that every reader and writer of the database
// starts with.
#ifndef VELK_XMLDB_DOCUMENT_CHECK_H_
#define VELK_XMLDB_DOCUMENT_CHECK_H_

#include "xmldb/xml_database.h"

namespace orv {

// Whether `db` holds a loaded document (doc_ and root_node_ set); otherwise
// writes the error "No file is currently loaded" of operation `op`.
bool HasDocument(const XmlDatabase& db, const char* op);

}  // namespace orv

#endif  // VELK_XMLDB_DOCUMENT_CHECK_H_
