#pragma once
// A text written as a JSON string, for writing back what a reader accepted.

#include <string>
#include <string_view>

#include <boost/json/serialize.hpp>
#include <boost/json/string_view.hpp>

namespace hushmark::fuzz {

inline std::string json_string(std::string_view text) {
  return boost::json::serialize(boost::json::string_view(text.data(), text.size()));
}

}  // namespace hushmark::fuzz
