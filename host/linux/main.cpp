// zelk: the Linux desktop program. One copy per user session; a later copy hands its
// command line to the running one, which shows its window, and ends with status 0.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/common/desktop_program.h"
#include "host/common/hand_over.h"
#include "host/linux/shell.h"
#include "host/linux/single_instance.h"

namespace {

std::string workingDirectory() {
  std::error_code error;
  auto path = std::filesystem::current_path(error);
  return error ? std::string() : path.string();
}

}  // namespace

int main(int argc, char** argv) {
  using zelk::host::DesktopProgram;
  // Kept as bytes: an argument that is not UTF-8 is simply not "--autostarted".
  std::vector<std::string> arguments(argv, argv + argc);
  std::optional<zelk::host::FirstCopy> first;
  try {
    const auto folder = zelk::host::singleInstanceFolder();
    auto claimed = zelk::host::claimFirstCopy(folder);
    if (!claimed) {
      // The running copy shows its window; this one ends whether or not it confirmed.
      const auto message = zelk::host::encodeHandOver({workingDirectory(), arguments});
      zelk::host::handOverToFirstCopy(folder, message, std::chrono::seconds(10));
      return 0;
    }
    first.emplace(std::move(*claimed));
  } catch (const std::exception& error) {
    DesktopProgram::reportFailure(error.what(), nullptr);
    return 1;
  }

  auto makeShell = [&](DesktopProgram& program) -> std::unique_ptr<DesktopProgram::Shell> {
    // On Wayland a program cannot place its own window, so X11 through XWayland comes first;
    // Wayland itself only when there is no X server at all.
    gdk_set_allowed_backends("x11,wayland");
    // GTK is not given the command line: any argument but --autostarted is ignored.
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open the display");
    zelk::host::LinuxShellOptions options{.arguments = arguments};
    const char* automation = std::getenv("ZELK_WEBDRIVER");
    options.automation = automation && std::strcmp(automation, "1") == 0;
    return std::make_unique<zelk::host::LinuxShell>(program, std::move(*first), std::move(options));
  };
  // A deployment sets the organisation's service once, for every user, in /etc.
  return DesktopProgram::run({.makeShell = makeShell, .deployedServiceAddress = [] {
                                return zelk::host::readServiceAddressFile();
                              }});
}
