// The browser's profile folders left by hosts that died are swept at the next start; the
// folders of living hosts, and folders without their owner's mark, stay.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ZelChromiumProcess.h"

namespace {

// A pid that no longer names a process: a child that ended and was reaped.
pid_t DeadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

struct Folder {
  const char* name;
  std::string mark;  // the owner file's text; empty: none
  bool swept;
};

TEST(ChromiumProfileSweep, FoldersOfDeadOwnersGoTheOthersStay) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(::testing::TempDir()) / ("zel-sweep-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const std::string self = std::to_string(::getpid());
  const Folder folders[] = {
      {"zel-chromium-dead", std::to_string(DeadPid()) + " 12345\n", true},
      {"zel-chromium-reused", self + " 1\n", true},  // this pid, but another process's start
      {"zel-chromium-alive", self + " " + ZelChromiumProcess::StartTimeOf(::getpid()) + "\n", false},
      {"zel-chromium-unmarked", "", false},
      {"other-dead", std::to_string(DeadPid()) + " 12345\n", false},  // not a profile of ours
  };
  for (const Folder& f : folders) {
    fs::create_directories(root / f.name / "Default");
    if (!f.mark.empty()) std::ofstream(root / f.name / "zel-owner") << f.mark;
  }
  EXPECT_EQ(ZelChromiumProcess::SweepProfiles(root.string()), 2);
  for (const Folder& f : folders) EXPECT_EQ(fs::exists(root / f.name), !f.swept) << f.name;
  fs::remove_all(root);
}

}  // namespace
