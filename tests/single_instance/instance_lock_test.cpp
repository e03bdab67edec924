// The per-user instance lock: held by one living process at a time, freed by
// the system when its holder dies, found at the same short place whatever the
// temporary folder.
#include <shell/instance_lock.hpp>

#include "quorvane/testing/scoped_environment.hpp"
#include "quorvane/testing/temp_folder.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using shell::platform::InstanceLock;

// The process id keeps test runs at the same time apart, and the word passed in separates the
// tests of one run, for example "ru.quorvane.test-one-4242".
std::string test_identifier(const char* what) {
    return std::string("ru.quorvane.test-") + what + "-" + std::to_string(::getpid());
}

// Both attempts come from one process, so the lock has to conflict between two handles and not
// only between two processes. The result has two layers: the outer one reports an error, the inner
// one is empty when somebody else holds the lock.
TEST(InstanceLock, OneHolderAtATime) {
    // A folder of the test's own, which it removes at the end.
    quorvane::testing::ScopedEnvironment environment;
    // The places this file expects, a name under /tmp or a folder below the one passed in, are
    // those used while this variable is unset.
    environment.unset("XDG_RUNTIME_DIR");
    TempFolder own;
    const auto place = shell::platform::instance_place(test_identifier("one"), own.path());
    ASSERT_TRUE(place.has_value()) << place.error();
    auto first = InstanceLock::try_take(place->lock_name);
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(first->has_value());
    auto second = InstanceLock::try_take(place->lock_name);
    ASSERT_TRUE(second.has_value()) << second.error();
    // A held lock is an ordinary answer, so the outer result still succeeds and only the inner one
    // is empty.
    EXPECT_FALSE(second->has_value()) << "a held lock must not be taken again";
    (*first)->release();
    // The first handle still exists here; release() alone has to free the lock, without the
    // destructor.
    auto third = InstanceLock::try_take(place->lock_name);
    ASSERT_TRUE(third.has_value());
    EXPECT_TRUE(third->has_value()) << "a released lock must be free";
    // The lock's folder can lie under /tmp, outside the temporary folder, so it is removed
    // separately.
    fs::remove_all(fs::path(place->lock_name).parent_path());
}

// A child takes the lock, reports through a pipe and sleeps. The parent finds the lock held, kills
// the child and takes the lock itself. SIGKILL leaves the child no chance to clean up, so only the
// system can have freed it.
TEST(InstanceLock, AKilledHolderLeavesNothingStale) {
    // A folder of the test's own, which it removes at the end.
    quorvane::testing::ScopedEnvironment environment;
    environment.unset("XDG_RUNTIME_DIR");
    TempFolder own;
    const auto place = shell::platform::instance_place(test_identifier("killed"), own.path());
    ASSERT_TRUE(place.has_value()) << place.error();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Taken after the fork, so the parent does not inherit a descriptor that could keep the
        // lock alive once the child is dead.
        auto lock = InstanceLock::try_take(place->lock_name);
        // The first test rules out an error, the second a lock that is already held; only a lock
        // really taken reports 'y'.
        const char taken = lock && *lock ? 'y' : 'n';
        (void)!::write(ready[1], &taken, 1);
        ::pause();
        ::_exit(0);
    }
    char taken = 0;
    // Blocks until the child has made its attempt, so the next try cannot run ahead of it.
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 'y');
    auto while_alive = InstanceLock::try_take(place->lock_name);
    ASSERT_TRUE(while_alive.has_value());
    EXPECT_FALSE(while_alive->has_value());
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // waitpid has returned, so the holder is gone and a single attempt must do, with no retry or
    // delay.
    auto after = InstanceLock::try_take(place->lock_name);
    ASSERT_TRUE(after.has_value()) << after.error();
    EXPECT_TRUE(after->has_value()) << "the lock of a killed holder must be free at once";
    ::close(ready[0]);
    ::close(ready[1]);
    fs::remove_all(fs::path(place->lock_name).parent_path());
}

// The identifier alone is longer than 200 characters, so a server name of at most 100 cannot
// contain it whole. That limit also stays under the 108 bytes Linux gives a Unix socket path.
TEST(InstancePlace, SameShortPlaceWhateverTheTemporaryFolder) {
    const auto identifier = test_identifier("place") + std::string(200, 'x');
    TempFolder own;
    quorvane::testing::ScopedEnvironment environment;
    environment.unset("XDG_RUNTIME_DIR");
    std::optional<shell::platform::InstancePlace> first;
    // An ordinary folder, one of 159 characters and an empty value; the first round sets the place
    // that the later rounds must repeat.
    for (const std::string& tmp : {std::string("/tmp"), "/var/tmp/" + std::string(150, 'd'), std::string()}) {
        environment.set("TMPDIR", tmp);
        auto place = shell::platform::instance_place(identifier, own.path());
        ASSERT_TRUE(place.has_value()) << place.error();
        EXPECT_LE(place->server_name.size(), 100u) << place->server_name;
        if (!first) first = *place;
        EXPECT_EQ(place->server_name, first->server_name);
        EXPECT_EQ(place->lock_name, first->lock_name);
    }
    struct stat info {};
    // No lock is taken in this test, so the folder has to exist from instance_place alone.
    ASSERT_EQ(::stat(fs::path(first->lock_name).parent_path().c_str(), &info), 0);
    // The mask keeps the group and other bits: 0700 leaves 0, while 0750 would leave 050.
    EXPECT_EQ(info.st_mode & 077, 0u) << "the folder must be private";
    fs::remove_all(fs::path(first->lock_name).parent_path());
}

// Anyone may create the shared name in /tmp first. Whatever is there, the
// client still starts and meets its other starts in a private folder of the
// user's own, where nobody else can be first.
TEST(InstancePlace, FallsBackToAPrivateFolderOfTheUsersOwnWhenTheSharedOneIsNotOurs) {
    // prepare occupies the shared path and may use the second path, which does not exist yet, as a
    // link target. It returns false when the situation could not be set up.
    struct Case {
        const char* what;
        std::function<bool(const fs::path& shared, const fs::path& elsewhere)> prepare;
    };
    const std::vector<Case> cases = {
        {"a folder of ours that others can enter",
         [](const fs::path& shared, const fs::path&) {
             // The umask takes bits away from the mode given to mkdir but not from chmod, so the
             // open mode is set in a second step.
             return ::mkdir(shared.c_str(), 0700) == 0 && ::chmod(shared.c_str(), 0777) == 0;
         }},
        {"a folder of ours that others can read",
         [](const fs::path& shared, const fs::path&) {
             return ::mkdir(shared.c_str(), 0700) == 0 && ::chmod(shared.c_str(), 0750) == 0;
         }},
        {"a link to a private folder",
         [](const fs::path& shared, const fs::path& elsewhere) {
             // The target would pass a check of type, owner and mode, so only a look at the link
             // itself can turn it down.
             return ::mkdir(elsewhere.c_str(), 0700) == 0 && ::symlink(elsewhere.c_str(), shared.c_str()) == 0;
         }},
        {"a dangling link",
         [](const fs::path& shared, const fs::path& elsewhere) {
             return ::symlink(elsewhere.c_str(), shared.c_str()) == 0;
         }},
        {"a plain file",
         [](const fs::path& shared, const fs::path&) {
             const int fd = ::open(shared.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
             return fd >= 0 && ::close(fd) == 0;
         }},
        {"another user's private folder",
         [](const fs::path& shared, const fs::path&) {
             // Giving a folder to another user takes root; for anyone else this stops before it
             // creates anything.
             return ::geteuid() == 0 && ::mkdir(shared.c_str(), 0700) == 0 && ::chown(shared.c_str(), 65534, 65534) == 0;
         }},
    };
    quorvane::testing::ScopedEnvironment environment;
    environment.unset("XDG_RUNTIME_DIR");
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets a number and so a shared name of its own, untouched by the case before.
        const auto identifier = test_identifier("taken") + "-" + std::to_string(++n);
        // Must be spelled just as instance_place builds it; otherwise prepare would occupy a name
        // that nobody asks for and the fallback would not be reached.
        const fs::path shared = "/tmp/" + identifier + "-" + shell::platform::user_identity();
        TempFolder own;
        TempFolder scratch;
        if (!c.prepare(shared, scratch.path() / "elsewhere")) {
            fs::remove_all(shared);
            // Only the case that needs root may be passed over; any other failed preparation
            // counts as a test failure, and the loop goes on.
            if (std::string(c.what) == "another user's private folder" && ::geteuid() != 0) continue;
            ADD_FAILURE() << "could not prepare " << c.what;
            continue;
        }
        const auto place = shell::platform::instance_place(identifier, own.path() / "data");
        ASSERT_TRUE(place.has_value()) << c.what << ": " << place.error();
        const fs::path folder = fs::path(place->lock_name).parent_path();
        EXPECT_EQ(folder, own.path() / "data" / "instance") << c.what;
        EXPECT_EQ(fs::path(place->server_name).parent_path(), folder) << c.what;
        struct stat info {};
        // lstat does not follow links, so the check below proves a real folder and not a link to
        // one.
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0) << c.what;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << c.what;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << c.what;
        EXPECT_EQ(info.st_uid, ::getuid()) << c.what;
        // Every start finds the same place, and the lock there still works.
        const auto again = shell::platform::instance_place(identifier, own.path() / "data");
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->server_name, place->server_name) << c.what;
        auto first = InstanceLock::try_take(place->lock_name);
        ASSERT_TRUE(first.has_value() && first->has_value()) << c.what;
        auto second = InstanceLock::try_take(again->lock_name);
        ASSERT_TRUE(second.has_value());
        EXPECT_FALSE(second->has_value()) << c.what;
        // Nothing was created inside what someone else put there.
        EXPECT_FALSE(fs::exists(scratch.path() / "elsewhere" / (identifier + ".lock"))) << c.what;
        // For a link this removes the link itself and leaves its target to the scratch folder.
        fs::remove_all(shared);
    }
}

// Both candidates are spoiled: the shared name is a dangling link and the fallback folder is open
// to everyone. The answer must then be an error, not a place that others can enter.
TEST(InstancePlace, AFolderOfTheUsersOwnThatOthersCanEnterIsNotUsedEither) {
    const auto identifier = test_identifier("own-open");
    const fs::path shared = "/tmp/" + identifier + "-" + shell::platform::user_identity();
    quorvane::testing::ScopedEnvironment environment;
    environment.unset("XDG_RUNTIME_DIR");
    TempFolder own;
    ASSERT_EQ(::symlink("/nonexistent", shared.c_str()), 0);
    // The name "instance" has to match the subfolder the fallback uses, or the open mode would be
    // set on a folder that plays no part.
    fs::create_directories(own.path() / "instance");
    ASSERT_EQ(::chmod((own.path() / "instance").c_str(), 0777), 0);
    EXPECT_FALSE(shell::platform::instance_place(identifier, own.path()).has_value());
    // Without a folder of the user's own there is nowhere left to meet.
    EXPECT_FALSE(shell::platform::instance_place(identifier, fs::path()).has_value());
    fs::remove(shared);
}

}  // namespace
