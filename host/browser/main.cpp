// zelk-web: the browser face. Serves the page on loopback and prints the address to open.
#include "client/base_url.h"
#include "host/browser/browser_face.h"
#include "host/browser/command_line.h"
#include "host/browser/interface_page_handler.h"
#include "host/browser/launcher_page.h"
#include "host/browser/open_in_browser.h"
#include "tracker/sqlite_local_store.h"
#include "ui/app_config.h"

#include <iostream>

using namespace zelk::host::browser;

int main(int argc, char** argv) {
  auto parsed = parseCommandLine({argv + 1, argv + argc});
  if (auto* error = std::get_if<CommandLineError>(&parsed)) {
    std::cerr << "zelk-web: " << error->message << "\n"
              << "usage: zelk-web [--listen 127.0.0.1:PORT] [--no-open]\n";
    return 2;
  }
  const auto& line = std::get<CommandLine>(parsed);

  try {
    // The engine keeps its LocalStore ($ZELK_DATA_DIR/local.db when set), tokens included.
    const auto storePath = zelk::tracker::defaultLocalStorePath();
    if (storePath.empty()) throw std::runtime_error("no folder for local data; set ZELK_DATA_DIR");
    auto store = std::make_shared<zelk::tracker::SqliteLocalStore>(storePath);
    // It keeps the sign-in: a folder other users can open ends the start with the reason.
    if (auto why = store->whyUnusable())
      throw std::runtime_error("cannot keep data in " + storePath.string() + ": " + *why);
    // A service address the client would refuse ends the start here, not in a blank page.
    const auto config = zelk::ui::appConfigFromEnvironment();
    zelk::client::checkedBaseUrl(config.serviceBaseUrl);
    BrowserFace face({.address = line.address,
                      .port = line.port,
                      .stopOnSignals = true,
                      .serviceUrl = config.serviceBaseUrl,
                      .launcherFolder = launcherFolder()},
                     interfacePageHandler(store, config));
    face.listen();
    // The address opens one page; the launcher file opens one whenever it is opened.
    std::cout << "open " << face.pageAddress() << std::endl;
    const std::string launcher = face.launcherAddress();
    if (!launcher.empty()) std::cout << "  or " << launcher << std::endl;
    // The browser is given the file, never the key: a command line is there for every
    // user of the machine to read.
    if (line.openBrowser && (launcher.empty() || !openInBrowser(launcher))) {
      std::cerr << "zelk-web: could not start the default browser; open the address above\n";
    }
    face.run();
  } catch (const std::exception& e) {
    std::cerr << "error while running Zelk: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
