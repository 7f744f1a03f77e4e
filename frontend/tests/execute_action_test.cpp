/*
 * Runs the execute action from the typed path and password to its outcome, on a fake system whose
 * disk is in memory. Most tests take a system from WithSample, change one condition (platform,
 * disk, answer, thread), call RunExecuteAction and then compare the outcome, the boxes shown and
 * the names and bytes left on the disk. The decode itself is the real core on a worker thread, so
 * a correct data file proves key, name and payload together. A few tests call ChooseRoute,
 * MeansNoDosSubsystem or the text functions directly.
 */
#include "frontend/logic/execute_action.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <system_error>
#include <vector>

#include "core/decode_pipeline.h"
#include "core/platform/platform.h"
#include "core/tests/fake_stub.h"
#include "core/tests/memory_disk.h"
#include "frontend/logic/decode_worker.h"
#include "frontend/logic/launch_texts.h"
#include "frontend/logic/native_texts.h"
#include "frontend/logic/utf16.h"
#include "tests/tools/cipher_file_builder.h"

namespace kvnopen {
namespace {

using cod::DecodeObserver;
using cod::DecodeOutcome;
using cod::test_support::Bytes;
using cod::test_support::MemoryDisk;

// The members not named here keep their defaults, so the DOS loader is present and one core is
// usable. This is the one platform of the four that can take the launch route.
constexpr PlatformFacts kDosWindows{false, true};
constexpr PlatformFacts kWow64{true, true};
constexpr PlatformFacts kArm{false, false};
// Differs from kDosWindows in the loader alone, so a test that passes for one and not the other
// points at that flag.
constexpr PlatformFacts kDosLoaderMissing{
    .under_wow64 = false, .native_x86 = true, .dos_loader = false};

// The system under both routes over one virtual disk (folders as "d/"), the
// host's code page conversion, and a log of what the user saw.
class FakeFrontEnd : public FrontEndSystem {
 public:
  MemoryDisk disk;
  std::unique_ptr<cod::TextEncoding> encoding = cod::make_platform_encoding();
  // Native by default; WithSample overwrites it with the platform under test.
  PlatformFacts platform = kWow64;
  // What StartProcess reports: empty means that the start succeeded. A number that
  // MeansNoDosSubsystem accepts sends the action to the native route.
  std::optional<SystemError> start_error;
  std::optional<std::u16string> save_answer;  // nullopt: Cancel
  // Cancels the decode once this many bytes are done.
  std::optional<uint64_t> cancel_at;

  // Boxes in the order they were shown; the tests count them as well, so an extra box fails a
  // test.
  std::vector<MessageBoxContent> shown;
  std::vector<Box> focused;
  // Command line, then current folder, of the latest start. It stays empty as long as nothing was
  // started, which is how tests show that the launch route was not taken.
  std::vector<std::u16string> started;
  std::vector<std::u16string> save_asked;  // folder, then name
  // The size that the decode announced through started(); 0 means that no decode got that far.
  uint64_t decode_size = 0;

  bool answer = true;  // to every question
  bool Show(const MessageBoxContent& box) override {
    shown.push_back(box);
    // The same answer goes back for OK boxes, where the native route ignores it; it matters only
    // for a yes/no question.
    return answer;
  }
  std::optional<SystemError> StartProcess(const std::u16string& command_line,
                                          const std::u16string& current_folder) override {
    // Records the start without running anything, so no data file can come from the stub in these
    // tests.
    started = {command_line, current_folder};
    return start_error;
  }

  PlatformFacts Platform() override { return platform; }
  void FocusBox(Box box) override { focused.push_back(box); }
  cod::Disk& Disk() override { return disk; }
  cod::TextEncoding& Encoding() override { return *encoding; }
  // Returned unchanged: the tests already give paths in the form the virtual disk uses, such as
  // d/sample.cod.
  std::u16string FullPath(const std::u16string& path) override { return path; }
  std::optional<std::u16string> AskSavePath(const std::u16string& folder,
                                            const std::u16string& name) override {
    // Assigned rather than appended, so the two entries belong to the latest question.
    save_asked = {folder, name};
    return save_answer;
  }
  // The window's run: the job on a worker thread, as in the program, or on
  // none when the system refuses one.
  DecodeOutcome RunDecode(const DecodeJob& job) override {
    // Stands in for the window's progress and Cancel handling. It keeps a reference to the fake,
    // which is valid because the observer lives on this call's stack and the fake outlives the
    // call.
    struct Observer : DecodeObserver {
      FakeFrontEnd& system;
      uint64_t done = 0;
      explicit Observer(FakeFrontEnd& s) : system(s) {}
      void started(const std::string&, uint64_t size) override { system.decode_size = size; }
      void progressed(uint64_t d) override { done = d; }
      // Compares with the last progress reported. With cancel_at 0 the first question is already
      // answered with yes; with one block's size, the answer turns to yes once that block is done.
      bool cancelled() override { return system.cancel_at && done >= *system.cancel_at; }
    } observer(*this);
    // Throws in place of starting a thread when the test asks for it, as a system short of
    // resources would make the thread's constructor do.
    const ThreadStart start = [this](std::function<void()> work) {
      if (thread_refused)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      return StartThread(std::move(work));
    };
    return RunOnWorker(job, observer,
                       {.start = start, .meanwhile = [this] { window_waited = true; }});
  }
  // Set by a test to make the start above throw; window_waited then shows whether the waiting step
  // was reached all the same.
  bool thread_refused = false;
  bool window_waited = false;  // the inputs were disabled for a run
  std::u16string ErrorText(uint32_t number) override {
    return u"system text " + FromUtf8(std::to_string(number));
  }

  // Names of everything on the disk, to see that nothing was left behind.
  std::vector<std::string> Names() const {
    // The names come in the disk's own order. The expected lists rely on upper case sorting before
    // lower case, which puts d/SAMPLE.KVN ahead of d/sample.cod.
    std::vector<std::string> names;
    for (const auto& [name, bytes] : disk.files) names.push_back(name);
    return names;
  }
};

// The plain head, then every byte value, `copies` times.
Bytes DataFile(size_t copies = 5) {
  Bytes data = cod::fixture::to_bytes("@db_typ");
  // The cast wraps at 256, so each copy runs from 0 to 255. The default of 5 copies gives 5 * 256
  // = 1280 bytes after the 7 of the head, 1287 in all.
  for (size_t i = 0; i < copies * 256; ++i) data.push_back(uint8_t(i));
  return data;
}

// Puts the fake stub in front of data enciphered with `password`. The base name has no extension:
// SAMPLE comes out as SAMPLE.KVN.
Bytes CipherFile(const std::string& base_name, const Bytes& password, const Bytes& data) {
  return cod::fixture::build_cipher_file(cod::test_support::fake_stub(),
                                         {base_name, password, data, std::nullopt});
}

// A system with d/sample.cod, whose data file SAMPLE.KVN the password
// "secret" gives.
FakeFrontEnd WithSample(PlatformFacts platform, const Bytes& data = DataFile()) {
  FakeFrontEnd system;
  system.platform = platform;
  // Folders are entered with their trailing slash, and a file's name holds its whole path.
  system.disk.folders.insert("d/");
  system.disk.files["d/sample.cod"] = CipherFile("SAMPLE", cod::fixture::to_bytes("secret"), data);
  return system;
}

// Changes one condition at a time against the first case, the only one that launches. The last
// case has both platform flags against it.
TEST(RouteChoiceTest, OnlyA32BitX86SystemWithAWritableFolderLaunches) {
  struct Case {
    PlatformFacts platform;
    bool writable;
    Route route;
  };
  for (const Case& c :
       {Case{kDosWindows, true, Route::kLaunch}, Case{kDosWindows, false, Route::kNative},
        Case{kWow64, true, Route::kNative}, Case{kArm, true, Route::kNative},
        Case{kDosLoaderMissing, true, Route::kNative}, Case{{true, false}, true, Route::kNative}}) {
    EXPECT_EQ(ChooseRoute(c.platform, c.writable), c.route)
        << c.platform.under_wow64 << c.platform.native_x86 << c.writable;
  }
}

// The second list guards the other side: a start that failed for another reason must not be taken
// for a missing DOS subsystem, or the action would decipher the file although the launch copy was
// of use.
TEST(RouteChoiceTest, StartErrorsThatMeanNoDosSubsystem) {
  for (const uint32_t error : {129u, 191u, 193u, 216u}) EXPECT_TRUE(MeansNoDosSubsystem(error));
  for (const uint32_t error : {0u, 2u, 5u, 32u, 1155u}) EXPECT_FALSE(MeansNoDosSubsystem(error));
}

// No launch notice either: it would promise a DOS window that never opens.
TEST(ExecuteActionTest, UnderWow64TheFileIsDecipheredHereWithoutALaunchCopy) {
  // Each platform gets a fresh system, so nothing written in one round can satisfy the next.
  for (const PlatformFacts platform : {kWow64, kArm, kDosLoaderMissing}) {
    FakeFrontEnd system = WithSample(platform);
    EXPECT_EQ(RunExecuteAction(u"d/sample.cod", u"secret", system), LaunchOutcome::kEnd);
    // Reading with [] adds a missing name with empty bytes, so an absent data file fails this
    // comparison instead of stopping the test.
    EXPECT_EQ(system.disk.files["d/SAMPLE.KVN"], DataFile());
    EXPECT_EQ(system.Names(), (std::vector<std::string>{"d/SAMPLE.KVN", "d/sample.cod"}));
    EXPECT_TRUE(system.started.empty());
    // An ASSERT, because the lines below index the list: with no box shown the test has to end
    // here rather than read past the end.
    ASSERT_EQ(system.shown.size(), 1u);
    EXPECT_EQ(system.shown[0].text, Completed(u"d/SAMPLE.KVN").text);
    EXPECT_EQ(system.shown[0].icon, MessageIcon::kInformation);
    EXPECT_EQ(system.shown[0].caption, u"暗号ﾃﾞｰﾀ解読ﾕｰﾃｨﾘﾃｨ");
  }
}

// Spells the text out in full, because the other tests compare with Completed() itself and would
// not notice a change in its wording.
TEST(ExecuteActionTest, TheCompletionBoxNamesTheFileAndWarnsOfAWrongPassword) {
  EXPECT_EQ(Completed(u"C:\\d\\SAMPLE.KVN").text,
            u"暗号の解読が完了しました。\r\n\r\nC:\\d\\SAMPLE.KVN\r\n"
            u"というﾌｧｲﾙが作成されました。\r\n\r\n"
            u"ﾊﾟｽﾜｰﾄﾞが間違っていた場合、このﾌｧｲﾙは正しく解読されていません。");
}

// The notice is the only box, as the program ends once the start succeeded.
TEST(ExecuteActionTest, WhereDosRunsTheLaunchRouteIsTaken) {
  FakeFrontEnd system = WithSample(kDosWindows);
  EXPECT_EQ(RunExecuteAction(u"d/sample.cod", u"secret", system), LaunchOutcome::kEnd);
  ASSERT_EQ(system.shown.size(), 1u);
  EXPECT_EQ(system.shown[0].text, Notice(u"d/sample.exe").text);
  // The path is quoted and the password follows bare. at() throws if nothing was started, which
  // fails the test.
  EXPECT_EQ(system.started.at(0), u"\"d/sample.exe\" secret");
  // The fake start runs no stub, so a data file here could only mean that the native route had run
  // as well.
  EXPECT_FALSE(system.disk.files.contains("d/SAMPLE.KVN"));
}

TEST(ExecuteActionTest, AStartThatCannotRunDosFallsBackAndRemovesTheLaunchCopy) {
  FakeFrontEnd system = WithSample(kDosWindows);
  system.start_error = SystemError{193, u"bad exe"};
  EXPECT_EQ(RunExecuteAction(u"d/sample.cod", u"secret", system), LaunchOutcome::kEnd);
  // The notice comes before the start and the completion box after the fallback, so both are
  // expected, in that order.
  ASSERT_EQ(system.shown.size(), 2u);
  EXPECT_EQ(system.shown[0].caption, u"ご注意");
  // The notice promised a DOS window and a copy to delete: the completion
  // box takes both back.
  EXPECT_EQ(system.shown[1].text, CompletedInsteadOfLaunch(u"d/SAMPLE.KVN", u"d/sample.exe").text);
  // The comparison above builds its expected text with the same function; this check makes sure
  // that the removed copy is really named in it.
  EXPECT_NE(system.shown[1].text.find(u"d/sample.exe"), std::u16string::npos);
  EXPECT_EQ(system.disk.files["d/SAMPLE.KVN"], DataFile());
  EXPECT_EQ(system.Names(), (std::vector<std::string>{"d/SAMPLE.KVN", "d/sample.cod"}));
}

// A file that already ends in .exe is started as it is. The fallback must then not delete it,
// since it is the user's cipher file and no copy.
TEST(ExecuteActionTest, AFileThatIsItsOwnLaunchCopyIsKeptOnFallback) {
  FakeFrontEnd system = WithSample(kDosWindows);
  // The same bytes under another name: the data file is still SAMPLE.KVN, because its name is
  // stored in the cipher file and not taken from the path.
  system.disk.files["d/A.EXE"] = system.disk.files["d/sample.cod"];
  system.start_error = SystemError{216, u"wrong machine"};
  EXPECT_EQ(RunExecuteAction(u"d/A.EXE", u"secret", system), LaunchOutcome::kEnd);
  EXPECT_TRUE(system.disk.files.contains("d/A.EXE"));
  EXPECT_EQ(system.disk.files["d/SAMPLE.KVN"], DataFile());
  // Nothing was copied, so nothing is said to be removed.
  EXPECT_EQ(system.shown.back().text, CompletedInsteadOfLaunch(u"d/SAMPLE.KVN", std::nullopt).text);
  // A launch copy's path would end in lower-case .exe, as d/sample.exe does, so this spelling
  // finds a wrongly named copy but not the user's own A.EXE.
  EXPECT_EQ(system.shown.back().text.find(u"A.exe"), std::u16string::npos);
}

// Covers both platforms, because the check has to come before either route acts: no notice, no
// copy and no start, only the one box, and the focus back on the file box.
TEST(ExecuteActionTest, AFileThatIsNoCipherFileIsNeverCopiedOrStarted) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes program = cod::test_support::fake_stub();
  program[0x20] = 0x90;  // a program, but no jump over a data block
  Bytes cut = CipherFile("SAMPLE", cod::fixture::to_bytes("secret"), DataFile());
  // The data alone is 1287 bytes, so 600 bytes are always less than the whole file.
  cut.resize(600);
  for (const Case& c :
       {Case{"text", cod::fixture::to_bytes("just some text")}, Case{"another program", program},
        Case{"cut off", cut}, Case{"empty", {}}}) {
    for (const PlatformFacts platform : {kDosWindows, kWow64}) {
      FakeFrontEnd system = WithSample(platform);
      system.disk.files["d/sample.cod"] = c.bytes;
      EXPECT_EQ(RunExecuteAction(u"d/sample.cod", u"secret", system), LaunchOutcome::kStay)
          << c.what;
      ASSERT_EQ(system.shown.size(), 1u) << c.what;
      EXPECT_EQ(system.shown[0].text, NotCipherFile(u"d/sample.cod").text) << c.what;
      EXPECT_EQ(system.focused, std::vector{FakeFrontEnd::Box::kCipherFile}) << c.what;
      EXPECT_EQ(system.Names(), std::vector<std::string>{"d/sample.cod"}) << c.what;
      EXPECT_TRUE(system.started.empty()) << c.what;
    }
  }
}

// The stub's create would fail on a read-only data file: the native route
// replaces one only when the user says so.
TEST(ExecuteActionTest, AReadOnlyDataFileIsReplacedOnlyOnYes) {
  // On no, the old bytes stay and the question is the only box. On yes, the completion box
  // follows, which makes two.
  for (const bool yes : {false, true}) {
    FakeFrontEnd system = WithSample(kWow64);
    system.disk.files["d/SAMPLE.KVN"] = cod::fixture::to_bytes("protected");
    system.disk.read_only_files.insert("d/SAMPLE.KVN");
    system.answer = yes;
    EXPECT_EQ(RunExecuteAction(u"d/sample.cod", u"secret", system),
              yes ? LaunchOutcome::kEnd : LaunchOutcome::kStay);
    ASSERT_GE(system.shown.size(), 1u);
    EXPECT_EQ(system.shown[0].text, ReplaceReadOnlyQuestion(u"d/SAMPLE.KVN").text);
    EXPECT_EQ(system.shown[0].buttons, MessageButtons::kYesNo);
    EXPECT_EQ(system.disk.files["d/SAMPLE.KVN"],
              yes ? DataFile() : cod::fixture::to_bytes("protected"));
    EXPECT_EQ(system.shown.size(), yes ? 2u : 1u);
  }
}

// An ordinary data file of that name is replaced without a question, as the
// stub replaces it.
TEST(ExecuteActionTest, AWritableDataFileIsReplacedWithoutAQuestion) {
  FakeFrontEnd system = WithSample(kWow64);
  system.disk.files["d/SAMPLE.KVN"] = cod::fixture::to_bytes("older");
  EXPECT_EQ(RunExecuteAction(u"d/sample.cod", u"secret", system), LaunchOutcome::kEnd);
  ASSERT_EQ(system.shown.size(), 1u);
  EXPECT_EQ(system.shown[0].text, Completed(u"d/SAMPLE.KVN").text);
  EXPECT_EQ(system.disk.files["d/SAMPLE.KVN"], DataFile());
}

// The same on both routes, though only the launch route's own check would
// otherwise look at the path: the window stays.
TEST(ExecuteActionTest, AFolderUnderTheCipherFilesNameIsNoCipherFile) {
  for (const PlatformFacts platform : {kDosWindows, kWow64}) {
    FakeFrontEnd system = WithSample(platform);
    // The path exists on the disk only as a folder; no file has that name.
    system.disk.folders.insert("d/x.cod/");
    EXPECT_EQ(RunExecuteAction(u"d/x.cod", u"secret", system), LaunchOutcome::kStay);
    ASSERT_EQ(system.shown.size(), 1u);
    EXPECT_EQ(system.shown[0].text, NotCipherFile(u"d/x.cod").text);
    EXPECT_EQ(system.focused, std::vector{FakeFrontEnd::Box::kCipherFile});
  }
}

// The two routes differ on purpose: natively the box names the file and the window stays, while
// the launch route ends the program with the FatalError box.
TEST(ExecuteActionTest, AMissingFileStaysOnTheNativeRouteAndEndsOnTheLaunchRoute) {
  FakeFrontEnd native = WithSample(kWow64);
  EXPECT_EQ(RunExecuteAction(u"d/missing.cod", u"secret", native), LaunchOutcome::kStay);
  ASSERT_EQ(native.shown.size(), 1u);
  // Only the first two lines are compared; the error number and the system's text follow them.
  EXPECT_TRUE(native.shown[0].text.starts_with(u"d/missing.cod\r\nを読み込めません。\r\n"));
  FakeFrontEnd launch = WithSample(kDosWindows);
  EXPECT_EQ(RunExecuteAction(u"d/missing.cod", u"secret", launch), LaunchOutcome::kEnd);
  // The number is the virtual disk's for a missing file, and the second line is what the fake's
  // ErrorText makes of it.
  EXPECT_EQ(launch.shown.at(0).text, u"ｴﾗｰ番号: 2\r\nsystem text 2");
}

TEST(ExecuteActionTest, PasswordsTheStubCouldNotUseStayWithAMessage) {
  struct Case {
    std::u16string password;
    std::u16string_view message;
  };
  // The texts are written out with their numbers, so a change of kMinPasswordBytes or
  // kMaxPasswordBytes shows up here.
  constexpr std::u16string_view kTooShort =
      u"ﾊﾟｽﾜｰﾄﾞが短すぎます。半角ｽﾍﾟｰｽより前に2ﾊﾞｲﾄ(半角2文字)以上入力して下さい。";
  constexpr std::u16string_view kTooLong =
      u"ﾊﾟｽﾜｰﾄﾞが長すぎます。125ﾊﾞｲﾄ(全角文字は1文字2ﾊﾞｲﾄ)以内で入力して下さい。";
  constexpr std::u16string_view kForeign = u"ﾊﾟｽﾜｰﾄﾞに使用できない文字が含まれています。";
  // Three spaces hold no word at all, and a leading tab is not skipped as leading spaces are. 126
  // letters are one over the limit of 125. The last three hold a character that code page 932
  // lacks or, with 0xD800 alone, half of a surrogate pair.
  for (const Case& c :
       {Case{u"x", kTooShort}, Case{u"   ", kTooShort}, Case{u"\tsecret", kTooShort},
        Case{std::u16string(126, u'a'), kTooLong}, Case{u"sécret", kForeign},
        Case{u"\U0001F600secret", kForeign}, Case{u"\xD800secret", kForeign}}) {
    FakeFrontEnd system = WithSample(kWow64);
    EXPECT_EQ(RunExecuteAction(u"d/sample.cod", c.password, system), LaunchOutcome::kStay);
    ASSERT_EQ(system.shown.size(), 1u);
    EXPECT_EQ(system.shown[0].text, c.message);
    EXPECT_EQ(system.focused, std::vector{FakeFrontEnd::Box::kPassword});
    EXPECT_EQ(system.Names(), std::vector<std::string>{"d/sample.cod"});
  }
}

TEST(ExecuteActionTest, ThePasswordIsWhatTheStubReceives) {
  struct Case {
    std::u16string typed;
    Bytes key;
  };
  // Leading spaces are skipped and the first word is the key. The four full-width characters take
  // two bytes each in code page 932, 8 in all, and 125 letters are the longest key accepted.
  for (const Case& c : {Case{u"  secret more words", cod::fixture::to_bytes("secret")},
                        // Later words are dropped whatever they hold.
                        Case{u"Kp7r4v \U0001F600", cod::fixture::to_bytes("Kp7r4v")},
                        Case{u"pass café", cod::fixture::to_bytes("pass")},
                        Case{u"ＰＷ日本", Bytes{0x82, 0x6F, 0x82, 0x76, 0x93, 0xFA, 0x96, 0x7B}},
                        Case{std::u16string(125, u'a'), Bytes(125, 'a')}}) {
    FakeFrontEnd system = WithSample(kWow64);
    // Enciphered with the expected key, so the data file comes out right only if the typed text
    // led to the same bytes.
    system.disk.files["d/sample.cod"] = CipherFile("SAMPLE", c.key, DataFile());
    EXPECT_EQ(RunExecuteAction(u"d/sample.cod", c.typed, system), LaunchOutcome::kEnd);
    EXPECT_EQ(system.disk.files["d/SAMPLE.KVN"], DataFile());
  }
}

TEST(ExecuteActionTest, StoredNamesThatCannotNameAFileHereAreRefused) {
  // Device names in either case, then names that would leave the folder or name a drive, and last
  // a wildcard. All are stored under the right password, so the refusal is due to the name alone.
  for (const std::string name : {"CON", "nul", "COM1", "LPT9", "A/B", "..\\X", "C:X", "A*"}) {
    FakeFrontEnd system = WithSample(kWow64);
    system.disk.files["d/sample.cod"] =
        CipherFile(name, cod::fixture::to_bytes("secret"), DataFile());
    EXPECT_EQ(RunExecuteAction(u"d/sample.cod", u"secret", system), LaunchOutcome::kStay) << name;
    ASSERT_EQ(system.shown.size(), 1u) << name;
    EXPECT_EQ(system.shown[0].text, NameRefused().text) << name;
    EXPECT_EQ(system.Names(), std::vector<std::string>{"d/sample.cod"}) << name;
  }
}

// A second byte 0x5C, the backslash's, belongs to its character and
// separates no folders.
TEST(ExecuteActionTest, DoubleByteStoredNamesAreKept) {
  struct Case {
    std::string stored;
    std::string data_file;
  };
  // The stored names are code page 932 and the disk's are UTF-8. In 表 (95 5C) and ソ (83 5C) the
  // second byte equals a backslash; a check made byte by byte would refuse both as paths.
  for (const Case& c :
       {Case{"\x88\xC3\x8D\x86", "d/暗号.KVN"}, Case{"\x95\x5C\x8E\xA6", "d/表示.KVN"},
        Case{"\x83\x5C\x83\x74\x83\x67", "d/ソフト.KVN"}}) {
    FakeFrontEnd system = WithSample(kWow64);
    system.disk.files["d/sample.cod"] =
        CipherFile(c.stored, cod::fixture::to_bytes("secret"), DataFile());
    EXPECT_EQ(RunExecuteAction(u"d/sample.cod", u"secret", system), LaunchOutcome::kEnd)
        << c.data_file;
    EXPECT_EQ(system.disk.files[c.data_file], DataFile()) << c.data_file;
  }
}

TEST(ExecuteActionTest, AnExistingDataFileIsReplaced) {
  FakeFrontEnd system = WithSample(kWow64);
  system.disk.files["d/SAMPLE.KVN"] = cod::fixture::to_bytes("an earlier run");
  EXPECT_EQ(RunExecuteAction(u"d/sample.cod", u"secret", system), LaunchOutcome::kEnd);
  EXPECT_EQ(system.disk.files["d/SAMPLE.KVN"], DataFile());
  // Only the cipher file and the new data file: no half-made file is left beside them.
  EXPECT_EQ(system.Names().size(), 2u);
}

TEST(ExecuteActionTest, AReadOnlyFolderAsksWhereTheDataFileGoes) {
  for (const PlatformFacts platform : {kDosWindows, kWow64}) {
    FakeFrontEnd system = WithSample(platform);
    // Sends kDosWindows to the native route as well, since ChooseRoute launches only from a folder
    // that takes new files.
    system.disk.read_only_folders.insert("d/");
    system.disk.folders.insert("e/");
    system.save_answer = u"e/CHOSEN.KVN";
    EXPECT_EQ(RunExecuteAction(u"d/sample.cod", u"secret", system), LaunchOutcome::kEnd);
    EXPECT_TRUE(system.started.empty());  // no launch copy could be made there
    // The dialog is offered the cipher file's folder, with its separator, and the stored name. The
    // answer then replaces both, and the completion box names the chosen path.
    EXPECT_EQ(system.save_asked, (std::vector<std::u16string>{u"d/", u"SAMPLE.KVN"}));
    EXPECT_EQ(system.disk.files["e/CHOSEN.KVN"], DataFile());
    EXPECT_EQ(system.shown.at(0).text, Completed(u"e/CHOSEN.KVN").text);
    EXPECT_EQ(system.Names().size(), 2u);
  }
}

TEST(ExecuteActionTest, CancellingTheSaveDialogLeavesTheWindowAsItWas) {
  FakeFrontEnd system = WithSample(kWow64);
  system.disk.read_only_folders.insert("d/");
  // save_answer is still empty, which the route reads as Cancel.
  EXPECT_EQ(RunExecuteAction(u"d/sample.cod", u"secret", system), LaunchOutcome::kStay);
  // Two entries, folder and name, prove that the dialog was asked; without this, a run that
  // stopped earlier would pass too.
  EXPECT_EQ(system.save_asked.size(), 2u);
  EXPECT_TRUE(system.shown.empty());
  EXPECT_EQ(system.Names(), std::vector<std::string>{"d/sample.cod"});
}

TEST(ExecuteActionTest, CancelStopsTheDecodeAndLeavesNothing) {
  // More than one stream block, so that the decode is asked between blocks.
  const Bytes data = DataFile(3 * cod::kStreamBlockSize / 256);
  // 0 cancels before any progress is made, and one block's size cancels after data has already
  // been deciphered.
  for (const uint64_t cancel_at : {uint64_t(0), uint64_t(cod::kStreamBlockSize)}) {
    FakeFrontEnd system = WithSample(kWow64, data);
    system.disk.files["d/SAMPLE.KVN"] = cod::fixture::to_bytes("an earlier run");
    system.cancel_at = cancel_at;
    EXPECT_EQ(RunExecuteAction(u"d/sample.cod", u"secret", system), LaunchOutcome::kStay);
    EXPECT_TRUE(system.shown.empty());
    // Shows that the decode had begun and announced its full size, so it was the cancel that ended
    // it.
    EXPECT_EQ(system.decode_size, data.size());
    // The names are read before the bytes, because [] in the next line would add a missing data
    // file to the list.
    EXPECT_EQ(system.Names(), (std::vector<std::string>{"d/SAMPLE.KVN", "d/sample.cod"}));
    EXPECT_EQ(system.disk.files["d/SAMPLE.KVN"], cod::fixture::to_bytes("an earlier run"));
  }
}

TEST(ExecuteActionTest, AFullDiskShowsTheErrorLeavesNothingAndKeepsTheOldDataFile) {
  FakeFrontEnd system = WithSample(kWow64);
  system.disk.files["d/SAMPLE.KVN"] = cod::fixture::to_bytes("an earlier run");
  // Less than the 1287 bytes of the data file, so the decode fails while it writes and not when it
  // opens the files.
  system.disk.free_space = 100;
  EXPECT_EQ(RunExecuteAction(u"d/sample.cod", u"secret", system), LaunchOutcome::kStay);
  ASSERT_EQ(system.shown.size(), 1u);
  // The error number is not 0, so ErrorDescription takes the system's text and not the core's
  // detail.
  EXPECT_EQ(system.shown[0].text,
            CannotWriteDataFile(ENOSPC, u"system text " + FromUtf8(std::to_string(ENOSPC))).text);
  EXPECT_EQ(system.Names(), (std::vector<std::string>{"d/SAMPLE.KVN", "d/sample.cod"}));
  EXPECT_EQ(system.disk.files["d/SAMPLE.KVN"], cod::fixture::to_bytes("an earlier run"));
}

TEST(ExecuteActionTest, WhatTheCoreNeverReplacesOrReadsOnStaysWithAMessage) {
  struct Case {
    const char* what;
    std::function<void(FakeFrontEnd&)> arrange;
    std::u16string cipher_file;
    MessageBoxContent message;
  };
  // Declared outside the table because the first case's lambda holds it by reference and is called
  // inside the loop.
  const Bytes cipher = CipherFile("SAMPLE", cod::fixture::to_bytes("secret"), DataFile());
  for (const Case& c : {
           Case{"the data file's name is the cipher file's",
                [&](FakeFrontEnd& s) { s.disk.files["d/SAMPLE.KVN"] = cipher; }, u"d/SAMPLE.KVN",
                TargetInTheWay(u"d/SAMPLE.KVN", TargetKind::kCipherFile)},
           Case{"a folder under the data file's name",
                [](FakeFrontEnd& s) { s.disk.folders.insert("d/SAMPLE.KVN/"); }, u"d/sample.cod",
                TargetInTheWay(u"d/SAMPLE.KVN", TargetKind::kNoFile)},
           Case{"the cipher file grows while it is read",
                [](FakeFrontEnd& s) {
                  s.disk.input_resized = MemoryDisk::SizeChange{100, 5000};
                },
                u"d/sample.cod", CipherFileChanged(u"d/sample.cod")},
       }) {
    FakeFrontEnd system = WithSample(kWow64);
    c.arrange(system);
    // Taken after arrange, so that files the case itself added count as there before and only the
    // action's own traces would differ.
    const std::vector<std::string> before = system.Names();
    EXPECT_EQ(RunExecuteAction(c.cipher_file, u"secret", system), LaunchOutcome::kStay) << c.what;
    ASSERT_EQ(system.shown.size(), 1u) << c.what;
    EXPECT_EQ(system.shown[0].text, c.message.text) << c.what;
    EXPECT_EQ(system.Names(), before) << c.what;
  }
}

// Copied over or downloaded into while the action looks at it: on either
// route nothing is copied, started or written, and the window stays.
TEST(ExecuteActionTest, ACipherFileThatChangesWhileItIsCheckedStaysWithAMessage) {
  for (const PlatformFacts platform : {kDosWindows, kWow64}) {
    FakeFrontEnd system = WithSample(platform);
    system.disk.input_resized = MemoryDisk::SizeChange{0, 100};
    EXPECT_EQ(RunExecuteAction(u"d/sample.cod", u"secret", system), LaunchOutcome::kStay);
    ASSERT_EQ(system.shown.size(), 1u);
    EXPECT_EQ(system.shown[0].text, CipherFileChanged(u"d/sample.cod").text);
    EXPECT_TRUE(system.started.empty());
    EXPECT_EQ(system.Names(), std::vector<std::string>{"d/sample.cod"});
  }
}

// The window is left as it was (its inputs never disabled), the earlier
// data file stays, and the user reads why.
TEST(ExecuteActionTest, AThreadThatCannotStartStaysWithAMessage) {
  FakeFrontEnd system = WithSample(kWow64);
  system.disk.files["d/SAMPLE.KVN"] = cod::fixture::to_bytes("an earlier run");
  system.thread_refused = true;
  EXPECT_EQ(RunExecuteAction(u"d/sample.cod", u"secret", system), LaunchOutcome::kStay);
  // The start threw before the waiting step, so that step must not have run.
  EXPECT_FALSE(system.window_waited);
  ASSERT_EQ(system.shown.size(), 1u);
  // The refused thread is reported like a failed write, with the number 8 and the system's text
  // for it, although no disk call failed.
  EXPECT_EQ(system.shown[0].text, CannotWriteDataFile(8, u"system text 8").text);
  EXPECT_EQ(system.Names(), (std::vector<std::string>{"d/SAMPLE.KVN", "d/sample.cod"}));
  EXPECT_EQ(system.disk.files["d/SAMPLE.KVN"], cod::fixture::to_bytes("an earlier run"));
}

TEST(ExecuteActionTest, ASaveDialogThatFailsNamesItsError) {
  // The middle zeros must be kept: the digits are written one by one from the right. 0xFFFF in the
  // next line fills all four places, so the loop ends at the 0x and not because the code has run
  // out.
  EXPECT_EQ(SaveDialogFailed(0x3002).text, u"保存先を選ぶﾀﾞｲｱﾛｸﾞを表示できません。(ｴﾗｰ 0x3002)");
  EXPECT_EQ(SaveDialogFailed(0xFFFF).text, u"保存先を選ぶﾀﾞｲｱﾛｸﾞを表示できません。(ｴﾗｰ 0xFFFF)");
}

TEST(ExecuteActionTest, AFailureWithASystemNumberShowsTheSystemsText) {
  // The text holds no insert, so it passes through FatalError unchanged below the line with the
  // number.
  EXPECT_EQ(CannotWriteDataFile(112, u"ディスクの空き領域が不足しています。").text,
            u"解読したﾌｧｲﾙを作成できませんでした。\r\nｴﾗｰ番号: 112\r\n"
            u"ディスクの空き領域が不足しています。");
}

}  // namespace
}  // namespace kvnopen
