// vxrc: compiles a library's res/ sources into table sources and a .qrc, or
// embeds compiled pictures (rcc --binary) as a byte array. Any fault in the
// sources is printed as "file:line: message" and fails the build.
#include "tools/vxrc/SourceReader.h"
#include "tools/vxrc/TableWriter.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr,
        "usage: vxrc --library <Name> --res <folder> [--images <folder>] --cpp <out.cpp>\n"
        "            [--qrc <out.qrc>] [--depfile <out.d>] [--image-data]\n"
        "       vxrc --library <Name> --embed <in.rcc> --cpp <out.cpp>\n");
    return 2;
}

bool isIdentifier(const std::string& name)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "vxrc: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> options;
    bool imageData = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--image-data") {
            imageData = true;
        } else if (arg.rfind("--", 0) == 0 && i + 1 < argc) {
            options[arg.substr(2)] = argv[++i];
        } else {
            return usage();
        }
    }
    const std::string library = options["library"];
    if (!isIdentifier(library) || options["cpp"].empty()) {
        std::fprintf(stderr, "vxrc: a library name (a C++ identifier) and --cpp are needed\n");
        return usage();
    }

    if (options.count("embed")) {
        std::ifstream in(options["embed"], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "vxrc: cannot read %s\n", options["embed"].c_str());
            return 1;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return writeFile(options["cpp"], vxrc::embedSource(library, bytes)) ? 0 : 1;
    }

    if (options["res"].empty())
        return usage();
    vxrc::SourceReader reader(library, options["res"], options["images"]);
    if (!reader.read()) {
        for (const std::string& e : reader.errors())
            std::fprintf(stderr, "%s\n", e.c_str());
        std::fprintf(stderr, "vxrc: %zu fault(s) in the resources of %s\n", reader.errors().size(), library.c_str());
        return 1;
    }
    if (!writeFile(options["cpp"], vxrc::tableSource(reader, imageData)))
        return 1;
    if (options.count("qrc") && !writeFile(options["qrc"], vxrc::qrcSource(library, reader.images())))
        return 1;
    if (options.count("depfile") && !writeFile(options["depfile"], vxrc::depfile(options["cpp"], reader.inputs())))
        return 1;
    return 0;
}
