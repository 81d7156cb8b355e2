// Strict base64url. A text is accepted only in the one form the encoder writes for its bytes,
// and whatever bytes are encoded decode back unchanged.

#include "client/auth/base64url.hpp"
#include "fuzz/fuzz_check.hpp"
#include "tests/support/base64url_encode.hpp"

using namespace hushmark;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  if (const auto bytes = client::decode_base64url(text)) {
    fuzz::check(testing::base64url_encode(*bytes) == text,
                "an accepted text is the encoding of its bytes");
  }
  const auto round_trip = client::decode_base64url(testing::base64url_encode(text));
  fuzz::check(round_trip && *round_trip == text, "encoded bytes decode unchanged");
  return 0;
}
