#pragma once

// A window's content size in device-independent pixels, and the six sizes the interface
// asks for.

namespace zelk::ui {

struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

inline constexpr WindowSize sizeNotStarted{320, 310};  // also the launch size of a new day
inline constexpr WindowSize sizeSignedOut{380, 400};
inline constexpr WindowSize sizeHours{340, 460};
inline constexpr WindowSize sizeSettings{340, 480};
inline constexpr WindowSize sizeDay{340, 430};  // working online, on break, finished
inline constexpr WindowSize sizeFull{380, 680};

}  // namespace zelk::ui
