#pragma once
// The service's pages the properties link, as the site URL and the site language give them
// (raw: each is escaped where it is inserted).

#include <string>
#include <string_view>

namespace hushmark::obs {

struct SiteLinks {
  std::string pricing;
  std::string link_label;
  std::string help;
  friend bool operator==(const SiteLinks&, const SiteLinks&) = default;
};

SiteLinks site_links(std::string_view site_url, bool english_site);

}  // namespace hushmark::obs
