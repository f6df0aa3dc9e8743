#pragma once
// The platform's own HTTP stack behind Transport: WinHTTP on Windows (the system's proxy
// settings and certificate store), libcurl elsewhere.

#ifdef _WIN32
#include "client/winhttp_transport.h"
#else
#include "client/curl_transport.h"
#endif

namespace zelk::client {

#ifdef _WIN32
using SystemTransport = WinHttpTransport;
#else
using SystemTransport = CurlTransport;
#endif

}  // namespace zelk::client
