#pragma once
// What the fake HTTP service and the fake live service share about listening: TLS files loaded
// into a server context, an acceptor on a loopback address with a kernel-chosen port, two
// threads running the service's own I/O context, and the stop. `Impl` is the service's state,
// with the members io, tls, acceptor, threads, scheme, host and port.

#include <cstdint>
#include <exception>
#include <expected>
#include <optional>
#include <string>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include "tests/support/fake_service.hpp"

namespace hushmark::testing {

template <class Impl>
std::expected<void, std::string> listen_on_loopback(Impl& impl, const std::string& bind_address,
                                                    const std::optional<TlsFiles>& tls,
                                                    const std::string& tls_scheme) {
  namespace asio = boost::asio;
  using tcp = asio::ip::tcp;
  try {
    if (tls) {
      impl.tls.emplace(asio::ssl::context::tls_server);
      impl.tls->use_certificate_chain_file(tls->certificate_chain_file);
      impl.tls->use_private_key_file(tls->private_key_file, asio::ssl::context::pem);
      impl.scheme = tls_scheme;
    }
    auto address = asio::ip::make_address(bind_address);
    if (!address.is_loopback()) return std::unexpected("the fake service listens on loopback only");
    tcp::endpoint endpoint(address, 0);
    impl.acceptor.open(endpoint.protocol());
    impl.acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl.acceptor.bind(endpoint);
    impl.acceptor.listen();
    impl.port = impl.acceptor.local_endpoint().port();
    impl.host = address.is_v6() ? "[" + bind_address + "]" : bind_address;
  } catch (const std::exception& e) {
    return std::unexpected(e.what());
  }
  return {};
}

// Starts `accept_loop(impl)` and the two threads that run the service.
template <class Impl, class AcceptLoop>
void serve(Impl& impl, AcceptLoop accept_loop) {
  boost::asio::co_spawn(impl.io, accept_loop(impl), boost::asio::detached);
  for (int i = 0; i < 2; ++i) impl.threads.emplace_back([io = &impl.io] { io->run(); });
}

template <class Impl>
void stop_serving(Impl& impl) {
  boost::asio::post(impl.io, [acceptor = &impl.acceptor] {
    boost::system::error_code ignored;
    acceptor->close(ignored);
  });
  impl.io.stop();
  for (auto& t : impl.threads) t.join();
}

}  // namespace hushmark::testing
