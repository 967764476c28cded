// Byte access to a file, or to anonymous memory, through one sliding view of
// at most GetMaxViewSize() bytes, so sounds of any length are read without
// loading them whole. Owns its mapping; no locks (its owner serialises).
#pragma once

#include "kantora_export.h"

#include <cstdint>
#include <memory>

namespace compat {
class MappedStore;
}

class KANTORA_EXPORT CSxMemFile
{
public:
    CSxMemFile();
    CSxMemFile(const char* path, bool readOnly, std::uint32_t poolSize);
    virtual ~CSxMemFile();
    CSxMemFile(const CSxMemFile&) = delete;
    CSxMemFile& operator=(const CSxMemFile&) = delete;

    // No path or an empty one: anonymous memory, always writable.
    virtual bool Open(const char* path, bool readOnly, std::uint32_t poolSize);
    virtual void Close();
    virtual bool SetMemoryPoolSize(std::uint32_t size);
    // The byte at offset in the current view (mapped when needed); available
    // gets the bytes from there to the view's end. Null past the size.
    virtual unsigned char* AdjuestView(std::uint32_t offset, std::uint32_t* available);
    virtual bool Read(std::uint32_t offset, unsigned char* buffer, std::uint32_t& length);
    virtual bool Write(std::uint32_t offset, CSxMemFile& source, std::uint32_t sourceOffset, std::uint32_t& length);
    virtual bool Write(std::uint32_t offset, const unsigned char* data, std::uint32_t& length);
    virtual bool Copy(CSxMemFile& source);
    virtual std::uint32_t GetMaxViewSize();

    bool IsOpen() const { return m_open; }
    std::uint32_t GetLastAdjuestOffset() const { return m_lastOffset; }
    std::uint32_t GetMemoryPoolSize() const { return m_size; }

protected:
    virtual int _CreateMappingObjects(std::uint32_t size);
    virtual void _CloseMappingObjects();

private:
    std::unique_ptr<compat::MappedStore> m_store;
    bool m_open = false;
    bool m_readOnly = true;
    std::uint32_t m_size = 0;
    std::uint32_t m_viewLength = 0;
    unsigned char* m_view = nullptr;
    std::uint32_t m_lastOffset = 0;
    std::uint32_t m_viewOffset = 0;
};
