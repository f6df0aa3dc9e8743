/*
 * An empty list gives false, and the scan ends at the first argument that matches exactly.
 */
#include "host/common/launch_arguments.h"

#include <algorithm>

namespace zelk::host {

bool wasAutostarted(std::span<const std::string> arguments) {
  return std::any_of(arguments.begin(), arguments.end(),
                     [](const std::string& argument) { return isAutostartedArgument(argument); });
}

}  // namespace zelk::host
