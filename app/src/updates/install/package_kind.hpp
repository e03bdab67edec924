#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace quorvane::updates {

enum class PackageKind {
    ZipArchive,    // holds the installer
    Executable,    // an NSIS setup program
    CompoundFile,  // a Windows Installer package
};

// Recognises a package by its first bytes, trying the archive forms first,
// then the executable, then the compound file.
std::optional<PackageKind> recognise_package(std::span<const std::uint8_t> package);

}  // namespace quorvane::updates
