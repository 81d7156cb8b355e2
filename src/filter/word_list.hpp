#pragma once
// Normalisation of the user's word lists.

#include <string>
#include <vector>

namespace hushmark::obs {

inline constexpr std::size_t kMaxWordLength = 100;  // Unicode scalar values
inline constexpr std::size_t kMaxWords = 500;

// Trimmed, non-empty, at most kMaxWordLength characters, the first spelling of each full
// lower-case form, at most kMaxWords entries, in input order.
std::vector<std::string> normalize_word_list(const std::vector<std::string>& words);

}  // namespace hushmark::obs
