#pragma once
// Building a Windows command line that a program's start-up code splits back into exactly the
// arguments given (the rules CommandLineToArgvW and the C run time follow).

#include <expected>
#include <string>
#include <string_view>

namespace hushmark::platform {

// One argument, quoted when it needs to be: backslashes are doubled only before a quotation
// mark (escaped) or the closing quote.
std::wstring quote_command_line_argument(std::wstring_view argument);

// The program and one argument. The program's own name is quoted without escapes, as the
// system reads it; a name holding a quotation mark cannot be written and fails.
std::expected<std::wstring, std::string> command_line_with_argument(std::wstring_view program,
                                                                    std::wstring_view argument);

// Whether the system would hand the program to the command interpreter (a .bat or .cmd file,
// whatever the case, the trailing dots and spaces Windows drops from file names ignored),
// which parses the argument again with its own rules.
bool is_batch_file(std::wstring_view program);

}  // namespace hushmark::platform
