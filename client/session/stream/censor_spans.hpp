#pragma once
// The spans of a list of words, yielded one word at a time as the range is walked. Walking it
// records each placed word in the mapping, so the range is single-pass: walk it once.

#include <cstddef>
#include <iterator>
#include <optional>
#include <ranges>

#include "client/session/audio_types.hpp"
#include "client/session/stream/span_mapping.hpp"
#include "client/session/stream/stream_word.hpp"

namespace hushmark::client {

template <std::ranges::input_range Words>
requires SpanWord<std::ranges::range_value_t<Words>>
class CensorSpans {
  using WordIterator = std::ranges::iterator_t<const Words>;
  using WordSentinel = std::ranges::sentinel_t<const Words>;

 public:
  class iterator {
   public:
    using value_type = CensorSpan;
    using difference_type = std::ptrdiff_t;

    iterator() = default;

    const CensorSpan& operator*() const { return span_; }
    iterator& operator++() {
      advance();
      return *this;
    }
    void operator++(int) { advance(); }
    friend bool operator==(const iterator& it, std::default_sentinel_t) { return it.done_; }

   private:
    friend CensorSpans;
    iterator(SpanMapping* mapping, WordIterator next, WordSentinel last)
        : mapping_(mapping), next_(std::move(next)), last_(std::move(last)) {
      advance();
    }

    // Moves to the next word that gives a span; words that give none leave no trace.
    void advance() {
      while (next_ != last_) {
        const StreamWord word = stream_word(*next_);
        ++next_;
        if (std::optional<CensorSpan> span = mapping_->place(word)) {
          span_ = *span;
          done_ = false;
          return;
        }
      }
      done_ = true;
    }

    SpanMapping* mapping_ = nullptr;
    WordIterator next_{};
    WordSentinel last_{};
    CensorSpan span_{};
    bool done_ = true;
  };

  CensorSpans(SpanMapping& mapping, const Words& words) : mapping_(&mapping), words_(&words) {}

  iterator begin() const {
    return iterator(mapping_, std::ranges::begin(*words_), std::ranges::end(*words_));
  }
  std::default_sentinel_t end() const { return {}; }

 private:
  SpanMapping* mapping_;
  const Words* words_;
};

// The mapping and the words must outlive the walk.
template <std::ranges::input_range Words>
requires SpanWord<std::ranges::range_value_t<Words>> CensorSpans<Words> censor_spans(
    SpanMapping& mapping, const Words& words) {
  return CensorSpans<Words>(mapping, words);
}
template <class Words>
void censor_spans(SpanMapping&, const Words&&) = delete;

}  // namespace hushmark::client
