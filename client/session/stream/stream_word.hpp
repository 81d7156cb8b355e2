#pragma once
// What the stream needs of a recognised word: its times on the connection's stream and whether
// the service flags it. Any record with these three members is accepted, so the protocol's
// word record is taken as it is.

#include <concepts>

namespace hushmark::client {

template <class W>
concept SpanWord = requires(const W& word) {
  { word.start_sec } -> std::convertible_to<double>;
  { word.end_sec } -> std::convertible_to<double>;
  { word.profane } -> std::convertible_to<bool>;
};

// Seconds on the connection's stream, counted from its first sample.
struct StreamWord {
  double start_sec = 0.0;
  double end_sec = 0.0;
  bool profane = false;
};

template <SpanWord W>
StreamWord stream_word(const W& word) {
  return StreamWord{static_cast<double>(word.start_sec), static_cast<double>(word.end_sec),
                    static_cast<bool>(word.profane)};
}

}  // namespace hushmark::client
