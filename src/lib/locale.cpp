#include "src/lib/locale.hpp"
#include "src/lib/c_string.hpp"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <vector>

#include <util/text-lookup.h>

#include "platform/text.hpp"

namespace hushmark::obs {
namespace {

// The locale whose texts stand in for those another locale lacks.
constexpr const char* kFallbackLocale = "en-US";
// The one site language other than English, as a locale's language part spells it.
constexpr std::string_view kRussianLanguage = "ru";
// Where a locale's language part ends ("ru-RU", "ru_RU").
constexpr std::string_view kLanguageSeparators = "-_";

std::atomic<lookup_t*> g_current{nullptr};

struct RetiredLookups {
  std::mutex mutex;
  std::vector<lookup_t*> lookups;
};

// Allocated on first use and never deleted, so it stays usable while other statics are destroyed
// at exit.
RetiredLookups& retired() {
  static RetiredLookups* const instance = new RetiredLookups();
  return *instance;
}

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// The whole language part must match: "RU_ru" and "ru" give false, while "rue", "en-US" and an
// empty locale give true.
bool english_site_for_locale(std::string_view locale) {
  const std::string_view trimmed = platform::trim_unicode_white_space(locale);
  const std::string_view language = trimmed.substr(0, trimmed.find_first_of(kLanguageSeparators));
  const bool russian = std::ranges::equal(language, kRussianLanguage,
                                          [](char a, char b) { return ascii_lower(a) == b; });
  return !russian;
}

void replace_locale_lookup(obs_module_t* module, const char* locale) {
  lookup_t* lookup = obs_module_load_locale(module, kFallbackLocale, locale);
  // If loading gave null, null is stored too, and lookups then return their keys.
  lookup_t* previous = g_current.exchange(lookup, std::memory_order_acq_rel);
  if (previous != nullptr) {
    auto& list = retired();
    std::lock_guard lock(list.mutex);
    list.lookups.push_back(previous);
  }
}

void free_locale_lookups() {
  if (lookup_t* current = g_current.exchange(nullptr, std::memory_order_acq_rel))
    text_lookup_destroy(current);
  std::vector<lookup_t*> old;
  {
    auto& list = retired();
    std::lock_guard lock(list.mutex);
    // The list is taken over under the lock and destroyed after it is released.
    old.swap(list.lookups);
  }
  for (lookup_t* lookup : old) text_lookup_destroy(lookup);
}

lookup_t* current_locale_lookup() noexcept {
  return g_current.load(std::memory_order_acquire);
}

// The result is borrowed from the lookup or is key itself, so it is null only for a null key.
const char* locale_text_ref(const char* key) noexcept {
  lookup_t* lookup = current_locale_lookup();
  const char* text = nullptr;
  if (lookup != nullptr && key != nullptr && text_lookup_getstr(lookup, key, &text) &&
      text != nullptr)
    return text;
  return key;
}

std::string locale_text(const char* key) {
  return text_from_obs(locale_text_ref(key));
}

std::string replace_placeholder(std::string_view text, const Placeholder& placeholder) {
  std::string pattern;
  pattern.reserve(placeholder.name.size() + 2);
  pattern.append("{").append(placeholder.name).append("}");
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(pattern); at != std::string_view::npos;
       at = text.find(pattern, from)) {
    out.append(text.substr(from, at - from)).append(placeholder.value);
    // The search resumes after the match in the source text, so an inserted value is not scanned
    // again in this call.
    from = at + pattern.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string locale_text_fmt(const char* key, std::initializer_list<Placeholder> placeholders) {
  std::string text = locale_text(key);
  // Placeholders apply in order, each working on the previous one's result.
  for (const Placeholder& placeholder : placeholders) text = replace_placeholder(text, placeholder);
  return text;
}

}  // namespace hushmark::obs
