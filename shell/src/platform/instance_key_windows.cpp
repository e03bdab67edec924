/*
 * Keeps a random key in a file and returns the same key to every start that finds it there.
 * instance_key loops over reading and writing: a valid stored key is returned, otherwise a new one
 * is written and the file is read again. Because the result is always what was read back, starts
 * that race each other agree on the key that reached the file first. The write goes through a
 * temporary file and a rename, so a reader never meets half a key.
 */
#ifdef _WIN32

#include "instance_key_windows.hpp"

#include "windows_text.hpp"

// sddl.h and ntsecapi.h need the declarations of windows.h.
#include <ntsecapi.h>
#include <sddl.h>

#ifdef _MSC_VER
#pragma comment(lib, "advapi32.lib")
#endif

#include <array>
#include <chrono>
#include <optional>
#include <thread>

namespace shell::platform {
namespace {

// Counted in hexadecimal digits, so 32 stands for 16 random bytes.
constexpr std::size_t key_length = 32;

// The default reads the last error at the call; callers that clean up first save the code and pass
// it in.
std::string error_text(const char* what, DWORD error = GetLastError()) {
    return std::string(what) + " failed with error " + std::to_string(error);
}

// Accepts exactly what random_hex produces for a key: upper-case digits, a trailing line break or
// a wrong length make the stored text invalid.
bool is_key(const std::string& text) {
    if (text.size() != key_length) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Takes a count of bytes, at most 64, and returns twice as many digits, high half first: the byte
// 0x3f becomes "3f".
std::expected<std::string, std::string> random_hex(std::size_t bytes) {
    std::array<unsigned char, 64> random{};
    if (bytes > random.size() || !RtlGenRandom(random.data(), static_cast<ULONG>(bytes)))
        return std::unexpected(error_text("RtlGenRandom"));
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes; ++i) {
        text += digits[random[i] >> 4];
        text += digits[random[i] & 0xf];
    }
    return text;
}

// The key file's content; nothing when there is no file yet.
std::expected<std::optional<std::string>, std::string> read_key(const std::filesystem::path& file) {
    // The sharing flags let other starts read, rename or delete the file while this handle is
    // open, but not write into it.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Only a missing file counts as "no key yet". A missing folder gives a different code and
        // is an error, so instance_key creates the folder beforehand.
        if (error == ERROR_FILE_NOT_FOUND) return std::optional<std::string>();
        return std::unexpected(error_text("opening the instance key", error));
    }
    // One byte more than a key needs: a longer file then yields 33 characters and fails is_key,
    // instead of passing as its first 32.
    std::string content(key_length + 1, '\0');
    DWORD read = 0;
    const BOOL ok = ReadFile(handle, content.data(), static_cast<DWORD>(content.size()), &read, nullptr);
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (!ok) return std::unexpected(error_text("reading the instance key", error));
    content.resize(read);
    return std::optional<std::string>(std::move(content));
}

// Writes a new key beside `file` with an access list that names the user
// alone (inherited entries are cut off), then moves it into place: whole or
// not at all. Replaces an existing file only when asked to.
std::expected<void, std::string> write_key(const std::filesystem::path& file, const std::string& user_sid,
                                           const std::string& key, bool replace) {
    // P shuts out inherited entries, and the single allow entry grants full file access (FA) to
    // the given identifier.
    const std::wstring sddl = L"D:P(A;;FA;;;" + widen(user_sid) + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return std::unexpected(error_text("describing the instance key's access"));
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    // Six bytes give 12 digits. Together with CREATE_NEW below, they keep two simultaneous starts
    // from writing into the same temporary file.
    auto suffix = random_hex(6);
    if (!suffix) {
        LocalFree(descriptor);
        return std::unexpected(suffix.error());
    }
    const std::filesystem::path fresh = file.wstring() + L"-" + widen(*suffix) + L".new";
    HANDLE handle =
        CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Read before LocalFree can change it; the descriptor is needed only while the file is being
    // created.
    const DWORD create_error = GetLastError();
    LocalFree(descriptor);
    if (handle == INVALID_HANDLE_VALUE)
        return std::unexpected(error_text("creating the instance key", create_error));
    DWORD written = 0;
    // A short write counts as failure, and the flush puts the content on disk before the move
    // gives it the final name.
    const BOOL ok = WriteFile(handle, key.data(), static_cast<DWORD>(key.size()), &written, nullptr) &&
                    written == key.size() && FlushFileBuffers(handle);
    const DWORD write_error = GetLastError();
    CloseHandle(handle);
    if (!ok) {
        DeleteFileW(fresh.c_str());
        return std::unexpected(error_text("writing the instance key", write_error));
    }
    // Without the replace flag the move fails if the file exists, and that is what lets the first
    // start win.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(fresh.c_str(), file.c_str(), flags)) {
        const DWORD error = GetLastError();
        DeleteFileW(fresh.c_str());
        // Another start made the key first: that one is the user's key.
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return {};
        return std::unexpected(error_text("storing the instance key", error));
    }
    return {};
}

}  // namespace

// The returned error is readable text. A first start normally takes two passes: one finds no file
// and writes the key, the next reads it back and returns it.
std::expected<std::string, std::string> instance_key(const std::filesystem::path& file,
                                                     const std::string& user_sid) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error)
        return std::unexpected("cannot create " + narrow(file.parent_path().wstring()) + ": " +
                               error.message());
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto stored = read_key(file);
        if (!stored) return std::unexpected(stored.error());
        if (*stored && is_key(**stored)) return **stored;
        // No key yet, or a damaged one: make one. A damaged file is replaced;
        // a missing one is created only if no other start made it meanwhile.
        auto key = random_hex(key_length / 2);
        if (!key) return std::unexpected(key.error());
        // Success does not mean that this key was stored, since write_key also succeeds when
        // another start was faster; hence the next pass reads the file again.
        if (auto written = write_key(file, user_sid, *key, stored->has_value()); !written)
            return std::unexpected(written.error());
        // Waits 0, 20 and 40 ms after the three passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(attempt * 20));
    }
    return std::unexpected("the instance key in " + narrow(file.wstring()) + " cannot be made to last");
}

}  // namespace shell::platform

#endif
