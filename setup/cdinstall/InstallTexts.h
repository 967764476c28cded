// The installer's texts: a process-wide table of (name, text) pairs loaded
// from "Strings.ini" and the string files it names, in the user's language
// with [Default] behind it, and the built-in texts as the fallback. Loaded
// once at start, before any other thread reads it.
#pragma once

#include "setup/cdinstall/shared/SetupHelpers.h"

#include <string>
#include <utility>
#include <vector>

namespace setup {

// Rebuilds the table; string files are resolved against the folder of the
// strings file. Always true.
bool LoadTexts(LCID locale, const std::string& stringsFile);
// The language the last load chose ("Default" when none matched).
std::string LoadedLanguage();
// The first non-empty text of the name, else the built-in text of the id
// (-1: none), expanded when asked.
std::string LookupText(const std::string& name, int resourceId, bool expand = true);
// Replaces "{name}" references by their texts, at most kMaxExpansions times,
// so a text that refers to itself ends.
inline constexpr int kMaxExpansions = 256;
std::string ExpandText(std::string text);
// A text with its "%s" filled by the values in order and "%%" made "%". The
// texts come from the disc's files, so any other "%" stays as written, and a
// "%s" past the values too, instead of reading arguments that are not there.
std::string FillText(const std::string& text, const StringList& values);
// The built-in text of a resource id; empty for an unknown id or 0.
std::string ResourceText(int resourceId);

// Test access: the table as loaded.
const std::vector<std::pair<std::string, std::string>>& TextTable();

} // namespace setup
