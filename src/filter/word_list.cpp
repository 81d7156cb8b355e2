#include "src/filter/word_list.hpp"

#include <string_view>
#include <unordered_set>

#include "client/core/unicode_text.hpp"
#include "platform/text.hpp"

namespace hushmark::obs {

std::vector<std::string> normalize_word_list(const std::vector<std::string>& words) {
  std::vector<std::string> kept;
  std::unordered_set<std::string> keys;
  for (const std::string& word : words) {
    if (kept.size() >= kMaxWords) break;
    const std::string_view trimmed = platform::trim_unicode_white_space(word);
    if (trimmed.empty() || client::scalar_count(trimmed) > kMaxWordLength) continue;
    // Words that differ only in case are one word; the first spelling is the one kept.
    if (!keys.insert(client::full_lower_case(trimmed)).second) continue;
    kept.emplace_back(trimmed);
  }
  return kept;
}

}  // namespace hushmark::obs
