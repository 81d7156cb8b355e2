#pragma once
// What a session asks about its filter and the filter's parent source. The filter implements
// it over OBS; the session calls it from the run time's worker threads, never holding a lock.

#include <string>

namespace hushmark::client {

class SourceHost {
 public:
  virtual ~SourceHost() = default;

  virtual bool filter_enabled() = 0;
  virtual bool parent_muted() = 0;
  // Whether the parent is shown in something that is streamed or recorded.
  virtual bool parent_on_air() = 0;
  // Empty without a parent.
  virtual std::string parent_name() = 0;
  // Makes the host rebuild the filter's properties, which read the status again.
  virtual void refresh_properties() = 0;
};

}  // namespace hushmark::client
