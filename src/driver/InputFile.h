// The input file as a std::streambuf for IntReader, which reads through
// sgetn alone. On Linux it reads with read(2) straight into the reader's
// buffer, keeping no bytes of its own (so underflow() is the inherited one,
// always the end), and reports a failed read with its errno. std::filebuf,
// the fallback elsewhere, throws on a failed read too, but what errno it
// keeps depends on the library. A folder opens, but every read of it fails:
// it counts as not open, like a file that is missing.
#ifndef DUPCAP_INPUT_FILE_H
#define DUPCAP_INPUT_FILE_H

#include <ios>
#include <streambuf>
#include <system_error>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#else
#include <filesystem>
#include <fstream>
#endif

#if defined(__linux__)

class InputFile : public std::streambuf {
 public:
  explicit InputFile(const char* name) noexcept : fd_(::open(name, O_RDONLY | O_CLOEXEC)) {
    struct stat info {};
    if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~InputFile() override {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool isOpen() const noexcept { return fd_ >= 0; }

 protected:
  // What one read(2) gives; 0 at the end of the file. IntReader reads on
  // until it gets 0, so a short count loses nothing.
  std::streamsize xsgetn(char* out, std::streamsize count) override {
    for (;;) {
      const ::ssize_t got = ::read(fd_, out, static_cast<std::size_t>(count));
      if (got >= 0) {
        return static_cast<std::streamsize>(got);
      }
      const int error = errno;
      if (error != EINTR) {
        throw std::ios_base::failure(std::strerror(error), std::error_code(error, std::generic_category()));
      }
    }
  }

 private:
  int fd_;
};

#else

class InputFile : public std::filebuf {
 public:
  explicit InputFile(const char* name) {
    pubsetbuf(nullptr, 0);  // the reader has its own buffer
    std::error_code ignored;
    if (!std::filesystem::is_directory(name, ignored)) {
      open(name, std::ios::in);
    }
  }

  bool isOpen() const { return is_open(); }
};

#endif

#endif  // DUPCAP_INPUT_FILE_H
