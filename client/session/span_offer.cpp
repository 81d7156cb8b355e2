/*
 * Offers spans one by one with a send that does not wait, going on after a refusal.
 */
#include "client/session/span_offer.hpp"

#include "client/core/log.hpp"

namespace hushmark::client {

std::size_t offer_spans(Sender<CensorSpan>& sender, std::span<const CensorSpan> spans,
                        std::uint64_t session) {
  std::size_t full = 0;
  for (const CensorSpan& span : spans) {
    auto offered = sender.try_send(span);
    // With room for one of three spans and nothing taken meanwhile, the result is 2.
    if (!offered && offered.error() == SendError::Full) {
      ++full;
      log_warn("client::session", "session {}: censor queue full, a word stays uncensored",
               session);
    }
  }
  return full;
}

}  // namespace hushmark::client
