#include "sdk/CxShareList.h"
#include "sdk/PackageFormat.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

// Layout of the shared header, little-endian, shared with every process of
// the suite that opens the list:
//   0  i32 count        4  i32 capacity     8  u32 ready mark   12..21 reserved
//   22 u16 head         24..31 reserved     32 u16 tail    34..35 reserved
//   36 + 12 * slot: u32 writer thread (0 = free), u32 length, u16 prev, u16 next
// A link is a slot index, FFFF for none; slots go up to 65534.
constexpr std::size_t kCountOffset = 0;
constexpr std::size_t kCapacityOffset = 4;
constexpr std::size_t kReadyOffset = 8;
// Written last by the opener that sets the header up.
constexpr std::uint32_t kReadyMark = 0x59445852;
constexpr std::size_t kHeadOffset = 22;
constexpr std::size_t kTailOffset = 32;
constexpr std::size_t kSlotsOffset = 36;
constexpr std::size_t kSlotSize = 12;
constexpr std::size_t kWriterField = 0;
constexpr std::size_t kLengthField = 4;
constexpr std::size_t kPrevField = 8;
constexpr std::size_t kNextField = 10;
constexpr std::size_t kBlockGrain = 4096;

// Little-endian, as package bytes are.
using basalt::package::readU32;
using basalt::package::writeU32;

constexpr std::uint16_t kNoLink = 0xFFFF;

// The slot a link names, -1 for none. Read unsigned: as signed, the slots
// from 32768 up of a larger list would read as negative, that is as none.
int readLink(const unsigned char* at)
{
    const auto bits = static_cast<std::uint16_t>(at[0] | at[1] << 8);
    return bits == kNoLink ? -1 : bits;
}

void writeLink(unsigned char* at, int value)
{
    const auto bits = value < 0 ? kNoLink : static_cast<std::uint16_t>(value);
    at[0] = static_cast<unsigned char>(bits);
    at[1] = static_cast<unsigned char>(bits >> 8);
}

// Blocks of elements this process wrote that are still queued when it drops
// its list stay open until the process ends, so other processes can read them.
struct KeptBlocks
{
    std::mutex lock;
    std::vector<compat::SharedMemory> blocks;
};

KeptBlocks& keptBlocks()
{
    static KeptBlocks kept;
    return kept;
}

void keepUntilExit(compat::SharedMemory block)
{
    KeptBlocks& kept = keptBlocks();
    std::lock_guard<std::mutex> guard(kept.lock);
    kept.blocks.push_back(std::move(block));
}

// Lets go of a kept block of that name; true when there was one.
bool dropKept(const std::u16string& name)
{
    KeptBlocks& kept = keptBlocks();
    std::lock_guard<std::mutex> guard(kept.lock);
    return std::erase_if(kept.blocks, [&](const compat::SharedMemory& block) { return block.name() == name; }) > 0;
}

std::mutex& tablesLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

// Slots are made in chunks on first use: a list of 65,535 slots costs a
// process only the slots it touches, and a slot never moves once made, so
// list objects sharing the table may use it from other threads.
struct CxShareList::LocalTable
{
    static constexpr int kChunk = 256;
    std::array<std::atomic<LocalSlot*>, (kMaxCapacity + kChunk - 1) / kChunk> chunks{};
    std::mutex grow;

    LocalTable() = default;
    LocalTable(const LocalTable&) = delete;
    LocalTable& operator=(const LocalTable&) = delete;
    ~LocalTable()
    {
        for (auto& chunk : chunks)
            delete[] chunk.load(std::memory_order_relaxed);
    }

    LocalSlot* find(int slot) const
    {
        LocalSlot* chunk = chunks[static_cast<std::size_t>(slot / kChunk)].load(std::memory_order_acquire);
        return chunk ? chunk + slot % kChunk : nullptr;
    }

    LocalSlot& at(int slot)
    {
        if (LocalSlot* found = find(slot))
            return *found;
        std::lock_guard<std::mutex> guard(grow);
        auto& chunk = chunks[static_cast<std::size_t>(slot / kChunk)];
        LocalSlot* made = chunk.load(std::memory_order_acquire);
        if (!made) {
            made = new LocalSlot[kChunk];
            chunk.store(made, std::memory_order_release);
        }
        return made[slot % kChunk];
    }
};

namespace {

// Keyed by the namespace and the name as UTF-16: two names that differ only
// in unpaired surrogates are two lists, though their UTF-8 forms are equal.
using TableKey = std::pair<std::string, std::u16string>;

std::map<TableKey, std::weak_ptr<CxShareList::LocalTable>>& tables()
{
    static std::map<TableKey, std::weak_ptr<CxShareList::LocalTable>> all;
    return all;
}

} // namespace

CxShareList::LocalSlot& CxShareList::localSlot(int slot) const
{
    return m_local->at(slot);
}

CxShareList::CxShareList(const char16_t* name, int capacity, int pageFile)
    : m_name(name)
{
    if (m_name.IsEmpty())
        return;
    m_interProcess = 1;
    m_flushAfterChange = pageFile ? 0 : 1;
    if (capacity > kMaxCapacity)
        capacity = kMaxCapacity;
    if (capacity < 0)
        capacity = 0;

    const CxString headerName = CxString(u"CX_LST_") + m_name;
    m_header = std::make_unique<CxShareMemory>(
        headerName, static_cast<DWORD>(kSlotsOffset + kSlotSize * capacity), 0, pageFile);
    auto* view = static_cast<unsigned char*>(m_header->Lock());
    const std::size_t mapped = m_header->GetMappedSize();
    if (!view || mapped < kSlotsOffset)
        return;
    // Never trust a capacity beyond what the block can hold: the block may
    // have been made by a process that asked for fewer slots.
    const int fits = static_cast<int>((mapped - kSlotsOffset) / kSlotSize);

    // Openers of one list may race (two threads or programs starting at
    // once): the header is set up, and its capacity read, only under the
    // marker, and the ready mark says whether an opener already did it.
    m_marker = compat::NamedMutex::openOrCreate(std::u16string(u"CX_LSTMUTEX_") + static_cast<const char16_t*>(m_name));
    const compat::WaitResult held = m_marker.wait(compat::kInfinite);
    if (held != compat::WaitResult::Signaled && held != compat::WaitResult::Abandoned)
        return;
    const bool setUp = readU32(view + kReadyOffset) != kReadyMark;
    if (setUp) {
        writeU32(view + kCountOffset, 0);
        writeU32(view + kCapacityOffset, static_cast<std::uint32_t>(std::min(capacity, fits)));
        writeLink(view + kHeadOffset, -1);
        writeLink(view + kTailOffset, -1);
        writeU32(view + kReadyOffset, kReadyMark);
    }
    const int stored = static_cast<std::int32_t>(readU32(view + kCapacityOffset));
    m_marker.release();
    m_capacity = std::max(0, std::min({stored, fits, kMaxCapacity}));
    m_view = view;
    {
        std::lock_guard<std::mutex> guard(tablesLock());
        const TableKey key{compat::objectLockFolder().string(), static_cast<const char16_t*>(m_name)};
        m_local = tables()[key].lock();
        if (!m_local) {
            m_local = std::make_shared<LocalTable>();
            tables()[key] = m_local;
        }
    }
    if (setUp)
        changed();
}

CxShareList::~CxShareList()
{
    if (!m_interProcess)
        return;
    if (!m_local)
        return;
    std::lock_guard<std::mutex> guard(tablesLock());
    if (m_local.use_count() > 1)
        return;
    for (int slot = 0; slot < m_capacity; ++slot) {
        LocalSlot* local = m_local->find(slot);
        if (local && local->block && isUsedSlot(slot)
            && readU32(m_view + kSlotsOffset + kSlotSize * slot) == local->thread)
            keepUntilExit(std::move(local->block));
    }
    m_local.reset();
    std::erase_if(tables(), [](const auto& entry) { return entry.second.expired(); });
}

int CxShareList::GetCapacity() const
{
    return m_interProcess ? m_capacity : kMaxCapacity;
}

int CxShareList::GetCount() const
{
    if (!m_interProcess)
        return m_list.GetCount();
    if (!usable())
        return 0;
    const int count = static_cast<std::int32_t>(readU32(m_view + kCountOffset));
    return std::max(0, std::min(count, m_capacity));
}

int CxShareList::slotOf(POSITION position) const
{
    if (!usable() || !position)
        return -1;
    const auto* at = reinterpret_cast<const unsigned char*>(position);
    if (at < m_view + kSlotsOffset)
        return -1;
    const std::size_t offset = static_cast<std::size_t>(at - (m_view + kSlotsOffset));
    if (offset % kSlotSize != 0 || offset / kSlotSize >= static_cast<std::size_t>(m_capacity))
        return -1;
    return static_cast<int>(offset / kSlotSize);
}

POSITION CxShareList::positionOf(int slot) const
{
    if (!usable() || slot < 0 || slot >= m_capacity)
        return nullptr;
    return reinterpret_cast<POSITION>(m_view + kSlotsOffset + kSlotSize * slot);
}

bool CxShareList::isUsedSlot(int slot) const
{
    return usable() && slot >= 0 && slot < m_capacity && readU32(m_view + kSlotsOffset + kSlotSize * slot) != 0;
}

std::u16string CxShareList::blockName(int slot, DWORD writer) const
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%04X_%08X", static_cast<unsigned>(slot), static_cast<unsigned>(writer));
    std::u16string name = u"CX_MEM_CX_LSTMEM_";
    name += static_cast<const char16_t*>(m_name);
    for (const char* c = suffix; *c; ++c)
        name += static_cast<char16_t>(*c);
    return name;
}

void CxShareList::changed()
{
    if (m_flushAfterChange && m_header)
        m_header->Flush(0, 0);
}

bool CxShareList::writeOwnBlock(int slot, void* data, DWORD length)
{
    LocalSlot& local = localSlot(slot);
    const DWORD writer = compat::systemThreadId();
    // Whole pages, so that the next message of a similar size fits as well.
    const std::size_t size = (std::size_t{length} + kBlockGrain - 1) / kBlockGrain * kBlockGrain;
    // The block this thread wrote for the slot before still has the slot's
    // name: refill it, growing it in place when needed, rather than unmap it
    // and make a new one. Readers keep their views of it, and a grown block
    // stays the same block, so no view ever shows another block's bytes.
    // A block of kMappedFrom bytes or more is let go instead: a reader may
    // still be reading its private mapping of it, which a refill would change.
    if (!(local.block && local.thread == writer && local.block.size() < kMappedFrom)) {
        local.block = compat::SharedMemory();
        local.thread = 0;
        const std::u16string name = blockName(slot, writer);
        bool existed = false;
        compat::SharedMemory block = compat::SharedMemory::openOrCreate(name, size, &existed);
        if (block && existed && block.size() >= kMappedFrom) {
            // Kept by this process for an element queued when its list object
            // went: the slot is free, so that element is gone and so may our
            // hold be.
            block = compat::SharedMemory();
            if (dropKept(name))
                block = compat::SharedMemory::openOrCreate(name, size, &existed);
        }
        // Still held elsewhere, a large block is no new block.
        if (!block || (existed && block.size() >= kMappedFrom))
            return false;
        local.thread = writer;
        local.block = std::move(block);
    }
    if (local.block.size() < length && !local.block.grow(size))
        return false;
    std::memcpy(local.block.data(), data, length);
    return true;
}

int CxShareList::_AddShareData(void* data, DWORD length)
{
    int slot = -1;
    for (int i = 0; i < m_capacity; ++i) {
        if (!isUsedSlot(i)) {
            slot = i;
            break;
        }
    }
    if (slot < 0 || !writeOwnBlock(slot, data, length))
        return -1;
    return slot;
}

const compat::SharedMemoryView* CxShareList::viewOf(int slot, DWORD writer, DWORD bytes)
{
    LocalSlot& local = localSlot(slot);
    if (local.view && local.viewWriter == writer && local.view.current() && local.view.cover(bytes))
        return &local.view;
    // Opened afresh: another writer, a block replaced under the same name, or
    // one that grew past what could be followed.
    local.view = compat::SharedMemoryView::open(blockName(slot, writer));
    local.viewWriter = writer;
    if (local.view && local.view.cover(bytes))
        return &local.view;
    local.view = compat::SharedMemoryView();
    local.viewWriter = 0;
    return nullptr;
}

void* CxShareList::_GetShareData(int slot, int remove, DWORD* length)
{
    // A block of this process stays open for the next element this thread
    // puts into the slot.
    static_cast<void>(remove);
    return readSlot(slot, length, nullptr);
}

void* CxShareList::readSlot(int slot, DWORD* length, MessageBytes* mapped)
{
    m_checkedSlot = -1;
    if (!isUsedSlot(slot))
        return nullptr;
    unsigned char* entry = m_view + kSlotsOffset + kSlotSize * slot;
    const DWORD writer = readU32(entry + kWriterField);
    const DWORD size = readU32(entry + kLengthField);
    LocalSlot& local = localSlot(slot);
    if (local.block && local.thread != writer) {
        local.block = compat::SharedMemory();
        local.thread = 0;
    }
    const void* bytes = nullptr;
    std::size_t available = 0;
    compat::SharedMemory opened;
    if (local.block) {
        bytes = local.block.data();
        available = local.block.size();
    } else if (const compat::SharedMemoryView* view = viewOf(slot, writer, size)) {
        m_checkedSlot = slot;
        m_checkedWriter = writer;
        if (mapped && size >= kMappedFrom) {
            // The writer never fills this block again (writeOwnBlock), so a
            // private mapping of it keeps these bytes after the element goes.
            compat::PrivateMapping mapping = view->mapPrivate(size);
            if (mapping) {
                *mapped = MessageBytes::mapped(std::move(mapping), size);
                // Our view would keep the block's pages after its writer
                // lets it go; the mapping alone keeps them now.
                local.view = compat::SharedMemoryView();
                local.viewWriter = 0;
                if (length)
                    *length = size;
                return nullptr;
            }
        }
        bytes = view->data();
        available = view->size();
    } else {
        // Gone when its writer's process has ended: as on Windows, the
        // element reads as null (and what a crashed writer left is cleared).
        opened = compat::SharedMemory::openExisting(blockName(slot, writer));
        if (!opened)
            return nullptr;
        bytes = opened.data();
        available = opened.size();
    }
    void* copy = nullptr;
    if (size > 0 && size <= available) {
        copy = std::malloc(size);
        if (copy) {
            std::memcpy(copy, bytes, size);
            if (length)
                *length = size;
        }
    }
    return copy;
}

bool CxShareList::_ChangeShareData(int slot, void* data, DWORD length)
{
    if (!isUsedSlot(slot) || !data || length == 0)
        return false;
    if (!writeOwnBlock(slot, data, length))
        return false;
    unsigned char* entry = m_view + kSlotsOffset + kSlotSize * slot;
    writeU32(entry + kWriterField, localSlot(slot).thread);
    writeU32(entry + kLengthField, length);
    changed();
    return true;
}

// Links a filled slot in between after and before (-1: the list's end).
POSITION CxShareList::link(int slot, int after, int before)
{
    unsigned char* entry = m_view + kSlotsOffset + kSlotSize * slot;
    writeLink(entry + kPrevField, after);
    writeLink(entry + kNextField, before);
    if (after >= 0)
        writeLink(m_view + kSlotsOffset + kSlotSize * after + kNextField, slot);
    else
        writeLink(m_view + kHeadOffset, slot);
    if (before >= 0)
        writeLink(m_view + kSlotsOffset + kSlotSize * before + kPrevField, slot);
    else
        writeLink(m_view + kTailOffset, slot);
    writeU32(m_view + kCountOffset, static_cast<std::uint32_t>(GetCount() + 1));
    changed();
    return positionOf(slot);
}

void CxShareList::unlink(int slot)
{
    unsigned char* entry = m_view + kSlotsOffset + kSlotSize * slot;
    const int prev = readLink(entry + kPrevField);
    const int next = readLink(entry + kNextField);
    if (isUsedSlot(prev))
        writeLink(m_view + kSlotsOffset + kSlotSize * prev + kNextField, next);
    else
        writeLink(m_view + kHeadOffset, isUsedSlot(next) ? next : -1);
    if (isUsedSlot(next))
        writeLink(m_view + kSlotsOffset + kSlotSize * next + kPrevField, prev);
    else
        writeLink(m_view + kTailOffset, isUsedSlot(prev) ? prev : -1);
    writeU32(entry + kWriterField, 0);
    writeU32(entry + kLengthField, 0);
    writeU32(m_view + kCountOffset, static_cast<std::uint32_t>(std::max(0, GetCount() - 1)));
    changed();
}

POSITION CxShareList::insert(int after, int before, void* data, DWORD length)
{
    if (!usable() || !data || length == 0 || GetCount() >= m_capacity)
        return nullptr;
    const int slot = _AddShareData(data, length);
    if (slot < 0)
        return nullptr;
    unsigned char* entry = m_view + kSlotsOffset + kSlotSize * slot;
    writeU32(entry + kWriterField, localSlot(slot).thread);
    writeU32(entry + kLengthField, length);
    return link(slot, after, before);
}

int CxShareList::neighbour(int slot, bool next) const
{
    const int other = readLink(m_view + kSlotsOffset + kSlotSize * slot + (next ? kNextField : kPrevField));
    return isUsedSlot(other) ? other : -1;
}

POSITION CxShareList::AddHead(void* data, DWORD length)
{
    if (!m_interProcess)
        return m_list.AddHead(data, length, false);
    return insert(-1, slotOf(GetHeadPosition()), data, length);
}

POSITION CxShareList::AddTail(void* data, DWORD length)
{
    if (!m_interProcess)
        return m_list.AddTail(data, length, false);
    return insert(slotOf(GetTailPosition()), -1, data, length);
}

POSITION CxShareList::InsertAfter(POSITION position, void* data, DWORD length)
{
    if (!m_interProcess)
        return m_list.InsertAfter(position, data, length, false);
    const int after = slotOf(position);
    if (!isUsedSlot(after))
        return nullptr;
    return insert(after, neighbour(after, true), data, length);
}

POSITION CxShareList::InsertBefore(POSITION position, void* data, DWORD length)
{
    if (!m_interProcess)
        return m_list.InsertBefore(position, data, length, false);
    const int before = slotOf(position);
    if (!isUsedSlot(before))
        return nullptr;
    return insert(neighbour(before, false), before, data, length);
}

void* CxShareList::RemoveHead(DWORD* length)
{
    if (!m_interProcess)
        return m_list.RemoveHead(length);
    const int slot = slotOf(GetHeadPosition());
    if (slot < 0)
        return nullptr;
    void* data = _GetShareData(slot, 1, length);
    unlink(slot);
    return data;
}

void* CxShareList::RemoveTail(DWORD* length)
{
    if (!m_interProcess)
        return m_list.RemoveTail(length);
    const int slot = slotOf(GetTailPosition());
    if (slot < 0)
        return nullptr;
    void* data = _GetShareData(slot, 1, length);
    unlink(slot);
    return data;
}

void* CxShareList::RemoveAt(POSITION position, DWORD* length)
{
    if (!m_interProcess)
        return m_list.RemoveAt(position, length);
    const int slot = slotOf(position);
    if (!isUsedSlot(slot))
        return nullptr;
    // The bytes are discarded, so they are not read: a block of this process
    // for the slot is let go, and one whose writer died is cleared away.
    LocalSlot& local = localSlot(slot);
    const DWORD writer = readU32(m_view + kSlotsOffset + kSlotSize * slot + kWriterField);
    const bool ours = local.block && local.thread == writer;
    const bool justRead = m_checkedSlot == slot && m_checkedWriter == writer;
    m_checkedSlot = -1;
    const bool live = justRead || (local.view && local.viewWriter == writer && local.view.current());
    if (!ours && !live)
        compat::SharedMemory::removeIfLeftover(blockName(slot, writer));
    unlink(slot);
    return nullptr;
}

void CxShareList::RemoveAll()
{
    if (!m_interProcess) {
        m_list.RemoveAll();
        return;
    }
    if (!usable())
        return;
    for (int slot = 0; slot < m_capacity; ++slot) {
        if (!isUsedSlot(slot))
            continue;
        std::free(_GetShareData(slot, 1, nullptr));
        unsigned char* entry = m_view + kSlotsOffset + kSlotSize * slot;
        writeU32(entry + kWriterField, 0);
        writeU32(entry + kLengthField, 0);
    }
    writeLink(m_view + kHeadOffset, -1);
    writeLink(m_view + kTailOffset, -1);
    writeU32(m_view + kCountOffset, 0);
    changed();
}

void CxShareList::SetAt(POSITION position, void* data, DWORD length)
{
    if (!m_interProcess) {
        m_list.SetAt(position, data, length, false);
        return;
    }
    _ChangeShareData(slotOf(position), data, length);
}

POSITION CxShareList::GetHeadPosition() const
{
    if (!m_interProcess)
        return m_list.GetHeadPosition();
    if (!usable() || GetCount() == 0)
        return nullptr;
    const int head = readLink(m_view + kHeadOffset);
    return isUsedSlot(head) ? positionOf(head) : nullptr;
}

POSITION CxShareList::GetTailPosition() const
{
    if (!m_interProcess)
        return m_list.GetTailPosition();
    if (!usable() || GetCount() == 0)
        return nullptr;
    const int tail = readLink(m_view + kTailOffset);
    return isUsedSlot(tail) ? positionOf(tail) : nullptr;
}

POSITION CxShareList::FindIndex(int index) const
{
    if (!m_interProcess)
        return m_list.FindIndex(index);
    if (index < 0 || index >= GetCount())
        return nullptr;
    int slot = slotOf(GetHeadPosition());
    // Bounded by the capacity, so a damaged chain cannot loop for ever.
    for (int step = 0; step < index && step < m_capacity && isUsedSlot(slot); ++step)
        slot = readLink(m_view + kSlotsOffset + kSlotSize * slot + kNextField);
    return isUsedSlot(slot) ? positionOf(slot) : nullptr;
}

POSITION CxShareList::NextPosition(POSITION position) const
{
    if (!m_interProcess) {
        if (position)
            m_list.GetNext(position);
        return position;
    }
    const int slot = slotOf(position);
    return isUsedSlot(slot) ? positionOf(neighbour(slot, true)) : nullptr;
}

POSITION CxShareList::Find(void* data, POSITION start) const
{
    if (!m_interProcess)
        return m_list.Find(data, start);
    return nullptr;
}

void* CxShareList::GetHead(DWORD* length)
{
    if (!m_interProcess)
        return std::as_const(m_list).GetHead(length);
    return _GetShareData(slotOf(GetHeadPosition()), 0, length);
}

void* CxShareList::GetTail(DWORD* length)
{
    if (!m_interProcess)
        return std::as_const(m_list).GetTail(length);
    return _GetShareData(slotOf(GetTailPosition()), 0, length);
}

void* CxShareList::GetAt(POSITION position, DWORD* length)
{
    if (!m_interProcess)
        return std::as_const(m_list).GetAt(position, length);
    return _GetShareData(slotOf(position), 0, length);
}

MessageBytes CxShareList::GetBytesAt(POSITION position)
{
    if (!m_interProcess)
        return {};
    DWORD length = 0;
    MessageBytes mapped;
    void* copy = readSlot(slotOf(position), &length, &mapped);
    return mapped ? std::move(mapped) : MessageBytes::adopt(copy, length);
}

void* CxShareList::GetNext(POSITION& position, DWORD* length)
{
    if (!m_interProcess)
        return std::as_const(m_list).GetNext(position, length);
    const int slot = slotOf(position);
    if (!isUsedSlot(slot)) {
        position = nullptr;
        return nullptr;
    }
    void* data = _GetShareData(slot, 0, length);
    const int next = readLink(m_view + kSlotsOffset + kSlotSize * slot + kNextField);
    position = isUsedSlot(next) ? positionOf(next) : nullptr;
    return data;
}

void* CxShareList::GetPrev(POSITION& position, DWORD* length)
{
    if (!m_interProcess)
        return std::as_const(m_list).GetPrev(position, length);
    const int slot = slotOf(position);
    if (!isUsedSlot(slot)) {
        position = nullptr;
        return nullptr;
    }
    void* data = _GetShareData(slot, 0, length);
    const int prev = readLink(m_view + kSlotsOffset + kSlotSize * slot + kPrevField);
    position = isUsedSlot(prev) ? positionOf(prev) : nullptr;
    return data;
}

bool CxShareList::Repair()
{
    if (!m_interProcess || !usable())
        return false;
    bool fixed = false;
    std::vector<bool> inChain(static_cast<std::size_t>(m_capacity), false);
    int previous = -1;
    int count = 0;
    int slot = readLink(m_view + kHeadOffset);
    if (slot != -1 && !isUsedSlot(slot)) {
        fixed = true;
        slot = -1;
    }
    writeLink(m_view + kHeadOffset, slot);
    while (slot != -1) {
        inChain[static_cast<std::size_t>(slot)] = true;
        ++count;
        unsigned char* entry = m_view + kSlotsOffset + kSlotSize * slot;
        if (readLink(entry + kPrevField) != previous) {
            writeLink(entry + kPrevField, previous);
            fixed = true;
        }
        int next = readLink(entry + kNextField);
        if (next != -1 && (!isUsedSlot(next) || inChain[static_cast<std::size_t>(next)])) {
            writeLink(entry + kNextField, -1);
            next = -1;
            fixed = true;
        }
        previous = slot;
        slot = next;
    }
    if (readLink(m_view + kTailOffset) != previous) {
        writeLink(m_view + kTailOffset, previous);
        fixed = true;
    }
    for (int i = 0; i < m_capacity; ++i) {
        if (!inChain[static_cast<std::size_t>(i)] && isUsedSlot(i)) {
            unsigned char* entry = m_view + kSlotsOffset + kSlotSize * i;
            writeU32(entry + kWriterField, 0);
            writeU32(entry + kLengthField, 0);
            fixed = true;
        }
    }
    if (static_cast<std::int32_t>(readU32(m_view + kCountOffset)) != count) {
        writeU32(m_view + kCountOffset, static_cast<std::uint32_t>(count));
        fixed = true;
    }
    if (fixed)
        changed();
    return fixed;
}
