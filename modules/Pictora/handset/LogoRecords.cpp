#include "modules/Pictora/handset/LogoRecords.h"

#include "compat/commonry/Commonry.h"

namespace pictora {

using mediashelf::OwnedRecord;
using mediashelf::TransferItem;

std::unique_ptr<CLogoCmdBlk> NewLogoRequest(int operation, HWND replyWindow)
{
    auto record = std::make_unique<CLogoCmdBlk>();
    record->m_nCmd = operation;
    record->m_hReplyWnd = replyWindow;
    record->m_nReplyMsg = WM_LOGO_REPLY;
    return record;
}

OwnedRecord LogoRecords::makeRequest(
    int operation, HWND replyWindow, int sessionType, int operType, int index, std::uint32_t mediaKind) const
{
    auto record = NewLogoRequest(operation, replyWindow);
    record->m_nSessionType = sessionType;
    record->m_nOperType = operType;
    record->m_nIndex = index;
    record->m_picture.nLogoType = mediaKind;
    return mediashelf::ownRecord(record.release());
}

TransferItem LogoRecords::read(const void* record) const
{
    TransferItem item;
    const auto* header = static_cast<const relay::CmdBlkHeader*>(record);
    item.recordKind = header->m_nCmdType;
    if (item.recordKind == relay::kKindReflash) {
        const auto* reflash = static_cast<const CReflashCmdBlk*>(record);
        item.operation = reflash->m_nCmd;
        item.result = reflash->m_nResult;
        item.lastError = reflash->m_nLastError;
        return item;
    }
    const auto* logo = static_cast<const CLogoCmdBlk*>(record);
    item.operation = logo->m_nCmd;
    item.result = logo->m_nResult;
    item.lastError = logo->m_nLastError;
    item.index = logo->m_nIndex;
    item.itemKind = logo->m_picture.nLogoType;
    item.name = logo->m_picture.szName;
    item.size = logo->m_picture.nFileSize;
    return item;
}

void LogoRecords::setReplyWindow(void* record, HWND window) const
{
    static_cast<relay::CmdBlkHeader*>(record)->m_hReplyWnd = window;
}

void LogoRecords::release(void* record) const
{
    ReleaseLogoReply(reinterpret_cast<LPARAM>(record));
}

void ReleaseLogoReply(LPARAM lParam)
{
    auto* header = reinterpret_cast<relay::CmdBlkHeader*>(lParam);
    if (!header)
        return;
    if (header->m_nCmdType == relay::kKindReflash)
        delete reinterpret_cast<CReflashCmdBlk*>(lParam);
    else
        delete reinterpret_cast<CLogoCmdBlk*>(lParam);
}

std::uint32_t LogoRecords::storageLimit(std::uint32_t kind) const
{
    IMG_CAP_INFO info{};
    if (g_cap.GetImgCap(kind, &info) < 0)
        return 0;
    return info.nMaxFileSize;
}

bool LogoRecords::isFolderOperation(int operation) const
{
    return operation == kOpGetCurDir || operation == kOpSetCurDir;
}

bool LogoRecords::isSetAsOperation(int operation) const
{
    return operation >= kOpSetWallpaper && operation <= kOpSetScreenSaver;
}

std::u16string LogoRecords::phoneItemName(int index) const
{
    return itemNames ? itemNames(index) : std::u16string();
}

void LogoRecords::startRun() const
{
    if (runStarted)
        runStarted();
}

LogoRecords& editableLogoRecords()
{
    static LogoRecords records;
    return records;
}

const LogoRecords& logoRecords()
{
    return editableLogoRecords();
}

} // namespace pictora
