/*
 * Compares a JSON object with the members expected of it and returns one line of text per
 * difference, or an empty list when there is none.
 */
#include "tests/obs_studio/settings_match.hpp"

#include <fmt/format.h>
#include <boost/json/serialize.hpp>

namespace hushmark::obs_studio {
namespace json = boost::json;
namespace {

bool values_equal(const json::value& a, const json::value& b) {
  // Through double, 1 and 1.0 are equal although JSON stores them as different kinds.
  if (a.is_number() && b.is_number()) return a.to_number<double>() == b.to_number<double>();
  return a == b;
}

}  // namespace

std::vector<std::string> settings_mismatches(const json::object& actual,
                                             const json::object& expected) {
  std::vector<std::string> out;
  // Only expected keys are visited, so extra members in actual are ignored.
  for (const auto& [key, want] : expected) {
    const json::value* got = actual.if_contains(key);
    // An expected null demands that the key is absent.
    if (want.is_null()) {
      if (got != nullptr)
        out.push_back(
            fmt::format("{}: {}, expected absent", std::string_view(key), json::serialize(*got)));
    } else if (got == nullptr) {
      out.push_back(
          fmt::format("{}: absent, expected {}", std::string_view(key), json::serialize(want)));
    } else if (!values_equal(*got, want)) {
      out.push_back(fmt::format("{}: {}, expected {}", std::string_view(key), json::serialize(*got),
                                json::serialize(want)));
    }
  }
  return out;
}

}  // namespace hushmark::obs_studio
