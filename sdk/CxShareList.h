// A doubly linked list of byte blocks. Made with a name it is shared by every
// process of the user: its header lives in the shared memory "CX_LST_" + name
// and each element's bytes in a block of their own; every read hands back a
// malloc'd copy the caller frees. Made without a name it is a plain in-process
// list of the caller's pointers. The list takes no lock: callers serialise
// every call (the message queues hold their queue mutex).
#pragma once

#include "basaltu_export.h"
#include "compat/win/NamedObjects.h"
#include "compat/win/WinTypes.h"
#include "sdk/CxPtrList.h"
#include "sdk/CxShareMemory.h"
#include "sdk/CxString.h"
#include "sdk/MessageBytes.h"

#include <memory>
#include <vector>

class BASALTU_EXPORT CxShareList
{
public:
    static constexpr int kMaxCapacity = 65535;
    // From this many bytes a reader may take another process's element as a
    // private mapping of its block (GetBytesAt), and so a writer never fills
    // a block of that size again: the next element in the slot gets a new one.
    static constexpr DWORD kMappedFrom = 1024 * 1024;

    // pageFile 0 keeps the header in a backing file, flushed after each change.
    CxShareList(const char16_t* name, int capacity, int pageFile);
    virtual ~CxShareList();
    CxShareList(const CxShareList&) = delete;
    CxShareList& operator=(const CxShareList&) = delete;

    POSITION AddHead(void* data, DWORD length);
    POSITION AddTail(void* data, DWORD length);
    POSITION InsertAfter(POSITION position, void* data, DWORD length);
    POSITION InsertBefore(POSITION position, void* data, DWORD length);

    void* RemoveHead(DWORD* length);
    void* RemoveTail(DWORD* length);
    // Shared form: the element's bytes are discarded and the result is null.
    void* RemoveAt(POSITION position, DWORD* length);
    void RemoveAll();

    void SetAt(POSITION position, void* data, DWORD length);

    POSITION GetHeadPosition() const;
    POSITION GetTailPosition() const;
    POSITION FindIndex(int index) const;
    // In-process form only; the shared form has no stable element addresses.
    POSITION Find(void* data, POSITION start) const;

    void* GetHead(DWORD* length);
    void* GetTail(DWORD* length);
    void* GetAt(POSITION position, DWORD* length);
    void* GetNext(POSITION& position, DWORD* length);
    // Shared form only (else empty): the element's bytes as GetAt reads
    // them, or from kMappedFrom bytes of another process mapped instead of
    // copied; empty where GetAt is null.
    MessageBytes GetBytesAt(POSITION position);
    void* GetPrev(POSITION& position, DWORD* length);

    int GetCount() const;
    bool IsEmpty() const { return GetCount() == 0; }
    int IsInterProcess() const { return m_interProcess; }
    int GetCapacity() const;
    // False for a shared list whose header could not be made.
    bool IsValid() const { return !m_interProcess || m_view != nullptr; }
    // The position after position, without reading any element (null past the end).
    POSITION NextPosition(POSITION position) const;

    // This process's record of the element blocks it holds (opaque).
    struct LocalTable;

    // Puts the shared links back in order after a process died while changing
    // them: keeps the chain from the head as far as it is sound, and frees
    // every slot outside it. True when anything had to change.
    bool Repair();

protected:
    int _AddShareData(void* data, DWORD length);
    void* _GetShareData(int slot, int remove, DWORD* length);
    // The same; a large element of another process is mapped into mapped
    // instead (the result is then null).
    void* readSlot(int slot, DWORD* length, MessageBytes* mapped);
    bool _ChangeShareData(int slot, void* data, DWORD length);

private:
    struct LocalSlot
    {
        // The block this process wrote for the slot, under thread.
        DWORD thread = 0;
        compat::SharedMemory block;
        // The block of another process last read from the slot, written by
        // viewWriter. Kept for the list's life and checked before each use,
        // so a message costs no open and no unmap while its writer lives.
        DWORD viewWriter = 0;
        compat::SharedMemoryView view;
    };
    // The slot and writer whose view a read just found current: the removal
    // that follows such a read need not check the block again.
    int m_checkedSlot = -1;
    DWORD m_checkedWriter = 0;
    // The current view of the slot's block by writer, opened when needed;
    // null when no live process holds that block.
    const compat::SharedMemoryView* viewOf(int slot, DWORD writer, DWORD bytes);
    // Stores the data in this thread's block for the slot, reusing and
    // growing the block it wrote there before.
    bool writeOwnBlock(int slot, void* data, DWORD length);

    bool usable() const { return m_view != nullptr; }
    int slotOf(POSITION position) const;
    POSITION positionOf(int slot) const;
    bool isUsedSlot(int slot) const;
    std::u16string blockName(int slot, DWORD writer) const;
    POSITION insert(int after, int before, void* data, DWORD length);
    int neighbour(int slot, bool next) const;
    POSITION link(int slot, int after, int before);
    void unlink(int slot);
    void changed();

    int m_interProcess = 0;
    int m_flushAfterChange = 0;
    CxString m_name;
    compat::NamedMutex m_marker;
    // Shared by every list object of this name in this process, so that one
    // object's removal closes the block another object wrote.
    std::shared_ptr<LocalTable> m_local;
    LocalSlot& localSlot(int slot) const;
    std::unique_ptr<CxShareMemory> m_header;
    unsigned char* m_view = nullptr;
    int m_capacity = 0;
    CxPtrList m_list;
};
