#pragma once
// This process's threads as the system lists them, to see which ones the module started and
// whether they are gone.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace hushmark::testing {

// Thread id to thread name.
std::map<std::string, std::string> process_threads();

// How many threads have that name (a thread takes its creator's name unless it sets its own).
std::size_t threads_named(std::string_view name);

}  // namespace hushmark::testing
