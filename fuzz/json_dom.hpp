#pragma once
// The same text read by Boost.JSON's own document parser, with the strict reader's depth limit:
// the reference the strict reader's answers are compared with.

#include <optional>
#include <string_view>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

namespace hushmark::fuzz {

inline std::optional<boost::json::value> parse_document(std::string_view text) {
  boost::json::parse_options options;
  options.max_depth = 64;
  boost::json::error_code ec;
  boost::json::value value =
      boost::json::parse(boost::json::string_view(text.data(), text.size()), ec, {}, options);
  if (ec) return std::nullopt;
  return value;
}

}  // namespace hushmark::fuzz
