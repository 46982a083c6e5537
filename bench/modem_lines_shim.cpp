// Preloaded into a serial terminal that bench/run-all.sh measures on a
// pseudo-terminal. A pseudo-terminal has no modem lines, and a terminal that
// fails to read or set them may close the port. Where the real call fails,
// the shim answers success with no line raised, so the terminal goes on
// receiving; every other request is the real one.
#include <asm/ioctls.h>
#include <dlfcn.h>

#include <cstdarg>

namespace {

using IoctlCall = int (*)(int, unsigned long, ...);

bool IsModemLineRequest(unsigned long request) {
  return request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  static const auto real = reinterpret_cast<IoctlCall>(dlsym(RTLD_NEXT, "ioctl"));
  const int result = real(fd, request, argument);
  if (result == 0 || !IsModemLineRequest(request)) return result;
  if (request == TIOCMGET && argument != nullptr) *static_cast<int*>(argument) = 0;
  return 0;
}
