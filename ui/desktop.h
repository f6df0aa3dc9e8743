#pragma once

// The desktop the program runs on, for the few words that name it ("when I sign into
// Windows", "when I log in"). Set per platform in the program's configuration.

namespace zelk::ui {

enum class Desktop { Linux, Windows };

}  // namespace zelk::ui
