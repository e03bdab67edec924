// The download step run as the client's own unprivileged user, with another
// user of the machine in its way: that user got to the shared temporary
// folder's download folder name first (a folder open to all, or a link to
// a folder of theirs), or something that is not a regular file stands where
// the client keeps its partial package or its record. The update must go
// on, nothing of the other user's may be touched, and nothing may be
// written through a link.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <quorvane/testing/files.hpp>
#include <quorvane/testing/package_server.hpp>
#include <quorvane/testing/test_tls.hpp>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "updates/download/download_record.hpp"
#include "updates/signature/package_digest.hpp"

namespace quorvane::updates {
namespace {

namespace fs = std::filesystem;
using download_testing::ChildProcess;

// Neither id needs an account on the machine: chown takes the bare number, and setpriv is given it
// as digits in run_client. They must differ from each other and from 0, since root would pass the
// permission checks these tests depend on.
constexpr uid_t other_user = 61000;
constexpr uid_t client_user = 61001;

// Gives the same bytes on each call, so a failing run can be repeated. The 32-bit state wraps
// around, which unsigned arithmetic defines, and its top byte becomes the next character: from 7
// the first state is 1025555898, whose top byte is 61. The size, 3150049 bytes, is no whole number
// of MiB, so the helper's 1 MiB reads end on a short one of 4321 bytes.
std::string package_bytes() {
    std::string package(3 * 1024 * 1024 + 4321, '\0');
    std::uint32_t state = 7;
    for (char& byte : package) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return package;
}

// Everything below `folder`, never through a link: each entry's kind,
// owner, mode and, for a file, its content.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    // Sorted by path, so two snapshots compare equal whatever order the file system lists the
    // entries in.
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        struct stat info {};
        ::lstat(it->path().c_str(), &info);
        // st_mode holds the kind of entry as well as its permissions, so a file replaced by a
        // folder or a link shows up as a changed value.
        std::string what = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid);
        // Only regular files are read; opening a pipe here would block until somebody wrote to it.
        if (S_ISREG(info.st_mode)) what += " " + quorvane::testing::read_file(it->path());
        if (S_ISLNK(info.st_mode)) what += " -> " + fs::read_symlink(it->path()).string();
        entries[fs::relative(it->path(), folder).string()] = what;
    }
    return entries;
}

// The mode is set by chmod after the folder exists because the umask trims the mode given at
// creation but not this one. A failed assertion leaves only this helper, and a calling test body
// carries on.
void make_folder(const fs::path& folder, uid_t owner, mode_t mode) {
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
}

// The file is written as root and handed over afterwards, so it can be put into a folder of either
// user.
void make_file(const fs::path& file, uid_t owner, const std::string& content) {
    quorvane::testing::write_file(file, content);
    ASSERT_EQ(::chown(file.c_str(), owner, owner), 0);
}

// Takes the link first and the target second, the reverse of create_symlink. lchown changes the
// link itself; chown would follow it, giving the target a new owner or failing when the link
// dangles.
void make_link(const fs::path& link, const fs::path& target, uid_t owner) {
    fs::create_symlink(target, link);
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
}

class DownloadBesideAnotherUser : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp with `base` still empty, and TearDown, which runs all the
        // same, checks for that.
        if (::geteuid() != 0) GTEST_SKIP() << "acting as two other users needs root";
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/quorvane-two-users-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        base = name;
        // mkdtemp makes the folder 0700 for root. Without this the client's user could not pass
        // through it to reach its home or the shared folder.
        ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
        // With the sticky bit each user may add entries, but may not remove or rename those of
        // others. The client therefore cannot simply delete what the other user put under its
        // name.
        make_folder(shared(), 0, 01777);  // like /tmp
        make_folder(home(), client_user, 0700);
        make_their_folder();
    }
    void TearDown() override {
        if (!base.empty()) fs::remove_all(base);
    }

    // Another user's folder, open to all, with files of theirs in it.
    void make_their_folder() {
        make_folder(theirs(), other_user, 0777);
        make_folder(theirs() / "0.1.0", other_user, 0777);
        make_file(theirs() / "0.1.0" / "package.part", other_user, "their bytes");
        make_file(theirs() / "notes.txt", other_user, "their notes");
    }

    fs::path shared() const { return base / "tmp"; }
    fs::path home() const { return base / "home"; }
    fs::path theirs() const { return base / "theirs"; }
    // The name the client's user has in the shared temporary folder.
    fs::path temp_root() const { return shared() / ("Quorvane-downloads-" + std::to_string(client_user)); }
    fs::path cache_root() const { return home() / ".cache" / "Quorvane-downloads"; }

    // Runs the download step as the client's user; its exit status, and
    // the folder the package went to in `folder`.
    int run_client(const quorvane::testing::PackageServer& server, fs::path& folder) {
        // The helper compares this hash both with the one the download reports and with one it
        // computes from the file on disk, so exit status 0 also vouches for the content.
        const auto hash = package_hash(
            {reinterpret_cast<const std::uint8_t*>(server.package().data()), server.package().size()});
        const fs::path output = base / "client-output";
        // setpriv replaces itself with the helper, so the status waited for is the helper's own.
        // Clearing the groups matters because root's supplementary groups would otherwise stay
        // with the process and could open folders to it.
        ChildProcess client({"setpriv", "--reuid=" + std::to_string(client_user),
                             "--regid=" + std::to_string(client_user), "--clear-groups", DOWNLOAD_STEP_HELPER,
                             server.url(), quorvane::testing::test_ca_path(), package_hash_hex(hash)},
                            {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=" + home().string(),
                             "TMPDIR=" + shared().string(), "XDG_CACHE_HOME=" + (home() / ".cache").string()},
                            output);
        // EXPECT and not ASSERT, as the fatal macros return without a value and cannot stand in a
        // function that returns int.
        EXPECT_TRUE(client.started());
        const int status = client.wait();
        // The helper ends the folder's name with a newline, which must go before the text can be
        // compared as a path.
        auto printed = quorvane::testing::read_file(output);
        while (!printed.empty() && printed.back() == '\n') printed.pop_back();
        folder = printed;
        return status;
    }

    fs::path base;
};

TEST_F(DownloadBesideAnotherUser, AnotherUsersFolderInTheWayNeitherStopsTheUpdateNorLosesTheirFiles) {
    struct Case {
        std::string name;
        std::function<void()> put_in_the_way;
    };
    // The first case moves theirs() itself into place, so that path is gone until the end of the
    // round. The third shows that owning the folder is not enough: one that others can write to is
    // passed over too.
    const std::vector<Case> cases = {
        {"their folder, open to all", [&] { fs::rename(theirs(), temp_root()); }},
        {"a link of theirs to their folder", [&] { make_link(temp_root(), theirs(), other_user); }},
        {"the client's own folder, but open to all, with their file inside",
         [&] {
             make_folder(temp_root(), client_user, 0777);
             make_file(temp_root() / "planted", other_user, "their plant");
         }},
    };
    const quorvane::testing::PackageServer server(package_bytes());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.put_in_the_way();
        // For the link, the files at risk are in the folder it points to, so that is the one to
        // compare.
        const fs::path in_the_way = fs::is_symlink(temp_root()) ? theirs() : temp_root();
        const auto before = snapshot(in_the_way);
        // symlink_status looks at the entry itself, so a link swapped for a real folder would be
        // noticed.
        const auto link_before = fs::symlink_status(temp_root()).type();

        fs::path folder;
        EXPECT_EQ(run_client(server, folder), 0);

        EXPECT_EQ(folder, cache_root() / "0.2.0") << "the client's own cache folder serves instead";
        EXPECT_EQ(snapshot(in_the_way), before) << "nothing of theirs was touched";
        EXPECT_EQ(fs::symlink_status(temp_root()).type(), link_before);
        EXPECT_FALSE(fs::exists(cache_root())) << "the client's own download was cleaned up";
        // On a link this removes the link alone and leaves theirs() standing. After the first case
        // it deletes the moved folder, which is why theirs() may have to be made again below.
        fs::remove_all(temp_root());
        fs::remove_all(home() / ".cache");
        if (!fs::exists(theirs())) make_their_folder();
    }
}

TEST_F(DownloadBesideAnotherUser, WhatStandsInPlaceOfThePartialFileOrRecordIsRemovedNeverFollowed) {
    struct Case {
        std::string name;
        std::string entry;  // in the version's folder
        std::function<void(const fs::path&)> put_there;
    };
    // In the client's own home, where the client may write: permissions would not stop a write
    // through the link, so only the client's own care keeps this file whole.
    const fs::path victim = home() / "victim";
    const std::vector<Case> cases = {
        {"a link to a file of the client's", "package.part",
         [&](const fs::path& at) { make_link(at, victim, client_user); }},
        {"a dangling link", "package.part",
         [&](const fs::path& at) { make_link(at, home() / "never-made", client_user); }},
        {"a pipe", "package.part",
         [&](const fs::path& at) {
             // Opening a pipe waits for the other end, so a client that opened it as its partial
             // file could hang. It is made by root and then handed to the client's user like the
             // other entries.
             ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
             ASSERT_EQ(::chown(at.c_str(), client_user, client_user), 0);
         }},
        {"a folder", "package.part", [&](const fs::path& at) { make_folder(at, client_user, 0700); }},
        {"a link in place of the record", "package.json",
         [&](const fs::path& at) { make_link(at, victim, client_user); }},
    };
    const quorvane::testing::PackageServer server(package_bytes());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written afresh each round, so damage from one case cannot show up as a failure of the
        // next.
        make_file(victim, client_user, "the client's own file");
        // Owned by the client and closed to others, so this folder is accepted and only the entry
        // inside it is out of order.
        make_folder(temp_root(), client_user, 0700);
        make_folder(temp_root() / "0.2.0", client_user, 0700);
        c.put_there(temp_root() / "0.2.0" / c.entry);

        fs::path folder;
        EXPECT_EQ(run_client(server, folder), 0);

        EXPECT_EQ(folder, temp_root() / "0.2.0");
        EXPECT_EQ(quorvane::testing::read_file(victim), "the client's own file")
            << "nothing written through it";
        // Creating a file through the dangling link would have made it at this path.
        EXPECT_FALSE(fs::exists(home() / "never-made"));
        // Asks about the entry itself, so even a dangling link left under this name would count as
        // not cleaned up.
        EXPECT_FALSE(fs::exists(fs::symlink_status(temp_root()))) << "the download was cleaned up";
        fs::remove_all(temp_root());
    }
}

}  // namespace
}  // namespace quorvane::updates
