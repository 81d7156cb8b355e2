#pragma once
// The record with which the module registers its audio filter.

#include <cstddef>

#include <obs.h>

namespace hushmark::obs {

inline constexpr const char* kFilterId = "hushmark_filter";
// The leading bytes of obs_source_info handed to OBS: up to and including filter_remove, so
// that a libobs with a longer record reads its later members as absent.
inline constexpr std::size_t kFilterSourceInfoSize = 216;

// Every member within the leading kFilterSourceInfoSize bytes set or null; the rest zero.
obs_source_info filter_source_info() noexcept;

}  // namespace hushmark::obs
