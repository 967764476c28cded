// The artwork manifest (resources/art/manifest.tsv): one row per picture of
// the skin libraries. Pure parsing; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vxart {

struct ArtRow
{
    std::string owner; // library: "Lacquer", "Varnish"
    std::string key; // resource id or name
    std::string type; // BITMAP, GIF, PNG, ICON, CURSOR
    int width = 0;
    int height = 0;
    std::string recipe; // kind, as in "button"
    std::vector<std::string> arguments; // inside the recipe's brackets
    std::string state; // normal, over, down, gray, checked or "-"
    std::string transparency; // none, magenta, alpha, outline
    int line = 0;

    // File name inside the owner's folder: key and the type's extension.
    std::string fileName() const;
};

// Rows in file order; errors get "line N: ..." texts and no row.
std::vector<ArtRow> parseManifest(const std::string& text, std::vector<std::string>& errors);

} // namespace vxart
