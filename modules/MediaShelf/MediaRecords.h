// The part of a module's transfer records that is the same for every media
// record kind: Block is the module's request record, Item its media member
// and KindField the media kind inside that member. A module derives from
// this and adds its kind, reply message, texts and limits. Host UI thread only.
#pragma once

#include "modules/MediaShelf/TransferRecords.h"

#include "datamodel/CmdBlkRecords.h"

#include <functional>
#include <memory>
#include <string>

namespace mediashelf {

template<class Block, auto Item, auto KindField>
class MediaRecords : public TransferRecords
{
public:
    using Record = Block;
    static constexpr auto kItem = Item;
    static constexpr auto kKindField = KindField;

    // A new request: operation and reply window set, every other member at
    // its default (the reply message among them).
    static std::unique_ptr<Block> newRequest(int operation, HWND replyWindow)
    {
        auto record = std::make_unique<Block>();
        record->m_nCmd = operation;
        record->m_hReplyWnd = replyWindow;
        return record;
    }

    // Frees a record that came back with the reply message (Block or a refresh).
    static void releaseReply(void* record)
    {
        auto* header = static_cast<relay::CmdBlkHeader*>(record);
        if (!header)
            return;
        if (header->m_nCmdType == relay::kKindReflash)
            delete static_cast<relay::CReflashCmdBlk*>(record);
        else
            delete static_cast<Block*>(record);
    }

    OwnedRecord makeRequest(int operation, HWND replyWindow, int sessionType, int operType, int index,
        std::uint32_t mediaKind) const override
    {
        auto record = newRequest(operation, replyWindow);
        record->m_nSessionType = sessionType;
        record->m_nOperType = operType;
        record->m_nIndex = index;
        ((*record).*Item).*KindField = mediaKind;
        return ownRecord(record.release());
    }

    TransferItem read(const void* record) const override
    {
        TransferItem item;
        item.recordKind = static_cast<const relay::CmdBlkHeader*>(record)->m_nCmdType;
        if (item.recordKind == relay::kKindReflash) {
            const auto* reflash = static_cast<const relay::CReflashCmdBlk*>(record);
            item.operation = reflash->m_nCmd;
            item.result = reflash->m_nResult;
            item.lastError = reflash->m_nLastError;
            return item;
        }
        const auto* block = static_cast<const Block*>(record);
        const auto& media = (*block).*Item;
        item.operation = block->m_nCmd;
        item.result = block->m_nResult;
        item.lastError = block->m_nLastError;
        item.index = block->m_nIndex;
        item.itemKind = media.*KindField;
        item.name = media.szName;
        item.size = media.nFileSize;
        return item;
    }

    void setReplyWindow(void* record, HWND window) const override
    {
        static_cast<relay::CmdBlkHeader*>(record)->m_hReplyWnd = window;
    }

    void setOutcome(void* record, int result, int lastError) const override
    {
        if (static_cast<const relay::CmdBlkHeader*>(record)->m_nCmdType == relay::kKindReflash) {
            auto* reflash = static_cast<relay::CReflashCmdBlk*>(record);
            reflash->m_nResult = result;
            reflash->m_nLastError = lastError;
            return;
        }
        auto* block = static_cast<Block*>(record);
        block->m_nResult = result;
        block->m_nLastError = lastError;
    }

    void release(void* record) const override { releaseReply(record); }

    std::u16string phoneItemName(int index) const override { return itemNames ? itemNames(index) : std::u16string(); }

    void startRun() const override
    {
        if (runStarted)
            runStarted();
    }

    // The view answers the handset list's names and resets its per-run
    // values through these.
    std::function<std::u16string(int)> itemNames;
    std::function<void()> runStarted;
};

} // namespace mediashelf
