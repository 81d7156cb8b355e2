#pragma once
// A fresh directory under the system's temporary folder, removed with everything in it, and
// reading back what a test or a program under test wrote there.

#include <expected>
#include <filesystem>
#include <string>

namespace hushmark::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The whole file, or why it cannot be read.
std::expected<std::string, std::string> read_text_file(const std::string& path);

}  // namespace hushmark::testing
