// The Beast-free half of the fake live service: the steps a script is written in.

#include <utility>

#include "tests/support/fake_live_service.hpp"

namespace hushmark::testing {

LiveAction LiveAction::text(std::string payload, std::chrono::milliseconds delay) {
  return {Kind::Text, std::move(payload), delay, 1};
}
LiveAction LiveAction::binary(std::string payload, std::chrono::milliseconds delay) {
  return {Kind::Binary, std::move(payload), delay, 1};
}
LiveAction LiveAction::ping(std::chrono::milliseconds delay) {
  return {Kind::Ping, {}, delay, 1};
}
LiveAction LiveAction::close(std::chrono::milliseconds delay) {
  return {Kind::Close, {}, delay, 1};
}
LiveAction LiveAction::cut_tcp(std::chrono::milliseconds delay) {
  return {Kind::CutTcp, {}, delay, 1};
}
LiveAction LiveAction::cut_mid_frame(std::size_t announced, std::chrono::milliseconds delay) {
  return {Kind::CutMidFrame, std::string(announced, 'x'), delay, 1};
}
LiveAction LiveAction::stop_reading(std::chrono::milliseconds delay) {
  return {Kind::StopReading, {}, delay, 1};
}

LiveAction LiveAction::raw(std::string bytes, std::chrono::milliseconds delay) {
  return {Kind::Raw, std::move(bytes), delay, 1};
}

LiveAction LiveAction::flood(std::string payload, std::size_t count,
                             std::chrono::milliseconds delay) {
  return {Kind::Flood, std::move(payload), delay, count};
}

// The index starts at 0 on each connection, so every connection made under this script gets the
// reply once.
LiveScript answer_first_message(std::string first_reply) {
  LiveScript script;
  // The lambda owns the reply and copies it out per call, since one script can serve several
  // connections.
  script.on_message = [reply = std::move(first_reply)](const LiveFrame&, std::size_t index) {
    // An empty list sends nothing, and the reader goes straight on to the next message.
    if (index != 0) return std::vector<LiveAction>{};
    return std::vector<LiveAction>{LiveAction::text(reply)};
  };
  return script;
}

}  // namespace hushmark::testing
