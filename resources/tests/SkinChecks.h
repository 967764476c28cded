// Checks shared by the skin libraries' tests: load the library as the
// programs do, read its constants by name, and compare its pictures with the
// artwork manifest.
#pragma once

#include "resources/tests/ExpectedConstant.h"

#include "compat/mfc/ResourceSet.h"
#include "compat/win/Modules.h"
#include "resources/art/vxart/ArtManifest.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace skintest {

struct Skin
{
    HINSTANCE module = nullptr;
    const compat::ResourceSet* resources = nullptr;
    std::shared_ptr<void> registration; // the pictures stay registered with Qt while it lives
};

// Loads the library through LoadLibraryW and registers its pictures with Qt
// for the test's time.
Skin loadSkin(const char16_t* name);

std::vector<vxart::ArtRow> manifestRows(const std::string& owner);

// The picture as the library carries it; null when it does not decode.
QImage picture(const compat::ResourceSet& set, const std::string& key);

// Every width and height an icon or cursor file holds.
std::vector<std::pair<int, int>> iconSizes(const compat::ResourceSet& set, const std::string& key);

// Every picture of the owner's manifest rows is in the skin, of its type and
// size, and the skin has no others.
void expectPicturesAsInTheManifest(const Skin& skin, const std::string& owner);

// The skin, loaded as the programs load it (through its stamp check),
// exports each constant by name with its value.
void expectConstants(const char16_t* skinName, std::span<const ExpectedConstant> constants);

// Counts pixels that break the outline rule: black inside the rounded shape
// or not black outside it (a one-pixel band on the edge may be either).
int outlineFaults(const QImage& image, double radius);

} // namespace skintest
