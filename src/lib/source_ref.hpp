#pragma once
// Owning handles for OBS references: each releases its reference when dropped.

#include <memory>
#include <vector>

#include <obs.h>

namespace hushmark::obs {

struct SourceReleaser {
  void operator()(obs_source_t* source) const noexcept { obs_source_release(source); }
};
struct WeakSourceReleaser {
  void operator()(obs_weak_source_t* weak) const noexcept { obs_weak_source_release(weak); }
};
struct DataReleaser {
  void operator()(obs_data_t* data) const noexcept { obs_data_release(data); }
};

using SourceRef = std::unique_ptr<obs_source_t, SourceReleaser>;
using WeakSourceRef = std::unique_ptr<obs_weak_source_t, WeakSourceReleaser>;
using DataRef = std::unique_ptr<obs_data_t, DataReleaser>;

// Strong references gathered by an OBS enumeration callback; dropping the list releases them.
// The callback cannot let a failure unwind through OBS: it notes it in `complete` instead.
struct SourceRefList {
  std::vector<SourceRef> refs;
  bool complete = true;
};

}  // namespace hushmark::obs
