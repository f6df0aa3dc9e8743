// Times how a window comes on the screen, as a person would see it: from a line on standard
// input (written just before the click that asks for the window) it reads the window's place
// on the screen every millisecond or so, for a while, and then prints, in milliseconds:
//
//   changed <ms> final <ms> between <n>
//
// `changed`: the first time the screen at the window's place differed from before; `final`:
// the first time it showed what it shows at the end (nine in ten points of a grid alike, so
// that a running timer does not count); `between`: how many other pictures came in between
// (a blank, white or stale frame shows as one or more). "never" when the window did not come.
//
//   zelk-first-frame WINDOW-ID [SECONDS]
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int grid = 16;

struct Picture {
  double ms = 0;
  bool viewable = false;
  std::vector<unsigned long> points;  // grid × grid pixels of the window's place on the screen
};

std::optional<std::vector<unsigned long>> grab(Display* display, Window window, bool& viewable) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
  viewable = attributes.map_state == IsViewable;
  const Window root = DefaultRootWindow(display);
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
  const int width = attributes.width;
  const int height = attributes.height;
  if (width < grid || height < grid) return std::nullopt;
  // The screen as it is shown: the root window's pixels where the window stands.
  XImage* image = XGetImage(display, root, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  std::vector<unsigned long> points;
  for (int row = 0; row < grid; ++row)
    for (int column = 0; column < grid; ++column)
      points.push_back(XGetPixel(image, (2 * column + 1) * width / (2 * grid),
                                 (2 * row + 1) * height / (2 * grid)));
  XDestroyImage(image);
  return points;
}

bool alike(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
  if (a.size() != b.size()) return false;
  std::size_t same = 0;
  for (std::size_t i = 0; i < a.size(); ++i) same += a[i] == b[i];
  return same * 10 >= a.size() * 9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: zelk-first-frame WINDOW-ID [SECONDS]\n";
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const double seconds = argc > 2 ? std::atof(argv[2]) : 1.5;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });

  bool viewable = false;
  const auto before = grab(display, window, viewable).value_or(std::vector<unsigned long>{});
  std::string line;
  std::getline(std::cin, line);
  const auto start = Clock::now();
  std::vector<Picture> pictures;
  while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
    Picture picture;
    auto points = grab(display, window, picture.viewable);
    picture.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (points) {
      picture.points = std::move(*points);
      if (pictures.empty() || pictures.back().points != picture.points ||
          pictures.back().viewable != picture.viewable)
        pictures.push_back(std::move(picture));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  XCloseDisplay(display);

  std::optional<double> changed;
  std::optional<double> final;
  int between = 0;
  if (!pictures.empty() && pictures.back().viewable) {
    const auto& last = pictures.back().points;
    for (const auto& picture : pictures) {
      if (!picture.viewable) continue;
      const bool moved = !alike(picture.points, before);
      if (!changed && moved) changed = picture.ms;
      if (alike(picture.points, last)) {
        final = picture.ms;
        break;
      }
      if (moved) ++between;
    }
  }
  auto shown = [](std::optional<double> ms) {
    char text[32];
    if (!ms) return std::string("never");
    std::snprintf(text, sizeof text, "%.1f", *ms);
    return std::string(text);
  };
  std::cout << "changed " << shown(changed) << " final " << shown(final) << " between " << between
            << std::endl;
  return 0;
}
