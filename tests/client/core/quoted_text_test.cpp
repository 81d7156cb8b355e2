#include "client/core/quoted_text.hpp"

#include <gtest/gtest.h>

namespace hushmark::client {
namespace {

TEST(QuotedText, EscapesWhatCouldBreakOrForgeALogLine) {
  struct Case {
    std::string_view text;
    std::string_view quoted;
  };
  // The NUL case gives its length, 7, since a view of the bare literal would stop at the zero
  // byte.
  const Case cases[] = {
      {"", R"("")"},
      {"pro", R"("pro")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"tab\there", R"("tab\there")"},
      {"two\nlines\r", R"("two\nlines\r")"},
      {std::string_view("nul\0end", 7), R"("nul\u{0}end")"},
      {"\x1b[31mred", R"("\u{1b}[31mred")"},
      {"del\x7f", R"("del\u{7f}")"},
      {"c1\xc2\x85next", R"("c1\u{85}next")"},
      {"\xd0\x9f\xd1\x80\xd0\xbe", "\"\xd0\x9f\xd1\x80\xd0\xbe\""},  // Cyrillic stays as it is
      {"\xc2\xa0nbsp", "\"\xc2\xa0nbsp\""},                          // U+00A0 is no control
  };
  for (const auto& c : cases) EXPECT_EQ(quoted_text(c.text), c.quoted) << c.text;
}

}  // namespace
}  // namespace hushmark::client
