#pragma once

#include "host/browser/page_handler.h"

namespace zelk::host::browser {

// A stand-in engine for trying the page link end to end: a small tree with a counter
// button, an entry echoed back on every keystroke, the last tray choice and a clock tick
// that renders again every second.
std::unique_ptr<PageHandler> makeDemoPageHandler(PageHandlerContext& context);

}  // namespace zelk::host::browser
