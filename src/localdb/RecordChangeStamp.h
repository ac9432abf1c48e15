#pragma once

#include <sqlite3.h>

#include <string>

namespace ZEV {

// A record database's write count and identity, kept in the database itself,
// so that what a process learned from the records can be trusted by a later
// process only while nobody has written them since.
//
// Every connection of this program to a record database (one with file,
// folder or ID-map rows) counts each row it writes through temporary
// triggers, in the transaction of the write: a rolled-back write counts for
// nothing and a lost commit takes its count with it. The identity is made
// when the table is, so a database made anew never matches an old stamp.
// Writes by other programs are not counted.
//
// Thread contract: the connection's (SQLite serialises its use).
class RecordChangeStamp {
 public:
  // Makes the stamp's table and the connection's triggers; call after the
  // schema is in place. A database without record tables is left alone.
  // name only appears in the error line.
  static void Install(sqlite3* connection, const std::wstring& name);

  // "<identity>:<writes>" as the connection sees it; false when the database
  // keeps no stamp.
  static bool Read(sqlite3* connection, std::string& stamp);
};

}  // namespace ZEV
