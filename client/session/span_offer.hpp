#pragma once
// Handing censor spans to the filter without ever waiting for it.

#include <cstddef>
#include <cstdint>
#include <span>

#include "client/core/channel.hpp"
#include "client/session/audio_types.hpp"

namespace hushmark::client {

// Offers each span in order. A span that finds the channel full is lost, with the warning
// "session {n}: censor queue full, a word stays uncensored"; once the filter has dropped the
// receiving end, spans are lost silently. Gives the count of spans that found it full.
std::size_t offer_spans(Sender<CensorSpan>& sender, std::span<const CensorSpan> spans,
                        std::uint64_t session);

}  // namespace hushmark::client
