/*
 * Reads the machine id from a file, once per process.
 */
#include "platform/machine_id.hpp"

#include <fstream>
#include <iterator>

#include "platform/text.hpp"

namespace hushmark::platform {

std::string read_machine_id_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  // The trimmed view points into the repaired temporary, so it must be copied before this
  // statement ends.
  return std::string(trim_unicode_white_space(repair_utf8(bytes)));
}

const std::string& machine_guid() {
  // A failed read is kept too, as an empty text.
  static const std::string kGuid = read_machine_id_file("/etc/machine-id");
  return kGuid;
}

}  // namespace hushmark::platform
