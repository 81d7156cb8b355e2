// Reading published versions and judging them against the module's own.

#include "src/plugin/version_triple.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "src/plugin/update_verdict.hpp"

namespace hushmark::obs {
namespace {

// Checks two steps that build on each other: parse_version turns text into three numbers or
// nothing, and judge_published_version compares a published version with the module's own. Both
// are table-driven: a row's fields reach the test body through GetParam, and its name becomes the
// test's name through case_name. GoogleTest wants those names unique within an instantiation and
// made of letters, digits and underscores.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

struct ParseCase {
  const char* name;
  std::string text;
  std::optional<VersionTriple> triple;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. Without it a failure would show the row as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.name;
}

class ParseVersion : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseVersion, GivesTheTripleOrNone) {
  EXPECT_EQ(parse_version(GetParam().text), GetParam().triple) << GetParam().text;
}

// The largest 32-bit value, 2^32 - 1; the refused rows go one above it with 4294967296.
constexpr std::uint32_t kMax = 4294967295u;

// The order of the steps shows in these rows: outer spaces go first, then the leading v's, so "
// v1.2.3" passes. Each part may carry one plus sign and any number of zeros.
// "00000000004294967295" has twenty digits yet fits, so a part's range can't be judged by its
// length.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ParseVersion,
    ::testing::Values(
        ParseCase{"Plain", "1.1.3", VersionTriple{1, 1, 3}},
        ParseCase{"LeadingV", "v1.2.0", VersionTriple{1, 2, 0}},
        ParseCase{"SeveralLeadingVs", "vvv1.2.0", VersionTriple{1, 2, 0}},
        ParseCase{"LeadingZeros", "01.01.04", VersionTriple{1, 1, 4}},
        ParseCase{"Zeros", "0.0.0", VersionTriple{0, 0, 0}},
        ParseCase{"PlusSigns", "+1.+2.+3", VersionTriple{1, 2, 3}},
        ParseCase{"SpacesAround", "  1.2.3  ", VersionTriple{1, 2, 3}},
        ParseCase{"LineBreakAfter", "1.2.3\r\n", VersionTriple{1, 2, 3}},
        ParseCase{"UnicodeSpacesAround", "\u00A0\u20031.2.3\u3000", VersionTriple{1, 2, 3}},
        ParseCase{"SpaceBeforeV", " v1.2.3", VersionTriple{1, 2, 3}},
        ParseCase{"Largest", "4294967295.4294967295.4294967295", VersionTriple{kMax, kMax, kMax}},
        ParseCase{"LargestWithLeadingZeros", "00000000004294967295.0.1",
                  VersionTriple{kMax, 0, 1}}),
    case_name<ParseCase>);

// Exactly three non-empty parts are required, with nothing left over: "1..2" has three parts, but
// the middle one is empty. Spaces count as outer only before the v, so "v 1.2.3" fails. The last
// row is too large even for 64 bits, which catches a parser that wraps around instead of refusing.
INSTANTIATE_TEST_SUITE_P(
    Refused, ParseVersion,
    ::testing::Values(
        ParseCase{"Empty", "", std::nullopt}, ParseCase{"OnlySpaces", "  \n", std::nullopt},
        ParseCase{"OnlyV", "v", std::nullopt}, ParseCase{"TwoParts", "1.2", std::nullopt},
        ParseCase{"FourParts", "1.2.0.1", std::nullopt},
        ParseCase{"TrailingDot", "1.2.0.", std::nullopt},
        ParseCase{"LeadingDot", ".1.2.0", std::nullopt},
        ParseCase{"EmptyPart", "1..2", std::nullopt},
        ParseCase{"UpperCaseV", "V1.2.0", std::nullopt},
        ParseCase{"Suffix", "1.2.0-beta", std::nullopt},
        ParseCase{"NegativePart", "1.-2.0", std::nullopt},
        ParseCase{"TwoPlusSigns", "++1.2.3", std::nullopt},
        ParseCase{"PlusAlone", "+.1.2", std::nullopt},
        ParseCase{"SpaceInside", "1. 2.3", std::nullopt},
        ParseCase{"SpaceAfterV", "v 1.2.3", std::nullopt},
        ParseCase{"TrailingV", "1.2.3v", std::nullopt},
        ParseCase{"FullWidthDigit", "\uFF11.2.3", std::nullopt},
        ParseCase{"AboveThirtyTwoBits", "4294967296.0.0", std::nullopt},
        ParseCase{"PatchAboveThirtyTwoBits", "1.0.4294967296", std::nullopt},
        ParseCase{"FarAboveSixtyFourBits", "1.0.99999999999999999999999", std::nullopt}),
    case_name<ParseCase>);

// As text "10" would sort before "9", so 1.9.9 < 1.10.0 holds only for numbers. The row with kMax
// shows that a full minor and patch never outweigh a higher major. The extra parentheses keep the
// macro from splitting its arguments at the commas inside the braces.
TEST(VersionTriple, OrdersByMajorThenMinorThenPatchAsNumbers) {
  EXPECT_LT((VersionTriple{1, 9, 9}), (VersionTriple{1, 10, 0}));
  EXPECT_LT((VersionTriple{1, 9, 9}), (VersionTriple{2, 0, 0}));
  EXPECT_LT((VersionTriple{1, 1, 3}), (VersionTriple{1, 1, 4}));
  EXPECT_LT((VersionTriple{0, kMax, kMax}), (VersionTriple{1, 0, 0}));
  EXPECT_EQ((VersionTriple{1, 1, 3}), (VersionTriple{1, 1, 3}));
}

struct VerdictCase {
  const char* name;
  std::string published;
  std::string own;
  UpdateVerdict verdict;
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
  *os << c.name;
}

class JudgePublishedVersion : public ::testing::TestWithParam<VerdictCase> {};

// The published version comes first and the module's own second; swapped, Newer and NotNewer would
// trade places in the rows with different versions.
TEST_P(JudgePublishedVersion, ComparesTriples) {
  EXPECT_EQ(judge_published_version(GetParam().published, GetParam().own), GetParam().verdict);
}

// The two sides fail differently: a published text that doesn't parse gives Unparsable, but an own
// version that doesn't parse gives NotNewer, even against 9.9.9. The rows with a larger patch
// under an older minor or major, such as 1.0.9 against 1.1.3, show that the first differing part
// decides.
INSTANTIATE_TEST_SUITE_P(
    AgainstTheModule, JudgePublishedVersion,
    ::testing::Values(
        VerdictCase{"Same", "1.1.3", "1.1.3", UpdateVerdict::NotNewer},
        VerdictCase{"SameWithV", "v1.1.3", "1.1.3", UpdateVerdict::NotNewer},
        VerdictCase{"NextPatch", "1.1.4", "1.1.3", UpdateVerdict::Newer},
        VerdictCase{"NextMinorWithV", "v1.2.0", "1.1.3", UpdateVerdict::Newer},
        VerdictCase{"NextMajor", "2.0.0", "1.1.3", UpdateVerdict::Newer},
        VerdictCase{"LeadingZeros", "01.01.04", "1.1.3", UpdateVerdict::Newer},
        VerdictCase{"SpacesAndLineBreak", " 1.1.4\n", "1.1.3", UpdateVerdict::Newer},
        VerdictCase{"OlderPatch", "1.1.2", "1.1.3", UpdateVerdict::NotNewer},
        VerdictCase{"OlderMinorLargerPatch", "1.0.9", "1.1.3", UpdateVerdict::NotNewer},
        VerdictCase{"LargerPatchOlderMajor", "0.9.9", "1.1.3", UpdateVerdict::NotNewer},
        VerdictCase{"MinorTenAfterNine", "1.10.0", "1.9.9", UpdateVerdict::Newer},
        VerdictCase{"MinorNineBeforeTen", "1.9.9", "1.10.0", UpdateVerdict::NotNewer},
        VerdictCase{"LargestMajor", "4294967295.0.0", "1.1.3", UpdateVerdict::Newer},
        VerdictCase{"TwoParts", "1.2", "1.1.3", UpdateVerdict::Unparsable},
        VerdictCase{"FourParts", "1.2.0.1", "1.1.3", UpdateVerdict::Unparsable},
        VerdictCase{"TrailingDot", "1.2.0.", "1.1.3", UpdateVerdict::Unparsable},
        VerdictCase{"UpperCaseV", "V1.2.0", "1.1.3", UpdateVerdict::Unparsable},
        VerdictCase{"Suffix", "1.2.0-beta", "1.1.3", UpdateVerdict::Unparsable},
        VerdictCase{"NegativePart", "1.-2.0", "1.1.3", UpdateVerdict::Unparsable},
        VerdictCase{"Empty", "", "1.1.3", UpdateVerdict::Unparsable},
        VerdictCase{"UnparsableOwn", "9.9.9", "1.1", UpdateVerdict::NotNewer}),
    case_name<VerdictCase>);

}  // namespace
}  // namespace hushmark::obs
