#include "datamodel/PhoneChars.h"

#include "compat/win/NamedObjects.h"
#include "compat/win/Paths.h"
#include "datamodel/CMtSyncObj.h"
#include "datamodel/CPersonalInfo.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace {

// The block every process maps: the characters, the letter-case flag, and a
// byte that tells a block already written from the zero-filled one a new
// mapping starts as (which then reads as the initial setting).
struct SharedBlock
{
    char16_t szValidChars[256];
    unsigned char bUpperCase;
    unsigned char written;
};
static_assert(sizeof(SharedBlock) == 514);

constexpr char16_t kBlockName[] = u"Sundrix_ValidPhoneChars";
constexpr char16_t kInitialChars[] = u"+*#pPwW";

CMtCritSection& paramLock()
{
    static CMtCritSection lock;
    return lock;
}

// The shared block, or a block of this process when shared memory cannot be
// had, so the filter always works. The block follows VERDIGO_ROOT, which
// moves the object namespace (tests move it between cases); the root is
// looked at again only when it was set since (every phone value is filtered
// here, and reading the environment each time cost more than the filter).
// Called under paramLock().
SharedBlock& block()
{
    static compat::SharedMemory memory;
    static SharedBlock local{};
    static SharedBlock* current = nullptr;
    static std::optional<std::filesystem::path> mappedFor;
    static unsigned mappedGeneration = 0;
    const unsigned generation = compat::rootGeneration();
    if (current && generation == mappedGeneration)
        return *current;
    mappedGeneration = generation;
    const std::optional<std::filesystem::path> root = compat::suiteRoot();
    if (!current || root != mappedFor) {
        mappedFor = root;
        memory = compat::SharedMemory::openOrCreate(kBlockName, sizeof(SharedBlock));
        if (memory.isValid() && memory.size() >= sizeof(SharedBlock))
            current = static_cast<SharedBlock*>(memory.data());
        else
            current = &local;
    }
    return *current;
}

// Mapped when the library is loaded, not on first use: the block lives as
// long as some process has the library loaded, so a value the engine set
// outlives the engine for the programs that read it later.
struct MapAtLoad
{
    MapAtLoad()
    {
        CMtLocker locker(&paramLock());
        block();
    }
};
const MapAtLoad g_mapAtLoad;

void readParam(CPersonalInfo::_PHONEPARAM& out)
{
    CMtLocker locker(&paramLock());
    const SharedBlock& shared = block();
    if (shared.written) {
        std::memcpy(out.szValidChars, shared.szValidChars, sizeof out.szValidChars);
        out.szValidChars[255] = 0;
        out.bUpperCase = shared.bUpperCase;
    } else {
        std::memset(&out, 0, sizeof out);
        std::memcpy(out.szValidChars, kInitialChars, sizeof kInitialChars);
    }
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

namespace sundrix::phone {

std::size_t filterInto(const char16_t* source, const char16_t* valid, int capacity, char16_t* out)
{
    if (capacity <= 0)
        return 0;
    std::size_t kept = 0;
    if (source && *source) {
        CPersonalInfo::_PHONEPARAM param;
        readParam(param);
        const std::u16string_view allowed = valid ? valid : param.szValidChars;
        const std::size_t most = std::size_t(capacity) - 1;
        for (const char16_t* c = source; *c && kept < most; ++c) {
            if (*c >= u'0' && *c <= u'9') {
                out[kept++] = *c;
            } else if (allowed.find(*c) != std::u16string_view::npos) {
                char16_t letter = *c;
                if (isAsciiLetter(letter))
                    letter = param.bUpperCase ? char16_t(letter & ~0x20) : char16_t(letter | 0x20);
                out[kept++] = letter;
            }
        }
    }
    out[kept] = 0;
    return kept;
}

std::u16string filter(const char16_t* source, const char16_t* valid, int capacity)
{
    std::u16string out;
    if (!source || !*source || capacity <= 0)
        return out;
    out.resize(std::min<std::size_t>(std::char_traits<char16_t>::length(source), std::size_t(capacity) - 1) + 1);
    out.resize(filterInto(source, valid, capacity, out.data()));
    return out;
}

} // namespace sundrix::phone

void CPersonalInfo::SetValidPhoneChars(const char16_t* chars, bool upperCase)
{
    CMtLocker locker(&paramLock());
    SharedBlock& shared = block();
    if (!shared.written) {
        std::memset(&shared, 0, sizeof shared);
        std::memcpy(shared.szValidChars, kInitialChars, sizeof kInitialChars);
        shared.written = 1;
    }
    if (chars) {
        int n = 0;
        for (; n < 255 && chars[n]; ++n)
            shared.szValidChars[n] = chars[n];
        shared.szValidChars[n] = 0;
    }
    shared.bUpperCase = upperCase ? 1 : 0;
}

bool CPersonalInfo::GetValidPhoneChars(CxString* chars, bool* upperCase)
{
    if (!chars)
        return false;
    _PHONEPARAM param;
    readParam(param);
    *chars = param.szValidChars;
    if (upperCase)
        *upperCase = param.bUpperCase != 0;
    return true;
}
