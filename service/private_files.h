#pragma once
// The service's database holds password hashes: it lives in a folder of the service user's
// alone, and the file and its SQLite companions (-wal, -shm, -journal) can be opened by that
// user only, whoever made the folder or the files before.
#include <string>

namespace zelk::service {

// Creates the folder of `dbPath` owner-only (0700) when missing and tightens it to 0700 when
// others may open it; creates the database file 0600 when missing and tightens the file and
// its companions to 0600. Throws std::runtime_error, saying what to do, when the folder is
// shared with other users (world-writable, like /tmp) or a folder or file there belongs to
// another user or is not a plain one.
void makeDatabasePrivate(const std::string& dbPath);

}  // namespace zelk::service
