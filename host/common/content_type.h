#pragma once

#include <string_view>

namespace zelk::host {

// The Content-Type to answer with for a page file, chosen by its extension.
std::string_view contentTypeFor(std::string_view path);

}  // namespace zelk::host
