/*
 * Parses a library's text resource files line by line and builds the set of strings, menus,
 * dialogs and images that TableWriter turns into generated source. read() checks each file's
 * encoding and hands it to its own reader, which takes numbered lines from contentLines, splits
 * them and adds finished entries to m_set. parseId is shared by the string, menu and dialog
 * readers and gathers id names in m_names across all of them. A fault goes into m_errors and
 * reading continues, so one run can show many faults. After a fault the set may be incomplete, so
 * use it only when read() returned true.
 */
#include "tools/vxrc/SourceReader.h"

#include "compat/win/TextCodec.h"
#include "tools/vxrc/PictureProbe.h"
#include "tools/vxrc/SourceLine.h"

#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace vxrc {

namespace {

constexpr long kMaxResourceId = 65535;

// Lines of a file with their numbers; blank lines and "#" comments dropped.
std::vector<std::pair<int, std::string>> contentLines(const fs::path& file)
{
    std::vector<std::pair<int, std::string>> lines;
    // Binary mode keeps the bytes as stored on each platform. A CRLF ending then leaves a '\r'
    // here, which is removed below so that it does not become part of a string's text or the last
    // token.
    std::ifstream in(file, std::ios::binary);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number matches what an editor
        // shows, starting at 1.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        lines.emplace_back(number, line);
    }
    return lines;
}

// Style words must pass this test. It admits no space, which matters because TableWriter joins the
// words with spaces and the generated code splits them there again. An empty word is refused.
bool isUpperWord(const std::string& word)
{
    if (word.empty())
        return false;
    for (char c : word) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

// Splits at the first 'x': "32x16" gives 32 and 16. The width therefore has to be decimal, since
// "0x20x16" splits after the 0, which is below the minimum of 1.
std::optional<std::pair<int, int>> parseSize(const std::string& text)
{
    const std::size_t x = text.find('x');
    if (x == std::string::npos)
        return std::nullopt;
    const auto w = parseNumber(std::string_view(text).substr(0, x), 1, 4096);
    const auto h = parseNumber(std::string_view(text).substr(x + 1), 1, 4096);
    if (!w || !h)
        return std::nullopt;
    return std::make_pair(static_cast<int>(*w), static_cast<int>(*h));
}

// A relative path inside the folder, without "..": the alias must not climb
// out of the library's resource prefix.
bool isPlainRelative(const fs::path& p)
{
    if (p.empty() || p.is_absolute())
        return false;
    for (const auto& part : p) {
        if (part == "..")
            return false;
    }
    return true;
}

} // namespace

// The initialisers rely on the declaration order in the class: m_library is set before m_set, and
// m_resFolder before m_imageFolder. The fallback reads the member m_resFolder because the
// parameter has already been moved from.
SourceReader::SourceReader(std::string library, fs::path resFolder, fs::path imageFolder)
    : m_library(std::move(library))
    , m_resFolder(std::move(resFolder))
    , m_imageFolder(imageFolder.empty() ? m_resFolder : std::move(imageFolder))
    , m_set(m_library)
{ }

// Must agree with the prefix "/vx/<library>" that qrcSource writes. The leading ':' is how Qt
// marks a path into its compiled resources.
std::string SourceReader::resourcePath(const std::string& library, const std::string& alias)
{
    return ":/vx/" + library + "/" + alias;
}

// Nothing is cleared at the start, so a second call would add to the errors and inputs of the
// first.
bool SourceReader::read()
{
    if (!fs::is_directory(m_resFolder)) {
        m_errors.push_back(m_resFolder.string() + ": no such folder");
        return false;
    }
    // The order here decides the order of m_names. It also decides which file is blamed when two
    // files disagree about a name: the later one.
    const std::pair<const char*, void (SourceReader::*)(const fs::path&)> files[] = {
        {"strings.tsv", &SourceReader::readStrings},
        {"menus.txt", &SourceReader::readMenus},
        {"dialogs.txt", &SourceReader::readDialogs},
        {"images.txt", &SourceReader::readImages},
    };
    for (const auto& [name, reader] : files) {
        const fs::path file = m_resFolder / name;
        if (!fs::exists(file))
            continue;
        // Noted before the encoding check, so a file that fails it is still listed as an input.
        m_inputs.push_back(file);
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!isUtf8(bytes)) {
            // The check covers the whole file at once, so no line is known and 0 is given.
            fail(file, 0, "not UTF-8 text");
            continue;
        }
        (this->*reader)(file);
    }
    return m_errors.empty();
}

void SourceReader::fail(const fs::path& file, int line, const std::string& message)
{
    m_errors.push_back(file.string() + ":" + std::to_string(line) + ": " + message);
}

// Without '=', the whole token is the number and no name is noted. "IDOK=1" gives the name "IDOK"
// and the id 1, and the name is checked against those met earlier. The number is parsed first, so
// one out of range returns empty without any fault from here; the caller reports it.
std::optional<long> SourceReader::parseId(
    const std::string& token, long min, long max, const std::string& scope, const fs::path& file, int line)
{
    const std::size_t equals = token.find('=');
    const std::string name = equals == std::string::npos ? std::string() : token.substr(0, equals);
    const auto id = parseNumber(equals == std::string::npos ? token : token.substr(equals + 1), min, max);
    if (!id || equals == std::string::npos)
        return id;
    if (!isIdentifier(name)) {
        fail(file, line, "bad id name '" + name + "'");
        return std::nullopt;
    }
    // A name must mean one number in every scope, because idsHeader writes a single constant per
    // name. An id needs a single name only within its scope, so string 5 and menu 5 may be named
    // differently. Both conflicts are recorded but still return the id, so the caller goes on with
    // the line.
    for (const NamedId& known : m_names) {
        if (known.name == name && known.id != *id) {
            fail(file, line, name + " names " + std::to_string(known.id) + " already, not " + std::to_string(*id));
            return id;
        }
        if (known.scope == scope && known.id == *id && known.name != name) {
            fail(file, line, std::to_string(*id) + " is named " + known.name + " already, not " + name);
            return id;
        }
        if (known.name == name && known.scope == scope)
            return id;
    }
    // The same name and id in another scope gets an entry of its own. Later lines in that scope
    // are then checked against it, and idsHeader drops the repeated name.
    m_names.push_back({name, *id, scope});
    return id;
}

void SourceReader::readStrings(const fs::path& file)
{
    for (const auto& [number, line] : contentLines(file)) {
        // Only the first tab separates; later tabs belong to the text.
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            fail(file, number, "expected id<TAB>text");
            continue;
        }
        const auto id = parseId(line.substr(0, tab), 0, kMaxResourceId, "string", file, number);
        if (!id) {
            fail(file, number, "bad string id '" + line.substr(0, tab) + "'");
            continue;
        }
        std::string error;
        const auto text = unescape(std::string_view(line).substr(tab + 1), error);
        if (!text) {
            fail(file, number, error);
            continue;
        }
        if (!m_set.addString(static_cast<compat::ResourceId>(*id), compat::utf8ToUtf16(*text)))
            fail(file, number, "duplicate string id " + std::to_string(*id));
    }
}

// Popups are built by value on a stack and moved into their parent when END closes them. For MENU
// 100, POPUP "File", ITEM 1 "Open", END, END, the first END moves "File" with its item into the
// menu, and the second finds no open popup and finishes the menu. The next MENU or the end of the
// file also finishes a menu.
void SourceReader::readMenus(const fs::path& file)
{
    std::optional<compat::MenuTemplate> menu;
    int menuLine = 0;
    // Open popups, innermost last; items go to the innermost.
    std::vector<compat::MenuItem> popups;
    std::set<compat::ResourceId> ids;

    const auto finishMenu = [&] {
        if (!menu)
            return;
        if (!m_set.addMenu(*menu))
            fail(file, menuLine, "duplicate menu id " + std::to_string(menu->id));
        menu.reset();
    };
    // With no popup open this writes through menu, so it may be called only after the check below
    // that a MENU has been started.
    const auto addItem = [&](compat::MenuItem item) {
        if (!popups.empty())
            popups.back().children.push_back(std::move(item));
        else
            menu->items.push_back(std::move(item));
    };

    for (const auto& [number, line] : contentLines(file)) {
        std::string error;
        const auto tokens = tokenize(line, error);
        if (!tokens) {
            fail(file, number, error);
            continue;
        }
        // Reading the first token without a size check relies on contentLines having dropped blank
        // lines.
        const std::string& word = (*tokens)[0].text;
        if (word == "MENU") {
            if (!popups.empty())
                fail(file, number, "MENU inside an open POPUP");
            // Unclosed popups are discarded; if left on the stack they would swallow the items of
            // the next menu.
            popups.clear();
            finishMenu();
            const auto id = tokens->size() == 2 ? parseId((*tokens)[1].text, 1, kMaxResourceId, "menu", file, number)
                                                : std::nullopt;
            // menu is empty at this point, so after a bad header each line up to the next MENU is
            // reported too.
            if (!id) {
                fail(file, number, "expected MENU <id>");
                continue;
            }
            menu = compat::MenuTemplate{static_cast<compat::ResourceId>(*id), {}};
            menuLine = number;
            ids.clear();
            continue;
        }
        if (!menu) {
            fail(file, number, "expected MENU <id> first");
            continue;
        }
        if (word == "END") {
            if (popups.empty()) {
                finishMenu();
                continue;
            }
            // The popup is taken off the stack before addItem runs, because addItem appends to the
            // top of the stack and would otherwise put it into itself.
            compat::MenuItem done = std::move(popups.back());
            popups.pop_back();
            addItem(std::move(done));
        } else if (word == "POPUP") {
            if (tokens->size() < 2 || !(*tokens)[1].quoted) {
                fail(file, number, "expected POPUP \"text\"");
                continue;
            }
            compat::MenuItem popup;
            popup.kind = compat::MenuItem::Kind::Popup;
            popup.text = compat::utf8ToUtf16((*tokens)[1].text);
            popups.push_back(std::move(popup));
        } else if (word == "SEPARATOR") {
            addItem(compat::MenuItem{compat::MenuItem::Kind::Separator, 0, {}, {}, {}});
        } else if (word == "ITEM") {
            const auto id = tokens->size() >= 3 ? parseId((*tokens)[1].text, 1, kMaxResourceId, "command", file, number)
                                                : std::optional<long>();
            // id is set only when there are at least three tokens, so reading the third one is
            // within range.
            if (!id || !(*tokens)[2].quoted) {
                fail(file, number, "expected ITEM <id> \"text\" [styles]");
                continue;
            }
            compat::MenuItem item;
            item.id = static_cast<compat::ResourceId>(*id);
            item.text = compat::utf8ToUtf16((*tokens)[2].text);
            for (std::size_t i = 3; i < tokens->size(); ++i)
                item.styles.push_back((*tokens)[i].text);
            if (!ids.insert(item.id).second)
                fail(file, number, "duplicate command id " + std::to_string(item.id) + " in one menu");
            addItem(std::move(item));
        } else {
            fail(file, number, "unknown word '" + word + "'");
        }
    }
    // The end of the file has no line of its own to blame, so the fault points at the MENU line.
    if (!popups.empty())
        fail(file, menuLine, "a POPUP is not closed by END");
    finishMenu();
}

// Keeps one dialog open at a time and appends each control line to it. The next DIALOG, a lone END
// or the end of the file hands it to m_set.
void SourceReader::readDialogs(const fs::path& file)
{
    std::optional<compat::DialogTemplate> dialog;
    int dialogLine = 0;
    std::set<int> controlIds;

    const auto finishDialog = [&] {
        if (!dialog)
            return;
        if (!m_set.addDialog(*dialog))
            fail(file, dialogLine, "duplicate dialog id " + std::to_string(dialog->id));
        dialog.reset();
    };

    for (const auto& [number, line] : contentLines(file)) {
        std::string error;
        const auto tokens = tokenize(line, error);
        if (!tokens) {
            fail(file, number, error);
            continue;
        }
        const std::vector<Token>& t = *tokens;
        if (t[0].text == "DIALOG") {
            finishDialog();
            // DIALOG <id> "caption" w,h FONT <points> "face" [styles]
            const auto id
                = t.size() >= 7 ? parseId(t[1].text, 1, kMaxResourceId, "dialog", file, number) : std::nullopt;
            const auto size = t.size() >= 7 ? parseNumberList(t[3].text, 2) : std::nullopt;
            const auto points = t.size() >= 7 ? parseNumber(t[5].text, 1, 72) : std::nullopt;
            // id is empty when there are fewer than seven tokens, and the test stops there, so the
            // later indexes are in range. In DIALOG 100 "About" 200,120 FONT 8 "Sans" the face is
            // token 6, and style words start at 7.
            if (!id || !t[2].quoted || !size || (*size)[0] <= 0 || (*size)[1] <= 0 || t[4].text != "FONT" || !points
                || !t[6].quoted) {
                fail(file, number, "expected DIALOG <id> \"caption\" <w>,<h> FONT <points> \"face\" [styles]");
                continue;
            }
            dialog = compat::DialogTemplate();
            dialog->id = static_cast<compat::ResourceId>(*id);
            dialog->caption = compat::utf8ToUtf16(t[2].text);
            dialog->width = (*size)[0];
            dialog->height = (*size)[1];
            dialog->fontPoints = static_cast<int>(*points);
            dialog->fontName = compat::utf8ToUtf16(t[6].text);
            for (std::size_t i = 7; i < t.size(); ++i) {
                if (!isUpperWord(t[i].text) || t[i].quoted)
                    fail(file, number, "bad style word '" + t[i].text + "'");
                else if (!compat::controlStyleFromName(t[i].text))
                    fail(file, number, "unknown style '" + t[i].text + "'");
                dialog->styles.push_back(t[i].text);
            }
            // Kept for finishDialog, which finds a duplicate dialog id only after further lines
            // have been read.
            dialogLine = number;
            controlIds.clear();
            continue;
        }
        if (!dialog) {
            fail(file, number, "expected DIALOG first");
            continue;
        }
        // END counts only when alone on its line; with more tokens it is looked up as a control
        // kind.
        if (t[0].text == "END" && t.size() == 1) {
            finishDialog();
            continue;
        }
        // <KIND> <id> "text" x,y,w,h [styles]
        const auto kind = compat::controlKindFromName(t[0].text);
        if (!kind) {
            fail(file, number, "unknown control kind '" + t[0].text + "'");
            continue;
        }
        // The dialog's id is part of the scope, so control 10 may have different names in two
        // dialogs. Keep the scope starting with "control": idsHeader uses that prefix to declare
        // the constant as int, which suits the negative id allowed here.
        const auto id = t.size() >= 4
            ? parseId(t[1].text, -1, kMaxResourceId, "control " + std::to_string(dialog->id), file, number)
            : std::nullopt;
        const auto box = t.size() >= 4 ? parseNumberList(t[3].text, 4) : std::nullopt;
        // A position may be negative and a width or height may be zero, unlike the dialog's own
        // size, which must be positive.
        if (!id || !t[2].quoted || !box || (*box)[2] < 0 || (*box)[3] < 0) {
            fail(file, number, "expected <KIND> <id> \"text\" <x>,<y>,<w>,<h> [styles]");
            continue;
        }
        compat::DialogControl control;
        control.kind = *kind;
        control.id = static_cast<int>(*id);
        control.text = compat::utf8ToUtf16(t[2].text);
        control.x = (*box)[0];
        control.y = (*box)[1];
        control.width = (*box)[2];
        control.height = (*box)[3];
        for (std::size_t i = 4; i < t.size(); ++i) {
            if (!isUpperWord(t[i].text) || t[i].quoted)
                fail(file, number, "bad style word '" + t[i].text + "'");
            else if (!compat::controlStyleFromName(t[i].text))
                fail(file, number, "unknown style '" + t[i].text + "'");
            control.styles.push_back(t[i].text);
        }
        // GetDlgItem finds one control per id.
        if (control.id != compat::kStaticControlId && !controlIds.insert(control.id).second)
            fail(file, number, "duplicate control id " + std::to_string(control.id) + " in one dialog");
        dialog->controls.push_back(std::move(control));
    }
    finishDialog();
}

// Each line stands alone: it is checked for syntax, then its picture is opened and compared with
// the stated size. An entry is stored only when all of that succeeds.
void SourceReader::readImages(const fs::path& file)
{
    for (const auto& [number, line] : contentLines(file)) {
        std::string error;
        const auto tokens = tokenize(line, error);
        if (!tokens) {
            fail(file, number, error);
            continue;
        }
        const std::vector<Token>& t = *tokens;
        // <key> <TYPE> <file> <w>x<h> [<hx>,<hy>]
        const auto type = t.size() >= 4 ? compat::imageTypeFromName(t[1].text) : std::nullopt;
        const auto size = t.size() >= 4 ? parseSize(t[3].text) : std::nullopt;
        if (t.size() < 4 || t.size() > 5 || !type || !size) {
            fail(file, number, "expected <key> <BITMAP|ICON|CURSOR|GIF|PNG> <file> <w>x<h> [<hx>,<hy>]");
            continue;
        }
        compat::ImageEntry entry;
        entry.type = type.value_or(compat::ImageType{});
        entry.width = size->first;
        entry.height = size->second;
        const std::string& key = t[0].text;
        // "12" becomes id 12, while "LOGO" is kept only as a name. "70000" is out of range and
        // starts with a digit, so it is refused instead of passing as a name.
        if (const auto id = parseNumber(key, 1, kMaxResourceId)) {
            entry.id = static_cast<compat::ResourceId>(*id);
        } else if (key.empty() || (key[0] >= '0' && key[0] <= '9')) {
            fail(file, number, "bad image key '" + key + "'");
            continue;
        }
        entry.name = key;
        if (t.size() == 5) {
            const auto hotspot = parseNumberList(t[4].text, 2);
            // The hotspot counts from 0, so a 32x32 cursor accepts 31,31 but not 32,0.
            if (entry.type != compat::ImageType::Cursor || !hotspot || (*hotspot)[0] < 0 || (*hotspot)[1] < 0
                || (*hotspot)[0] >= entry.width || (*hotspot)[1] >= entry.height) {
                fail(file, number, "a hotspot is given only for a cursor, inside its size");
                continue;
            }
            entry.hotspotX = (*hotspot)[0];
            entry.hotspotY = (*hotspot)[1];
        }

        // Normalising comes first, so "icons/../a.png" becomes "a.png" and passes, while a leading
        // ".." remains and is refused. Different spellings of one path also end up with the same
        // alias.
        const fs::path relative = fs::path(t[2].text).lexically_normal();
        if (!isPlainRelative(relative)) {
            fail(file, number, "the picture path must stay inside the folder: " + t[2].text);
            continue;
        }
        const fs::path picture = m_imageFolder / relative;
        // Noted before the picture is looked for, so a missing one is among the inputs as well.
        m_inputs.push_back(picture);
        if (!fs::is_regular_file(picture)) {
            fail(file, number, "missing picture " + picture.string());
            continue;
        }
        const auto info = probePicture(picture, error);
        if (!info) {
            fail(file, number, picture.string() + ": " + error);
            continue;
        }
        bool sizeFound = false;
        std::string found;
        // A picture can hold several sizes, and one match is enough. All of them are collected for
        // the message, such as "16x16, 32x32".
        for (const auto& [w, h] : info->sizes) {
            sizeFound = sizeFound || (w == entry.width && h == entry.height);
            found += (found.empty() ? "" : ", ") + std::to_string(w) + "x" + std::to_string(h);
        }
        if (!sizeFound) {
            fail(file, number,
                picture.string() + " is " + found + ", expected " + std::to_string(entry.width) + "x"
                    + std::to_string(entry.height));
            continue;
        }
        const std::string alias = relative.generic_string();
        entry.path = resourcePath(m_library, alias);
        if (!m_set.addImage(entry)) {
            fail(file, number, "duplicate image key " + key);
            continue;
        }
        // Added only after m_set accepted the entry, so each image here has a row in the set. Two
        // keys may share a picture; both are kept, and qrcSource writes the alias once.
        m_images.push_back({key, picture, alias});
    }
}

} // namespace vxrc
