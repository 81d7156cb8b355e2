#pragma once
// Reading and writing WAV files for the demo and the end-to-end tests: 16-bit PCM or 32-bit
// float in, 16-bit PCM out, planar float samples in memory.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace hushmark::testing {

struct WavAudio {
  std::uint32_t rate = 48000;
  std::vector<std::vector<float>> channels;  // one plane per channel, all the same length

  std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// Fails with the reason when the file cannot be read or is not a WAV file of a kind above.
std::expected<WavAudio, std::string> read_wav(const std::string& path);
// Samples are clipped to [-1, 1] and rounded to 16 bits.
std::expected<void, std::string> write_wav(const std::string& path, const WavAudio& audio);

}  // namespace hushmark::testing
