/*
 * Turns a log message into the text of a log line and into the bytes of a trace record. The steps
 * share no state: cutLogMessage shortens a message, layOutLogLine puts the prefix before it and
 * lines up its further lines, and traceRecord packs a text with its time and thread id. The layout
 * does not cut by itself, so a caller that wants the limit must cut first.
 */
#include "sdk/LogLayout.h"

#include "compat/win/Bytes.h"

#include <cstdio>

namespace basalt {

namespace {

bool isBreak(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

void append(std::u16string& out, const char* ascii)
{
    for (; *ascii; ++ascii)
        out += static_cast<char16_t>(*ascii);
}

template<typename... Args>
void appendFormat(std::u16string& out, const char* picture, Args... args)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, picture, args...);
    append(out, buffer);
}

} // namespace

std::u16string cutLogMessage(std::u16string message)
{
    // A message of exactly 1048 units also gets the mark although nothing is removed, so a cut
    // message has 1052 units.
    if (message.size() >= kLogMessageLimit) {
        message.resize(kLogMessageLimit);
        message += u"...\n";
    }
    return message;
}

std::u16string layOutLogLine(std::u16string_view message, DWORD flags, const compat::CalendarTime& t, DWORD threadId)
{
    if (!(flags & 0x1F))
        return std::u16string(message);
    bool endsInBreak = !message.empty() && isBreak(message.back());

    // A field puts a separator in front of itself only when something stands before it: date and
    // time give "03/07 09:05:02 - ", time alone "09:05:02 - ".
    std::u16string prefix;
    if (flags & kLogPrefixDate)
        appendFormat(prefix, "%02d/%02d", t.month, t.day);
    if (flags & kLogPrefixYear)
        appendFormat(prefix, prefix.empty() ? "%04d" : "/%04d", t.year);
    if (flags & kLogPrefixTime)
        appendFormat(prefix, prefix.empty() ? "%02d:%02d:%02d" : " %02d:%02d:%02d", t.hour, t.minute, t.second);
    if (flags & kLogPrefixMilliseconds)
        appendFormat(prefix, prefix.empty() ? "%03d" : ":%03d", t.millisecond);
    if (flags & kLogPrefixThread)
        appendFormat(prefix, prefix.empty() ? "[%8u]" : " [%8u]", static_cast<unsigned>(threadId));
    prefix += u" - ";
    std::u16string indent(prefix.size(), u' ');

    std::vector<std::u16string_view> pieces;
    std::size_t start = 0;
    // Empty runs are skipped, so "\r\n" counts as one break and blank lines inside the message
    // vanish: "a\r\n\r\nb" gives the pieces "a" and "b".
    while (start < message.size()) {
        std::size_t end = start;
        while (end < message.size() && !isBreak(message[end]))
            ++end;
        if (end > start)
            pieces.push_back(message.substr(start, end - start));
        start = end + 1;
    }

    std::u16string out;
    // Breaks at the front go out before the prefix, so a message that opens with one keeps its
    // blank line above the stamped line.
    std::size_t lead = 0;
    while (lead < message.size() && isBreak(message[lead]))
        ++lead;
    out.append(message.substr(0, lead));
    out += prefix;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            out += u"\r\n";
            out += indent;
        }
        out.append(pieces[i]);
    }
    if (endsInBreak)
        out += u"\r\n";
    return out;
}

std::vector<std::uint8_t> traceRecord(TraceKind kind, std::uint32_t logger, DWORD prefixFlags, DWORD windowOption,
    const compat::CalendarTime* time, DWORD threadId, std::u16string_view text)
{
    bool withText = kind == TraceKind::Register || kind == TraceKind::Line || kind == TraceKind::EmptyCall;
    if (kind == TraceKind::EmptyCall)
        text = {}; // its text is always empty
    // The zero fill supplies the text's terminator and the fields a kind leaves unset; a Line of 3
    // units takes 28 + 2 * 4 = 36 bytes, a LoggerClosed record 28.
    std::vector<std::uint8_t> out(kTraceHeaderSize + (withText ? 2 * (text.size() + 1) : 0), 0);
    compat::putLe32(out, 0, static_cast<std::uint32_t>(kind));
    compat::putLe32(out, 4, logger);
    if (kind == TraceKind::Register) {
        compat::putLe32(out, 8, windowOption);
        compat::putLe32(out, 12, prefixFlags);
    } else if (kind == TraceKind::Line) {
        if (time && (prefixFlags & 0x0F)) {
            const std::uint16_t fields[8]
                = {static_cast<std::uint16_t>(time->year), static_cast<std::uint16_t>(time->month),
                    static_cast<std::uint16_t>(time->weekday), static_cast<std::uint16_t>(time->day),
                    static_cast<std::uint16_t>(time->hour), static_cast<std::uint16_t>(time->minute),
                    static_cast<std::uint16_t>(time->second), static_cast<std::uint16_t>(time->millisecond)};
            for (std::size_t i = 0; i < 8; ++i)
                compat::putLe16(out, 8 + 2 * i, fields[i]);
        }
        if (prefixFlags & kLogPrefixThread)
            compat::putLe32(out, 24, threadId);
    }
    if (withText)
        for (std::size_t i = 0; i < text.size(); ++i)
            compat::putLe16(out, kTraceHeaderSize + 2 * i, text[i]);
    return out;
}

} // namespace basalt
