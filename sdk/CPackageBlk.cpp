#include "sdk/CPackageBlk.h"

#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "sdk/PackageFormat.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

namespace fs = std::filesystem;
using namespace basalt::package;

namespace {

constexpr std::uint64_t kMaxPackage = std::numeric_limits<DWORD>::max();

// A large buffer is fresh memory every time (malloc maps it anew), and
// faulting its pages in cost about as much as writing the package: each
// thread keeps the largest buffer it has freed, up to a bound, and the next
// large package writes into it. Small packages never take it. The bound is
// well above a large phone book (20,000 contacts are a 64 MiB buffer).
constexpr std::uint64_t kSpareFrom = 256 * 1024;
std::atomic<std::uint64_t> g_spareUpTo{std::uint64_t(256) << 20};

struct SpareBuffer
{
    unsigned char* block = nullptr;
    DWORD size = 0;
    SpareBuffer() = default;
    SpareBuffer(const SpareBuffer&) = delete;
    SpareBuffer& operator=(const SpareBuffer&) = delete;
    ~SpareBuffer();
};

thread_local SpareBuffer t_spare;
// Set once the thread's spare is destroyed: a package freed after that (a
// static one at exit) frees its own buffer.
thread_local bool t_spareGone = false;

SpareBuffer::~SpareBuffer()
{
    std::free(block);
    t_spareGone = true;
}

// Writes the bytes through the descriptor the file was made with; false
// (and the caller removes the file) when any of them did not reach it.
bool writeWholeFile(compat::UniqueFd& fd, const void* data, DWORD length)
{
    const bool ok = compat::writeAll(fd.get(), data, length);
    return fd.close() && ok;
}

} // namespace

CPackageBlk::CPackageBlk(int tempFileMode)
    : m_tempFileMode(tempFileMode)
{
    // Readers take "not 1" as direct mode, so any true mode is written as 1.
    Add(kEnableTemplateName, static_cast<unsigned int>(tempFileMode ? 1 : 0));
}

CPackageBlk::CPackageBlk(const CPackageBlk& other)
{
    *this = other;
}

CPackageBlk& CPackageBlk::operator=(const CPackageBlk& other)
{
    if (this == &other)
        return *this;
    _Free();
    m_tempFileMode = other.m_tempFileMode;
    m_broken = other.m_broken;
    if (other.m_buffer) {
        m_buffer = static_cast<unsigned char*>(std::malloc(other.m_total));
        if (!m_buffer) {
            m_broken = true;
            return *this;
        }
        std::memcpy(m_buffer, other.m_buffer, other.m_size);
        m_allocated = 1;
        m_total = other.m_total;
        m_size = other.m_size;
        m_free = other.m_free;
    }
    return *this;
}

CPackageBlk::~CPackageBlk()
{
    _Free();
}

bool CPackageBlk::beginItem(const char16_t* name, std::uint64_t dataLength)
{
    if (!name || dataLength == 0 || m_broken)
        return false;
    const std::size_t units = unitsOf(name);
    const std::uint64_t itemLength = kItemOverhead + 2 * units + dataLength;
    // The length fields are 32-bit: an item or package they cannot describe is refused.
    if (itemLength > kMaxPackage || m_size + itemLength > kMaxPackage)
        return false;
    const auto L = static_cast<DWORD>(itemLength);
    if (!_CheckMemSize(L))
        return false;
    _WriteMem(L);
    writeUnits(name, units);
    _WriteMem(static_cast<DWORD>(dataLength));
    return true;
}

bool CPackageBlk::Add(const char16_t* name, const void* data, DWORD length)
{
    if (!data || !beginItem(name, length))
        return false;
    _WriteMem(static_cast<const unsigned char*>(data), length);
    return true;
}

bool CPackageBlk::Add(const char16_t* name, const char16_t* text)
{
    if (!text)
        text = u"";
    const std::size_t units = unitsOf(text);
    if (!beginItem(name, 2 * std::uint64_t(units) + 2))
        return false;
    writeUnits(text, units);
    return true;
}

bool CPackageBlk::addFixed(const char16_t* name, std::uint64_t value, DWORD width)
{
    unsigned char bytes[8];
    for (DWORD i = 0; i < width; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    return Add(name, bytes, width);
}

bool CPackageBlk::Add(const char16_t* name, unsigned char value)
{
    return addFixed(name, value, 1);
}

bool CPackageBlk::Add(const char16_t* name, short value)
{
    return addFixed(name, static_cast<std::uint16_t>(value), 2);
}

bool CPackageBlk::Add(const char16_t* name, unsigned short value)
{
    return addFixed(name, value, 2);
}

bool CPackageBlk::Add(const char16_t* name, int value)
{
    return addFixed(name, static_cast<std::uint32_t>(value), 4);
}

bool CPackageBlk::Add(const char16_t* name, unsigned int value)
{
    return addFixed(name, value, 4);
}

bool CPackageBlk::Add(const char16_t* name, float value)
{
    return addFixed(name, std::bit_cast<std::uint32_t>(value), 4);
}

bool CPackageBlk::Add(const char16_t* name, long value)
{
    return addFixed(name, static_cast<std::uint64_t>(value), 8);
}

bool CPackageBlk::Add(const char16_t* name, unsigned long value)
{
    return addFixed(name, value, 8);
}

bool CPackageBlk::Add(const char16_t* name, long long value)
{
    return addFixed(name, static_cast<std::uint64_t>(value), 8);
}

bool CPackageBlk::Add(const char16_t* name, unsigned long long value)
{
    return addFixed(name, value, 8);
}

bool CPackageBlk::Add(const char16_t* name, double value)
{
    return addFixed(name, std::bit_cast<std::uint64_t>(value), 8);
}

bool CPackageBlk::AddTempFile(const char16_t* name, const void* data, DWORD length)
{
    if (!m_tempFileMode)
        return Add(name, data, length);
    if (!name || !data || length == 0 || m_broken)
        return false;
    fs::path file;
    try {
        const std::u16string itemName = tempItemName(name);
        if (itemName.empty())
            return false;
        compat::MadeTempFile made = compat::makeTempFile(compat::tempFolder(), kTempFileFilePrefix);
        file = made.path;
        if (!made)
            return false;
        // The reader finds the file by the UTF-16 path; one that does not
        // survive the round trip could never be read back.
        const std::u16string path = compat::utf8ToUtf16(file.string());
        // No item without its file, and no file without its item.
        if (compat::utf16ToUtf8(path) == file.string() && writeWholeFile(made.fd, data, length)
            && Add(itemName.c_str(), path.c_str()))
            return true;
    } catch (...) {
        // Out of memory: nothing may escape the library.
    }
    if (!file.empty()) {
        std::error_code ec;
        fs::remove(file, ec);
    }
    return false;
}

bool CPackageBlk::_AllocMem(int pages)
{
    if (pages <= 0)
        return false;
    const std::uint64_t grown = m_total + std::uint64_t(pages) * kPageSize;
    if (grown > kMaxPackage)
        return false;
    if (grown >= kSpareFrom && !t_spareGone && t_spare.block && t_spare.size >= grown) {
        unsigned char* spare = t_spare.block;
        const DWORD size = t_spare.size;
        t_spare.block = nullptr;
        t_spare.size = 0;
        if (m_size != 0)
            std::memcpy(spare, m_buffer, m_size);
        std::free(m_buffer);
        m_buffer = spare;
        m_allocated = 1;
        m_free += size - m_total;
        m_total = size;
        return true;
    }
    void* block = m_buffer ? std::realloc(m_buffer, grown) : std::malloc(grown);
    if (!block) {
        // The old buffer and the items in it stay intact.
        m_broken = true;
        return false;
    }
    m_buffer = static_cast<unsigned char*>(block);
    m_allocated = 1;
    m_free += static_cast<DWORD>(grown - m_total);
    m_total = static_cast<DWORD>(grown);
    return true;
}

bool CPackageBlk::_CheckMemSize(DWORD needed)
{
    if (m_free >= needed)
        return true;
    // Whole 4096-byte steps, at least enough for the item; past the first
    // buffer at least as many as it has, so the buffer doubles and writing a
    // large package moves each byte a bounded number of times, not once per item.
    std::uint64_t pages = (needed - m_free) / kPageSize + 1;
    pages = std::max<std::uint64_t>(pages, m_total / kPageSize);
    const std::uint64_t fits = (kMaxPackage - m_total) / kPageSize;
    if (pages > fits && (needed - m_free) / kPageSize + 1 <= fits)
        pages = fits;
    if (pages > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        return false;
    return _AllocMem(static_cast<int>(pages));
}

void CPackageBlk::_WriteMem(DWORD value)
{
    writeU32(m_buffer + m_size, value);
    m_size += 4;
    m_free -= 4;
}

void CPackageBlk::_WriteMem(const char16_t* text)
{
    writeUnits(text, unitsOf(text));
}

void CPackageBlk::writeUnits(const char16_t* text, std::size_t units)
{
    // Units and their 0 unit, little-endian whatever the host.
    const std::size_t bytes = 2 * (units + 1);
    unsigned char* out = m_buffer + m_size;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, text, bytes);
    } else {
        for (std::size_t i = 0; i <= units; ++i) {
            out[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
            out[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
        }
    }
    m_size += static_cast<DWORD>(bytes);
    m_free -= static_cast<DWORD>(bytes);
}

void CPackageBlk::_WriteMem(const unsigned char* data, DWORD length)
{
    std::memcpy(m_buffer + m_size, data, length);
    m_size += length;
    m_free -= length;
}

std::size_t CPackageBlk::SetKeptBufferCap(std::size_t bytes)
{
    const std::uint64_t previous = g_spareUpTo.exchange(bytes);
    // A kept buffer over the new bound goes now, not at thread exit.
    if (!t_spareGone && t_spare.size > bytes) {
        std::free(t_spare.block);
        t_spare.block = nullptr;
        t_spare.size = 0;
    }
    return static_cast<std::size_t>(previous);
}

std::size_t CPackageBlk::KeptBufferBytes()
{
    return t_spareGone ? 0 : t_spare.size;
}

void CPackageBlk::_Free()
{
    if (m_buffer && m_total >= kSpareFrom && m_total <= g_spareUpTo.load(std::memory_order_relaxed) && !t_spareGone
        && m_total > t_spare.size) {
        std::free(t_spare.block);
        t_spare.block = m_buffer;
        t_spare.size = m_total;
    } else {
        std::free(m_buffer);
    }
    m_buffer = nullptr;
    m_allocated = 0;
    m_free = 0;
    m_total = 0;
    m_size = 0;
}
