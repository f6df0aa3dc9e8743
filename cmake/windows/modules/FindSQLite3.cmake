# Answered by cmake/windows/third_party.cmake, which defines the targets.
set(SQLite3_FOUND TRUE)
