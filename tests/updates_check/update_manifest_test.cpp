/*
 * Checks how manifest JSON becomes an `UpdateManifest`, and which defects are fatal. Faults in the
 * version, dates, flat fields or a platform's own url and signature fail the whole read with an
 * error of kind `Manifest`. Faults in `deltas` or `rollout` leave the read successful, drop the
 * faulty part and add a text to `manifest->warnings`. Each test passes JSON text through `read`,
 * then looks at either the error or the resulting fields. Messages are compared in full, so a
 * change of wording in the reader has to be repeated in these tables.
 */
#include "updates/check/update_manifest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane::updates {
namespace {

// `nlohmann::json::parse` throws on malformed JSON, so the texts here must be well formed even
// where the manifest they describe is not. Such an exception would end the test instead of
// arriving as an `UpdateError`.
std::expected<UpdateManifest, UpdateError> read(const std::string& text) {
    return read_update_manifest(nlohmann::json::parse(text));
}

// Without platform entries, the flat `url` and `signature` are required, and null counts as not
// set. When both are absent the `url` is the one reported. A null `platforms` does not lift that
// requirement.
TEST(UpdateManifestRead, RejectsInvalidManifestsWithExactTexts) {
    // One bad platform entry fails the manifest even when another is complete: the windows entry
    // below is valid, yet the darwin entry without a signature decides the result. `version` and
    // `name` fill the same field, so giving both is a duplicate even with equal values. Type
    // errors quote the value for numbers, booleans and strings, but name only the kind for
    // sequences, maps and null.
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"({"url":"https://x.test/p.exe","signature":"s"})", "missing field `version`"},
        {R"({"version":"0.2.0","name":"0.2.0","url":"https://x.test/p","signature":"s"})",
         "duplicate field `version`"},
        {R"({"version":"0.2.0","url":"https://x.test/p.exe"})",
         "the `signature` field was not set on the updater response"},
        {R"({"version":"0.2.0","url":"https://x.test/p.exe","signature":null})",
         "the `signature` field was not set on the updater response"},
        {R"({"version":"0.2.0"})", "the `url` field was not set on the updater response"},
        {R"({"version":"0.2.0","signature":"s"})", "the `url` field was not set on the updater response"},
        {R"({"version":"0.2.0","url":null,"signature":"s","platforms":null})",
         "the `url` field was not set on the updater response"},
        {R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"https://x.test/p","signature":"s"},
             "darwin-aarch64":{"url":"https://x.test/m"}}})",
         "missing field `signature`"},
        {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"signature":"s"}}})", "missing field `url`"},
        {R"({"version":"0.2.0","pub_date":"yesterday","url":"https://x.test/p","signature":"s"})",
         "invalid value for `pub_date`: expected a digit of the year at position 0"},
        {R"({"version":"0.2.0","pub_date":"2025-02-30T00:00:00Z","url":"https://x.test/p","signature":"s"})",
         "invalid value for `pub_date`: day 30 is out of range for 2025-02"},
        {R"({"version":"0.2.0","expires":"2025-02-30T00:00:00Z","url":"https://x.test/p","signature":"s"})",
         "invalid value for `expires`: day 30 is out of range for 2025-02"},
        {R"({"version":"0.2.0","expires":1767225600,"url":"https://x.test/p","signature":"s"})",
         "invalid type: integer `1767225600`, expected a string"},
        {R"({"version":"0.2","url":"https://x.test/p","signature":"s"})",
         "unexpected end of input after minor version number, expected '.'"},
        {R"({"version":5,"url":"https://x.test/p","signature":"s"})",
         "invalid type: integer `5`, expected a string"},
        {R"({"name":true,"url":"https://x.test/p","signature":"s"})",
         "invalid type: boolean `true`, expected a string"},
        {R"({"version":"0.2.0","notes":["a"],"url":"https://x.test/p","signature":"s"})",
         "invalid type: sequence, expected a string"},
        {R"({"version":"0.2.0","pub_date":1.5,"url":"https://x.test/p","signature":"s"})",
         "invalid type: floating point `1.5`, expected a string"},
        {R"({"version":"0.2.0","platforms":[],"url":"https://x.test/p","signature":"s"})",
         "invalid type: sequence, expected a map of platform entries"},
        {R"({"version":"0.2.0","platforms":{"windows-x86_64":"https://x.test/p"}})",
         "invalid type: string \"https://x.test/p\", expected a platform entry object"},
        {R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"https://x.test/p","signature":{}}}})",
         "invalid type: map, expected a string"},
        {R"({"version":"0.2.0","url":"/relative/p.exe","signature":"s"})",
         "invalid value for `url`: relative URL without a base"},
        {R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"p.exe","signature":"s"}}})",
         "invalid value for `url` of platform `windows-x86_64`: relative URL without a base"},
        {R"({"version":"0.2.0","url":"https://:443/p","signature":"s"})",
         "invalid value for `url`: empty host"},
        {R"(["0.2.0"])", "invalid type: sequence, expected an update manifest object"},
        {R"("0.2.0")", "invalid type: string \"0.2.0\", expected an update manifest object"},
        {R"(null)", "invalid type: null, expected an update manifest object"},
    };
    for (const auto& [text, message] : cases) {
        auto manifest = read(text);
        // `error()` may be called only when no manifest was produced, so a manifest read by
        // mistake has to end the test here.
        ASSERT_FALSE(manifest.has_value()) << text;
        EXPECT_EQ(manifest.error().kind, UpdateErrorKind::Manifest) << text;
        EXPECT_EQ(manifest.error().display_text(), message) << text;
    }
}

// The version's leading `v` is accepted and dropped, so "v1.4.0" comes back as "1.4.0". This
// leniency does not extend to a delta's `from`, where "v0.1.0" is refused. The unknown key
// `channel` is ignored, which lets a manifest carry keys this reader does not know.
TEST(UpdateManifestRead, ReadsAFlatManifest) {
    auto manifest = read(R"({"version":"v1.4.0","notes":"Fixes","pub_date":"2025-03-01T12:00:00Z",
                             "url":"https://downloads.test/q.exe","signature":"c2ln","channel":"beta"})");
    ASSERT_TRUE(manifest.has_value()) << manifest.error().text;
    EXPECT_EQ(manifest->version.to_string(), "1.4.0");
    EXPECT_EQ(manifest->notes, "Fixes");
    ASSERT_TRUE(manifest->pub_date.has_value());
    EXPECT_EQ(manifest->pub_date->year, 2025);
    EXPECT_EQ(manifest->pub_date->hour, 12);
    // An absent `platforms` stays an empty optional rather than an empty map. The two differ: an
    // empty map is enough to make the flat fields unnecessary.
    EXPECT_FALSE(manifest->platforms.has_value());
    EXPECT_EQ(manifest->url, "https://downloads.test/q.exe");
    EXPECT_EQ(manifest->signature, "c2ln");
}

// `name` alone supplies the version. An explicit null for `notes`, `pub_date` or `platforms` reads
// like a missing key instead of raising a type error, unlike a number or a sequence in the same
// place.
TEST(UpdateManifestRead, AcceptsNameForVersionAndNullOptionals) {
    auto manifest = read(R"({"name":"0.3.0","notes":null,"pub_date":null,"platforms":null,
                             "url":"https://downloads.test/q.exe","signature":"s"})");
    ASSERT_TRUE(manifest.has_value()) << manifest.error().text;
    EXPECT_EQ(manifest->version.to_string(), "0.3.0");
    EXPECT_FALSE(manifest->notes.has_value());
    EXPECT_FALSE(manifest->pub_date.has_value());
    EXPECT_FALSE(manifest->platforms.has_value());
}

// This concerns the same key written twice, which is settled in favour of the later value. It is a
// different case from `version` together with `name`, two distinct keys that are rejected as a
// duplicate field.
TEST(UpdateManifestRead, TheLastOfDuplicateKeysWins) {
    auto manifest =
        read(R"({"version":"0.2.0","version":"0.3.0","url":"https://a.test/1","url":"https://a.test/2",
                             "signature":"s","platforms":{"windows-x86_64":{"url":"https://a.test/w","signature":"a",
                             "signature":"b"},"windows-x86_64":{"url":"https://a.test/w2","signature":"c"}}})");
    ASSERT_TRUE(manifest.has_value()) << manifest.error().text;
    EXPECT_EQ(manifest->version.to_string(), "0.3.0");
    EXPECT_EQ(manifest->url, "https://a.test/2");
    ASSERT_TRUE(manifest->platforms.has_value());
    // The second windows entry replaces the first as a whole; the members of the two are not
    // merged.
    EXPECT_EQ(manifest->platforms->at("windows-x86_64").url, "https://a.test/w2");
    EXPECT_EQ(manifest->platforms->at("windows-x86_64").signature, "c");

    // The first text cannot show what happens to a key repeated inside an entry, because the entry
    // with signatures "a" and "b" is itself replaced. Here that entry stands alone, so "b" must
    // survive.
    auto inner =
        read(R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"https://a.test/w","signature":"a",
                          "signature":"b"}}})");
    ASSERT_TRUE(inner.has_value()) << inner.error().text;
    EXPECT_EQ(inner->platforms->at("windows-x86_64").signature, "b");
}

// Key lookup is case-sensitive. `Version` is passed over as an unknown key, so the failure is a
// missing `version` and not a complaint about the spelling.
TEST(UpdateManifestRead, KeysMatchExactly) {
    auto manifest = read(R"({"Version":"0.2.0","url":"https://a.test/p","signature":"s"})");
    ASSERT_FALSE(manifest.has_value());
    EXPECT_EQ(manifest.error().text, "missing field `version`");
}

// Flat fields may stand beside `platforms` without causing an error, and an unknown key such as
// `extra` inside an entry is tolerated. The entries are not filtered by the platform running the
// test, so both must be present.
TEST(UpdateManifestRead, PlatformFormKeepsEveryEntryAndIgnoresFlatFields) {
    auto manifest = read(R"({"version":"0.2.0","url":"https://a.test/flat","signature":"flat",
                             "platforms":{"windows-x86_64":{"url":"https://a.test/w","signature":"w","extra":1},
                                          "darwin-aarch64":{"url":"https://a.test/m","signature":"m"}}})");
    ASSERT_TRUE(manifest.has_value()) << manifest.error().text;
    ASSERT_TRUE(manifest->platforms.has_value());
    EXPECT_EQ(manifest->platforms->size(), 2u);
    EXPECT_EQ(manifest->platforms->at("darwin-aarch64").url, "https://a.test/m");
}

// A `platforms` object with no entries still counts as the platform form, so the missing flat
// `url` and `signature` are no error. With `"platforms":null` the same manifest would be refused
// for its missing `url`.
TEST(UpdateManifestRead, PlatformFormNeedsNoFlatFields) {
    auto manifest = read(R"({"version":"0.2.0","platforms":{}})");
    ASSERT_TRUE(manifest.has_value()) << manifest.error().text;
    EXPECT_TRUE(manifest->platforms.has_value());
    EXPECT_TRUE(manifest->platforms->empty());
}

// A manifest whose one platform entry carries `deltas` as written here.
std::string with_deltas(const std::string& deltas) {
    // The argument is inserted as raw JSON, not as a quoted string, so a case can supply null, an
    // object or a broken list. The three closing braces end the platform entry, the `platforms`
    // map and the manifest.
    return R"({"version":"0.2.0","platforms":{"windows-x86_64-nsis":{"url":"https://a.test/full.exe",
              "signature":"full","deltas":)" +
           deltas + "}}}";
}

const std::string good_delta =
    R"({"from":"0.1.0","url":"https://a.test/d.exe","signature":"delta","size":1234567})";

// Both lists are compared whole, so an empty one asserts that nothing was kept or that nothing was
// warned about.
struct DeltaCase {
    std::string name;
    std::string deltas;
    std::vector<std::string> kept_from;  // base versions of the entries kept, in order
    std::vector<std::string> warnings;   // exact warning texts, in order
};

// A malformed delta must never cost the full package: the manifest still
// reads, the entry is left out and the reason is kept for the log.
TEST(UpdateManifestDeltas, KeepsWellFormedEntriesAndWarnsAboutTheRest) {
    // Every expected warning contains this phrase, and its platform key must match the one written
    // by `with_deltas`.
    const std::string where = "`deltas` of platform `windows-x86_64-nsis`";
    // Entry numbers in warnings count from zero within the list as written. With `["0.1.0",
    // good_delta]` the string is entry 0 and is dropped, while the object after it is kept.
    // Entries sharing a `from` are all dropped, even when identical, with a single warning for the
    // group: two for 0.1.0 and one for 0.0.9 leave just 0.0.9. Null and an empty list are ordinary
    // ways to have no deltas and give no warning.
    const std::vector<DeltaCase> cases{
        {"valid", "[" + good_delta + "]", {"0.1.0"}, {}},
        {"null", "null", {}, {}},
        {"empty", "[]", {}, {}},
        {"not a sequence",
         R"({"from":"0.1.0"})",
         {},
         {"ignoring " + where + ": invalid type: map, expected a sequence of delta entries"}},
        {"entry not an object",
         R"(["0.1.0",)" + good_delta + "]",
         {"0.1.0"},
         {"ignoring entry 0 of " + where +
          R"(: invalid type: string "0.1.0", expected a delta entry object)"}},
        {"from a number",
         R"([{"from":1,"url":"https://a.test/d","signature":"s","size":1}])",
         {},
         {"ignoring entry 0 of " + where + ": invalid type: integer `1`, expected a string"}},
        {"from not a version",
         R"([{"from":"latest","url":"https://a.test/d","signature":"s","size":1}])",
         {},
         {"ignoring entry 0 of " + where +
          ": invalid value for `from`: unexpected character 'l' while parsing major version number"}},
        {"from with a leading v",
         R"([{"from":"v0.1.0","url":"https://a.test/d","signature":"s","size":1}])",
         {},
         {"ignoring entry 0 of " + where +
          ": invalid value for `from`: unexpected character 'v' while parsing major version number"}},
        {"missing from",
         R"([{"url":"https://a.test/d","signature":"s","size":1}])",
         {},
         {"ignoring entry 0 of " + where + ": missing field `from`"}},
        {"url relative",
         R"([{"from":"0.1.0","url":"d.exe","signature":"s","size":1}])",
         {},
         {"ignoring entry 0 of " + where + ": invalid value for `url`: relative URL without a base"}},
        {"url a boolean",
         R"([{"from":"0.1.0","url":true,"signature":"s","size":1}])",
         {},
         {"ignoring entry 0 of " + where + ": invalid type: boolean `true`, expected a string"}},
        {"missing signature",
         R"([{"from":"0.1.0","url":"https://a.test/d","size":1}])",
         {},
         {"ignoring entry 0 of " + where + ": missing field `signature`"}},
        {"signature null",
         R"([{"from":"0.1.0","url":"https://a.test/d","signature":null,"size":1}])",
         {},
         {"ignoring entry 0 of " + where + ": invalid type: null, expected a string"}},
        {"size negative",
         R"([{"from":"0.1.0","url":"https://a.test/d","signature":"s","size":-1}])",
         {},
         {"ignoring entry 0 of " + where + ": invalid type: integer `-1`, expected a non-negative integer"}},
        {"size fractional",
         R"([{"from":"0.1.0","url":"https://a.test/d","signature":"s","size":1.5}])",
         {},
         {"ignoring entry 0 of " + where +
          ": invalid type: floating point `1.5`, expected a non-negative integer"}},
        {"size a string",
         R"([{"from":"0.1.0","url":"https://a.test/d","signature":"s","size":"1"}])",
         {},
         {"ignoring entry 0 of " + where + R"(: invalid type: string "1", expected a non-negative integer)"}},
        {"missing size",
         R"([{"from":"0.1.0","url":"https://a.test/d","signature":"s"}])",
         {},
         {"ignoring entry 0 of " + where + ": missing field `size`"}},
        {"duplicates",
         "[" + good_delta + "," + good_delta +
             R"(,{"from":"0.0.9","url":"https://a.test/e","signature":"e","size":2}])",
         {"0.0.9"},
         {"ignoring every entry of " + where + " from 0.1.0: 2 entries name that version"}},
        {"duplicates spelled apart",
         R"([{"from":"0.1.0+b1","url":"https://a.test/d","signature":"s","size":1},
             {"from":"0.1.0+b1","url":"https://a.test/e","signature":"t","size":2}])",
         {},
         {"ignoring every entry of " + where + " from 0.1.0+b1: 2 entries name that version"}},
    };
    for (const DeltaCase& test : cases) {
        auto manifest = read(with_deltas(test.deltas));
        ASSERT_TRUE(manifest.has_value()) << test.name << ": " << manifest.error().text;
        // `at` throws if the platform is missing, so losing the whole entry over a bad delta also
        // fails the test. The reference points into `manifest` and is valid only while that lives,
        // here one pass of the loop.
        const PlatformEntry& entry = manifest->platforms->at("windows-x86_64-nsis");
        EXPECT_EQ(entry.url, "https://a.test/full.exe") << test.name;
        std::vector<std::string> kept;
        for (const DeltaPackage& delta : entry.deltas) kept.push_back(delta.from_version);
        // Comparing vectors checks order as well as content, so kept entries must stay in the
        // order of the manifest.
        EXPECT_EQ(kept, test.kept_from) << test.name;
        // Warnings are collected on the manifest, not on the platform entry, which is why their
        // texts have to name the platform.
        EXPECT_EQ(manifest->warnings, test.warnings) << test.name;
    }
}

// The table above compares only `from_version` of a kept delta. This test covers the remaining
// fields, with values that must match `good_delta`.
TEST(UpdateManifestDeltas, AValidEntryKeepsEveryField) {
    auto manifest = read(with_deltas("[" + good_delta + "]"));
    ASSERT_TRUE(manifest.has_value()) << manifest.error().text;
    const auto& deltas = manifest->platforms->at("windows-x86_64-nsis").deltas;
    // Guards the indexing below, since `deltas[0]` on an empty vector is undefined.
    ASSERT_EQ(deltas.size(), 1u);
    EXPECT_EQ(deltas[0].from_version, "0.1.0");
    EXPECT_EQ(deltas[0].url, "https://a.test/d.exe");
    EXPECT_EQ(deltas[0].signature, "delta");
    EXPECT_EQ(deltas[0].size, 1234567u);
}

struct RolloutCase {
    std::string rollout;  // the `rollout` value's text; empty: absent
    int percent;
    std::vector<std::string> warnings;
};

TEST(UpdateManifestRollout, AMissingOrMalformedRolloutMeansEveryone) {
    // Both ends of the range are valid, and 0 is kept as 0 instead of being taken for unset.
    // Values outside are not clamped to the nearest end: -1 yields 100, not 0. The row with
    // 18446744073709551615, the largest unsigned 64-bit value, requires the range check to see the
    // full number, because narrowing it to a 32-bit int first would give -1 and a wrong text in
    // the warning. Numeric strings and fractions are not converted.
    const std::vector<RolloutCase> cases{
        {"", 100, {}},
        {"null", 100, {}},
        {R"({"percent":0})", 0, {}},
        {R"({"percent":10})", 10, {}},
        {R"({"percent":100})", 100, {}},
        {R"({"percent":101})",
         100,
         {"ignoring `rollout`: invalid value for `percent`: 101 is not from 0 to 100"}},
        {R"({"percent":-1})",
         100,
         {"ignoring `rollout`: invalid value for `percent`: -1 is not from 0 to 100"}},
        {R"({"percent":18446744073709551615})",
         100,
         {"ignoring `rollout`: invalid value for `percent`: 18446744073709551615 is not from 0 to 100"}},
        {R"({"percent":"50"})",
         100,
         {R"(ignoring `rollout`: invalid type: string "50", expected an integer from 0 to 100)"}},
        {R"({"percent":50.5})",
         100,
         {"ignoring `rollout`: invalid type: floating point `50.5`, expected an integer from 0 to 100"}},
        {R"("50%")", 100, {R"(ignoring `rollout`: invalid type: string "50%", expected a rollout object)"}},
        {R"({})", 100, {"ignoring `rollout`: missing field `percent`"}},
    };
    for (const RolloutCase& test : cases) {
        // The object is left open so that the optional `rollout` member can be appended before the
        // closing brace. An empty case adds no key at all, whereas "null" adds the key with a null
        // value; both must give 100 without a warning.
        std::string text = R"({"version":"0.2.0","url":"https://a.test/p","signature":"s")";
        if (!test.rollout.empty()) text += R"(,"rollout":)" + test.rollout;
        text += "}";
        auto manifest = read(text);
        ASSERT_TRUE(manifest.has_value()) << test.rollout << ": " << manifest.error().text;
        EXPECT_EQ(manifest->rollout_percent, test.percent) << test.rollout;
        EXPECT_EQ(manifest->warnings, test.warnings) << test.rollout;
    }
}

}  // namespace
}  // namespace quorvane::updates
