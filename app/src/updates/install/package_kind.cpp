#include "updates/install/package_kind.hpp"

#include <algorithm>
#include <array>

namespace quorvane::updates {
namespace {

template <std::size_t N>
bool starts_with(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& prefix) {
    return bytes.size() >= N && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool is_zip_archive(std::span<const std::uint8_t> bytes) {
    // Local file header, empty archive (end of central directory) and the
    // data-descriptor marker that begins a spanned archive...
    constexpr std::array<std::array<std::uint8_t, 4>, 3> four_byte_forms = {{
        {0x50, 0x4B, 0x03, 0x04},
        {0x50, 0x4B, 0x05, 0x06},
        {0x50, 0x4B, 0x07, 0x08},
    }};
    // ...and the marker of a spanned archive that fits on one disk.
    constexpr std::array<std::uint8_t, 8> spanned = {0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04};
    return std::any_of(four_byte_forms.begin(), four_byte_forms.end(),
                       [&](const auto& form) { return starts_with(bytes, form); }) ||
           starts_with(bytes, spanned);
}

}  // namespace

std::optional<PackageKind> recognise_package(std::span<const std::uint8_t> package) {
    constexpr std::array<std::uint8_t, 2> executable = {0x4D, 0x5A};
    constexpr std::array<std::uint8_t, 8> compound_file = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (is_zip_archive(package)) return PackageKind::ZipArchive;
    if (starts_with(package, executable)) return PackageKind::Executable;
    if (starts_with(package, compound_file)) return PackageKind::CompoundFile;
    return std::nullopt;
}

}  // namespace quorvane::updates
