// Runs a program and writes the most it held resident, in KiB, and the
// page faults it took without reading a file, to a file: max_rss REPORT
// PROGRAM. A child's ru_maxrss starts at what its parent held
// when it forked, so the program is started from this small process, not
// from the test with its inputs in memory. Exits with the program's status.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s REPORT PROGRAM\n", argv[0]);
    return 2;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl(argv[2], argv[2], static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child) {
    return 126;
  }
  std::FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) {
    return 126;
  }
  std::fprintf(report, "%ld %ld\n", usage.ru_maxrss, usage.ru_minflt);
  if (std::fclose(report) != 0) {
    return 126;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
