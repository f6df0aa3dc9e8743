#pragma once
// JSON text that always reads back.
//
// Boost.JSON reads a number beyond the range of a double (1e400, in a member nobody reads) as
// infinity, and writes infinity as "Infinity", which no JSON reader accepts. A record kept
// whole (the token pair, the day snapshot, another account's list) would then be stored as
// text that can never be read again, and whatever else it held would be lost with it. Such
// numbers are written as the largest finite double of their sign instead.

#include <boost/json/value.hpp>

#include <string>

namespace zelk::client {

std::string writeJson(const boost::json::value& value);

}  // namespace zelk::client
