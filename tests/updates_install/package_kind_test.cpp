#include "updates/install/package_kind.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "prepare_downloaded.hpp"
#include "test_files.hpp"

namespace quorvane::updates {
namespace {

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// What a package's first bytes make of it, and what preparing the file it
// was downloaded to then leaves in a new update folder: a setup program, a Windows Installer
// package, an attempt at an archive (none of these bytes is a whole one),
// or a refusal that makes no folder at all.
TEST(PackageKind, ReadFromTheFirstBytesDecidesTheInstallerPrepared) {
    using enum PackageKind;
    const std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    const std::vector<std::pair<std::string, std::optional<PackageKind>>> cases = {
        {std::string("PK\x03\x04", 4), ZipArchive},
        {std::string("PK\x03\x04rest of an archive", 22), ZipArchive},
        {std::string("PK\x05\x06", 4), ZipArchive},
        {std::string("PK\x07\x08", 4), ZipArchive},
        {std::string("PK00PK\x03\x04", 8), ZipArchive},
        {std::string("PK00PK\x03\x04more", 12), ZipArchive},
        {std::string("PK\x03", 3), std::nullopt},      // too short for any archive form
        {std::string("PK\x01\x02", 4), std::nullopt},  // central directory is no start
        {std::string("PK00PK\x03", 7), std::nullopt},  // spanned form cut short
        {std::string("PK00PK\x05\x06", 8), std::nullopt},
        {"MZ", Executable},
        {std::string("MZ\x90\x00", 4), Executable},
        {std::string("MZ\x90\x00 a setup program", 20), Executable},
        {"Mz", std::nullopt},
        {ole, CompoundFile},
        {ole + "body", CompoundFile},
        {ole + " msi", CompoundFile},
        {ole.substr(0, 7), std::nullopt},
        {"", std::nullopt},
        {"M", std::nullopt},
        {"P", std::nullopt},
        {"%PDF-1.7", std::nullopt},
        {"%PDF-1.7 ...", std::nullopt},
        {"#!/bin/sh", std::nullopt},
    };
    for (const auto& [package, kind] : cases) {
        SCOPED_TRACE(::testing::PrintToString(package));
        EXPECT_EQ(recognise_package(bytes_of(package)), kind);

        const testing::TempDir temp;
        const auto installer = testing::prepare_downloaded(bytes_of(package), temp.path());
        const auto folders = testing::folder_entries(temp.path());
        if (kind == Executable || kind == CompoundFile) {
            ASSERT_TRUE(installer.has_value()) << installer.error().text;
            ASSERT_EQ(folders.size(), 1u);
            EXPECT_TRUE(std::regex_match(folders[0], std::regex("Quorvane-0\\.2\\.0-updater-[A-Za-z0-9]{6}")))
                << folders[0];
            const bool nsis = kind == Executable;
            EXPECT_EQ(installer->kind, nsis ? InstallerKind::Nsis : InstallerKind::WindowsInstaller);
            const std::string name = nsis ? "Quorvane-0.2.0-installer.exe" : "Quorvane-0.2.0-installer.msi";
            EXPECT_EQ(installer->path, temp / folders[0] / name);
            EXPECT_EQ(testing::folder_entries(temp / folders[0]), std::vector<std::string>{name});
            EXPECT_EQ(testing::read_file(installer->path), package);
        } else if (kind == ZipArchive) {
            ASSERT_FALSE(installer.has_value());
            EXPECT_EQ(installer.error().kind, UpdateErrorKind::Archive);
            EXPECT_EQ(folders, std::vector<std::string>{});
        } else {
            ASSERT_FALSE(installer.has_value());
            EXPECT_EQ(installer.error().kind, UpdateErrorKind::PackageFormat);
            EXPECT_EQ(installer.error().text, "invalid updater binary format");
            EXPECT_EQ(folders, std::vector<std::string>{});
        }
    }
}

}  // namespace
}  // namespace quorvane::updates
