/*
 * Offers process-wide services: random numbers, file views, the program's own path, message boxes
 * and text widths. The path queries start from one helper and split its result at the last slash.
 * Mapping, boxes and widths are passed to the compat layer once the arguments are put in order.
 * The state kept here is the random seed, set when the library's globals are initialised and moved
 * on by each draw.
 */
#include "sdk/SystemHelpers.h"

#include "compat/win/FileMapping.h"
#include "compat/win/HostSystem.h"
#include "compat/win/MessageBoxHook.h"
#include "compat/win/TextCodec.h"
#include "compat/win/TextWidthHook.h"
#include "sdk/CxString.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

constexpr UINT kSystemModal = 0x1000;
constexpr UINT kIconWarning = 0x30;
constexpr int kMessageLimit = 262;

// The mask keeps the first seed below 2^31, the range SetRandomSeed and GetRandom keep to as well.
std::uint32_t initialSeed()
{
    auto ticks
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count();
    // The C run time's generator too, as callers of rand() expect it seeded.
    std::srand(static_cast<unsigned>(std::time(nullptr)) * compat::hostThreadId());
    return static_cast<std::uint32_t>(ticks) & 0x7FFFFFFF;
}

// Shared without a lock by design; atomic only so that a race is not undefined.
std::atomic<std::uint32_t> g_seed{initialSeed()};

std::u16string programPath()
{
    return compat::utf8ToUtf16(compat::executablePath().string());
}

// Returns the full length even when the text is cut, so a result of size or more tells the caller
// it was: "panel" with size 4 writes "pan" and returns 5. A null buffer or a size below 1 just
// asks for the length.
int copyOut(const std::u16string& text, char16_t* buffer, int size)
{
    if (buffer && size > 0) {
        std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
        text.copy(buffer, n);
        buffer[n] = 0;
    }
    return static_cast<int>(text.size());
}

// A path without a slash comes back whole, here and in nameOf. "/opt/app/panel" gives "/opt/app";
// a file directly under the root gives an empty text.
std::u16string folderOf(const std::u16string& path)
{
    std::size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? path : path.substr(0, slash);
}

std::u16string nameOf(const std::u16string& path)
{
    std::size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

} // namespace

void SetRandomSeed(DWORD seed)
{
    g_seed.store(seed & 0x7FFFFFFF, std::memory_order_relaxed);
}

LONG GetRandom()
{
    // Unsigned arithmetic wraps at 2^32 and the mask cuts that to 2^31, so seed 0 yields 12345.
    // Load and store are separate steps: two threads drawing at once may get the same number.
    std::uint32_t next = (g_seed.load(std::memory_order_relaxed) * 1103515245u + 12345u) & 0x7FFFFFFF;
    g_seed.store(next, std::memory_order_relaxed);
    return static_cast<LONG>(next);
}

void* MapFileToMemory(const char16_t* path, DWORD access, DWORD* size)
{
    if (!path || !*path)
        return nullptr;
    // length takes the wanted size in and brings the mapped size back; the caller's *size changes
    // only on success.
    std::uint32_t length = size ? *size : 0;
    void* view = compat::mapFileView(compat::utf16ToUtf8(path), (access & kGenericWrite) != 0, length);
    if (view && size)
        *size = length;
    return view;
}

void* MapFileToMemory(int fd, DWORD access, DWORD* size)
{
    std::uint32_t length = size ? *size : 0;
    void* view = compat::mapDescriptorView(fd, (access & kGenericWrite) != 0, length);
    if (view && size)
        *size = length;
    return view;
}

int UnmapFileFromMemory(void* view)
{
    return view && compat::unmapView(view) ? 1 : 0;
}

int GetCurrentExecPath(char16_t* buffer, int size)
{
    return copyOut(folderOf(programPath()), buffer, size);
}

int GetCurrentExecFileName(char16_t* buffer, int size)
{
    return copyOut(nameOf(programPath()), buffer, size);
}

int GetCurrentExecFileName(CxString& name)
{
    name = nameOf(programPath()).c_str();
    return name.GetLength();
}

int MessageBoxFmt(UINT type, const char16_t* format, ...)
{
    // A null format leaves the text empty, and the box is still shown.
    CxString text;
    if (format) {
        va_list args;
        va_start(args, format);
        text.FormatV(format, args);
        va_end(args);
    }
    CxString shown = text.Left(kMessageLimit);
    std::u16string caption = nameOf(programPath());
    return compat::showMessageBox(0, static_cast<const char16_t*>(shown), caption, type | kSystemModal | kIconWarning);
}

int MessageBoxTime(DWORD owner, const char16_t* text, const char16_t* caption, UINT type, UINT seconds, bool countdown)
{
    // The caption is cut before the countdown is added, so the cut cannot remove the seconds:
    // "Update" with 30 becomes "Update    [remaining: 30 sec.]".
    std::u16string title = caption ? std::u16string(caption).substr(0, 255) : std::u16string();
    if (seconds && countdown) {
        CxString counted;
        counted.Format(u"%s    [remaining: %-d sec.]", title.c_str(), static_cast<int>(seconds));
        title = static_cast<const char16_t*>(counted);
    }
    return compat::showMessageBox(owner, text ? text : u"", title, type, seconds);
}

int GetTextWidthPixel(const char16_t* text, HWND window)
{
    if (!text)
        return 0;
    return compat::textWidthPixels(window, std::u16string_view(text));
}
