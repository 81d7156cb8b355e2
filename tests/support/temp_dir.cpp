/*
 * Ties a uniquely named directory to an object's lifetime, and reads whole files back with
 * failures returned as text.
 */
#include "tests/support/temp_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace hushmark::testing {

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so path_ is taken from pattern only after the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "hushmark-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Removal errors are dropped because a destructor must not throw.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::expected<std::string, std::string> read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot open " + path);
  std::string text(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
  if (in.bad()) return std::unexpected("cannot read " + path);
  return text;
}

}  // namespace hushmark::testing
