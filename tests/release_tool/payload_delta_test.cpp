// The file-by-file comparison a delta installer is built from.

#include "release/payload_delta.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scratch_folder.hpp"

namespace quorvane::release {
namespace {

using testing::ScratchFolder;

void put(const ScratchFolder& folder, const std::string& name, const std::string& content) {
    std::filesystem::create_directories((folder / name).parent_path());
    folder.write(name, content);
}

TEST(PayloadDelta, CarriesNewAndChangedFilesRemovesDroppedOnesAndHashesEveryResult) {
    ScratchFolder old_payload, new_payload;
    put(old_payload, "quorvane.exe", "MZ 0.1.0");
    put(new_payload, "quorvane.exe", "MZ 0.2.0");
    put(old_payload, "resources/bulk.pak", std::string(100000, 'b'));
    put(new_payload, "resources/bulk.pak", std::string(100000, 'b'));
    put(old_payload, "old/dropped.dat", "gone");
    put(new_payload, "plugins/deep/added.dll", "new");
    // Same size, other bytes: only the hash can tell.
    put(old_payload, "kept.txt", "abc");
    put(new_payload, "kept.txt", "abd");

    auto delta = compare_payloads(old_payload.path(), new_payload.path());
    ASSERT_TRUE(delta.has_value()) << delta.error();
    std::vector<std::string> carried, kept;
    // The conditional picks one of the two vectors by reference, so each result file lands in
    // exactly one list and keeps its place in the result. The comparisons below therefore check
    // the order as well as the flags.
    for (const PayloadFile& file : delta->result) (file.carried ? carried : kept).push_back(file.path);
    EXPECT_EQ(carried, (std::vector<std::string>{"kept.txt", "plugins/deep/added.dll", "quorvane.exe"}));
    EXPECT_EQ(kept, (std::vector<std::string>{"resources/bulk.pak"}));
    EXPECT_EQ(delta->removed_files, (std::vector<std::string>{"old/dropped.dat"}));
    // The folder goes because its only file was dropped. The folders still in use are checked
    // next: a parent comes before its child, and resources is listed although its one file is not
    // carried.
    EXPECT_EQ(delta->removed_folders, (std::vector<std::string>{"old"}));
    EXPECT_EQ(delta->result_folders, (std::vector<std::string>{"plugins", "plugins/deep", "resources"}));
}

// The two forms differ in the byte order within each four-byte word: the digest starts ba 78 16
// bf, which the second form writes as bf1678ba.
TEST(PayloadDelta, HashesAreSha256InBothWrittenForms) {
    ScratchFolder folder;
    folder.write("abc", "abc");
    auto digest = file_sha256(folder / "abc");
    ASSERT_TRUE(digest.has_value()) << digest.error();
    // FIPS 180-2's first example.
    EXPECT_EQ(hex(*digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Each 32-bit word as a little-endian machine reads it.
    EXPECT_EQ(little_endian_words_hex(*digest),
              "bf1678baeacf018fde4041412322ae5da36103b09c7a1796"
              "61ff10b4ad1500f2");
}

TEST(PayloadDelta, RefusesWhatAnInstallerCannotCarryExactly) {
    ScratchFolder old_payload, quoted, linked;
    put(old_payload, "quorvane.exe", "MZ");
    put(quoted, "say \"hi\".txt", "x");
    put(linked, "quorvane.exe", "MZ");
    // The old payload holds the same quorvane.exe, so the link is the one thing in this folder
    // that can cause the refusal.
    std::filesystem::create_symlink(linked / "quorvane.exe", linked / "link.exe");
    for (const ScratchFolder* bad : {&quoted, &linked}) {
        auto delta = compare_payloads(old_payload.path(), bad->path());
        EXPECT_FALSE(delta.has_value()) << bad->path();
    }
    // An absent old folder has to be an error, not an empty payload against which every file would
    // count as new.
    EXPECT_FALSE(compare_payloads(old_payload / "absent", old_payload.path()).has_value());
}

}  // namespace
}  // namespace quorvane::release
