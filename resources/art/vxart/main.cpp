// vxart: renders the skin libraries' pictures from resources/art at build
// time (offscreen), writes their images.txt lines, and lays out contact sheets.
//   vxart --art <folder> --owner <Library> --out <folder> [--images-txt <file>] [--expect-images-txt <file>]
//   vxart --art <folder> --sheets <folder>
//   vxart --sound <file>
#include "resources/art/vxart/ArtFiles.h"
#include "resources/art/vxart/ArtManifest.h"
#include "resources/art/vxart/ArtPainter.h"
#include "resources/art/vxart/ArtSound.h"
#include "resources/art/vxart/ArtStyle.h"
#include "resources/art/vxart/ContactSheet.h"

#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes only when the bytes differ, so unchanged pictures keep their time
// and the build does not redo what depends on them.
bool writeIfChanged(const fs::path& file, const std::string& bytes)
{
    if (fs::exists(file) && readText(file) == bytes)
        return true;
    // A build stopped halfway leaves the old file or the new one, never a cut one.
    QSaveFile out(QString::fromStdString(file.string()));
    return out.open(QIODevice::WriteOnly)
        && out.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size())
        && out.commit();
}

bool savePng(const QImage& image, const fs::path& file)
{
    QSaveFile out(QString::fromStdString(file.string()));
    return out.open(QIODevice::WriteOnly) && image.save(&out, "PNG") && out.commit();
}

std::string imageType(const std::string& type)
{
    return type;
}

constexpr const char* kUsage
    = "usage: vxart --art <folder> --owner <Library> --out <folder> [--images-txt <file>] [--expect-images-txt "
      "<file>]\n"
      "       vxart --art <folder> --sheets <folder>\n"
      "       vxart --sound <file>\n"
      "Paints the suite's pictures from the art manifest of <folder>: a library's pictures into --out\n"
      "(with their images.txt lines), or contact sheets of every picture into --sheets;\n"
      "--expect-images-txt fails when that file differs from the lines the manifest gives.\n"
      "  -h, --help  this text\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // The options first: their answer needs no display.
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (name != "--art" && name != "--owner" && name != "--out" && name != "--images-txt" && name != "--sheets"
            && name != "--expect-images-txt" && name != "--sound") {
            std::fprintf(stderr, "vxart: unknown option %s\n", name.c_str());
            return usage();
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "vxart: %s needs a value\n", name.c_str());
            return usage();
        }
        options[name.substr(2)] = argv[++i];
    }
    if (options.count("sound")) {
        // The new-message chime; written only when its bytes change.
        if (!writeIfChanged(options["sound"], vxart::MakeChimeWave())) {
            std::fprintf(stderr, "vxart: cannot write %s\n", options["sound"].c_str());
            return 1;
        }
        return 0;
    }
    if (!options.count("art"))
        return usage();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const fs::path art = options["art"];

    std::vector<std::string> errors;
    vxart::ArtStyle style;
    style.parse(readText(art / "style.txt"), errors);
    const std::vector<vxart::ArtRow> rows = vxart::parseManifest(readText(art / "manifest.tsv"), errors);
    if (!errors.empty()) {
        for (const std::string& e : errors)
            std::fprintf(stderr, "vxart: %s\n", e.c_str());
        return 1;
    }
    vxart::ArtPainter painter(style, art / "glyphs");
    const QColor backdrop = style.colour("window");

    if (options.count("sheets")) {
        const fs::path folder = options["sheets"];
        fs::create_directories(folder);
        std::map<std::string, std::vector<vxart::SheetEntry>> designed;
        std::map<std::string, std::vector<vxart::SheetEntry>> placeholders;
        for (const vxart::ArtRow& row : rows) {
            std::string error;
            vxart::ArtPicture picture = painter.paint(row, error);
            if (!error.empty()) {
                std::fprintf(stderr, "vxart: %s line %d: %s\n", row.owner.c_str(), row.line, error.c_str());
                return 1;
            }
            // Shown as the programs show them: the magenta key see-through.
            for (QImage& frame : picture.frames) {
                frame = vxart::flatten(frame, row.transparency, backdrop);
                if (row.transparency == "magenta")
                    frame = frame.convertToFormat(QImage::Format_ARGB32);
                for (int y = 0; row.transparency == "magenta" && y < frame.height(); ++y) {
                    auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
                    for (int x = 0; x < frame.width(); ++x)
                        if ((line[x] & 0xFFFFFF) == 0xFF00FF)
                            line[x] = 0;
                }
            }
            (row.recipe == "placeholder" ? placeholders : designed)[row.owner].push_back({row, std::move(picture)});
        }
        int written = 0;
        for (auto* group : {&designed, &placeholders}) {
            const char* kind = group == &designed ? "designed" : "placeholders";
            for (const auto& [owner, entries] : *group) {
                const auto pages = vxart::contactSheets(entries,
                    QStringLiteral("%1 %2").arg(QString::fromStdString(owner), QString::fromUtf8(kind)),
                    group == &designed ? 36 : 120);
                for (std::size_t i = 0; i < pages.size(); ++i) {
                    const fs::path file = folder / (owner + "-" + kind + "-" + std::to_string(i + 1) + ".png");
                    if (!savePng(pages[i], file)) {
                        std::fprintf(stderr, "vxart: cannot write %s\n", file.c_str());
                        return 1;
                    }
                    ++written;
                }
            }
        }
        std::printf("vxart: %d contact sheets in %s\n", written, folder.c_str());
        return 0;
    }

    if (!options.count("owner") || !options.count("out"))
        return usage();
    const std::string owner = options["owner"];
    const fs::path out = options["out"];
    fs::create_directories(out);
    std::ostringstream list;
    list << "# Made by vxart from resources/art/manifest.tsv; do not edit.\n";
    int count = 0;
    for (const vxart::ArtRow& row : rows) {
        if (row.owner != owner)
            continue;
        std::string error;
        const vxart::ArtPicture picture = painter.paint(row, error);
        const std::vector<std::uint8_t> bytes
            = error.empty() ? vxart::encode(row, picture, backdrop, error) : std::vector<std::uint8_t>{};
        if (!error.empty()) {
            std::fprintf(stderr, "vxart: manifest line %d (%s): %s\n", row.line, row.key.c_str(), error.c_str());
            return 1;
        }
        if (!writeIfChanged(out / row.fileName(), std::string(bytes.begin(), bytes.end()))) {
            std::fprintf(stderr, "vxart: cannot write %s\n", (out / row.fileName()).c_str());
            return 1;
        }
        list << row.key << ' ' << imageType(row.type) << ' ' << row.fileName() << ' ' << row.width << 'x' << row.height;
        if (row.type == "CURSOR")
            list << ' ' << picture.hotspot.x() << ',' << picture.hotspot.y();
        list << '\n';
        ++count;
    }
    if (count == 0) {
        std::fprintf(stderr, "vxart: no pictures of %s\n", owner.c_str());
        return 1;
    }
    if (options.count("images-txt") && !writeIfChanged(options["images-txt"], list.str())) {
        std::fprintf(stderr, "vxart: cannot write %s\n", options["images-txt"].c_str());
        return 1;
    }
    // The library's res/images.txt is a reviewed source: it must say what the
    // manifest says.
    if (options.count("expect-images-txt") && readText(options["expect-images-txt"]) != list.str()) {
        std::fprintf(stderr, "vxart: %s does not match the manifest; write it again with --images-txt\n",
            options["expect-images-txt"].c_str());
        return 1;
    }
    return 0;
}
