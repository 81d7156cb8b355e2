#pragma once
// Owning handles for OBS references: each releases its reference when dropped.

#include <memory>

#include <obs.h>

namespace hushmark::obs {

struct SourceReleaser {
  void operator()(obs_source_t* source) const noexcept { obs_source_release(source); }
};
struct WeakSourceReleaser {
  void operator()(obs_weak_source_t* weak) const noexcept { obs_weak_source_release(weak); }
};

using SourceRef = std::unique_ptr<obs_source_t, SourceReleaser>;
using WeakSourceRef = std::unique_ptr<obs_weak_source_t, WeakSourceReleaser>;

}  // namespace hushmark::obs
