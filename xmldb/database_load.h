// The candidate paths of a database's file, loaded from a chosen one on:
// what LoadFile does, for a reader that has already passed over the paths
// before it.
#ifndef VELK_XMLDB_DATABASE_LOAD_H_
#define VELK_XMLDB_DATABASE_LOAD_H_

#include "xmldb/xml_database.h"

namespace orv {

// XmlDatabase::LoadFile of `db` with paths `first_path` to 3 tried in order
// (LoadFile itself starts at 0), with the same messages and results.
int LoadFileFrom(XmlDatabase* db, int first_path);

// The errors of a load on behalf of operation `op`: a file at `path` the
// loader refused for `reason`, and a loaded document without an element.
void LogRefusedFile(const char* op, const char* path, const char* reason);
void LogNoRootElement(const char* op);

}  // namespace orv

#endif  // VELK_XMLDB_DATABASE_LOAD_H_
