/*
 * Opens a block of memory, private when the name is empty and otherwise shared under a prefixed
 * name, and lends out its address between Lock and Unlock. With pageFile 0 a named block also has
 * a backing file, and only then does Flush write anything.
 */
#include "sdk/CxShareMemory.h"

#include "compat/win/Paths.h"
#include "compat/win/ProblemLog.h"
#include "compat/win/TextCodec.h"

#include <cstring>
#include <string>

CxShareMemory::CxShareMemory(const char16_t* name, DWORD size, int fill, int pageFile)
    : m_name(name)
    , m_size(size)
{
    if (size == 0)
        return;
    bool existed = false;
    if (m_name.IsEmpty()) {
        m_mapping = compat::SharedMemory::createAnonymous(size);
    } else {
        const std::u16string mappingName = std::u16string(u"CX_MEM_") + static_cast<const char16_t*>(m_name);
        if (pageFile) {
            // The mask keeps the low byte of fill, so -1 becomes 255.
            m_mapping = compat::SharedMemory::openOrCreate(mappingName, size, &existed, fill & 0xFF);
        } else {
            const std::filesystem::path file = compat::SharedMemory::backingFileOf(mappingName);
            // A non-empty m_path is also what tells Flush that the block is file-backed.
            m_path = compat::utf8ToUtf16(file.string()).c_str();
            m_mapping = compat::SharedMemory::openOrCreateBacked(mappingName, size, &existed, fill & 0xFF);
        }
    }
    if (!m_mapping) {
        compat::logProblem(compat::SharedMemory::describeFailure(m_name.IsEmpty()
                ? std::u16string(u"(anonymous)")
                : u"CX_MEM_" + std::u16string(static_cast<const char16_t*>(m_name)),
            m_mapping.error()));
        return;
    }
    m_alreadyExist = existed ? 1 : 0;
    // Only the anonymous block is filled here; filling a named one would wipe what another process
    // already stored.
    if (m_name.IsEmpty())
        std::memset(m_mapping.data(), fill, m_mapping.size());
}

CxShareMemory::~CxShareMemory()
{
    // The backing file goes with the last holder of the block.
    Unlock();
}

void* CxShareMemory::Lock()
{
    // Locks are not counted: repeated calls return the same pointer, and one Unlock ends them all.
    if (!m_view)
        m_view = m_mapping.data();
    return m_view;
}

void CxShareMemory::Unlock()
{
    if (!m_view)
        return;
    // Must come before m_view is cleared, since Flush does nothing without a view.
    Flush(0, 0);
    m_view = nullptr;
}

int CxShareMemory::Flush(DWORD offset, DWORD bytes)
{
    if (m_path.IsEmpty() || !m_view)
        return 0;
    return m_mapping.flush(offset, bytes) ? 1 : 0;
}

DWORD CxShareMemory::GetMappedSize() const
{
    return static_cast<DWORD>(m_mapping.size());
}
