// pelk-bench-xcb-floor: the least a program can spend following the device
// on X, for side-by-side runs. Once per refresh (60 Hz) it reads what the
// port has, and when something came it sends two images the size of the
// window's voltage box and level bar (3,375 pixels in all) and flushes:
// the same work per refresh as the window, without a toolkit. With --no-show
// it only reads, which is the cost of the loop alone.
//
//   pelk-bench-xcb-floor [--no-show] PORT

#include <xcb/xcb.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::int64_t kRefreshNs = 1'000'000'000 / 60;

std::int64_t NowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct Image {
  std::uint16_t width, height;
  std::int16_t x, y;
  std::vector<std::uint32_t> pixels;
};

class FloorWindow {
 public:
  FloorWindow() = default;
  FloorWindow(const FloorWindow&) = delete;
  FloorWindow& operator=(const FloorWindow&) = delete;
  bool Open() {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_) != 0) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    depth_ = screen->root_depth;
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 300, 250, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const std::string name = "xcb floor";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        name.size(), name.data());
    gc_ = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc_, window_, 0, nullptr);
    xcb_map_window(connection_, window_);
    xcb_flush(connection_);
    return true;
  }
  ~FloorWindow() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
  }
  int Descriptor() const { return xcb_get_file_descriptor(connection_); }
  bool Alive() const { return xcb_connection_has_error(connection_) == 0; }
  void DropEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
  }
  void Show(unsigned char level) {
    for (Image& image : images_) {
      const std::size_t filled = image.pixels.size() * level / 255;
      for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = i < filled ? 0x3070c0 : 0xffffff;
      xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, image.width, image.height, image.x,
                    image.y, 0, depth_, std::uint32_t(image.pixels.size() * 4),
                    reinterpret_cast<const std::uint8_t*>(image.pixels.data()));
    }
    xcb_flush(connection_);
  }

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_gcontext_t gc_ = 0;
  std::uint8_t depth_ = 24;
  std::vector<Image> images_{{75, 21, 100, 20, std::vector<std::uint32_t>(75 * 21)},
                             {12, 150, 20, 20, std::vector<std::uint32_t>(12 * 150)}};
};

// Everything the port has now: how many bytes came, and the last of them.
// Returns false once the port is gone.
bool Drain(int port, std::size_t* count, unsigned char* last) {
  unsigned char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(port, buffer, sizeof buffer);
    if (got > 0) {
      *count += std::size_t(got);
      *last = buffer[got - 1];
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && errno == EAGAIN;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool show = true;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-show") == 0) show = false;
    else path = argv[i];
  }
  if (path == nullptr) {
    std::fprintf(stderr, "usage: pelk-bench-xcb-floor [--no-show] PORT\n");
    return 2;
  }
  const int port = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (port < 0) {
    std::perror(path);
    return 1;
  }
  FloorWindow window;
  if (!window.Open()) {
    std::fprintf(stderr, "pelk-bench-xcb-floor: no X display\n");
    return 1;
  }
  for (std::int64_t next = NowNs() + kRefreshNs; window.Alive();) {
    const std::int64_t wait = next - NowNs();
    pollfd events{window.Descriptor(), POLLIN, 0};
    ::poll(&events, 1, wait > 0 ? int((wait + 999'999) / 1'000'000) : 0);
    window.DropEvents();
    if (NowNs() < next) continue;
    next += kRefreshNs;
    std::size_t count = 0;
    unsigned char last = 0;
    if (!Drain(port, &count, &last)) return 0;
    if (count > 0 && show) window.Show(last);
  }
  return 0;
}
