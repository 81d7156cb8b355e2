#include "src/lib/source_uuid.hpp"

#include <obs-config.h>

#if LIBOBS_API_MAJOR_VER < 30

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>

#include <fmt/format.h>

namespace hushmark::obs {
namespace {

// The private-settings key under which the module keeps a source's UUID.
constexpr const char* kUuidKey = "hushmark_uuid";

// Serialises the look-up-or-create of a UUID, so that two threads asking for the UUID of a
// source that has none yet both get the one that is kept.
std::mutex& uuid_mutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}

// A random (version 4) UUID in the lower-case text form libobs itself uses.
std::string new_uuid() {
  std::random_device device;
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const std::uint32_t word = device();
    for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text += fmt::format("{:02x}", bytes[i]);
  }
  return text;
}

struct UuidSearch {
  const char* uuid;
  SourceRef found;
};

bool match_uuid(void* param, obs_source_t* source) noexcept {
  auto* search = static_cast<UuidSearch*>(param);
  DataRef settings(obs_source_get_private_settings(source));
  if (!settings) return true;
  const char* text = obs_data_get_string(settings.get(), kUuidKey);
  if (text == nullptr || std::strcmp(text, search->uuid) != 0) return true;
  search->found.reset(obs_source_get_ref(source));
  return search->found == nullptr;
}

}  // namespace

std::string source_uuid(obs_source_t* source) {
  if (source == nullptr) return {};
  DataRef settings(obs_source_get_private_settings(source));
  if (!settings) return {};
  std::lock_guard lock(uuid_mutex());
  const char* kept = obs_data_get_string(settings.get(), kUuidKey);
  if (kept != nullptr && *kept != '\0') return kept;
  std::string uuid = new_uuid();
  obs_data_set_string(settings.get(), kUuidKey, uuid.c_str());
  return uuid;
}

SourceRef source_by_uuid(const char* uuid) {
  if (uuid == nullptr || *uuid == '\0') return nullptr;
  UuidSearch search{uuid, nullptr};
  // The sources a filter can name are the inputs that obs_enum_sources lists.
  obs_enum_sources(&match_uuid, &search);
  return std::move(search.found);
}

}  // namespace hushmark::obs

#else

namespace hushmark::obs {

std::string source_uuid(obs_source_t* source) {
  if (source == nullptr) return {};
  const char* uuid = obs_source_get_uuid(source);
  return uuid == nullptr ? std::string() : std::string(uuid);
}

SourceRef source_by_uuid(const char* uuid) {
  if (uuid == nullptr || *uuid == '\0') return nullptr;
  return SourceRef(obs_get_source_by_uuid(uuid));
}

}  // namespace hushmark::obs

#endif
