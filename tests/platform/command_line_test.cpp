// The command line a browser is started with splits back, by the system's own rules, into
// exactly the program and the one argument given.

#include "platform/win32/command_line.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace hushmark::platform {
namespace {

// Splits with the system's own parser, so the quoting is checked against something other than
// itself. A failed split gives an empty list, which cannot equal the two parts expected below.
std::vector<std::wstring> split(const std::wstring& command_line) {
  int count = 0;
  LPWSTR* parts = CommandLineToArgvW(command_line.c_str(), &count);
  std::vector<std::wstring> out;
  if (parts == nullptr) return out;
  for (int i = 0; i < count; ++i) out.emplace_back(parts[i]);
  // The array and its strings are one block from the system, to be released with LocalFree, and
  // only after the parts have been copied.
  LocalFree(parts);
  return out;
}

TEST(CommandLine, EveryArgumentSplitsBackAsItWas) {
  const struct {
    std::wstring argument;
    std::wstring quoted;
  } cases[] = {
      {L"https://x/link?code=AB", L"https://x/link?code=AB"},
      {L"", L"\"\""},
      {L"a b", L"\"a b\""},
      {L"a\tb", L"\"a\tb\""},
      {L"a\"b", L"\"a\\\"b\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
      {L"trailing\\ ", L"\"trailing\\ \""},
      {L"end\\", L"end\\"},
      {L"end \\", L"\"end \\\\\""},
      {L"end \\\\", L"\"end \\\\\\\\\""},
      {L"\\\\server\\share x", L"\"\\\\server\\share x\""},
      {L"a&b;c|d<e>f^g%h%", L"a&b;c|d<e>f^g%h%"},
      {L"\"\"", L"\"\\\"\\\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote_command_line_argument(c.argument), c.quoted);
    // The program's path holds a blank, so it needs quoting too, and the split shows that both
    // parts come back whole.
    auto line = command_line_with_argument(L"C:\\Program Files\\B\\b.exe", c.argument);
    ASSERT_TRUE(line);
    EXPECT_EQ(split(*line),
              (std::vector<std::wstring>{L"C:\\Program Files\\B\\b.exe", c.argument}));
  }
}

TEST(CommandLine, AProgramNameWithAQuotationMarkCannotBeWritten) {
  // The system's rules give no way to escape a quotation mark within the program's name, so an
  // error is the one honest answer.
  auto line = command_line_with_argument(L"b\"c.exe", L"x");
  ASSERT_FALSE(line);
  EXPECT_EQ(line.error(), "the program's name holds a quotation mark");
}

TEST(CommandLine, BatchFilesAreRecognisedAsTheSystemWouldRunThem) {
  // The ending of the last path component decides, after trailing dots and blanks are dropped:
  // "open.cmd . ." counts as open.cmd, while a folder called x.bat does not matter. The dot is
  // needed, so "openbat" is no batch file, but ".bat" is one.
  const struct {
    const wchar_t* program;
    bool batch;
  } cases[] = {
      {L"C:\\x\\open.bat", true},
      {L"open.CMD", true},
      {L"open.bat.", true},
      {L"open.cmd . .", true},
      {L"open.exe", false},
      {L"C:\\x.bat\\open.exe", false},
      {L"bat", false},
      {L".bat", true},
      {L"openbat", false},
      {L"", false},
      {L"open.bat.exe", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_batch_file(c.program), c.batch);
}

}  // namespace
}  // namespace hushmark::platform
