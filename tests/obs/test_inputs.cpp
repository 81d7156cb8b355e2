/*
 * Fills in the structs libobs takes to register a bare input type and to push a buffer of planar
 * float audio, for the test sources built on them.
 */
#include "tests/obs/test_inputs.hpp"

#include <algorithm>
#include <cstddef>

namespace hushmark::testing {

void register_test_input(const char* id, std::uint32_t output_flags, const char* name) {
  obs_source_info info{};
  info.id = id;
  info.type = OBS_SOURCE_TYPE_INPUT;
  info.output_flags = output_flags;
  // type_data is an untyped pointer; name is only read back by get_name.
  info.type_data = const_cast<char*>(name);
  info.get_name = [](void* type_data) -> const char* { return static_cast<char*>(type_data); };
  info.create = [](obs_data_t*, obs_source_t* self) -> void* { return self; };
  info.destroy = [](void*) {};
  obs_register_source(&info);
}

void output_float_planes(obs_source_t* source, std::span<const float* const> planes,
                         std::uint32_t frames, std::uint32_t rate, std::uint64_t timestamp_ns,
                         speaker_layout layout) {
  obs_source_audio audio{};
  // data has MAX_AV_PLANES slots: planes beyond them are dropped, and slots without a plane stay
  // null.
  const std::size_t count = std::min<std::size_t>(planes.size(), MAX_AV_PLANES);
  for (std::size_t c = 0; c < count; ++c)
    audio.data[c] = reinterpret_cast<const std::uint8_t*>(planes[c]);
  audio.frames = frames;
  audio.speakers = layout;
  audio.format = AUDIO_FORMAT_FLOAT_PLANAR;
  audio.samples_per_sec = rate;
  audio.timestamp = timestamp_ns;
  obs_source_output_audio(source, &audio);
}

}  // namespace hushmark::testing
