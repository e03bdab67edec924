/*
 * Returns the program's arguments as strings, the program name included; an empty list means they
 * could not be obtained.
 */
#include <shell/platform.hpp>

#ifdef _WIN32
#include "windows_text.hpp"

#include <shellapi.h>

#ifdef _MSC_VER
#pragma comment(lib, "shell32.lib")
#endif
#endif

namespace shell::platform {

#ifdef _WIN32
// Ignores main's arguments, which arrive in the process's code page, and splits the UTF-16 command
// line instead.
std::vector<std::string> program_arguments(int, char**) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return {};
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) arguments.push_back(narrow(wide[i]));
    // The array and its strings are one block, released by this single call.
    LocalFree(wide);
    return arguments;
}
#else
std::vector<std::string> program_arguments(int argc, char** argv) {
    if (argc <= 0 || argv == nullptr) return {};
    return std::vector<std::string>(argv, argv + argc);
}
#endif

}  // namespace shell::platform
