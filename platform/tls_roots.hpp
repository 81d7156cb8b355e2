#pragma once
// Which certificate roots the HTTP client is told about. OpenSSL reads SSL_CERT_FILE and
// SSL_CERT_DIR by itself (the WebSocket side), libcurl does not; where libcurl sits on OpenSSL
// the same paths are handed to it, so both trust the same roots. On Windows TLS is the system's
// provider with the system's root store; a CA file or folder given to it makes every request
// fail, so there the variables are not applied.

#include <optional>
#include <string>

namespace hushmark::platform {

enum class TlsProvider {
  OpenSsl,  // roots from OpenSSL's default paths, which the variables override
  System,   // the operating system's provider and root store (Windows)
};

#if defined(_WIN32)
inline constexpr TlsProvider kTlsProvider = TlsProvider::System;
#else
inline constexpr TlsProvider kTlsProvider = TlsProvider::OpenSsl;
#endif

struct TlsRootPaths {
  std::optional<std::string> file;  // a bundle of CA certificates
  std::optional<std::string> dir;   // a folder of hashed CA certificates

  bool operator==(const TlsRootPaths&) const = default;
};

// The paths to hand the HTTP client for the given provider and variable values: none for the
// system provider; otherwise each value that is set and not empty.
TlsRootPaths tls_root_paths(TlsProvider provider, std::optional<std::string> cert_file,
                            std::optional<std::string> cert_dir);

// The same for this build's provider, from SSL_CERT_FILE and SSL_CERT_DIR.
TlsRootPaths tls_root_paths_from_env();

}  // namespace hushmark::platform
