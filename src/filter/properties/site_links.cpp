#include "src/filter/properties/site_links.hpp"

#include "client/auth/endpoints.hpp"

namespace hushmark::obs {

SiteLinks site_links(std::string_view site_url, bool english_site) {
  // Each page trims the site's trailing slashes itself.
  return SiteLinks{
      .pricing = client::pricing_url(site_url, english_site),
      .link_label = client::link_page_label(site_url, english_site),
      .help = client::help_url(site_url, english_site),
  };
}

}  // namespace hushmark::obs
