// Writes what the build compiles from a library's resources: a C++ source of
// constant tables with one function that fills a ResourceSet, a .qrc of the
// library's pictures, a depfile, and the compiled pictures as a byte array.
// Pure functions of their input; any thread.
#pragma once

#include "tools/vxrc/SourceReader.h"

#include <cstdint>
#include <string>

namespace vxrc {

// The name of the generated function: bool <name>(compat::ResourceSet&).
std::string registerFunctionName(const std::string& library);
// The names of the picture bytes and their count.
std::string imageDataName(const std::string& library);

// The table source. withImageData: the library's pictures are compiled into
// imageDataName(library) in another generated source.
std::string tableSource(const SourceReader& sources, bool withImageData);

// Pictures larger than this are left uncompressed in the .qrc.
inline constexpr std::uintmax_t kPlainPictureBytes = 1024 * 1024;

// The .qrc listing every picture under the prefix "/vx/<library>".
std::string qrcSource(const std::string& library, const std::vector<ImageSource>& images);

// The header of the library's named ids: in namespace <library in lower
// case>::ids, "inline constexpr <type> <name> = <id>;" for every name, once;
// control ids are int (as the dialog calls take them), the others UINT.
std::string idsHeader(const std::string& library, const std::vector<NamedId>& names);

// A Make-style depfile: output depends on every input that was read.
std::string depfile(const std::string& output, const std::vector<std::filesystem::path>& inputs);

// In compiled pictures (rcc --binary), moves the rows of every uncompressed
// top-down 32-bit BMP that carries spare bytes after its rows so that they
// start on a 4-byte boundary of the bytes (embedSource keeps the bytes
// themselves aligned): a program can then draw the picture where the library
// holds it. The BMP's size is unchanged and its row offset follows. Returns
// how many pictures were looked at and are now aligned; a damaged tree is
// left as it is (0).
int alignReadyBitmaps(std::string& rcc);

// A C++ source holding bytes as imageDataName(library) and its size.
std::string embedSource(const std::string& library, const std::string& bytes);

// A C++ literal for text: u"..." with C escapes where needed.
std::string utf16Literal(const std::u16string& text);

} // namespace vxrc
