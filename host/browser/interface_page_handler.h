#pragma once

// The real engine behind the browser face: the interface's start routine and root
// controller with the browser bridge, over this OS user's LocalStore. Replaces the demo
// engine in zelk-web.

#include <memory>

#include "host/browser/page_handler.h"
#include "tracker/local_store.h"
#include "ui/app_config.h"

namespace zelk::host::browser {

// Makes the factory the face calls on the engine's thread. The store is used only there.
MakePageHandler interfacePageHandler(std::shared_ptr<tracker::LocalStore> store,
                                     ui::AppConfig config);

}  // namespace zelk::host::browser
