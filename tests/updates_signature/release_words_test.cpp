/*
 * Checks that a signature's trusted comment names exactly the release on offer. Each row hands
 * check_release_words a comment and an expected release and wants either acceptance or one exact
 * refusal text. A second test looks at trusted_comment_fields, which splits such a comment into
 * keys and values. The comments are plain strings; no signature is made or verified here.
 */
#include "updates/signature/release_words.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvane::updates {
namespace {

// The fields are the product's shown name, its identifier, the platform, the offered version and
// the version a delta starts from. Having none there means the full package is expected.
const ExpectedRelease full_020{"Quorvane", "ru.quorvane.desktop", "windows-x86_64-nsis", "0.2.0",
                               std::nullopt};
const ExpectedRelease delta_020{"Quorvane", "ru.quorvane.desktop", "windows-x86_64-nsis", "0.2.0", "0.1.0"};

// The version stands last, so a row that appends "+build.7" lengthens the version itself, while
// one that appends a tab and "from:0.1.0" adds a new word.
const std::string words_020 = "product:ru.quorvane.desktop\tplatform:windows-x86_64-nsis\tversion:0.2.0";

struct Case {
    std::string name;
    std::string comment;
    ExpectedRelease expected;
    std::optional<std::string> refusal;  // none: accepted
};

// Builds the refusal for a key that is absent or has an empty value.
std::string missing(std::string_view key) {
    return "The signature does not name the release it was made for (no `" + std::string(key) +
           ":` in its trusted comment), so it cannot vouch for this update";
}

TEST(ReleaseWords, AcceptExactlyTheOfferedReleaseAndSayWhatAnyOtherSignatureIsFor) {
    // Values are compared as text, not as versions: "v0.2.0" and "0.2.0+build.7" are both refused
    // for 0.2.0, and "windows-x86_64" does not pass as the start of a longer platform. When
    // several keys are absent the version is the one named, as the plain minisign row shows. A
    // repeated key is refused even when both values agree. In the last row the blank ends the file
    // name, so "version:0.2.0.exe" becomes a word of its own and the real version is the second
    // one.
    const std::vector<Case> cases{
        {"the release tool's comment", "timestamp:1700000000\tfile:setup.exe\t" + words_020 + "\thashed",
         full_020, std::nullopt},
        {"blanks instead of tabs, in another order, runs of separators",
         "  version:0.2.0   platform:windows-x86_64-nsis \t product:ru.quorvane.desktop ", full_020,
         std::nullopt},
        {"a delta from the running version", words_020 + "\tfrom:0.1.0", delta_020, std::nullopt},
        {"an older version", "product:ru.quorvane.desktop\tplatform:windows-x86_64-nsis\tversion:0.0.9",
         full_020, "The signature is for Quorvane 0.0.9, not for the offered 0.2.0"},
        {"the offered version with build metadata", words_020 + "+build.7", full_020,
         "The signature is for Quorvane 0.2.0+build.7, not for the offered 0.2.0"},
        {"a version with a leading v",
         "product:ru.quorvane.desktop\tplatform:windows-x86_64-nsis\tversion:v0.2.0", full_020,
         "The signature is for Quorvane v0.2.0, not for the offered 0.2.0"},
        {"another product", "product:ru.other.app\tplatform:windows-x86_64-nsis\tversion:0.2.0", full_020,
         "The signature is for the product ru.other.app, not for ru.quorvane.desktop"},
        {"another platform", "product:ru.quorvane.desktop\tplatform:windows-x86_64\tversion:0.2.0", full_020,
         "The signature is for the platform windows-x86_64, not for windows-x86_64-nsis"},
        {"a delta from another version", words_020 + "\tfrom:0.0.5", delta_020,
         "The signature is for a delta package from Quorvane 0.0.5, not from the running 0.1.0"},
        {"a delta's signature offered as the full package", words_020 + "\tfrom:0.1.0", full_020,
         "The signature is for a delta package from Quorvane 0.1.0, not for the full package of 0.2.0"},
        {"a full package's signature offered as a delta", words_020, delta_020, missing("from")},
        {"plain minisign", "timestamp:1700000000\tfile:setup.exe\thashed", full_020, missing("version")},
        {"an empty comment", "", full_020, missing("version")},
        {"an empty version", "product:ru.quorvane.desktop\tplatform:windows-x86_64-nsis\tversion:", full_020,
         missing("version")},
        {"no product", "platform:windows-x86_64-nsis\tversion:0.2.0", full_020, missing("product")},
        {"no platform", "product:ru.quorvane.desktop\tversion:0.2.0", full_020, missing("platform")},
        {"a key named twice", words_020 + "\tversion:0.2.0", full_020,
         "The signature names `version:` more than once in its trusted comment, so it cannot vouch for this "
         "update"},
        {"a key in another case", "Product:ru.quorvane.desktop\tplatform:windows-x86_64-nsis\tversion:0.2.0",
         full_020, missing("product")},
        {"a word glued to a file name with a blank", "file:a version:0.2.0.exe\t" + words_020, full_020,
         "The signature names `version:` more than once in its trusted comment, so it cannot vouch for this "
         "update"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = check_release_words(c.comment, c.expected);
        // An accepted row carries no text to compare; a refused one must match its message to the
        // letter.
        if (c.refusal) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), *c.refusal);
        } else {
            EXPECT_TRUE(result.has_value()) << result.error();
        }
    }
}

TEST(ReleaseWords, ReadValuesUpToTheNextSeparatorAndKeepColonsInsideThem) {
    // A word is split at its first colon, so "file:C:dir" gives the value "C:dir".
    const auto fields = trusted_comment_fields("file:C:dir\tversion:1.0.0 hashed\tempty:");
    ASSERT_TRUE(fields.has_value()) << fields.error();
    // The whole map is compared, so "hashed", a word without a colon, must leave no entry. The
    // empty value is kept at this level; it is check_release_words that treats an empty version as
    // missing.
    EXPECT_EQ(*fields, (std::map<std::string, std::string, std::less<>>{
                           {"empty", ""}, {"file", "C:dir"}, {"version", "1.0.0"}}));
}

}  // namespace
}  // namespace quorvane::updates
