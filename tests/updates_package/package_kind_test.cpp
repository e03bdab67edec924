/*
 * Feeds short byte strings to recognise_package and checks which kind of package, if any, it sees
 * in them. Rows that must be recognised stand beside near misses: one byte short, another letter
 * case, or a different marker after the same "PK". The helper turns each row's text into the byte
 * span the function takes.
 */
#include "updates/package/package_kind.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvane::updates {
namespace {

std::optional<PackageKind> recognise(const std::string& bytes) {
    return recognise_package(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

TEST(RecognisePackage, ReadsTheKindFromTheFirstBytes) {
    using enum PackageKind;
    const std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // Rows with a NUL inside need their length spelt out: a string made from the bare literal
    // "MZ\x90\x00" would stop at the NUL and hold three bytes, not four.
    const std::vector<std::pair<std::string, std::optional<PackageKind>>> cases = {
        {std::string("PK\x03\x04", 4), ZipArchive},
        {std::string("PK\x03\x04rest of an archive", 22), ZipArchive},
        {std::string("PK\x05\x06", 4), ZipArchive},
        {std::string("PK\x07\x08", 4), ZipArchive},
        {std::string("PK00PK\x03\x04", 8), ZipArchive},
        {std::string("PK00PK\x03\x04more", 12), ZipArchive},
        {std::string("PK\x03", 3), std::nullopt},        // too short for any archive form
        {std::string("PK\x01\x02", 4), std::nullopt},    // central directory is no start
        {std::string("PK00PK\x03", 7), std::nullopt},    // spanned form cut short
        {std::string("PK00PK\x05\x06", 8), std::nullopt},
        {"MZ", Executable},
        {std::string("MZ\x90\x00", 4), Executable},
        {"Mz", std::nullopt},
        {ole, CompoundFile},
        {ole + "body", CompoundFile},
        {ole.substr(0, 7), std::nullopt},
        {"", std::nullopt},
        {"M", std::nullopt},
        {"P", std::nullopt},
        {"%PDF-1.7", std::nullopt},
        {"#!/bin/sh", std::nullopt},
    };
    for (const auto& [bytes, kind] : cases) {
        EXPECT_EQ(recognise(bytes), kind) << ::testing::PrintToString(bytes);
    }
}

}  // namespace
}  // namespace quorvane::updates
