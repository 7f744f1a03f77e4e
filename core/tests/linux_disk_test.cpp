// The POSIX disk's two kinds of data file while it is written: unnamed where
// the file system allows, named and removed by the ending signals elsewhere.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "core/platform/platform.h"

namespace cod {
namespace {

namespace fs = std::filesystem;

// The process id in the folder's name keeps runs at the same time apart, and what a killed run
// with the same id left behind is cleared before use.
struct Folder {
  fs::path dir = fs::temp_directory_path() / ("posix-disk-" + std::to_string(::getpid()));
  Folder() {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Folder() { fs::remove_all(dir); }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
  }
  std::string text_of(const std::string& name) const {
    std::ifstream in(dir / name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

void write_text(NewFile& file, std::string_view text) {
  file.write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST(PosixDisk, NamesTheFileOnlyWhenCompleteAndReplacesOnlyWhenAsked) {
  // Both kinds of file must keep the same contract, so the whole sequence runs once for each, in a
  // fresh folder.
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    Folder f;
    const std::unique_ptr<Disk> disk = make_linux_disk(unnamed);
    const std::string target = (f.dir / "X.KVN").string();
    {
      const std::unique_ptr<NewFile> out = disk->create_beside(target);
      write_text(*out, "one");
      // Only the target's name is looked for, since a named file may already show in the folder
      // under another name.
      EXPECT_EQ(f.names().count("X.KVN"), 0u);
      ASSERT_TRUE(out->put_in_place(false));
    }
    {
      const std::unique_ptr<NewFile> out = disk->create_beside(target);
      write_text(*out, "two");
      // A taken name is reported by the return value, not by an exception, and the file that holds
      // the name keeps its content.
      EXPECT_FALSE(out->put_in_place(false));
    }
    EXPECT_EQ(f.text_of("X.KVN"), "one");
    {
      const std::unique_ptr<NewFile> out = disk->create_beside(target);
      write_text(*out, "three");
      EXPECT_TRUE(out->put_in_place(true));
    }
    EXPECT_EQ(f.text_of("X.KVN"), "three");
    { disk->create_beside(target)->write({}); }  // dropped unfinished
    // Neither the refused file nor the dropped one may leave anything behind, under whatever name.
    EXPECT_EQ(f.names(), std::set<std::string>{"X.KVN"});
  }
}

TEST(PosixDisk, TheEndingSignalsRemoveANamedFile) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(strsignal(signal));
    Folder f;
    // The child sends one byte once its file is created and written. Without that wait the parent
    // could look into the folder, or send the signal, before there is a file to remove.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::unique_ptr<NewFile> out =
          make_linux_disk(false)->create_beside((f.dir / "X.KVN").string());
      write_text(*out, "partial");
      ::write(ready[1], "r", 1);
      // A handled signal makes pause return, so the loop keeps the child from running on into the
      // parent's half of the test. The child therefore ends only by a signal, and its copy of the
      // folder object never removes the folder.
      for (;;) ::pause();
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(f.names().size(), 1u);  // the named file while it is written
    ::kill(child, signal);
    int status;
    ::waitpid(child, &status, 0);
    // The clean-up must not swallow the signal: the child still has to die of it, as a shell or
    // parent process expects, rather than exit normally.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_TRUE(f.names().empty());
    ::close(ready[0]);
    ::close(ready[1]);
  }
}

// A front end shows the system's own text for the number.
TEST(PosixDisk, FailuresCarryTheSystemsErrorNumber) {
  Folder f;
  const std::unique_ptr<Disk> disk = make_linux_disk(true);
  const std::string missing = (f.dir / "no such folder" / "X.KVN").string();
  // Each attempt fails for want of a file. The folder passed to check_file does exist, but a
  // folder does not count as a file and gives the same number. In copy_over the target's folder
  // exists, so the number comes from the source.
  for (const auto& attempt : std::initializer_list<std::function<void()>>{
           [&] { disk->open_input(missing); }, [&] { disk->create_beside(missing); },
           [&] { disk->check_file(missing); }, [&] { disk->check_file(f.dir.string()); },
           [&] { disk->copy_over(missing, (f.dir / "X.EXE").string()); },
           [&] { disk->remove(missing); }}) {
    try {
      attempt();
      // This records the failure without leaving the test, so the remaining attempts still run.
      ADD_FAILURE() << "no failure";
    } catch (const DiskError& error) {
      EXPECT_EQ(error.system_error, uint32_t(ENOENT)) << error.what();
    }
  }
}

// A launch copy: written over even when read-only, and left writable.
TEST(PosixDisk, CopiesOverAReadOnlyFileAndRemovesIt) {
  Folder f;
  const std::unique_ptr<Disk> disk = make_linux_disk(true);
  const std::string from = (f.dir / "a.cod").string();
  const std::string to = (f.dir / "a.exe").string();
  std::ofstream(from) << "cipher";
  // The old content has 24 characters and the new one 6, so a copy that did not cut the file short
  // would leave a tail for the comparison below to find.
  std::ofstream(to) << "an older and longer file";
  fs::permissions(to, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  disk->check_file(from);
  disk->copy_over(from, to);
  EXPECT_EQ(f.text_of("a.exe"), "cipher");
  EXPECT_NE(fs::status(to).permissions() & fs::perms::owner_write, fs::perms::none);
  disk->remove(to);
  EXPECT_EQ(f.names(), std::set<std::string>{"a.cod"});
}

}  // namespace
}  // namespace cod
