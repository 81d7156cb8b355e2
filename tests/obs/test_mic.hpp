#pragma once
// The test programs' audio inputs: public input sources of test types that produce only what is
// pushed into them with obs_source_output_audio, like a microphone (optionally with
// asynchronous video too, like a camera with a microphone). The types are registered with OBS
// on first use.

#include <obs.h>

#include "src/lib/source_ref.hpp"

namespace hushmark::testing {

// The id of the audio input type, or of the one that has asynchronous video too; registers both
// on first use (libobs must be started).
const char* mic_type(bool video = false);

// A public input of that type; throws when OBS refuses it.
obs::SourceRef create_mic(const char* name, bool video = false);

}  // namespace hushmark::testing
