#pragma once
// The newer release the update check found, kept for the properties to show. Written by the
// check on a network thread, read on OBS's UI thread; the lock is held only to copy in or out.

#include <mutex>
#include <optional>

#include "client/api/api_records.hpp"

namespace hushmark::obs {

class UpdateSlot {
 public:
  // Replaces any earlier release.
  void store(client::Release release);
  // A copy of the kept release; none until one is stored.
  std::optional<client::Release> load() const;

 private:
  mutable std::mutex mutex_;
  std::optional<client::Release> release_;
};

}  // namespace hushmark::obs
