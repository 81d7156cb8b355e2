#pragma once
// Compares what OBS reports of a source's settings with what the check expects: every expected
// member must be there with an equal value (numbers by value, so 4 equals 4.0); an expected
// null means the member must be absent. Members not named are not looked at.

#include <string>
#include <vector>

#include <boost/json/object.hpp>

namespace hushmark::obs_studio {

// One line per difference, in the expected members' order; empty when all match.
std::vector<std::string> settings_mismatches(const boost::json::object& actual,
                                             const boost::json::object& expected);

}  // namespace hushmark::obs_studio
