// APK files made in the tests: a compiled manifest (binary XML with a UTF-16
// string pool) from the strings given, and icons of a chosen size, zipped.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace wareshelf::test {

// The bytes of a compiled AndroidManifest.xml whose string pool holds pool
// in order (one start tag per pool string names it, so the file is whole).
std::string CompiledManifest(const std::vector<std::u16string>& pool);
// A PNG of exactly size bytes: a 1x1 picture padded with a private chunk;
// one too small for that only starts like a PNG.
std::string PngOfSize(std::size_t size);

// A 48x48 PNG icon of colour, as an application's launcher icon.
std::string IconPng(unsigned colour);

struct ApkEntry
{
    std::string name;
    std::string data;
};

// The pool of an ordinary package: package, manifest, name, version.
std::vector<std::u16string> PackagePool(const std::u16string& package, const std::u16string& version);
// Writes an archive of entries at path; returns path.
std::filesystem::path WriteApk(const std::filesystem::path& path, const std::vector<ApkEntry>& entries);
// An APK of package and version with a 200-byte icon.
std::filesystem::path WriteSimpleApk(
    const std::filesystem::path& path, const std::u16string& package, const std::u16string& version);

} // namespace wareshelf::test
