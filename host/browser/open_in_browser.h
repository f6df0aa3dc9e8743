#pragma once

#include <string>

namespace zelk::host::browser {

// Hands the address to the desktop's default browser (xdg-open), without a shell in
// between. Returns false when the opener could not be started; its outcome is not waited
// for.
bool openInBrowser(const std::string& address);

}  // namespace zelk::host::browser
