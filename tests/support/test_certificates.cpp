/*
 * Runs the openssl command line to make a throwaway CA and a server certificate signed by it.
 * create() writes an extension file, then runs three commands in order, each using files left by
 * earlier steps, and stops at the first failure. All files live in the object's temporary
 * directory, so it must outlive any use of their paths.
 */
#include "tests/support/test_certificates.hpp"

#include <cstdlib>
#include <fstream>

namespace hushmark::testing {

namespace {

// The log is appended to, so a failure message also carries the output of the commands before it.
std::expected<void, std::string> run(const std::string& command, const std::string& log) {
  std::string full = command + " >>'" + log + "' 2>&1";
  if (std::system(full.c_str()) == 0) return {};
  return std::unexpected("failed: " + command + "\n" + read_text_file(log).value_or(""));
}

}  // namespace

std::expected<TestCertificates, std::string> TestCertificates::create(
    const std::vector<std::string>& names) {
  TestCertificates certs;
  const auto& dir = *certs.dir_;
  certs.ca_file_ = dir.file("ca.pem");
  certs.cert_file_ = dir.file("server.pem");
  certs.key_file_ = dir.file("server.key");
  const std::string ca_key = dir.file("ca.key");
  const std::string csr = dir.file("server.csr");
  const std::string ext = dir.file("server.ext");
  const std::string log = dir.file("openssl.log");

  std::string san;
  for (const auto& n : names) san += (san.empty() ? "" : ",") + n;
  {
    std::ofstream out(ext);
    out << "subjectAltName=" << san << "\n"
        << "basicConstraints=critical,CA:FALSE\n"
        << "keyUsage=critical,digitalSignature,keyEncipherment\n"
        << "extendedKeyUsage=serverAuth\n";
  }
  const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  // The order matters: the last command signs the second one's request with the first one's CA
  // key.
  const std::string commands[] = {
      "openssl req -x509 " + ec + " -keyout '" + ca_key + "' -out '" + certs.ca_file_ +
          "' -days 2 -subj '/CN=Hushmark Test CA' -addext 'basicConstraints=critical,CA:TRUE'"
          " -addext 'keyUsage=critical,keyCertSign,cRLSign'",
      "openssl req " + ec + " -keyout '" + certs.key_file_ + "' -out '" + csr +
          "' -subj '/CN=test server'",
      "openssl x509 -req -in '" + csr + "' -CA '" + certs.ca_file_ + "' -CAkey '" + ca_key +
          "' -CAcreateserial -out '" + certs.cert_file_ + "' -days 2 -extfile '" + ext + "'",
  };
  for (const std::string& command : commands) {
    if (auto made = run(command, log); !made) return std::unexpected(made.error());
  }
  return certs;
}

}  // namespace hushmark::testing
