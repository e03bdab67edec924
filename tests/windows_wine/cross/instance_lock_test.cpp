// One instance per user on Windows: the pipe is named from a secret key of
// the user's own, the mutex from the session and the user's security
// identifier, and the lock is held across processes until its holder
// releases it or dies, however it dies.
#include "temporary_folder_test.hpp"
#include "windows_process.hpp"

#include <shell/instance_lock.hpp>
#include <shell/platform.hpp>

#include <gtest/gtest.h>

#include <windows.h>
// Declarations that need windows.h first.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace windows_testing;
using shell::platform::InstanceLock;

std::string fresh_lock_name() {
    std::random_device random;
    return "Local\\ru.quorvane.test-" + std::to_string(random()) + "-" + std::to_string(random());
}

// The probe's verdict on the lock from another process: 0 taken, 1 held.
std::optional<unsigned long> probe(const std::string& lock_name) {
    return run(
        L"\"" + (own_folder() / L"instance_lock_probe.exe").wstring() + L"\" \"" + widen(lock_name) + L"\"",
        20s);
}

class InstancePlace : public TemporaryFolderTest {
protected:
    InstancePlace() : TemporaryFolderTest("instance-place") {}
};

std::string key_of(const std::string& server_name) {
    const std::string prefix = "ru.quorvane.desktop-";
    return server_name.starts_with(prefix) ? server_name.substr(prefix.size()) : std::string();
}

std::string read_whole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The pipe is named from a random key of the user's own, not from anything
// another session can look up; the mutex stays in the session's namespace.
TEST_F(InstancePlace, NamesThePipeFromARandomKeyKeptInTheUsersOwnFolder) {
    const std::string user = shell::platform::user_identity();
    EXPECT_TRUE(std::regex_match(user, std::regex("S-1-5-21(-[0-9]+)+"))) << user;
    const auto place = shell::platform::instance_place("ru.quorvane.desktop", base / "data");
    ASSERT_TRUE(place) << place.error();
    EXPECT_EQ(place->lock_name, "Local\\ru.quorvane.desktop-" + user);
    const std::string key = key_of(place->server_name);
    EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{32}"))) << place->server_name;
    EXPECT_EQ(place->server_name.find(user), std::string::npos);
    EXPECT_EQ(read_whole(base / "data" / "instance-key"), key);

    // Every later start finds the same name, whatever its temporary folder.
    point_temp_at(base);
    const auto again = shell::platform::instance_place("ru.quorvane.desktop", base / "data");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->server_name, place->server_name);
    EXPECT_EQ(again->lock_name, place->lock_name);

    // Another profile gets another key: nothing about the name is predictable.
    const auto elsewhere = shell::platform::instance_place("ru.quorvane.desktop", base / "other");
    ASSERT_TRUE(elsewhere) << elsewhere.error();
    EXPECT_NE(elsewhere->server_name, place->server_name);
    EXPECT_EQ(elsewhere->lock_name, place->lock_name);
}

// Whom a file's access list lets in: the security identifiers of its
// entries that allow access.
std::vector<std::string> allowed_in(const std::filesystem::path& file) {
    std::vector<std::string> allowed;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    if (GetNamedSecurityInfoW(file.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return {"<unreadable>"};
    if (dacl == nullptr) allowed.push_back("<everyone: no access list>");
    ACL_SIZE_INFORMATION size{};
    if (dacl != nullptr && GetAclInformation(dacl, &size, sizeof size, AclSizeInformation)) {
        for (DWORD i = 0; i < size.AceCount; ++i) {
            void* entry = nullptr;
            if (!GetAce(dacl, i, &entry) || static_cast<ACE_HEADER*>(entry)->AceType != ACCESS_ALLOWED_ACE_TYPE)
                continue;
            wchar_t* sid = nullptr;
            if (ConvertSidToStringSidW(reinterpret_cast<PSID>(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart),
                                       &sid)) {
                allowed.push_back(narrow(sid));
                LocalFree(sid);
            }
        }
    }
    LocalFree(descriptor);
    return allowed;
}

// The key file lets in the user and the operating system itself (Wine
// always shows SYSTEM, which Windows never keeps out), and nobody else; a
// file made without care in the same folder lets others in, so the check
// sees the difference.
TEST_F(InstancePlace, OnlyTheUserMayReadTheKey) {
    const auto place = shell::platform::instance_place("ru.quorvane.desktop", base);
    ASSERT_TRUE(place) << place.error();
    const std::string user = shell::platform::user_identity();
    const std::string system = "S-1-5-18";
    const auto key = allowed_in(base / "instance-key");
    EXPECT_NE(std::find(key.begin(), key.end(), user), key.end()) << "the user cannot read the key";
    for (const auto& sid : key) EXPECT_TRUE(sid == user || sid == system) << sid << " may read the key";

    std::ofstream(base / "plain.txt") << "anyone";
    const auto plain = allowed_in(base / "plain.txt");
    EXPECT_TRUE(std::any_of(plain.begin(), plain.end(), [&](const auto& sid) { return sid != user && sid != system; }))
        << "a plain file shows no other reader here: the check above could not fail";
}

TEST_F(InstancePlace, ADamagedKeyIsMadeAnew) {
    std::filesystem::create_directories(base);
    for (const std::string& damaged : {std::string(), std::string("not a key"), std::string(32, 'G'),
                                      std::string(40, 'a')}) {
        {
            std::ofstream out(base / "instance-key", std::ios::binary | std::ios::trunc);
            out << damaged;
        }
        const auto place = shell::platform::instance_place("ru.quorvane.desktop", base);
        ASSERT_TRUE(place) << place.error();
        const std::string key = key_of(place->server_name);
        EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{32}"))) << "from " << damaged;
        EXPECT_EQ(read_whole(base / "instance-key"), key);
    }
}

TEST_F(InstancePlace, NeedsAFolderOfTheUsersOwn) {
    EXPECT_FALSE(shell::platform::instance_place("ru.quorvane.desktop", std::filesystem::path()));
}

TEST(InstanceLock, IsHeldAgainstOtherProcessesUntilReleased) {
    const std::string name = fresh_lock_name();
    auto lock = InstanceLock::try_take(name);
    ASSERT_TRUE(lock) << lock.error();
    ASSERT_TRUE(*lock);
    EXPECT_EQ(probe(name), 1ul);
    EXPECT_EQ(probe(fresh_lock_name()), 0ul);  // another application's lock
    (*lock)->release();
    EXPECT_EQ(probe(name), 0ul);
    // Released by the probe's end, so this process can take it again.
    auto again = InstanceLock::try_take(name);
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(*again);
}

TEST(InstanceLock, OfAKilledHolderIsFree) {
    const std::string name = fresh_lock_name();
    std::wstring line =
        L"\"" + (own_folder() / L"instance_lock_probe.exe").wstring() + L"\" \"" + widen(name) + L"\" 60000";
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION holder{};
    ASSERT_TRUE(
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &holder));
    CloseHandle(write_end);
    CloseHandle(holder.hThread);
    char said[5] = {};
    DWORD read = 0;
    ReadFile(read_end, said, 4, &read, nullptr);
    CloseHandle(read_end);
    EXPECT_EQ(std::string(said, read), "held");

    auto while_held = InstanceLock::try_take(name);
    ASSERT_TRUE(while_held) << while_held.error();
    EXPECT_FALSE(*while_held);

    TerminateProcess(holder.hProcess, 9);
    WaitForSingleObject(holder.hProcess, 20000);
    CloseHandle(holder.hProcess);
    auto after = InstanceLock::try_take(name);
    ASSERT_TRUE(after) << after.error();
    EXPECT_TRUE(*after);
}

}  // namespace
