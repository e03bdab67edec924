/*
 * Checks how version texts are parsed, written back and ordered. The parse tests call the parsers
 * directly to look at their errors, while the order tests send texts through parsed() and then
 * compare the results with compare_versions and the operators. Two rules differ from plain
 * semantic versioning: the lenient parser skips leading 'v's, and build metadata takes part in the
 * order instead of being ignored.
 */
#include "updates/check/semantic_version.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane::updates {
namespace {

// For texts that a test takes to be valid. ADD_FAILURE records the error without returning, as a
// fatal ASSERT cannot be used in a function that returns a value. The caller then goes on with a
// default version, so a mismatch reported after this failure may only be its consequence.
SemanticVersion parsed(const std::string& text) {
    auto version = parse_version_lenient_prefix(text);
    if (!version) ADD_FAILURE() << text << ": " << version.error();
    return version.value_or(SemanticVersion{});
}

// Leading 'v's are gone from the output, but build identifiers are written as they were read: +001
// keeps its zeros, although the order treats it as 1. 18446744073709551615 is the largest 64-bit
// value and must pass; the next number up is in the table of refusals.
TEST(SemanticVersionParse, AcceptsValidVersionsAndWritesThemCanonically) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"0.1.0", "0.1.0"},
        {"v1.4.0", "1.4.0"},
        {"vvv2.0.0", "2.0.0"},
        {"1.0.0-alpha", "1.0.0-alpha"},
        {"1.0.0-alpha.1", "1.0.0-alpha.1"},
        {"1.0.0-0.3.7", "1.0.0-0.3.7"},
        {"1.0.0-x.7.z.92", "1.0.0-x.7.z.92"},
        {"1.0.0-x-y-z.--", "1.0.0-x-y-z.--"},
        {"1.0.0-alpha+001", "1.0.0-alpha+001"},
        {"1.0.0+20130313144700", "1.0.0+20130313144700"},
        {"1.0.0-beta+exp.sha.5114f85", "1.0.0-beta+exp.sha.5114f85"},
        {"1.0.0+21AF26D3----117B344092BD", "1.0.0+21AF26D3----117B344092BD"},
        {"18446744073709551615.0.0", "18446744073709551615.0.0"},
    };
    for (const auto& [text, canonical] : cases) {
        auto version = parse_version_lenient_prefix(text);
        ASSERT_TRUE(version.has_value()) << text << ": " << version.error();
        EXPECT_EQ(version->to_string(), canonical) << text;
    }
}

// Identifiers are split at the dots and stay text, even all-digit ones, so "rc.1" gives "rc" and
// "1" as strings.
TEST(SemanticVersionParse, ReadsTheParts) {
    SemanticVersion version = parsed("v12.34.56-rc.1+build.7");
    EXPECT_EQ(version.major, 12u);
    EXPECT_EQ(version.minor, 34u);
    EXPECT_EQ(version.patch, 56u);
    EXPECT_EQ(version.pre_release, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(version.build, (std::vector<std::string>{"build", "7"}));
}

// Only a lower-case 'v' is skipped, so "V1.0.0" fails at its first character, and "v" alone leaves
// nothing and gets the reason for an empty text. A leading zero is refused in the three numbers
// and in an all-digit pre-release identifier. Characters are judged byte by byte: for the two-byte
// UTF-8 letter the reason names its first byte in hex, as 0xC3.
TEST(SemanticVersionParse, RejectsBadVersionsWithAReason) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "empty string, expected a semantic version"},
        {"v", "empty string, expected a semantic version"},
        {"V1.0.0", "unexpected character 'V' while parsing major version number"},
        {"1", "unexpected end of input after major version number, expected '.'"},
        {"1.2", "unexpected end of input after minor version number, expected '.'"},
        {"1.2.", "unexpected end of input while parsing patch version number"},
        {"01.2.3", "invalid leading zero in major version number"},
        {"1.02.3", "invalid leading zero in minor version number"},
        {"1.2.03", "invalid leading zero in patch version number"},
        {"1.2.3.4", "unexpected character '.' after patch version number"},
        {"1.2.3-", "empty identifier segment in pre-release identifier"},
        {"1.2.3-a..b", "empty identifier segment in pre-release identifier"},
        {"1.2.3-01", "invalid leading zero in pre-release identifier"},
        {"1.2.3-a_b", "unexpected character '_' in pre-release identifier"},
        {"1.2.3+", "empty identifier segment in build metadata"},
        {"1.2.3+a+b", "unexpected character '+' in build metadata"},
        {"1.2.3 ", "unexpected character ' ' after patch version number"},
        {" 1.2.3", "unexpected character ' ' while parsing major version number"},
        {"1.x.3", "unexpected character 'x' while parsing minor version number"},
        {"18446744073709551616.0.0", "value of major version number exceeds the 64-bit range"},
        {"1.2.3-\xC3\xA9", "unexpected character 0xC3 in pre-release identifier"},
    };
    for (const auto& [text, reason] : cases) {
        auto version = parse_version_lenient_prefix(text);
        ASSERT_FALSE(version.has_value()) << text << " parsed as " << version->to_string();
        EXPECT_EQ(version.error(), reason) << text;
    }
}

// The same text, "v1.0.0", passes the lenient parser, so the two functions cannot be swapped for
// one another.
TEST(SemanticVersionParse, StrictParserKeepsALeadingV) {
    EXPECT_FALSE(parse_semantic_version("v1.0.0").has_value());
    EXPECT_TRUE(parse_semantic_version("1.0.0").has_value());
}

// Each list is in strictly increasing order; every pair is compared.
void expect_strictly_increasing(const std::vector<std::string>& chain) {
    // Going over all ordered pairs, not just neighbours, also catches an order that is not
    // transitive or not symmetric, and i == j checks that a version equals itself.
    for (std::size_t i = 0; i < chain.size(); ++i) {
        for (std::size_t j = 0; j < chain.size(); ++j) {
            // Comparing two indexes yields a std::strong_ordering, so the position in the list is
            // the expected result: 0 against 2 is less, 2 against 0 is greater.
            auto expected = i <=> j;
            EXPECT_EQ(compare_versions(parsed(chain[i]), parsed(chain[j])), expected)
                << chain[i] << " vs " << chain[j];
        }
    }
}

// The chain covers one rule per step: fewer identifiers come first (alpha, alpha.1), a number
// comes before a word (alpha.1, alpha.beta), numbers go by value (beta.2, beta.11), and a
// pre-release comes before its release.
TEST(SemanticVersionOrder, FollowsThePrecedenceExamples) {
    expect_strictly_increasing({"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                                "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "2.0.0", "2.1.0",
                                "2.1.1"});
}

TEST(SemanticVersionOrder, ComparesNumbersByValueNotText) {
    expect_strictly_increasing({"1.9.0", "1.10.0", "1.11.0", "9.0.0", "10.0.0"});
    // The long identifier does not fit in 64 bits, yet it must sort above 10 and below "a", so
    // pre-release numbers cannot be compared by converting them to a 64-bit integer.
    expect_strictly_increasing({"1.0.0-2", "1.0.0-10", "1.0.0-99999999999999999999999", "1.0.0-a"});
}

// No build metadata sorts below any, and then the identifiers follow the pre-release rules: 2
// before 10, numbers before letters, "A" before "a" by character code, "a" before "a.0". The
// pre-release still weighs more, so 1.0.0-rc.1+zzz stays below 1.0.0.
TEST(SemanticVersionOrder, BuildMetadataDecidesOnlyWhenAllElseIsEqual) {
    expect_strictly_increasing({"1.0.0-rc.1+zzz", "1.0.0", "1.0.0+0", "1.0.0+1", "1.0.0+2", "1.0.0+10",
                                "1.0.0+A", "1.0.0+a", "1.0.0+a.0", "1.0.0+a.b", "1.0.0+b", "1.0.1"});
    // The first identifier that differs decides: 9 is below 10, so the "z" and "a" after them are
    // not reached.
    expect_strictly_increasing({"1.0.0+9.z", "1.0.0+10.a", "1.0.0+10.a.0"});
}

TEST(SemanticVersionOrder, DifferentTextsOfOneVersionCompareEqual) {
    // A leading 'v' and leading zeros in all-digit build identifiers change
    // nothing; each pair is compared both ways round.
    const std::vector<std::pair<std::string, std::string>> same{
        {"0.1.0", "v0.1.0"},
        {"0.2.0", "v0.2.0"},
        {"1.0.0-rc.1", "vv1.0.0-rc.1"},
        {"1.0.0+build.5", "v1.0.0+build.05"},
        {"1.0.0+1", "1.0.0+01"},
        {"0.1.0+1", "0.1.0+01"},
        {"0.1.0+0", "0.1.0+000"},
        {"1.0.0+a.007", "1.0.0+a.7"},
    };
    for (const auto& [left, right] : same) {
        // Equality and compare_versions are checked together because they have to agree, even
        // where the stored build texts differ, as "05" and "5" do.
        EXPECT_TRUE(parsed(left) == parsed(right)) << left << " " << right;
        EXPECT_EQ(compare_versions(parsed(left), parsed(right)), std::strong_ordering::equal)
            << left << " " << right;
        EXPECT_EQ(compare_versions(parsed(right), parsed(left)), std::strong_ordering::equal)
            << left << " " << right;
    }
}

// "07b" contains a letter, so it is compared as text and its zero counts; only all-digit build
// identifiers may drop leading zeros.
TEST(SemanticVersionOrder, NearNeighboursDoNotCompareEqual) {
    // Texts that differ in one place only; each must stay apart from the
    // other whichever side it is on. Pre-release identifiers are not numbers
    // with leading zeros to forgive: "01" is not a valid one, and "1" and
    // "1.0" differ in count.
    const std::vector<std::pair<std::string, std::string>> apart{
        {"0.1.0", "0.1.1"},
        {"0.1.0", "0.1.0+1"},
        {"0.1.0", "0.1.0-1"},
        {"1.0.0+01", "1.0.0+01.0"},
        {"1.0.0+a", "1.0.0+A"},
        {"1.0.0+1", "1.0.0+10"},
        {"1.0.0-rc.1", "1.0.0-rc.1.0"},
        {"1.0.0-rc", "1.0.0-RC"},
        {"1.0.0+a.7", "1.0.0+a.07b"},
        {"10.0.0", "1.0.0"},
        {"0.10.0", "0.1.0"},
    };
    for (const auto& [left, right] : apart) {
        EXPECT_FALSE(parsed(left) == parsed(right)) << left << " " << right;
        EXPECT_NE(compare_versions(parsed(left), parsed(right)), std::strong_ordering::equal)
            << left << " " << right;
        EXPECT_NE(compare_versions(parsed(right), parsed(left)), std::strong_ordering::equal)
            << left << " " << right;
    }
    // "01" equals "01", so the longer list wins and the version with the extra ".0" is the greater
    // one.
    EXPECT_LT(parsed("1.0.0+01"), parsed("1.0.0+01.0"));
}

// For a current version 0.1.0, the same version is not greater and its own beta is lower, but
// 0.1.0+1 counts as newer because build metadata is part of the order.
TEST(SemanticVersionOrder, TheUpdateChecksCases) {
    const SemanticVersion current = parsed("0.1.0");
    EXPECT_GT(parsed("v0.2.0"), current);
    EXPECT_FALSE(parsed("0.1.0") > current);
    EXPECT_LT(parsed("0.0.9"), current);
    EXPECT_LT(parsed("0.1.0-beta.1"), current);
    EXPECT_GT(parsed("0.1.0+1"), current);
}

}  // namespace
}  // namespace quorvane::updates
