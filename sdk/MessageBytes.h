// A message's bytes as a queue reader takes them: a malloc'd copy, or, for a
// large message of another process, a private mapping of the block its writer
// filled (writers never fill such a block again), so tens of megabytes are not
// copied. Writable either way: a write changes only this reader's bytes.
// Move-only; frees or unmaps what it holds.
#pragma once

#include "basaltu_export.h"
#include "compat/win/SharedMemoryView.h"
#include "compat/win/WinTypes.h"

class BASALTU_EXPORT MessageBytes
{
public:
    MessageBytes() = default;
    ~MessageBytes();
    MessageBytes(MessageBytes&& other) noexcept;
    MessageBytes& operator=(MessageBytes&& other) noexcept;
    MessageBytes(const MessageBytes&) = delete;
    MessageBytes& operator=(const MessageBytes&) = delete;

    // Takes a block from malloc.
    static MessageBytes adopt(void* block, DWORD length);
    static MessageBytes mapped(compat::PrivateMapping mapping, DWORD length);

    unsigned char* data() const;
    DWORD size() const { return m_length; }
    explicit operator bool() const { return data() != nullptr; }
    // True when the bytes are a mapping of the writer's block, not a copy.
    bool isMapped() const { return m_mapping.isValid(); }
    void reset();

private:
    void* m_block = nullptr;
    compat::PrivateMapping m_mapping;
    DWORD m_length = 0;
};
