// print_executable_path <output file>: writes the program's own file, as the
// platform layer finds it, in UTF-8.
#include <shell/platform.hpp>

#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    const auto arguments = shell::platform::program_arguments(argc, argv);
    if (arguments.size() != 2) return 2;
    const auto path = shell::platform::executable_path();
    if (!path) return 3;
    std::ofstream out(std::filesystem::path(std::u8string(arguments[1].begin(), arguments[1].end())),
                      std::ios::binary);
    const auto text = path->u8string();
    out.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size()));
    out.close();
    return out ? 0 : 4;
}
