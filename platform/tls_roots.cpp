/*
 * Chooses the certificate paths for the HTTP client from the TLS provider and two environment
 * values.
 */
#include "platform/tls_roots.hpp"

#include "platform/environment.hpp"

namespace hushmark::platform {

TlsRootPaths tls_root_paths(TlsProvider provider, std::optional<std::string> cert_file,
                            std::optional<std::string> cert_dir) {
  if (provider == TlsProvider::System) return {};
  TlsRootPaths paths;
  // An empty value counts as not set, so it never reaches the client as a path.
  if (cert_file && !cert_file->empty()) paths.file = std::move(cert_file);
  if (cert_dir && !cert_dir->empty()) paths.dir = std::move(cert_dir);
  return paths;
}

TlsRootPaths tls_root_paths_from_env() {
  return tls_root_paths(kTlsProvider, env_text("SSL_CERT_FILE"), env_text("SSL_CERT_DIR"));
}

}  // namespace hushmark::platform
