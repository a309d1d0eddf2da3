// The built program, run in a fresh folder of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tree_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs argv in `dir` with stdout and stderr caught in files.
Outcome run(const std::vector<std::string>& argv, const fs::path& dir) {
  const fs::path outFile = dir.parent_path() / (dir.filename().string() + ".stdout");
  const fs::path errFile = dir.parent_path() / (dir.filename().string() + ".stderr");
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) {
      _exit(126);
    }
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> args;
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

const std::string kProgram = DUPCAP_PROGRAM;
const std::string kWriteError = "dupcap-sort: cannot write TamloOutput1.txt: ";

struct RunCase {
  const char* name;
  std::function<void(const fs::path&)> setup;
  int status;
  const char* output;  // expected TamloOutput1.txt; nullptr where none is readable
  std::string err;
};

void input(const fs::path& dir, const std::string& text) { writeFile(dir / "TamloInput1.txt", text); }

TEST(Program, FilesTheInputIntoTheOutput) {
  const RunCase cases[] = {
      {"no input file", [](const fs::path&) {}, 0, "", ""},
      {"empty input", [](const fs::path& d) { input(d, ""); }, 0, "", ""},
      {"whitespace only", [](const fs::path& d) { input(d, " \n\t\r\n"); }, 0, "", ""},
      {"three-copy limit", [](const fs::path& d) { input(d, "5\n5\n5\n5\n1\n"); }, 0, "1\n5\n5\n5\n", ""},
      {"signs", [](const fs::path& d) { input(d, "3\n-2\n+4"); }, 0, "-2\n3\n4\n", ""},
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
      {"output is a directory", [](const fs::path& d) { fs::create_directory(d / "TamloOutput1.txt"); }, 1,
       nullptr, kWriteError + "Is a directory\n"},
      {"output is a full device",
       [](const fs::path& d) {
         input(d, "1 2 3");
         fs::create_symlink("/dev/full", d / "TamloOutput1.txt");
       },
       1, nullptr, kWriteError + "No space left on device\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.setup(dir.path());
    const Outcome outcome = run({kProgram}, dir.path());
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.err);
    if (c.output != nullptr) {
      EXPECT_EQ(readFile(dir.path() / "TamloOutput1.txt"), c.output);
    }
  }
}

TEST(Program, FilesTheBundledExample) {
  TempDir dir;
  fs::copy_file(fs::path(DUPCAP_EXAMPLES) / "TamloInput1.txt", dir.path() / "TamloInput1.txt");
  const Outcome outcome = run({kProgram}, dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out + outcome.err, "");
  EXPECT_EQ(readFile(dir.path() / "TamloOutput1.txt"),
            "-2147483648\n-7\n-7\n0\n3\n7\n7\n7\n15\n15\n15\n42\n2147483647\n");
}

}  // namespace
