// One instance per user on Windows: the instance key carries the user's
// security identifier, and the lock is held across processes until its
// holder releases it or dies, however it dies.
#include "windows_process.hpp"

#include <shell/instance_lock.hpp>
#include <shell/platform.hpp>

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <random>
#include <regex>
#include <string>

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

TEST(InstanceLock, KeysTheInstanceByTheUsersSecurityIdentifier) {
    const std::string user = shell::platform::user_identity();
    EXPECT_TRUE(std::regex_match(user, std::regex("S-1-5-21(-[0-9]+)+"))) << user;
    const auto place = shell::platform::instance_place("ru.quorvane.desktop");
    ASSERT_TRUE(place) << place.error();
    EXPECT_EQ(place->lock_name, "Local\\ru.quorvane.desktop-" + user);
    EXPECT_EQ(place->server_name, "ru.quorvane.desktop-" + user);
    // Whatever a launch sets as its temporary folder.
    const auto saved_temp = shell::platform::environment("TEMP");
    SetEnvironmentVariableW(L"TEMP", L"C:\\elsewhere");
    const auto again = shell::platform::instance_place("ru.quorvane.desktop");
    SetEnvironmentVariableW(L"TEMP", saved_temp ? widen(*saved_temp).c_str() : nullptr);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->lock_name, place->lock_name);
    EXPECT_EQ(again->server_name, place->server_name);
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
