// The built program, run in a fresh folder of its own: its outputs, and how
// it fares when memory, the output file or the input file fail it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tree_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

const std::string kProgram = DUPCAP_PROGRAM;
const std::string kWriteError = "dupcap-sort: cannot write TamloOutput1.txt: ";
const std::string kOutOfMemory = "dupcap-sort: out of memory\n";

// How the program is started.
enum class Launch {
  kPlain,
  kStderrClosed,
  kWithoutFileAccess,  // without root's right to ignore permission bits
  kAddressLimit,       // under a 64 MiB address-space limit
  kTraced,             // under strace, its reads of the input recorded
};

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

bool haveCapsh() { return access("/usr/sbin/capsh", X_OK) == 0 || access("/sbin/capsh", X_OK) == 0; }
bool haveStrace() { return access("/usr/bin/strace", X_OK) == 0; }

Outcome run(const fs::path& dir, Launch launch = Launch::kPlain, const std::string& program = kProgram,
            const std::vector<std::string>& environment = {}) {
  std::vector<std::string> argv{program};
  if (launch == Launch::kWithoutFileAccess && geteuid() == 0) {
    argv = {
        "/usr/sbin/capsh", "--drop=cap_dac_override,cap_dac_read_search", "--", "-c", "exec \"$0\"", program};
  } else if (launch == Launch::kAddressLimit) {
    argv = {"/bin/sh", "-c", "ulimit -v 65536 && exec \"$0\"", program};
  } else if (launch == Launch::kTraced) {
    argv = {"/usr/bin/strace", "-qq", "-e", "trace=openat,read", "-o", "../trace.txt", program};
  }
  const fs::path outFile = dir.parent_path() / (dir.filename().string() + ".stdout");
  const fs::path errFile = dir.parent_path() / (dir.filename().string() + ".stderr");
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) {
      _exit(126);
    }
    dup2(open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    dup2(open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    if (launch == Launch::kStderrClosed) {
      close(2);
    }
    for (const auto& setting : environment) {
      putenv(const_cast<char*>(setting.c_str()));
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) {
      args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int raw = 0;
  waitpid(pid, &raw, 0);
  Outcome outcome;
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  outcome.out = readFile(outFile);
  outcome.err = readFile(errFile);
  fs::remove(outFile);
  fs::remove(errFile);
  return outcome;
}

void input(const fs::path& dir, const std::string& text) { writeFile(dir / "TamloInput1.txt", text); }

std::string manyValues(std::size_t count) {
  std::mt19937 random(3);
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += std::to_string(static_cast<std::int32_t>(random())) + "\n";
  }
  return text;
}

// Bytes the reader reads from TamloInput1.txt, from strace's record.
std::uint64_t bytesReadFromInput(const fs::path& trace) {
  std::ifstream in(trace);
  std::string fd;
  std::uint64_t total = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("TamloInput1.txt") != std::string::npos && line.find("openat") == 0) {
      fd = line.substr(line.rfind("= ") + 2);
    } else if (!fd.empty() && line.rfind("read(" + fd + ",", 0) == 0) {
      total += std::stoull(line.substr(line.rfind("= ") + 2));
    }
  }
  return total;
}

struct RunCase {
  const char* name;
  std::function<void(const fs::path&)> setup;
  int status;
  const char* output;  // expected TamloOutput1.txt; nullptr where there is none to read
  std::string err;
  Launch launch = Launch::kPlain;
};

void expectOutcome(const RunCase& c) {
  SCOPED_TRACE(c.name);
  if (c.launch == Launch::kWithoutFileAccess && geteuid() == 0 && !haveCapsh()) {
    return;  // root ignores permission bits unless capsh drops that right
  }
  TempDir dir;
  c.setup(dir.path());
  const Outcome outcome = run(dir.path(), c.launch);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, c.err);
  if (c.output != nullptr) {
    EXPECT_EQ(readFile(dir.path() / "TamloOutput1.txt"), c.output);
  }
}

TEST(Program, FilesTheInputIntoTheOutput) {
  const std::string millionDigits = "1" + std::string(999999, '0');
  const RunCase cases[] = {
      {"no input file", [](const fs::path&) {}, 0, "", ""},
      {"empty input", [](const fs::path& d) { input(d, ""); }, 0, "", ""},
      {"whitespace only", [](const fs::path& d) { input(d, " \n\t\r\n"); }, 0, "", ""},
      {"three-copy limit", [](const fs::path& d) { input(d, "5\n5\n5\n5\n1\n"); }, 0, "1\n5\n5\n5\n", ""},
      {"signs", [](const fs::path& d) { input(d, "3\n-2\n+4"); }, 0, "-2\n3\n4\n", ""},
      {"CR LF lines", [](const fs::path& d) { input(d, "2\r\n1\r\n"); }, 0, "1\n2\n", ""},
      {"reading ends at a letter", [](const fs::path& d) { input(d, "1 2 x 3"); }, 0, "1\n2\n", ""},
      {"never octal", [](const fs::path& d) { input(d, "007 010 08"); }, 0, "7\n8\n10\n", ""},
      {"out of range keeps what came before",
       [](const fs::path& d) { input(d, "4 -2147483648 2147483648 1"); }, 0, "-2147483648\n4\n", ""},
      {"old output replaced",
       [](const fs::path& d) {
         input(d, "2 1");
         writeFile(d / "TamloOutput1.txt", "stale\nstale\nstale\n");
       },
       0, "1\n2\n", ""},
      // Odd bytes end the reading where they stand.
      {"NUL", [](const fs::path& d) { input(d, std::string("\0 1", 3)); }, 0, "", ""},
      {"0xFF after a number", [](const fs::path& d) { input(d, "9\xFF 1"); }, 0, "9\n", ""},
      {"byte-order mark",
       [](const fs::path& d) {
         input(d,
               "\xEF\xBB\xBF"
               "1 2");
       },
       0, "", ""},
      {"a million-digit number", [&](const fs::path& d) { input(d, "7 " + millionDigits); }, 0, "7\n", ""},
      {"a million leading zeros", [](const fs::path& d) { input(d, std::string(1000000, '0') + "5"); }, 0,
       "5\n", ""},
      // Input that cannot be read reads as empty.
      {"input is a directory", [](const fs::path& d) { fs::create_directory(d / "TamloInput1.txt"); }, 0, "",
       ""},
      {"input not readable",
       [](const fs::path& d) {
         input(d, "1 2 3");
         fs::permissions(d / "TamloInput1.txt", fs::perms::none);
       },
       0, "", "", Launch::kWithoutFileAccess},
  };
  for (const auto& c : cases) {
    expectOutcome(c);
  }
}

TEST(Program, ReportsAnOutputThatCannotBeWritten) {
  const RunCase cases[] = {
      {"output is a directory", [](const fs::path& d) { fs::create_directory(d / "TamloOutput1.txt"); }, 1,
       nullptr, kWriteError + "Is a directory\n"},
      {"full device, failing at the final flush",
       [](const fs::path& d) {
         input(d, "1 2 3");
         fs::create_symlink("/dev/full", d / "TamloOutput1.txt");
       },
       1, nullptr, kWriteError + "No space left on device\n"},
      {"full device, failing mid-dump",
       [](const fs::path& d) {
         input(d, manyValues(30000));  // several times the dump's buffer
         fs::create_symlink("/dev/full", d / "TamloOutput1.txt");
       },
       1, nullptr, kWriteError + "No space left on device\n"},
      {"folder of the output missing",
       [](const fs::path& d) { fs::create_symlink("missing/TamloOutput1.txt", d / "TamloOutput1.txt"); }, 1,
       nullptr, kWriteError + "No such file or directory\n"},
      {"read-only folder",
       [](const fs::path& d) {
         input(d, "1");
         fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec);
       },
       1, nullptr, kWriteError + "Permission denied\n", Launch::kWithoutFileAccess},
      {"standard error closed", [](const fs::path& d) { fs::create_directory(d / "TamloOutput1.txt"); }, 1,
       nullptr, "", Launch::kStderrClosed},
  };
  for (const auto& c : cases) {
    expectOutcome(c);
  }
}

TEST(Program, ReportsMemoryRunningOut) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
  }
  TempDir dir;
  input(dir.path(), manyValues(3000000));  // about 100 MB of nodes
  const Outcome outcome = run(dir.path(), Launch::kAddressLimit);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, kOutOfMemory);
  EXPECT_FALSE(fs::exists(dir.path() / "TamloOutput1.txt"));
}

// Every allocation of a whole run fails in turn: each run must end with the
// message and status 1, leaving no output file (and, under the sanitizers,
// no leak); once N is past the last allocation the run succeeds.
TEST(Program, SurvivesAnyAllocationFailing) {
  const std::string text = "5 3 8 5 5 5 -2147483648 2147483647 0 " + manyValues(300);
  TempDir reference;
  input(reference.path(), text);
  ASSERT_EQ(run(reference.path()).status, 0);
  const std::string expected = readFile(reference.path() / "TamloOutput1.txt");

  TempDir dir;
  input(dir.path(), text);
  int failures = 0;
  for (int n = 1; n < 100000; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    fs::remove(dir.path() / "TamloOutput1.txt");
    const Outcome outcome = run(dir.path(), Launch::kPlain, DUPCAP_FAILING_NEW_PROGRAM,
                                {"DUPCAP_FAIL_NEW_AT=" + std::to_string(n)});
    EXPECT_EQ(outcome.out, "");
    if (outcome.status == 0) {
      EXPECT_EQ(outcome.err, "");
      EXPECT_EQ(readFile(dir.path() / "TamloOutput1.txt"), expected);
      break;
    }
    ++failures;
    ASSERT_EQ(outcome.status, 1) << outcome.err;
    ASSERT_EQ(outcome.err, kOutOfMemory);
    ASSERT_FALSE(fs::exists(dir.path() / "TamloOutput1.txt"));
  }
  EXPECT_GT(failures, 300);  // one per node at least
}

TEST(Program, StopsAtOnceOnAHugeFileOfNulBytes) {
  if (!haveStrace()) {
    GTEST_SKIP() << "strace is needed to count the bytes read";
  }
  TempDir dir;
  { std::ofstream(dir.path() / "TamloInput1.txt"); }
  fs::resize_file(dir.path() / "TamloInput1.txt", std::uintmax_t{4} << 30);  // sparse: no disk used
  // LeakSanitizer cannot run under ptrace; the other tests look for leaks.
  const Outcome outcome = run(dir.path(), Launch::kTraced, kProgram, {"ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(readFile(dir.path() / "TamloOutput1.txt"), "");
  const std::uint64_t read = bytesReadFromInput(dir.path().parent_path() / "trace.txt");
  EXPECT_GT(read, 0U);
  EXPECT_LE(read, 64U * 1024) << "more than one buffer read";
  fs::remove(dir.path().parent_path() / "trace.txt");
}

TEST(Program, FilesTheBundledExample) {
  TempDir dir;
  fs::copy_file(fs::path(DUPCAP_EXAMPLES) / "TamloInput1.txt", dir.path() / "TamloInput1.txt");
  const Outcome outcome = run(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out + outcome.err, "");
  EXPECT_EQ(readFile(dir.path() / "TamloOutput1.txt"),
            "-2147483648\n-7\n-7\n0\n3\n7\n7\n7\n15\n15\n15\n42\n2147483647\n");
}

}  // namespace
