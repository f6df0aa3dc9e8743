// Boost.JSON compiled from its own sources, once, for the Windows build (Debian ships the
// compiled library for Linux only).
#include <boost/json/src.hpp>
