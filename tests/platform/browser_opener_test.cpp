// Opening a link through BROWSER (and, on Linux, xdg-open found on PATH): the command is
// started directly with the link as its one argument, exactly as given, and a command that
// cannot be started is reported.

#include "platform/browser_opener.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/scoped_variable.hpp"

#if defined(_WIN32)
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "platform/win32/wide_text.hpp"
#else
#include <fcntl.h>
#include <unistd.h>

#include "tests/support/browser_recorder.hpp"
#endif

namespace hushmark::platform {
namespace {

using namespace std::chrono_literals;
using testing::NativeText;
using testing::ScopedVariable;

// Links a shell would split, expand or end early, and one a Windows command line would.
const std::string kLinks[] = {
    "https://hushmark.app/en/link?code=AB12",
    "https://x.example/link?code=a&b=c;d e 'f' \"g\" $HOME `id` |h <i> *",
    "https://x.example/p\\\"q\\\\ r\\",
    "https://x.example/ü/дом?q=\xe2\x82\xac",
    "",
};

#if defined(_WIN32)

// The stand-in browser, built next to the test: it writes its arguments, as the system splits
// its command line, to the file HUSHMARK_RECORD_FILE names.
std::wstring recorder_path() {
  std::wstring self(32768, L'\0');
  // GetModuleFileNameW returns the length without the closing null, so this cuts the buffer down
  // to the path itself.
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return self.substr(0, self.find_last_of(L"\\/") + 1) + L"hushmark_record_arguments.exe";
}

class Recording {
 public:
  Recording() {
    static int counter = 0;
    // The process id keeps test programs running side by side apart, the counter the recordings
    // within one: ...-4120-0, then ...-4120-1. An old file under the same name would be read as
    // the new launch's answer, because the wait looks for the file's existence.
    file_ = std::filesystem::temp_directory_path() /
            fmt::format("hushmark-browser-{}-{}", GetCurrentProcessId(), counter++);
    variable_.emplace("HUSHMARK_RECORD_FILE", file_.wstring());
  }
  ~Recording() {
    // The overload with an error code reports a failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
  }
  // No value means that the file did not appear in time, which differs from an empty list, a file
  // with no arguments in it.
  std::optional<std::vector<std::string>> wait_for_arguments() const {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!std::filesystem::exists(file_)) {
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(10ms);
    }
    std::ifstream in(file_, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>{});
    std::vector<std::string> arguments;
    std::size_t start = 0;
    // A null byte ends each argument, so an empty one survives: "a\0\0" gives "a" and "". Text
    // after the last null byte would be left out.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\0') continue;
      arguments.push_back(text.substr(start, i - start));
      start = i + 1;
    }
    return arguments;
  }

 private:
  std::filesystem::path file_;
  std::optional<ScopedVariable> variable_;
};

TEST(BrowserOpener, BrowserGetsTheLinkAsItsOnlyArgumentUntouched) {
  for (const auto& link : kLinks) {
    Recording recording;
    ScopedVariable browser("BROWSER", recorder_path());
    auto opened = open_in_browser(link);
    ASSERT_TRUE(opened) << opened.error();
    // The list must hold exactly one element, so a link split at its blanks fails. The empty link
    // must arrive as one empty argument, not as none, and a timeout equals no list at all.
    EXPECT_EQ(recording.wait_for_arguments(), std::vector<std::string>{link}) << link;
  }
}

TEST(BrowserOpener, ABrowserThatCannotBeStartedIsReported) {
  const std::wstring missing = L"C:\\hushmark-no-such-folder\\browser.exe";
  ScopedVariable browser("BROWSER", missing);
  auto opened = open_in_browser("https://x.example/");
  ASSERT_FALSE(opened);
  // The system's own message follows the colon and varies with its language, so it is checked only
  // for being there. The 2 in the next line is the length of ": ".
  EXPECT_TRUE(opened.error().starts_with(utf16_to_utf8(missing) + ": ")) << opened.error();
  EXPECT_GT(opened.error().size(), utf16_to_utf8(missing).size() + 2) << opened.error();
}

TEST(BrowserOpener, ABatchFileIsNeverHandedALink) {
  // Windows runs batch files through cmd.exe, which reads the command line by rules of its own:
  // the & in this link would end the command. The names vary in letter case and in trailing dots
  // and blanks, which Windows drops, so "open.bat. ." still means open.bat. The refusal goes by
  // name, and the files need not exist.
  for (const wchar_t* name : {L"C:\\b\\open.cmd", L"open.BAT", L"C:\\b\\open.bat. .", L"x.Cmd"}) {
    ScopedVariable browser("BROWSER", std::wstring(name));
    auto opened = open_in_browser("https://x.example/?a&b");
    ASSERT_FALSE(opened) << utf16_to_utf8(name);
    EXPECT_EQ(opened.error(), utf16_to_utf8(name) + ": a batch file cannot be given a link safely");
  }
}

TEST(BrowserOpener, AnEmptyBrowserIsReported) {
  // Set but empty is an error of its own, not a reason to look for another browser.
  ScopedVariable browser("BROWSER", std::wstring());
  auto opened = open_in_browser("https://x.example/");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "BROWSER is set but empty");
}

#else

// Waits until no child of this process is left unreaped.
bool no_zombie_within(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The list is read before the clock, so even a limit of zero gets one look. A child that is
  // still running is no zombie and does not hold this up.
  while (!testing::zombie_children().empty()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(BrowserOpener, BrowserGetsTheLinkAsItsOnlyArgumentUntouched) {
  for (const auto& link : kLinks) {
    // Each link gets its own recorder, which keeps the recordings apart.
    testing::BrowserRecorder recorder;
    ScopedVariable browser("BROWSER", recorder.command());
    auto opened = open_in_browser(link);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(recorder.wait_for_arguments(), std::vector<std::string>{link}) << link;
  }
  // Not waited for, but collected once it ended.
  EXPECT_TRUE(no_zombie_within(10s)) << testing::zombie_children().size();
}

TEST(BrowserOpener, ACommandNameIsFoundOnPath) {
  testing::BrowserRecorder recorder("hushmark-test-browser");
  // The recorder's folder goes first, so its command wins over one of the same name further along,
  // and the rest of PATH stays usable.
  ScopedVariable path("PATH", recorder.folder() + ":" + std::getenv("PATH"));
  ScopedVariable browser("BROWSER", std::string("hushmark-test-browser"));
  auto opened = open_in_browser("https://x.example/a b");
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(recorder.wait_for_arguments(), std::vector<std::string>{"https://x.example/a b"});
}

TEST(BrowserOpener, WithoutAUsableBrowserXdgOpenOpensTheLink) {
  // xdg-open as found on PATH: the one here records instead of opening anything.
  testing::BrowserRecorder recorder("xdg-open");
  ScopedVariable path("PATH", recorder.folder() + ":" + std::getenv("PATH"));
  // BROWSER is unset in the first round and not valid UTF-8 in the second; both must fall through
  // to xdg-open. An empty value is treated differently, as an error.
  for (const std::optional<NativeText>& value :
       {std::optional<NativeText>(), std::optional<NativeText>("/bin/true\xff")}) {
    ScopedVariable browser("BROWSER", value);
    // Both rounds share one recorder, so the first round's file has to go, or the second wait
    // could be met by it.
    std::filesystem::remove(std::filesystem::path(recorder.folder()) / "arguments");
    auto opened = open_in_browser("https://x.example/?a&b c");
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(recorder.wait_for_arguments(), std::vector<std::string>{"https://x.example/?a&b c"})
        << value.has_value();
  }
}

TEST(BrowserOpener, TheBrowserGetsNoneOfTheCallersDescriptors) {
  // A descriptor opened without close-on-exec, as a library might.
  const int fd = ::open("/dev/null", O_RDONLY);
  // Descriptors 0 to 2 are the standard streams, which a started program normally has open, so
  // they would prove nothing here.
  ASSERT_GE(fd, 3);
  // The recorder is told the descriptor's number, so that the started command can report whether
  // that number is open on its side.
  testing::BrowserRecorder recorder("record-browser", fd);
  ScopedVariable browser("BROWSER", recorder.command());
  // The descriptor must still be open during this call for the test to mean anything. It is closed
  // before the assertions, so a failing one does not leave it behind.
  auto opened = open_in_browser("https://x.example/");
  ::close(fd);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(recorder.wait_for_fd_state(), "closed");
}

TEST(BrowserOpener, ABrowserThatCannotBeStartedIsReported) {
  testing::BrowserRecorder recorder;
  const std::string not_executable = recorder.folder() + "/plain-file";
  // A file created this way has no execute permission, hence "Permission denied". The temporary
  // stream is closed at the end of the statement, so the text is written before the launch.
  std::ofstream(not_executable) << "not a program\n";
  const struct {
    std::string browser;
    std::string error;
  } cases[] = {
      {"/nonexistent/hushmark-browser", "/nonexistent/hushmark-browser: No such file or directory"},
      {"hushmark-no-such-browser", "hushmark-no-such-browser: No such file or directory"},
      {not_executable, not_executable + ": Permission denied"},
      {recorder.folder(), recorder.folder() + ": Permission denied"},
      {"", "BROWSER is set but empty"},
  };
  // The rows cover a path and a bare name that do not exist, a file and a folder that cannot be
  // executed, and the empty value. The system's reason has to come back to the caller although the
  // program never ran.
  for (const auto& c : cases) {
    ScopedVariable browser("BROWSER", c.browser);
    auto opened = open_in_browser("https://x.example/");
    ASSERT_FALSE(opened) << c.browser;
    EXPECT_EQ(opened.error(), c.error);
  }
  // A failed launch must not leave an uncollected child either.
  EXPECT_TRUE(no_zombie_within(10s));
}

#endif

}  // namespace
}  // namespace hushmark::platform
