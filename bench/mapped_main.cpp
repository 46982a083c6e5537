// pelk-bench-mapped: starts a program and reports how long it took until its
// window was mapped on the X server. Watches the root window's children
// being mapped (no window manager: a top-level window is a child of the
// root), and takes the first whose name contains the given text. Leaves the
// program running and prints its process id for the caller to measure on.
//
//   pelk-bench-mapped [--name TEXT] [--timeout SECONDS] -- PROGRAM [ARGS...]

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

std::string WindowName(Display* display, Window window) {
  std::string name;
  XTextProperty property{};
  if (XGetWMName(display, window, &property) != 0 && property.value != nullptr) {
    name.assign(reinterpret_cast<const char*>(property.value), property.nitems);
    XFree(property.value);
  }
  return name;
}

struct Options {
  std::string name;
  double timeoutSeconds = 20;
  char** command = nullptr;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--name" && i + 1 < argc) {
      options.name = argv[++i];
    } else if (arg == "--timeout" && i + 1 < argc) {
      options.timeoutSeconds = std::atof(argv[++i]);
    } else if (arg == "--" && i + 1 < argc) {
      options.command = argv + i + 1;
      return options;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

pid_t Launch(char** command) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::execvp(command[0], command);
    std::perror(command[0]);
    ::_exit(127);
  }
  return child;
}

// Waits for a matching map; returns its time, or nullopt when the program
// ended or the time ran out.
std::optional<double> WaitForMap(Display* display, const Options& options, pid_t child,
                                 double startMs) {
  const int connection = ConnectionNumber(display);
  while (NowMs() - startMs < options.timeoutSeconds * 1e3) {
    while (XPending(display) > 0) {
      XEvent event{};
      XNextEvent(display, &event);
      if (event.type != MapNotify) continue;
      const double mappedMs = NowMs();
      if (WindowName(display, event.xmap.window).find(options.name) != std::string::npos)
        return mappedMs - startMs;
    }
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return std::nullopt;
    pollfd ready{connection, POLLIN, 0};
    ::poll(&ready, 1, 20);
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = ParseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: %s [--name TEXT] [--timeout SECONDS] -- PROGRAM [ARGS...]\n",
                 argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open the X display\n");
    return 2;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const double startMs = NowMs();
  const pid_t child = Launch(options->command);
  const auto mapped = WaitForMap(display, *options, child, startMs);
  XCloseDisplay(display);
  if (!mapped) {
    std::fprintf(stderr, "no window named \"%s\" was mapped\n", options->name.c_str());
    ::kill(child, SIGTERM);
    return 1;
  }
  std::printf("pid=%d mapped_ms=%.1f\n", int(child), *mapped);
  return 0;
}
