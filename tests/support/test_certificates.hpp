#pragma once
// A certificate authority and server certificates made at run time with the openssl command,
// in a private temporary folder. Nothing is added to the system's certificate stores; a client
// is told to trust the CA through SSL_CERT_FILE.

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fake_service.hpp"
#include "tests/support/temp_dir.hpp"

namespace hushmark::testing {

class TestCertificates {
 public:
  // The CA and one server certificate whose subject alternative names are `names` (each
  // "DNS:..." or "IP:..."); on failure, the command that failed and its output.
  static std::expected<TestCertificates, std::string> create(const std::vector<std::string>& names);

  const std::string& ca_file() const { return ca_file_; }
  TlsFiles server_files() const { return {cert_file_, key_file_}; }

  TestCertificates(TestCertificates&&) = default;

 private:
  TestCertificates() : dir_(std::make_unique<TempDir>()) {}
  std::unique_ptr<TempDir> dir_;
  std::string ca_file_, cert_file_, key_file_;
};

}  // namespace hushmark::testing
