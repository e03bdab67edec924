/*
 * Gives the Windows tests UTF-8 conversion, scratch folders and bounded control of child
 * processes. Text crosses between UTF-8 and UTF-16 through one pair of converters, which the
 * folder and argument helpers reuse. The two waiting helpers take a time limit and return an empty
 * optional when it passes, so a stuck program cannot hang a test.
 */
#include "windows_process.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <fstream>
#include <iterator>
#include <random>
#include <thread>

namespace windows_testing {

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The first call only measures. The explicit size means no terminator is counted: the 4 bytes
    // of "Ив" give 2.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::filesystem::path own_folder() {
    // 32768 units hold the longest extended Windows path with its terminator. The returned length
    // leaves the terminator out, so the resize drops it and the unused tail.
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return std::filesystem::path(path).parent_path();
}

std::filesystem::path fresh_folder(const std::string& name) {
    std::random_device random;
    // The random suffix keeps runs that pass the same name apart.
    const auto folder = std::filesystem::temp_directory_path() / widen(name + "-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    return folder;
}

std::optional<unsigned long> run(const std::wstring& command_line, std::chrono::milliseconds limit) {
    // CreateProcessW may write into the command line buffer, so it gets a copy and not the
    // caller's string.
    std::wstring writable = command_line;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return std::nullopt;
    CloseHandle(process.hThread);
    std::optional<unsigned long> status;
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0) {
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code)) status = code;
    } else {
        // The status stays empty after a timeout, so callers never see 99 as an exit code.
        TerminateProcess(process.hProcess, 99);
    }
    CloseHandle(process.hProcess);
    return status;
}

std::optional<std::string> wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        if (std::filesystem::exists(path, error)) {
            // Just after a program renamed it into place, Wine may still
            // refuse to share it for a moment: try again rather than read
            // nothing.
            std::ifstream in(path, std::ios::binary);
            // A file that opens but holds nothing returns an empty string, which differs from the
            // empty optional of a timeout.
            if (in) return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

std::vector<std::string> split_by_system(const std::string& command_line) {
    int count = 0;
    LPWSTR* parts = CommandLineToArgvW(widen(command_line).c_str(), &count);
    std::vector<std::string> arguments;
    if (parts == nullptr) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(narrow(parts[i]));
    // The pointers and their strings share one block, so a single LocalFree releases them after
    // the copies are made.
    LocalFree(parts);
    return arguments;
}

}  // namespace windows_testing
