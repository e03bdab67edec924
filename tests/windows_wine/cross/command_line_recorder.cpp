// Stands in for an installer or msiexec: writes the command line it was
// started with, as UTF-8, to the file named by HANDOFF_RECORD. The record
// appears in one rename, so a reader never sees half of it.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

int wmain() {
    wchar_t record[MAX_PATH * 2];
    const DWORD length = GetEnvironmentVariableW(L"HANDOFF_RECORD", record, MAX_PATH * 2);
    if (length == 0 || length >= MAX_PATH * 2) return 2;
    const std::wstring target(record, length);
    const std::wstring partial = target + L".partial";

    const wchar_t* line = GetCommandLineW();
    const int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8.data(), size, nullptr, nullptr);
    utf8.pop_back();  // the terminating NUL

    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok || written != utf8.size()) return 4;
    return MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}
