// zelk-web-demo: the browser face with the page link's demo engine instead of the program,
// for trying and testing the page on its own.
#include "host/browser/browser_face.h"
#include "host/browser/command_line.h"
#include "host/browser/demo_page_handler.h"
#include "host/browser/launcher_page.h"
#include "host/browser/open_in_browser.h"

#include <iostream>

using namespace zelk::host::browser;

int main(int argc, char** argv) {
  auto parsed = parseCommandLine({argv + 1, argv + argc});
  if (auto* error = std::get_if<CommandLineError>(&parsed)) {
    std::cerr << "zelk-web-demo: " << error->message << "\n"
              << "usage: zelk-web-demo [--listen 127.0.0.1:PORT] [--no-open]\n";
    return 2;
  }
  const auto& line = std::get<CommandLine>(parsed);

  try {
    BrowserFace face({.address = line.address,
                      .port = line.port,
                      .stopOnSignals = true,
                      .launcherFolder = launcherFolder()},
                     makeDemoPageHandler);
    face.listen();
    // The address opens one page; the launcher file opens one whenever it is opened.
    std::cout << "open " << face.pageAddress() << std::endl;
    const std::string launcher = face.launcherAddress();
    if (!launcher.empty()) std::cout << "  or " << launcher << std::endl;
    // The browser is given the file, never the key: a command line is there for every
    // user of the machine to read.
    if (line.openBrowser && (launcher.empty() || !openInBrowser(launcher))) {
      std::cerr << "zelk-web-demo: could not start the default browser; open the address above\n";
    }
    face.run();
  } catch (const std::exception& e) {
    std::cerr << "error while running Zelk: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
