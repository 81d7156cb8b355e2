#pragma once
// What the test programs' own input sources share: registering an input type whose instances
// only exist (OBS gives them the audio or video pushed into them), and pushing one buffer of
// 32-bit float planar audio into a source.

#include <cstdint>
#include <span>

#include <obs.h>

namespace hushmark::testing {

// Registers a public input type `id` with the output flags given, shown as `name`. libobs must
// be started; `id` and `name` must outlive libobs (string literals).
void register_test_input(const char* id, std::uint32_t output_flags, const char* name);

// obs_source_output_audio with one plane per channel of `frames` frames each.
void output_float_planes(obs_source_t* source, std::span<const float* const> planes,
                         std::uint32_t frames, std::uint32_t rate, std::uint64_t timestamp_ns,
                         speaker_layout layout = SPEAKERS_STEREO);

}  // namespace hushmark::testing
