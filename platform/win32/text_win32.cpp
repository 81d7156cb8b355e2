#include "platform/text.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <climits>
#include <cstdint>
#include <optional>

namespace hushmark::platform {

namespace {

// The UTF-16 form of one UTF-8 sequence, or nullopt when it is not exactly one well-formed
// character.
std::optional<std::wstring> decode_one(std::string_view sequence) {
  wchar_t units[2] = {};
  const int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, sequence.data(),
                                        static_cast<int>(sequence.size()), units, 2);
  if (count <= 0) return std::nullopt;
  return std::wstring(units, static_cast<std::size_t>(count));
}

// How many bytes a sequence with this first byte has; 0 for a byte that cannot begin one.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

bool is_space(std::string_view sequence) {
  const auto units = decode_one(sequence);
  if (!units) return false;
  WORD types[2] = {};
  if (!GetStringTypeW(CT_CTYPE1, units->data(), static_cast<int>(units->size()), types)) {
    return false;
  }
  // Every white-space character is a single UTF-16 unit.
  return units->size() == 1 && (types[0] & C1_SPACE) != 0;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  if (bytes.empty()) return true;
  // The converter takes an int length; nothing the module checks comes near it.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                             static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t length = sequence_length(static_cast<unsigned char>(text[begin]));
    if (length == 0 || length > text.size() - begin) break;
    if (!is_space(text.substr(begin, length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back over at most three continuation bytes to the sequence's first byte.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 &&
           is_continuation(static_cast<unsigned char>(text[start]))) {
      --start;
    }
    if (sequence_length(static_cast<unsigned char>(text[start])) != end - start) break;
    if (!is_space(text.substr(start, end - start))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace hushmark::platform
