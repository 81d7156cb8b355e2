/*
 * Converts between the bytes of a WAV file and planar float samples, taking multi-byte integers
 * apart and together by shifts so the result does not depend on the host's byte order. read_wav
 * loads the whole file, walks its chunks to collect the format fields and the place of the
 * samples, and decodes only after the walk, so the two chunks may come in either order. write_wav
 * builds the header and samples in memory before it opens the output. Both report failure as text
 * in std::expected.
 */
#include "tests/obs/wav_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace hushmark::testing {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

std::uint32_t le32(const unsigned char* p) {
  // Each byte is widened before its shift: a plain unsigned char promotes to int, where a top byte
  // of 0x80 or more shifted by 24 would reach the sign bit.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
void put32(std::string& out, std::uint32_t v) {
  // Low byte first: 0x01020304 is appended as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

}  // namespace

std::expected<WavAudio, std::string> read_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot open " + path);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    return std::unexpected(path + " is not a WAV file");

  std::uint16_t format = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  const unsigned char* samples = nullptr;
  std::size_t sample_bytes = 0;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t size = le32(data + at + 4);
    const std::size_t body = at + 8;
    // A chunk that claims more than the file holds is cut to what is there: 1000 declared with 600
    // left gives 600. The loop condition guarantees body <= bytes.size(), so the subtraction
    // cannot wrap.
    const std::size_t available = std::min<std::size_t>(size, bytes.size() - body);
    if (bytes.compare(at, 4, "fmt ") == 0 && available >= 16) {
      format = le16(data + body);
      channels = le16(data + body + 2);
      rate = le32(data + body + 4);
      bits = le16(data + body + 14);
      // WAVE_FORMAT_EXTENSIBLE names the real format in the first two bytes of its GUID.
      if (format == kFormatExtensible && available >= 26) format = le16(data + body + 24);
    } else if (bytes.compare(at, 4, "data") == 0) {
      samples = data + body;
      sample_bytes = available;
    }
    // Chunks are padded to an even length and the padding is not counted in size, so a chunk of 5
    // bytes advances by 6.
    at = body + size + (size & 1);
  }
  // Also reached when a format chunk was under 16 bytes, since the walk passes over it and leaves
  // these at zero.
  if (channels == 0 || rate == 0) return std::unexpected(path + ": no usable format chunk");
  if (samples == nullptr) return std::unexpected(path + ": no data chunk");
  const bool pcm16 = format == kFormatPcm && bits == 16;
  const bool float32 = format == kFormatFloat && bits == 32;
  if (!pcm16 && !float32)
    return std::unexpected(path + ": only 16-bit PCM and 32-bit float samples are read");

  const std::size_t width = bits / 8;
  // Rounds down, dropping a partial last frame: 10 bytes of 16-bit stereo are 10 / 4 = 2 frames.
  // The checks above keep the divisor above zero.
  const std::size_t frames = sample_bytes / (width * channels);
  WavAudio audio;
  audio.rate = rate;
  audio.channels.assign(channels, std::vector<float>(frames));
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t c = 0; c < channels; ++c) {
      const unsigned char* p = samples + (f * channels + c) * width;
      float v = 0.0f;
      if (pcm16) {
        // The cast to int16_t restores the sign: 0x8000 becomes -32768 and then -1.0, while the
        // largest value, 32767, stays just below 1.0.
        v = static_cast<float>(static_cast<std::int16_t>(le16(p))) / 32768.0f;
      } else {
        const std::uint32_t raw = le32(p);
        // Copies the bit pattern into the float without an aliasing violation. Values outside [-1,
        // 1] are kept as they are.
        std::memcpy(&v, &raw, sizeof v);
      }
      audio.channels[c][f] = v;
    }
  }
  return audio;
}

std::expected<void, std::string> write_wav(const std::string& path, const WavAudio& audio) {
  const auto channels = static_cast<std::uint16_t>(audio.channels.size());
  if (channels == 0) return std::unexpected("no channels to write");
  const std::size_t frames = audio.frames();
  const std::uint32_t data_size = static_cast<std::uint32_t>(frames * channels * 2);
  std::string out;
  out.reserve(44 + data_size);
  out += "RIFF";
  // The RIFF size leaves out its own 8 bytes of tag and size, hence 36 of the 44 header bytes.
  put32(out, 36 + data_size);
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, kFormatPcm);
  put16(out, channels);
  put32(out, audio.rate);
  put32(out, audio.rate * channels * 2);
  put16(out, static_cast<std::uint16_t>(channels * 2));
  put16(out, 16);
  out += "data";
  put32(out, data_size);
  for (std::size_t f = 0; f < frames; ++f) {
    for (const auto& plane : audio.channels) {
      // The first channel sets the frame count, so a shorter plane is filled up with silence.
      const float v = std::clamp(f < plane.size() ? plane[f] : 0.0f, -1.0f, 1.0f);
      // Scaling by 32767 keeps +1.0 within int16_t; 0.5 gives 16383.5, which lround takes to
      // 16384.
      const auto s = static_cast<std::int16_t>(std::lround(v * 32767.0f));
      put16(out, static_cast<std::uint16_t>(s));
    }
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return std::unexpected("cannot create " + path);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  if (!file) return std::unexpected("cannot write " + path);
  return {};
}

}  // namespace hushmark::testing
