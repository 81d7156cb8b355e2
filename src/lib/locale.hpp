#pragma once
// The module's locale lookup and the site-language flag.
//
// Texts handed out by locale_text_ref stay readable across locale changes: a replaced lookup is
// retired, not destroyed, until free_locale_lookups.

#include <atomic>
#include <initializer_list>
#include <string>
#include <string_view>

#include <obs-module.h>

namespace hushmark::obs {

// Whether links to the service's site get the English path; set from OBS's locale.
inline std::atomic<bool> english_site{true};

// False exactly when the language part of the locale is "ru" (any ASCII case).
bool english_site_for_locale(std::string_view locale);

// Loads the module's lookup for locale ("en-US" as the fallback) and makes it current. A null
// locale or a failed load leaves no current lookup, so every text is its key.
void replace_locale_lookup(obs_module_t* module, const char* locale);

// Destroys the current lookup and every retired one.
void free_locale_lookups();

// The current lookup, or nullptr.
lookup_t* current_locale_lookup() noexcept;

// The text of key owned by the current lookup, or key itself when there is none.
const char* locale_text_ref(const char* key) noexcept;

// An owned copy of locale_text_ref(key) with invalid UTF-8 replaced by U+FFFD.
std::string locale_text(const char* key);

struct Placeholder {
  std::string_view name;
  std::string_view value;
};

// Replaces every "{name}" of one placeholder, left to right, without rescanning inserted values.
std::string replace_placeholder(std::string_view text, const Placeholder& placeholder);

// locale_text(key) with the placeholders replaced one after the other in the given order; a value
// inserted for an earlier placeholder is searched again for the names of later ones.
std::string locale_text_fmt(const char* key, std::initializer_list<Placeholder> placeholders);

}  // namespace hushmark::obs
