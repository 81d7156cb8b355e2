#pragma once
// What a filter's session asks OBS about the filter and its parent source, from the run time's
// worker threads. Every strong reference it takes is released before it returns; a source that
// is gone gives false or an empty text.

#include <string>

#include <obs.h>

#include "client/session/source_host.hpp"
#include "src/filter/audio/parent_slot.hpp"
#include "src/lib/source_ref.hpp"

namespace hushmark::obs {

class FilterHost final : public client::SourceHost {
 public:
  // filter: a weak reference to the filter's own source, or none when no strong reference to
  // it could be taken at creation.
  FilterHost(SharedParentSlot parent, WeakSourceRef filter);

  bool filter_enabled() override;
  bool parent_muted() override;
  bool parent_on_air() override;
  std::string parent_name() override;
  void refresh_properties() override;

 private:
  SourceRef filter_source() const;

  SharedParentSlot parent_;
  WeakSourceRef filter_;
};

}  // namespace hushmark::obs
