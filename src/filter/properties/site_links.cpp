#include "src/filter/properties/site_links.hpp"

#include "client/auth/endpoints.hpp"

namespace hushmark::obs {

SiteLinks site_links(std::string_view site_url, bool english_site) {
  const std::string_view site = client::trim_trailing_slashes(site_url);
  return SiteLinks{
      .pricing = client::pricing_url(site, english_site),
      .link_label = client::link_page_label(site, english_site),
      .help = client::help_url(site, english_site),
  };
}

}  // namespace hushmark::obs
