/*
 * Fetches the host name with gethostname and repairs its bytes into UTF-8.
 */
#include "platform/host_name.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/text.hpp"

namespace hushmark::platform {

std::expected<std::string, std::string> host_name() {
  long limit = sysconf(_SC_HOST_NAME_MAX);
  std::vector<char> buffer(static_cast<std::size_t>(limit > 0 ? limit : HOST_NAME_MAX) + 1, '\0');
  // The last byte is withheld from the call and stays NUL, so strlen stops inside the buffer.
  if (gethostname(buffer.data(), buffer.size() - 1) != 0) {
    return std::unexpected(std::string(std::strerror(errno)));
  }
  return repair_utf8(std::string_view(buffer.data(), std::strlen(buffer.data())));
}

}  // namespace hushmark::platform
