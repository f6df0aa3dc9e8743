# Answered by cmake/windows/third_party.cmake, which defines the targets.
set(date_FOUND TRUE)
