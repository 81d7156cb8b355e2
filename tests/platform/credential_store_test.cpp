/*
 * Exercises the credential store against the real service of the system, through saving, reading,
 * replacing and deleting. An entry is named by a service and a user, and each test makes its own
 * service name, then deletes what it stored. Results come in two layers: the outer one says
 * whether the call worked, and for a read the inner one says whether a secret exists. The calls
 * within a test build on each other, so their order matters.
 */
#include "platform/credential_store.hpp"

#include <unistd.h>

#include <atomic>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace hushmark::platform {
namespace {

// Every test works on entries of its own, so runs in parallel never meet.
std::string unique_service() {
  // The process id separates test processes running at once, and the counter separates entries
  // within one process.
  static std::atomic<int> counter{0};
  return fmt::format("test.hushmark.{}.{}.obs-plugin", getpid(), counter++);
}

CredentialEntry entry(const std::string& service, const std::string& user) {
  auto e = CredentialEntry::create(service, user);
  EXPECT_TRUE(e.has_value());
  return *e;
}

TEST(CredentialStore, TheSecretServiceAnswers) {
  auto available = check_credential_store_available();
  EXPECT_TRUE(available.has_value()) << available.error();
}

TEST(CredentialStore, SaveReadReplaceAndDelete) {
  const auto service = unique_service();
  auto e = entry(service, "session http://127.0.0.1:5001/api/v1");
  // Reading an entry that was never stored succeeds and yields no secret; only trouble with the
  // store itself would be an error.
  auto none = e.get_secret();
  ASSERT_TRUE(none.has_value()) << none.error();
  EXPECT_FALSE(none->has_value());

  ASSERT_TRUE(e.set_secret(R"({"refresh_token":"r1","email":"a@b.c"})").has_value());
  auto first = e.get_secret();
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(first->value_or(""), R"({"refresh_token":"r1","email":"a@b.c"})");

  // Saving over an existing secret replaces it, and the non-ASCII character checks that the text
  // comes back as the same UTF-8.
  ASSERT_TRUE(e.set_secret("second \u00e9").has_value());
  EXPECT_EQ(e.get_secret()->value_or(""), "second \u00e9");

  ASSERT_TRUE(e.delete_secret().has_value());
  EXPECT_FALSE(e.get_secret()->has_value());
  EXPECT_TRUE(e.delete_secret().has_value());  // nothing there is no failure
}

// "dev" and "prod" share the service and differ in user, while "other" has the user of "dev" under
// another service. Deleting "dev" must leave "prod" readable.
TEST(CredentialStore, EntriesDifferingInServiceOrUserAreApart) {
  const auto service = unique_service();
  auto dev = entry(service, "session http://127.0.0.1:5001/api/v1");
  auto prod = entry(service, "session https://example.invalid/api/v1");
  auto other = entry(unique_service(), "session http://127.0.0.1:5001/api/v1");
  ASSERT_TRUE(dev.set_secret("dev").has_value());
  ASSERT_TRUE(prod.set_secret("prod").has_value());
  EXPECT_EQ(dev.get_secret()->value_or(""), "dev");
  EXPECT_EQ(prod.get_secret()->value_or(""), "prod");
  EXPECT_FALSE(other.get_secret()->has_value());
  ASSERT_TRUE(dev.delete_secret().has_value());
  EXPECT_EQ(prod.get_secret()->value_or(""), "prod");
  ASSERT_TRUE(prod.delete_secret().has_value());
}

TEST(CredentialStore, SecretLongerThanTheLimitIsRefused) {
  auto e = entry(unique_service(), "user");
  // Each 'x' is one UTF-16 unit, so this is exactly 1280 units and must still be accepted.
  const std::string at_limit(kMaxSecretUtf16Units, 'x');
  ASSERT_TRUE(e.set_secret(at_limit).has_value());
  // Two-byte UTF-8 characters are one UTF-16 unit each: 1281 of them are over the limit.
  std::string over;
  // The <= adds one character beyond the limit. The text has 2562 bytes, yet the error must report
  // 1281, which shows that units are counted and not bytes.
  for (std::size_t i = 0; i <= kMaxSecretUtf16Units; ++i) over += "\u00e9";
  auto refused = e.set_secret(over);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "the secret is 1281 UTF-16 units long, the limit is 1280");
  EXPECT_EQ(e.get_secret()->value_or(""), at_limit);  // the old secret stays
  ASSERT_TRUE(e.delete_secret().has_value());
}

}  // namespace
}  // namespace hushmark::platform
