# Answered by cmake/windows/third_party.cmake, which defines the targets.
set(Boost_FOUND TRUE)
