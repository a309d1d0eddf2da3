// Preloaded into the program by its tests (LD_PRELOAD): reads of
// TamloInput1.txt deliver its first N bytes, N taken from
// DUPCAP_FAIL_READ_AFTER (0 fails the first read), and then fail with EIO,
// as on a disk that cannot read a sector. With DUPCAP_TERMINATE_ON_READ
// set, the first read of it calls std::terminate with no exception active
// instead, as a joinable std::thread destroyed would. Unset, every read goes
// through untouched.
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

constexpr char kInputSuffix[] = "/TamloInput1.txt";

// Whether fd is the input, by the file it names: no other call of the
// program needs interposing to learn which descriptor that is.
bool isInput(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t length = ::readlink(link, target, sizeof target);
  const auto suffix = static_cast<ssize_t>(sizeof kInputSuffix - 1);
  return length >= suffix &&
         std::memcmp(target + length - suffix, kInputSuffix, sizeof kInputSuffix - 1) == 0;
}

ssize_t systemRead(int fd, void* buffer, size_t count) {
  return static_cast<ssize_t>(::syscall(SYS_read, fd, buffer, count));
}

size_t delivered = 0;

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  if (std::getenv("DUPCAP_TERMINATE_ON_READ") != nullptr && isInput(fd)) {
    std::terminate();
  }
  const char* limitText = std::getenv("DUPCAP_FAIL_READ_AFTER");
  if (limitText == nullptr || !isInput(fd)) {
    return systemRead(fd, buffer, count);
  }
  const auto limit = static_cast<size_t>(std::strtoull(limitText, nullptr, 10));
  if (delivered >= limit) {
    errno = EIO;
    return -1;
  }
  const ssize_t got = systemRead(fd, buffer, count < limit - delivered ? count : limit - delivered);
  if (got > 0) {
    delivered += static_cast<size_t>(got);
  }
  return got;
}
