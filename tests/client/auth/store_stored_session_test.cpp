/*
 * Pins the JSON text of a stored session: the exact bytes written, what the reader tolerates and
 * how it reports a fault. Writing is strict about key order and spacing, while reading accepts the
 * keys in another order.
 */
#include "client/auth/stored_session.hpp"

#include <gtest/gtest.h>

namespace hushmark::client {
namespace {

TEST(StoredSessionText, IsCompactWithTheKeysInOrder) {
  EXPECT_EQ(serialize_stored_session({"abc", ""}), R"({"refresh_token":"abc","email":""})");
  EXPECT_EQ(serialize_stored_session({"a\"b\\c", "x@y.z"}),
            R"({"refresh_token":"a\"b\\c","email":"x@y.z"})");
  EXPECT_EQ(serialize_stored_session({"t\n\t\x01/", "\u00e9"}),
            "{\"refresh_token\":\"t\\n\\t\\u0001/\",\"email\":\"\u00e9\"}");
}

TEST(StoredSessionText, ReadsWhatItWritesAndIgnoresOtherKeys) {
  const StoredSession session{"to\"k\\en", "a@b.c"};
  auto back = read_stored_session(serialize_stored_session(session));
  ASSERT_TRUE(back.has_value()) << back.error().description();
  EXPECT_EQ(*back, session);
  // The unknown keys are skipped whatever their value, even a nested array.
  auto extra = read_stored_session(R"({"version":2,"email":"e","refresh_token":"r","x":[{}]})");
  ASSERT_TRUE(extra.has_value());
  EXPECT_EQ(*extra, (StoredSession{"r", "e"}));
}

TEST(StoredSessionText, FaultsNameTheLineAndColumn) {
  // In turn: a missing key, a repeated key, null for a text, text after the object, and no input
  // at all.
  for (const char* text :
       {R"({"refresh_token":"r"})", R"({"refresh_token":"r","email":"a","email":"b"})",
        R"({"refresh_token":"r","email":null})", R"({"refresh_token":"r","email":""}x)", ""}) {
    auto read = read_stored_session(text);
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_NE(read.error().description().find(" at line 1 column "), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace hushmark::client
