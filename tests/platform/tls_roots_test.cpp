/*
 * Checks which certificate file and folder are handed to the TLS library, depending on the
 * provider. The table feeds the pure function with a provider and two optional values, so both
 * providers are covered on every platform. The last test then sets the real environment variables
 * and checks the provider this build uses together with the paths read for it.
 */
#include "platform/tls_roots.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/scoped_variable.hpp"

namespace hushmark::platform {

// Found by argument lookup, so it lives beside the type rather than in the unnamed namespace.
void PrintTo(const TlsRootPaths& paths, std::ostream* out) {
  *out << "{file: " << paths.file.value_or("(none)") << ", dir: " << paths.dir.value_or("(none)")
       << "}";
}

namespace {

using testing::ScopedVariable;

// The file and folder are given as if read from the environment, with nullopt for a variable that
// is not set.
struct RootsCase {
  const char* name;
  TlsProvider provider;
  std::optional<std::string> file;
  std::optional<std::string> dir;
  TlsRootPaths expected;
};

// Stands in the same unnamed namespace as RootsCase, so argument lookup finds it and failures show
// the case name.
void PrintTo(const RootsCase& c, std::ostream* out) {
  *out << c.name;
}

class TlsRoots : public ::testing::TestWithParam<RootsCase> {};

TEST_P(TlsRoots, PathsFollowTheProvider) {
  const RootsCase& c = GetParam();
  EXPECT_EQ(tls_root_paths(c.provider, c.file, c.dir), c.expected);
}

// With OpenSSL each path passes through on its own, and an empty string counts as not set: "" and
// "" give the same result as two nullopts. The system provider yields no paths whatever is set.
INSTANTIATE_TEST_SUITE_P(
    Cases, TlsRoots,
    ::testing::Values(
        RootsCase{"openssl_takes_both", TlsProvider::OpenSsl, "/ca/bundle.pem", "/ca/dir",
                  TlsRootPaths{"/ca/bundle.pem", "/ca/dir"}},
        RootsCase{"openssl_takes_the_file_alone", TlsProvider::OpenSsl, "/ca/bundle.pem",
                  std::nullopt, TlsRootPaths{"/ca/bundle.pem", std::nullopt}},
        RootsCase{"openssl_takes_the_folder_alone", TlsProvider::OpenSsl, std::nullopt, "/ca/dir",
                  TlsRootPaths{std::nullopt, "/ca/dir"}},
        RootsCase{"openssl_ignores_empty_values", TlsProvider::OpenSsl, "", "", TlsRootPaths{}},
        RootsCase{"openssl_with_nothing_set", TlsProvider::OpenSsl, std::nullopt, std::nullopt,
                  TlsRootPaths{}},
        RootsCase{"system_provider_ignores_both", TlsProvider::System, "C:\\ca\\bundle.pem",
                  "C:\\ca", TlsRootPaths{}},
        RootsCase{"system_provider_ignores_a_folder", TlsProvider::System, std::nullopt, "C:\\ca",
                  TlsRootPaths{}}),
    [](const auto& test) { return std::string(test.param.name); });

// What this build hands its HTTP client when a test or a user has set both variables.
TEST(TlsRootsOfThisBuild, FromTheEnvironment) {
  // Both variables stay set until the end of the test, then get their earlier values back.
  ScopedVariable file("SSL_CERT_FILE", NATIVE("ca-bundle.pem"));
  ScopedVariable dir("SSL_CERT_DIR", NATIVE("ca-folder"));
#if defined(_WIN32)
  EXPECT_EQ(kTlsProvider, TlsProvider::System);
  // The variables are set at this point, so an empty result shows that they are ignored and not
  // merely absent.
  EXPECT_EQ(tls_root_paths_from_env(), TlsRootPaths{});
#else
  EXPECT_EQ(kTlsProvider, TlsProvider::OpenSsl);
  // The extra parentheses are needed: the preprocessor does not group by braces, so the comma
  // between the two paths would split the macro argument.
  EXPECT_EQ(tls_root_paths_from_env(), (TlsRootPaths{"ca-bundle.pem", "ca-folder"}));
#endif
}

}  // namespace
}  // namespace hushmark::platform
