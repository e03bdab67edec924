// The per-user instance lock: held by one living process at a time, freed by
// the system when its holder dies, found at the same short place whatever the
// temporary folder.
#include <shell/instance_lock.hpp>

#include "quorvane/testing/scoped_environment.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using shell::platform::InstanceLock;

std::string test_identifier(const char* what) {
    return std::string("ru.quorvane.test-") + what + "-" + std::to_string(::getpid());
}

TEST(InstanceLock, OneHolderAtATime) {
    // A folder of the test's own, which it removes at the end.
    quorvane::testing::ScopedEnvironment environment;
    environment.unset("XDG_RUNTIME_DIR");
    const auto place = shell::platform::instance_place(test_identifier("one"));
    ASSERT_TRUE(place.has_value()) << place.error();
    auto first = InstanceLock::try_take(place->lock_name);
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(first->has_value());
    auto second = InstanceLock::try_take(place->lock_name);
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_FALSE(second->has_value()) << "a held lock must not be taken again";
    (*first)->release();
    auto third = InstanceLock::try_take(place->lock_name);
    ASSERT_TRUE(third.has_value());
    EXPECT_TRUE(third->has_value()) << "a released lock must be free";
    fs::remove_all(fs::path(place->lock_name).parent_path());
}

TEST(InstanceLock, AKilledHolderLeavesNothingStale) {
    // A folder of the test's own, which it removes at the end.
    quorvane::testing::ScopedEnvironment environment;
    environment.unset("XDG_RUNTIME_DIR");
    const auto place = shell::platform::instance_place(test_identifier("killed"));
    ASSERT_TRUE(place.has_value()) << place.error();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        auto lock = InstanceLock::try_take(place->lock_name);
        const char taken = lock && *lock ? 'y' : 'n';
        (void)!::write(ready[1], &taken, 1);
        ::pause();
        ::_exit(0);
    }
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 'y');
    auto while_alive = InstanceLock::try_take(place->lock_name);
    ASSERT_TRUE(while_alive.has_value());
    EXPECT_FALSE(while_alive->has_value());
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    auto after = InstanceLock::try_take(place->lock_name);
    ASSERT_TRUE(after.has_value()) << after.error();
    EXPECT_TRUE(after->has_value()) << "the lock of a killed holder must be free at once";
    ::close(ready[0]);
    ::close(ready[1]);
    fs::remove_all(fs::path(place->lock_name).parent_path());
}

TEST(InstancePlace, SameShortPlaceWhateverTheTemporaryFolder) {
    const auto identifier = test_identifier("place") + std::string(200, 'x');
    quorvane::testing::ScopedEnvironment environment;
    environment.unset("XDG_RUNTIME_DIR");
    std::optional<shell::platform::InstancePlace> first;
    for (const std::string& tmp : {std::string("/tmp"), "/var/tmp/" + std::string(150, 'd'), std::string()}) {
        environment.set("TMPDIR", tmp);
        auto place = shell::platform::instance_place(identifier);
        ASSERT_TRUE(place.has_value()) << place.error();
        EXPECT_LE(place->server_name.size(), 100u) << place->server_name;
        if (!first) first = *place;
        EXPECT_EQ(place->server_name, first->server_name);
        EXPECT_EQ(place->lock_name, first->lock_name);
    }
    struct stat info {};
    ASSERT_EQ(::stat(fs::path(first->lock_name).parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "the folder must be private";
    fs::remove_all(fs::path(first->lock_name).parent_path());
}

TEST(InstancePlace, RefusesAFolderOthersCanEnter) {
    const auto identifier = test_identifier("open");
    quorvane::testing::ScopedEnvironment environment;
    environment.unset("XDG_RUNTIME_DIR");
    const auto place = shell::platform::instance_place(identifier);
    ASSERT_TRUE(place.has_value()) << place.error();
    const auto folder = fs::path(place->lock_name).parent_path();
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const auto refused = shell::platform::instance_place(identifier);
    EXPECT_FALSE(refused.has_value());
    fs::remove_all(folder);
}

}  // namespace
