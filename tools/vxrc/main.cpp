// vxrc: compiles a library's res/ sources into table sources and a .qrc, or
// embeds compiled pictures (rcc --binary) as a byte array. Any fault in the
// sources is printed as "file:line: message" and fails the build.
#include "compat/commonry/LanguageTable.h"
#include "tools/vxrc/LanguagePack.h"
#include "tools/vxrc/SourceReader.h"
#include "tools/vxrc/TableWriter.h"

#include "tools/vxrc/SourceLine.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

namespace {

// Printed as it stands by fputs, so a percent sign in it needs no doubling. Help goes to stdout
// with exit code 0; usage() sends the same text to stderr.
constexpr const char* kUsage
    = "usage: vxrc --library <Name> --res <folder> [--images <folder>] --cpp <out.cpp>\n"
      "            [--qrc <out.qrc>] [--ids <out.h>] [--depfile <out.d>] [--image-data]\n"
      "       vxrc --library <Name> --embed <in.rcc> --cpp <out.cpp>\n"
      "       vxrc --pseudo <English res folder> --out-res <folder> [--keep <id,id,...>]\n"
      "       vxrc --language-table <res folder> --out <strings.bin> --qrc <out.qrc>\n"
      "The resource compiler of the build: turns a res/ folder (strings, menus, dialogs, pictures)\n"
      "into C++ source, makes the pseudo-language and the language string tables.\n"
      "  -h, --help  this text\n";

// The options that take a value.
const std::set<std::string> kValueOptions{"library", "res", "images", "cpp", "qrc", "ids", "depfile", "embed", "pseudo",
    "out-res", "keep", "language-table", "out"};

// The 2 becomes the exit code of main and means a wrong command line; faults in the sources and
// files that cannot be read or written give 1.
int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

bool writeFile(const std::string& path, const std::string& text)
{
    // Binary mode keeps line ends as they are on every platform and leaves the bytes of a language
    // table untouched. An existing file is emptied on opening, so a failed write does not bring
    // its old content back.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a full disk may show only here; testing the stream before
    // this would miss it.
    out.close();
    if (!out) {
        std::fprintf(stderr, "vxrc: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Prints every collected fault, not just the first, so one build run shows them all. The second
// argument only labels the summary line; the language modes pass their folder there.
bool readSources(vxrc::SourceReader& reader, const std::string& library)
{
    if (reader.read())
        return true;
    for (const std::string& e : reader.errors())
        std::fprintf(stderr, "%s\n", e.c_str());
    std::fprintf(stderr, "vxrc: %zu fault(s) in the resources of %s\n", reader.errors().size(), library.c_str());
    return false;
}

// The pseudo-language's sources, made from the English strings.
int writePseudo(const std::string& english, const std::string& outFolder, const std::string& keepList)
{
    vxrc::SourceReader reader("English", english);
    if (!readSources(reader, english))
        return 1;
    std::set<compat::ResourceId> keep;
    // A missing --keep arrives as an empty string, which means that no id is kept. Without this
    // test the count below would be 1 for a list that holds nothing.
    if (!keepList.empty()) {
        // The count passed along is the number of commas plus one: "36,40,41" has two commas and
        // so gives 3.
        const auto ids = vxrc::parseNumberList(keepList, std::count(keepList.begin(), keepList.end(), ',') + 1);
        if (!ids) {
            std::fprintf(stderr, "vxrc: --keep takes ids separated by commas\n");
            return 2;
        }
        keep.insert(ids->begin(), ids->end());
    }
    // The output stream creates files but not folders, so the folder has to be there first; one
    // that exists already is no error.
    std::filesystem::create_directories(outFolder);
    return writeFile(outFolder + "/strings.tsv", vxrc::stringsSource(vxrc::pseudoStrings(reader.set(), keep))) ? 0 : 1;
}

// A language folder's string table and the .qrc around it.
int writeLanguageTable(const std::string& folder, const std::string& out, const std::string& qrc)
{
    for (const char* other : {"menus.txt", "dialogs.txt", "images.txt"}) {
        if (std::filesystem::exists(std::filesystem::path(folder) / other)) {
            std::fprintf(stderr, "%s/%s:0: language files carry strings only\n", folder.c_str(), other);
            return 1;
        }
    }
    vxrc::SourceReader reader("Language", folder);
    if (!readSources(reader, folder))
        return 1;
    std::map<std::uint32_t, std::u16string> strings(reader.set().strings().begin(), reader.set().strings().end());
    if (!writeFile(out, commonry::encodeLanguageTable(strings)))
        return 1;
    // rcc resolves relative paths against the folder of the .qrc, while --out is relative to the
    // working folder, so the path is made absolute. The .qrc is written only once the table itself
    // is.
    return writeFile(qrc, vxrc::languageQrc(std::filesystem::absolute(out).string())) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Looking up a missing option with [] yields an empty string, which the checks below treat as
    // not given; count() asks whether it was on the command line. A repeated option keeps its last
    // value.
    std::map<std::string, std::string> options;
    bool imageData = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--image-data") {
            imageData = true;
        } else if (arg.rfind("--", 0) != 0 || !kValueOptions.count(arg.substr(2))) {
            std::fprintf(stderr, "vxrc: unknown option %s\n", arg.c_str());
            return usage();
        } else if (i + 1 >= argc) {
            std::fprintf(stderr, "vxrc: %s needs a value\n", arg.c_str());
            return usage();
        } else {
            // The increment steps over the value, so the loop does not take it for an option; it
            // is stored whatever it looks like.
            options[arg.substr(2)] = argv[++i];
        }
    }
    // The modes are tried in a fixed order: pseudo, language table, embed, then the plain compile.
    // The first two return before the library name is checked, because they do not use --library.
    if (options.count("pseudo"))
        return options["out-res"].empty() ? usage()
                                          : writePseudo(options["pseudo"], options["out-res"], options["keep"]);
    if (options.count("language-table")) {
        if (options["out"].empty() || options["qrc"].empty())
            return usage();
        return writeLanguageTable(options["language-table"], options["out"], options["qrc"]);
    }

    // The name becomes part of identifiers in the generated C++, so it must be one itself.
    const std::string library = options["library"];
    if (!vxrc::isIdentifier(library) || options["cpp"].empty()) {
        std::fprintf(stderr, "vxrc: a library name (a C++ identifier) and --cpp are needed\n");
        return usage();
    }

    if (options.count("embed")) {
        std::ifstream in(options["embed"], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "vxrc: cannot read %s\n", options["embed"].c_str());
            return 1;
        }
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Has to run before embedSource, since it changes the bytes in place. The result is
        // ignored on purpose: 0 just means that no picture was aligned, and the bytes are still
        // embedded.
        vxrc::alignReadyBitmaps(bytes);
        return writeFile(options["cpp"], vxrc::embedSource(library, bytes)) ? 0 : 1;
    }

    if (options["res"].empty())
        return usage();
    vxrc::SourceReader reader(library, options["res"], options["images"]);
    // Faults end the run before the first output is opened, so files from an earlier run stay as
    // they were.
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
    if (options.count("ids") && !writeFile(options["ids"], vxrc::idsHeader(library, reader.names())))
        return 1;
    // Written last, so it appears only after the other requested outputs have succeeded. Its
    // target is the --cpp file alone.
    if (options.count("depfile") && !writeFile(options["depfile"], vxrc::depfile(options["cpp"], reader.inputs())))
        return 1;
    return 0;
}
