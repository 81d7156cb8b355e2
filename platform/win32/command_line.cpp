/*
 * Builds a command line from a program name and one argument, and tests a name for a batch
 * extension. The program gets plain quotes; the argument goes through quote_command_line_argument,
 * which counts each run of backslashes until the next character settles whether to double it.
 * command_line_with_argument does not call is_batch_file, so its caller has to.
 */
#include "platform/win32/command_line.hpp"

#include <cwctype>

namespace hushmark::platform {

std::wstring quote_command_line_argument(std::wstring_view argument) {
  // An empty argument is quoted too, since without the quotes it would vanish from the line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // One backslash before a quotation mark becomes three: two read back as one, the third
      // escapes the mark.
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  // Before the closing quote every backslash is doubled, so none escapes it.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

std::expected<std::wstring, std::string> command_line_with_argument(std::wstring_view program,
                                                                    std::wstring_view argument) {
  if (program.find(L'"') != std::wstring_view::npos) {
    return std::unexpected(std::string("the program's name holds a quotation mark"));
  }
  std::wstring out = L"\"";
  out.append(program);
  out.append(L"\" ");
  out.append(quote_command_line_argument(argument));
  return out;
}

bool is_batch_file(std::wstring_view program) {
  while (!program.empty() && (program.back() == L'.' || program.back() == L' ')) {
    program.remove_suffix(1);
  }
  // Keeps size() - 4 from wrapping around.
  if (program.size() < 4) return false;
  std::wstring extension(program.substr(program.size() - 4));
  for (auto& c : extension) c = static_cast<wchar_t>(std::towlower(c));
  return extension == L".bat" || extension == L".cmd";
}

}  // namespace hushmark::platform
