/*
 * Wires up one filter's audio path and hands each channel end to its owner. Chunks go from the
 * AudioPath to the session, censor spans come back the other way, and settings reach the AudioPath
 * through a third channel. The doorbell, its threshold, the hold position and two counters are
 * shared objects that both sides point to. The steps that report errors come first, so a failure
 * returns before any channel exists.
 */
#include "src/filter/audio/audio_path_factory.hpp"

#include <atomic>
#include <cstdint>
#include <utility>

#include "dsp/resampler.hpp"

namespace hushmark::obs {

std::expected<AudioPathParts, std::string> make_audio_path(std::uint32_t rate,
                                                           const AudioConfig& config,
                                                           std::size_t chunk_capacity) {
  auto resampler = dsp::Resampler::create(rate);
  if (!resampler) return std::unexpected(std::move(resampler.error()));
  auto bell = client::Doorbell::create();
  if (!bell) return std::unexpected(std::move(bell.error()));
  auto [chunk_tx, chunk_rx] = client::make_channel<client::AudioChunk>(chunk_capacity);
  auto [span_tx, span_rx] = client::make_channel<client::CensorSpan>(kSpanChannelCapacity);
  // Carries only later changes: the starting config is copied straight into the AudioState, so the
  // queue begins empty.
  auto [config_tx, config_rx] = client::make_channel<AudioConfig>(kConfigQueueCapacity);
  auto hold = std::make_shared<client::HoldPosition>();
  // Both counters start at zero, and the AudioState and SessionEnds hold pointers to the same
  // atomics, so a count added on one side is seen on the other.
  auto faded = std::make_shared<std::atomic<std::uint64_t>>(0);
  auto gaps = std::make_shared<std::atomic<std::uint64_t>>(0);
  auto threshold = std::make_shared<client::BellThreshold>();

  // AudioPath holds a mutex, so it is built in place rather than moved into the pointer.
  auto path = std::unique_ptr<AudioPath>(new AudioPath{.source = nullptr,
                                                       .parent = std::make_shared<ParentSlot>(),
                                                       .audio_lock = {},
                                                       .audio = AudioState{
                                                           .expected_ts = std::nullopt,
                                                           .rate = rate,
                                                           .span_rx = std::move(span_rx),
                                                           .config_rx = std::move(config_rx),
                                                           .resampler = std::move(*resampler),
                                                           .resample = resample_with_resampler(),
                                                           .censor = std::nullopt,
                                                           .config = config,
                                                           .chunk_tx = std::move(chunk_tx),
                                                           .chunk_bell = *bell,
                                                           .bell_threshold = threshold,
                                                           .hold_position = hold,
                                                           .faded_frames = faded,
                                                           .gap_count = gaps,
                                                           .stream_after_mute = 0,
                                                           .resampler_stopped = false,
                                                       }});
  // The AudioState already holds its own copy of the threshold pointer, so moving the local one
  // here leaves both sides sharing one object. The same order matters for any pointer moved here:
  // it must be copied into the path first.
  return AudioPathParts{std::move(path), std::move(config_tx),
                        SessionEnds{std::move(chunk_rx), *bell, std::move(threshold),
                                    std::move(span_tx), hold, faded, gaps}};
}

}  // namespace hushmark::obs
