// An update package: recognised by its first bytes and, as a ZIP archive
// on disk, checked and unpacked. Nothing may land outside the folder it is
// unpacked into, and no link may be made or followed.
#include <fstream>

#include "fuzz_support.hpp"
#include "updates/install/package_kind.hpp"
#include "updates/install/zip_extraction.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quorvane::fuzzing::require;
    const std::span<const std::uint8_t> bytes(data, size);
    (void)quorvane::updates::recognise_package(bytes);

    // The program opens archives only as the files its downloads leave;
    // this one lies outside the folder whose contents are checked.
    static const auto package = quorvane::fuzzing::scratch_folder("zip_package_input") / "package";
    {
        std::ofstream out(package, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        require(static_cast<bool>(out.flush()), "the input is written to its file");
    }
    auto archive = quorvane::updates::CheckedZipArchive::open_file(package);
    if (!archive) return 0;
    static const auto outer = quorvane::fuzzing::scratch_folder("zip_package");
    const auto folder = outer / "unpacked";
    std::error_code ignored;
    std::filesystem::remove_all(outer, ignored);
    std::filesystem::create_directories(folder);
    // A link beside the folder's contents: unpacking must not write through it.
    std::filesystem::create_directory_symlink(outer / "elsewhere", folder / "link");
    (void)archive->unpack_into(folder);
    std::filesystem::remove(folder / "link", ignored);
    require(quorvane::fuzzing::entries_outside(outer, folder).empty(), "nothing lands outside the folder");
    return 0;
}
