// coddecode's handlers of the signals that end it, over the disk's named
// data files (where the file system has no unnamed ones): they remove what
// the run made and nothing else.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "core/platform/posix_disk.h"
#include "core/platform/removal_on_signal.h"
#include "core/tests/disk_folder.h"
#include "decoder/platform/linux_signals.h"

namespace cod::decoder {
namespace {

namespace fs = std::filesystem;

struct Folder : test_support::DiskFolder {
  Folder() : DiskFolder("ending-signals") {}
};

// The disk's forms whose data files have a name while they are written: the
// portable one, and Linux's where a file system has no unnamed files.
struct DiskForm {
  const char* name;
  std::function<std::unique_ptr<Disk>(const PosixDiskSettings&)> make;
};
std::vector<DiskForm> named_disk_forms() {
  std::vector<DiskForm> forms = {
      {"portable", [](const PosixDiskSettings& s) { return make_posix_disk(s, nullptr); }}};
#ifdef COD_TEST_LINUX_DISK_EXTRAS
  forms.push_back({"linux", [](const PosixDiskSettings& s) { return make_linux_disk(false, s); }});
#endif
  return forms;
}

using test_support::write_text;

// A child that takes the ending signals as coddecode does, then writes a
// named data file and leaves it unfinished, drops a second one (whose slot
// then goes), and puts a third in place without having reported it yet; then
// it waits, once it has said so on `ready`, to be ended by a signal.
pid_t start_guarded_writers(const DiskForm& form, const Folder& f, const int (&ready)[2]) {
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit no_core = {0, 0};  // SIGQUIT would leave a core file
    ::setrlimit(RLIMIT_CORE, &no_core);
    static RemovalOnSignal removals;
    take_ending_signals(removals);
    const std::unique_ptr<Disk> disk = form.make({.removals = &removals});
    const std::unique_ptr<NewFile> unfinished = disk->create_beside((f.dir / "X.KVN").string());
    write_text(*unfinished, "partial");
    { disk->create_beside((f.dir / "Y.KVN").string())->write({}); }
    const std::unique_ptr<NewFile> placed = disk->create_beside((f.dir / "Z.KVN").string());
    write_text(*placed, "whole");
    if (!placed->put_in_place(false) || ::write(ready[1], "r", 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  char byte;
  if (child > 0) {
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
  }
  return child;
}

struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(ends), 0); }
  ~Pipe() {
    ::close(ends[0]);
    ::close(ends[1]);
  }
};

TEST(EndingSignals, RemoveWhatTheRunMadeAndNothingElse) {
  for (const DiskForm& form : named_disk_forms()) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1}) {
      SCOPED_TRACE(std::string(form.name) + ", " + strsignal(signal));
      Folder f;
      Pipe ready;
      const pid_t child = start_guarded_writers(form, f, ready.ends);
      ASSERT_GT(child, 0);
      // The unfinished file's hidden name and the placed file.
      EXPECT_EQ(f.names().size(), 2u);
      EXPECT_EQ(f.names().count("Z.KVN"), 1u);
      std::ofstream(f.dir / "other") << "kept";
      ::kill(child, signal);
      int status;
      ::waitpid(child, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      EXPECT_EQ(f.names(), std::set<std::string>{"other"});
    }
  }
}

// What another run put under the target's name once this run's file was
// there is not this run's to remove.
TEST(EndingSignals, LeaveWhatReplacedTheRunsFile) {
  for (const DiskForm& form : named_disk_forms()) {
    SCOPED_TRACE(form.name);
    Folder f;
    Pipe ready;
    const pid_t child = start_guarded_writers(form, f, ready.ends);
    ASSERT_GT(child, 0);
    std::ofstream(f.dir / "new") << "another run's";
    fs::rename(f.dir / "new", f.dir / "Z.KVN");
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(f.names(), std::set<std::string>{"Z.KVN"});
    EXPECT_EQ(f.text_of("Z.KVN"), "another run's");
  }
}

}  // namespace
}  // namespace cod::decoder
