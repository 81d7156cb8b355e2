/*
 * Reads the thread list from /proc/self/task, taking names from the comm files, and counts names
 * on a fresh listing at each call.
 */
#include "tests/obs/process_threads.hpp"

#include <filesystem>
#include <fstream>

namespace hushmark::testing {

std::map<std::string, std::string> process_threads() {
  std::map<std::string, std::string> out;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    // A thread that ends between listing and reading fails to open and keeps an empty name.
    std::getline(std::ifstream(task.path() / "comm"), comm);
    out[task.path().filename().string()] = comm;
  }
  return out;
}

std::size_t threads_named(std::string_view name) {
  std::size_t n = 0;
  for (const auto& [id, comm] : process_threads()) n += comm == name;
  return n;
}

}  // namespace hushmark::testing
