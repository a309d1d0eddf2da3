// The built program, run in a fresh folder of its own: its outputs, and how
// it fares when memory, the output file or the input file fail it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tree_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

const std::string kProgram = DUPCAP_PROGRAM;

// A cross build's tests run under an emulator (qemu-user, with the target's
// libraries), and so must the program they start: DUPCAP_EMULATOR is its
// command line, its words joined by spaces.
#if defined(DUPCAP_EMULATOR)
const std::string kEmulator = DUPCAP_EMULATOR;
#else
const std::string kEmulator;
#endif
std::vector<std::string> emulator() {
  std::vector<std::string> words;
  std::istringstream list(kEmulator);
  for (std::string word; std::getline(list, word, ' ');) {
    if (!word.empty()) {
      words.push_back(word);
    }
  }
  return words;
}
const std::string kWriteError = "dupcap-sort: cannot write TamloOutput1.txt: ";
const std::string kReadError = "dupcap-sort: cannot read TamloInput1.txt: ";
const std::string kOutOfMemory = "dupcap-sort: out of memory\n";
const std::string kUsage =
    "Usage: dupcap-sort [--help | --version]\n"
    "Reads the integers of TamloInput1.txt in the working directory and writes\n"
    "them in ascending order, at most three copies of each value, to\n"
    "TamloOutput1.txt there, one per line.\n"
    "Exit status: 0 on success (a missing input reads as empty); 1 if a read\n"
    "of the input failed, the output could not be written, or memory ran out.\n"
    "See dupcap-sort(1).\n";

// A run that takes longer than this has hung, on a FIFO say: it is killed.
constexpr auto kPatience = std::chrono::seconds(120);

// How the program is started.
enum class Launch {
  kPlain,
  kStderrClosed,
  kWithoutFileAccess,  // without root's right to ignore permission bits
  kAddressLimit,       // under a 64 MiB address-space limit
  kFileSizeLimit,      // under `ulimit -f 16`: files of 8 KiB at most
  kTraced,             // under strace, its reads of the input recorded
  kStdoutFull,         // standard output on /dev/full
  kStdoutNoReader,     // standard output a pipe whose reader has gone
  kReadFault,          // reads of the input fail after DUPCAP_FAIL_READ_AFTER bytes
  kFailingMalloc,      // the malloc numbered DUPCAP_FAIL_MALLOC_AT fails
};

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

bool haveCapsh() { return access("/usr/sbin/capsh", X_OK) == 0 || access("/sbin/capsh", X_OK) == 0; }
bool haveStrace() { return access("/usr/bin/strace", X_OK) == 0; }

#if defined(DUPCAP_READ_FAULT)
const char* const kReadFault = DUPCAP_READ_FAULT;
#else
const char* const kReadFault = nullptr;
#endif
#if defined(DUPCAP_FAILING_MALLOC)
const char* const kFailingMalloc = DUPCAP_FAILING_MALLOC;
#else
const char* const kFailingMalloc = nullptr;
#endif

// The settings that preload `library` into the program. The library comes
// before ASan's runtime, which ASan would refuse. Under qemu, LD_PRELOAD is
// handed to the program alone: the emulator itself is a host program.
std::vector<std::string> preloading(const char* library) {
  const std::string preload = std::string("LD_PRELOAD=") + library;
  if (!kEmulator.empty()) {
    return {"QEMU_SET_ENV=" + preload};
  }
  return {preload, "ASAN_OPTIONS=verify_asan_link_order=0"};
}

struct Child {
  pid_t pid;
  fs::path outFile;
  fs::path errFile;
};

Child start(const fs::path& dir, Launch launch, const std::string& program,
            const std::vector<std::string>& environment, const std::vector<std::string>& args) {
  std::vector<std::string> command = emulator();
  command.push_back(program);
  std::vector<std::string> argv;
  if (launch == Launch::kWithoutFileAccess && geteuid() == 0) {
    argv = {"/usr/sbin/capsh", "--drop=cap_dac_override,cap_dac_read_search", "--", "-c",
            R"(exec "$0" "$@")"};
  } else if (launch == Launch::kAddressLimit) {
    argv = {"/bin/sh", "-c", R"(ulimit -v 65536 && exec "$0" "$@")"};
  } else if (launch == Launch::kFileSizeLimit) {
    argv = {"/bin/sh", "-c", R"(ulimit -f 16 && exec "$0" "$@")"};
  } else if (launch == Launch::kTraced) {
    argv = {"/usr/bin/strace", "-qq", "-e", "trace=openat,read", "-o", "../trace.txt"};
  }
  argv.insert(argv.end(), command.begin(), command.end());
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> settings = environment;
  if (launch == Launch::kReadFault || launch == Launch::kFailingMalloc) {
    const auto preload = preloading(launch == Launch::kReadFault ? kReadFault : kFailingMalloc);
    settings.insert(settings.end(), preload.begin(), preload.end());
  }
  Child child{-1, dir.parent_path() / (dir.filename().string() + ".stdout"),
              dir.parent_path() / (dir.filename().string() + ".stderr")};
  child.pid = fork();
  if (child.pid == 0) {
    if (chdir(dir.c_str()) != 0) {
      _exit(126);
    }
    int ends[2] = {-1, -1};
    if (launch == Launch::kStdoutNoReader) {
      if (pipe(ends) != 0) {
        _exit(126);
      }
      close(ends[0]);
      dup2(ends[1], 1);
    } else {
      const char* out = launch == Launch::kStdoutFull ? "/dev/full" : child.outFile.c_str();
      dup2(open(out, O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    }
    dup2(open(child.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    if (launch == Launch::kStderrClosed) {
      close(2);
    }
    for (const auto& setting : settings) {
      putenv(const_cast<char*>(setting.c_str()));
    }
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const auto& arg : argv) {
      pointers.push_back(const_cast<char*>(arg.c_str()));
    }
    pointers.push_back(nullptr);
    execvp(pointers[0], pointers.data());  // the emulator may be named without its folder
    _exit(127);
  }
  return child;
}

// Waits for the child, killing it once kPatience has passed.
Outcome finish(const Child& child) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  auto pause = std::chrono::microseconds(50);
  int raw = 0;
  while (waitpid(child.pid, &raw, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program did not end within " << kPatience.count() << " s";
      kill(child.pid, SIGKILL);
      waitpid(child.pid, &raw, 0);
      break;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
  Outcome outcome;
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  outcome.out = readFile(child.outFile);
  outcome.err = readFile(child.errFile);
  fs::remove(child.outFile);
  fs::remove(child.errFile);
  return outcome;
}

Outcome run(const fs::path& dir, Launch launch = Launch::kPlain, const std::string& program = kProgram,
            const std::vector<std::string>& environment = {}, const std::vector<std::string>& args = {}) {
  return finish(start(dir, launch, program, environment, args));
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
  std::vector<std::string> environment{};
  std::vector<std::string> args{};
  std::string out{};  // expected on standard output
};

void expectOutcome(const RunCase& c) {
  SCOPED_TRACE(c.name);
  if (c.launch == Launch::kWithoutFileAccess && geteuid() == 0 && !haveCapsh()) {
    return;  // root ignores permission bits unless capsh drops that right
  }
  TempDir dir;
  c.setup(dir.path());
  const Outcome outcome = run(dir.path(), c.launch, kProgram, c.environment, c.args);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.out, c.out);
  EXPECT_EQ(outcome.err, c.err);
  if (c.output != nullptr) {
    EXPECT_EQ(readFile(dir.path() / "TamloOutput1.txt"), c.output);
  }
}

// Values below `range`, each several times: more of them than the first
// blocks hold, and many repeated past the limit.
std::string repeatingValues(std::size_t count, std::uint32_t range) {
  std::mt19937 random(5);
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += std::to_string(random() % range) + " ";
  }
  return text;
}

// What the program writes for `text`: its values sorted, three copies of
// each at most.
std::string sortedWithThreeCopies(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::int64_t> values;
  for (std::int64_t value = 0; in >> value;) {
    values.push_back(value);
  }
  std::sort(values.begin(), values.end());
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i < 3 || values[i] != values[i - 3]) {
      out += std::to_string(values[i]) + "\n";
    }
  }
  return out;
}

TEST(Program, FilesTheInputIntoTheOutput) {
  const std::string millionDigits = "1" + std::string(999999, '0');
  const std::string manyRepeats = repeatingValues(400000, 100000);
  const std::string manyRepeatsSorted = sortedWithThreeCopies(manyRepeats);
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
      {"blocks that grow with the tree", [&](const fs::path& d) { input(d, manyRepeats); }, 0,
       manyRepeatsSorted.c_str(), ""},
      // Input that cannot be opened, or is a folder, reads as empty.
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
      // The file is emptied again: no line cut short stays to pass for a value.
      {"file-size limit",
       [](const fs::path& d) {
         input(d, manyValues(30000));
         writeFile(d / "TamloOutput1.txt", "stale\n");
       },
       1, "", kWriteError + "File too large\n", Launch::kFileSizeLimit},
  };
  for (const auto& c : cases) {
    expectOutcome(c);
  }
}

// Folders mounted for one test, unmounted with it.
class SmallFilesystem {
 public:
  SmallFilesystem(fs::path where, const char* size) : where_(std::move(where)) {
    fs::create_directory(where_);
    const std::string options = std::string("size=") + size;
    mounted_ = mount("tmpfs", where_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    error_ = mounted_ ? 0 : errno;
  }
  ~SmallFilesystem() {
    if (mounted_ && umount2(where_.c_str(), 0) != 0) {
      umount2(where_.c_str(), MNT_DETACH);
    }
  }
  SmallFilesystem(const SmallFilesystem&) = delete;
  SmallFilesystem& operator=(const SmallFilesystem&) = delete;
  bool mounted() const { return mounted_; }
  int error() const { return error_; }

 private:
  fs::path where_;
  bool mounted_ = false;
  int error_ = 0;
};

TEST(Program, EmptiesTheOutputOfAFullFilesystem) {
  TempDir dir;
  const SmallFilesystem small(dir.path() / "small", "64k");
  if (!small.mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(small.error());
  }
  input(dir.path(), manyValues(30000));  // five times what fits
  writeFile(dir.path() / "small" / "TamloOutput1.txt", "stale\n");
  fs::create_symlink("small/TamloOutput1.txt", dir.path() / "TamloOutput1.txt");
  const Outcome outcome = run(dir.path());
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, kWriteError + "No space left on device\n");
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "small" / "TamloOutput1.txt"));
  EXPECT_EQ(readFile(dir.path() / "small" / "TamloOutput1.txt"), "");
}

TEST(Program, ReportsAFifoWhoseReaderLeftEarly) {
  TempDir dir;
  input(dir.path(), manyValues(30000));  // far more than the pipe holds
  const fs::path fifo = dir.path() / "TamloOutput1.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  // Open without waiting for the writer, and keep it out of the child.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0) << std::strerror(errno);
  const Child child = start(dir.path(), Launch::kPlain, kProgram, {}, {});
  pollfd ready{reader, POLLIN, 0};
  const int polled = poll(&ready, 1, 30000);
  char some[16];
  const bool gotSome = polled == 1 && read(reader, some, sizeof some) > 0;
  close(reader);
  if (!gotSome) {
    kill(child.pid, SIGKILL);  // it may wait in open() for a reader now gone
  }
  const Outcome outcome = finish(child);
  ASSERT_TRUE(gotSome) << "the program wrote nothing into the FIFO within 30 s";
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, kWriteError + "Broken pipe\n");
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// Reads of the input fail with EIO after N bytes. The failure is reported
// wherever it comes, the very first read included, and the output is left
// as it was: the program reads all input before it opens the output. Only
// a failure past the input's end, which the reader never asks for, is none.
TEST(Program, ReportsAnInputThatFailsToRead) {
  if (kReadFault == nullptr) {
    GTEST_SKIP() << "the read-fault library is built on Linux only";
  }
  constexpr std::size_t kBuffer = 65536;  // the reader's
  std::string filler;
  while (filler.size() < kBuffer - 4) {
    filler += "1\n";
  }
  const std::string split = filler + "1234567\n5\n";  // bytes 65532 to 65538 hold 1234567
  const std::string aligned = filler + "1\n2\n3\n";   // a number starts at 65536
  const auto failAfter = [](std::size_t bytes) {
    return std::vector<std::string>{"DUPCAP_FAIL_READ_AFTER=" + std::to_string(bytes)};
  };
  const auto withInput = [](const std::string& text) {
    return [text](const fs::path& d) {
      input(d, text);
      writeFile(d / "TamloOutput1.txt", "stale\n");
    };
  };
  const std::string ioError = kReadError + "Input/output error\n";
  const RunCase cases[] = {
      {"the first read", withInput(split), 1, "stale\n", ioError, Launch::kReadFault, failAfter(0)},
      {"the first read of a short input", withInput("2 1"), 1, "stale\n", ioError, Launch::kReadFault,
       failAfter(0)},
      {"at the buffer's end, inside a number", withInput(split), 1, "stale\n", ioError, Launch::kReadFault,
       failAfter(kBuffer)},
      {"at the buffer's end, between numbers", withInput(aligned), 1, "stale\n", ioError, Launch::kReadFault,
       failAfter(kBuffer)},
      {"inside a number, past the buffer's end", withInput(split), 1, "stale\n", ioError, Launch::kReadFault,
       failAfter(kBuffer + 2)},
      {"past the end of the input", withInput("2 1"), 0, "1\n2\n", "", Launch::kReadFault, failAfter(4)},
  };
  for (const auto& c : cases) {
    expectOutcome(c);
  }
}

// Only `--help` or `--version` alone is an answer; the run then touches no
// file. Any other argument is ignored.
TEST(Program, AnswersHelpAndVersion) {
  const auto withFiles = [](const fs::path& d) {
    input(d, "2 1");
    writeFile(d / "TamloOutput1.txt", "kept\n");
  };
  const RunCase cases[] = {
      {"--help", withFiles, 0, "kept\n", "", Launch::kPlain, {}, {"--help"}, kUsage},
      {"--version",
       withFiles,
       0,
       "kept\n",
       "",
       Launch::kPlain,
       {},
       {"--version"},
       "dupcap-sort " DUPCAP_EXPECTED_VERSION "\n"},
      {"standard output full",
       withFiles,
       1,
       "kept\n",
       "dupcap-sort: cannot write standard output: No space left on device\n",
       Launch::kStdoutFull,
       {},
       {"--version"}},
      // reported, not ended by SIGPIPE without a word
      {"standard output a pipe with no reader",
       withFiles,
       1,
       "kept\n",
       "dupcap-sort: cannot write standard output: Broken pipe\n",
       Launch::kStdoutNoReader,
       {},
       {"--help"}},
      {"another argument is ignored", withFiles, 0, "1\n2\n", "", Launch::kPlain, {}, {"--foo"}},
      {"--help among others is ignored",
       withFiles,
       0,
       "1\n2\n",
       "",
       Launch::kPlain,
       {},
       {"--help", "--version"}},
      {"--help as a prefix is ignored", withFiles, 0, "1\n2\n", "", Launch::kPlain, {}, {"--helpme"}},
  };
  for (const auto& c : cases) {
    expectOutcome(c);
  }
  TempDir empty;
  EXPECT_EQ(run(empty.path(), Launch::kPlain, kProgram, {}, {"--version"}).status, 0);
  EXPECT_TRUE(fs::is_empty(empty.path())) << "--version created a file";
}

TEST(Program, ReportsMemoryRunningOut) {
  if (testing_support::kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
  }
  if (!kEmulator.empty()) {
    GTEST_SKIP() << "the emulator needs more address space than the limit leaves";
  }
  TempDir dir;
  input(dir.path(), manyValues(3000000));  // about 100 MB of nodes
  const Outcome outcome = run(dir.path(), Launch::kAddressLimit);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, kOutOfMemory);
  EXPECT_FALSE(fs::exists(dir.path() / "TamloOutput1.txt"));
}

// The blocks handed to the tree grow with the tree, not with the input:
// twenty million copies of one value, 80 MB as integers, need no more room
// than three.
TEST(Program, RunsInMemoryBoundedByTheTreeNotTheInput) {
  if (testing_support::kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
  }
  if (!kEmulator.empty()) {
    GTEST_SKIP() << "the emulator needs more address space than the limit leaves";
  }
  std::string text;
  text.reserve(40000000);
  for (int i = 0; i < 20000000; ++i) {
    text += "7\n";
  }
  const RunCase c{"one value twenty million times",
                  [&](const fs::path& d) { input(d, text); },
                  0,
                  "7\n7\n7\n",
                  "",
                  Launch::kAddressLimit};
  expectOutcome(c);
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
  EXPECT_GE(failures, 4);  // one per slab of nodes at least: 309 nodes take four
}

// The same with malloc failing in turn, which also reaches what the C
// library allocates for the output's stream: each failing run reports memory
// running out and leaves an existing output as it was.
TEST(Program, SurvivesAnyMallocFailing) {
  if (kFailingMalloc == nullptr) {
    GTEST_SKIP() << "the failing malloc wraps glibc's, and is built on Linux only";
  }
  if (testing_support::kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer's allocator cannot be wrapped by a preloaded malloc";
  }
  const std::string text = "5 3 8 5 5 5 -2147483648 2147483647 0 " + manyValues(100);
  TempDir dir;
  input(dir.path(), text);
  int failures = 0;
  for (int n = 1; n < 100000; ++n) {
    SCOPED_TRACE("malloc " + std::to_string(n) + " fails");
    writeFile(dir.path() / "TamloOutput1.txt", "stale\n");
    const Outcome outcome =
        run(dir.path(), Launch::kFailingMalloc, kProgram, {"DUPCAP_FAIL_MALLOC_AT=" + std::to_string(n)});
    EXPECT_EQ(outcome.out, "");
    if (outcome.status == 0) {
      EXPECT_EQ(outcome.err, "");
      EXPECT_EQ(readFile(dir.path() / "TamloOutput1.txt"), sortedWithThreeCopies(text));
      break;
    }
    ++failures;
    ASSERT_EQ(outcome.status, 1) << outcome.err;
    ASSERT_EQ(outcome.err, kOutOfMemory);
    ASSERT_EQ(readFile(dir.path() / "TamloOutput1.txt"), "stale\n");
  }
  EXPECT_GE(failures, 3);  // one per slab of nodes at least: 109 nodes take three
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

// Past 4 GiB, so that a 32-bit file size or offset anywhere on the way would
// wrap; sparse, so that it costs no disk. The values come first, then NUL
// bytes, which end the reading.
TEST(Program, ReadsAnInputLargerThan4GiB) {
  TempDir dir;
  { std::ofstream(dir.path() / "TamloInput1.txt") << "5 6 7\n"; }
  std::error_code error;
  fs::resize_file(dir.path() / "TamloInput1.txt", (std::uintmax_t{4} << 30) + 4096, error);
  if (error) {
    GTEST_SKIP() << "this file system cannot hold a sparse file of 4 GiB: " << error.message();
  }
  const Outcome outcome = run(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out + outcome.err, "");
  EXPECT_EQ(readFile(dir.path() / "TamloOutput1.txt"), "5\n6\n7\n");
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

// Inputs whose outputs are committed beside them, so that every build checks
// the same bytes. boundary.txt holds both 32-bit bounds in every spelling
// (signs, leading zeros), numbers cut by each edge of the reader's 64 KiB
// buffer (a sign alone before an edge, a run of zeros across one, numbers
// within the last bytes before one), and ends at one beyond the top;
// below-range.txt ends at one beyond the bottom.
TEST(Program, WritesTheCommittedOutputs) {
  for (const char* name : {"boundary", "below-range"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const fs::path data(DUPCAP_TEST_DATA);
    fs::copy_file(data / (std::string(name) + ".txt"), dir.path() / "TamloInput1.txt");
    const Outcome outcome = run(dir.path());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out + outcome.err, "");
    EXPECT_EQ(readFile(dir.path() / "TamloOutput1.txt"), readFile(data / (std::string(name) + ".expected")));
  }
}

// Memory so short that the runtime cannot make its emergency pool for
// exceptions at start-up: the first failed allocation then has no room for
// its std::bad_alloc either, and the runtime calls terminate. Still one line
// and status 1. The address-space limit where the program first gets past
// its loader is found by halving; from there up, every limit in the next
// 192 KiB (past where the pool fits) must give the message.
TEST(Program, ReportsMemoryRunningOutBeforeTheRuntimeCanThrow) {
  if (testing_support::kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
  }
  if (!kEmulator.empty()) {
    GTEST_SKIP() << "the emulator needs more address space than the limit leaves";
  }
  TempDir dir;
  input(dir.path(), manyValues(300000));  // about 10 MB of nodes: more than any limit tried
  const auto runWithin = [&](std::size_t kib) {
    fs::remove(dir.path() / "TamloOutput1.txt");
    return run(dir.path(), Launch::kPlain, "/bin/sh", {},
               {"-c", "ulimit -v " + std::to_string(kib) + R"( && exec "$0")", kProgram});
  };
  constexpr int kNotLoaded = 127;  // the loader could not map a library: no code of the program ran
  std::size_t below = 1024;        // KiB
  std::size_t loads = std::size_t{64} * 1024;
  ASSERT_EQ(runWithin(below).status, kNotLoaded);
  ASSERT_NE(runWithin(loads).status, kNotLoaded);
  while (loads - below > 4) {
    const std::size_t mid = below + (loads - below) / 2;
    (runWithin(mid).status == kNotLoaded ? below : loads) = mid;
  }
  for (std::size_t kib = loads; kib < loads + 192; kib += 4) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kib));
    const Outcome outcome = runWithin(kib);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, kOutOfMemory);
    EXPECT_FALSE(fs::exists(dir.path() / "TamloOutput1.txt"));
    if (testing::Test::HasFailure()) {
      break;
    }
  }
}

// A terminate with no exception active while memory can be had is no
// shortage of memory: the runtime's own report stands, and the output is
// left as it was.
TEST(Program, KeepsTheRuntimesReportOfAnotherTerminate) {
  if (kReadFault == nullptr) {
    GTEST_SKIP() << "the read-fault library is built on Linux only";
  }
  TempDir dir;
  input(dir.path(), "2 1");
  writeFile(dir.path() / "TamloOutput1.txt", "stale\n");
  const Outcome outcome = run(dir.path(), Launch::kReadFault, kProgram, {"DUPCAP_TERMINATE_ON_READ=1"});
  EXPECT_EQ(outcome.status, 128 + SIGABRT);
  EXPECT_EQ(outcome.out, "");
  EXPECT_NE(outcome.err, "");
  EXPECT_EQ(outcome.err.find("out of memory"), std::string::npos) << outcome.err;
  EXPECT_EQ(readFile(dir.path() / "TamloOutput1.txt"), "stale\n");
}

}  // namespace
