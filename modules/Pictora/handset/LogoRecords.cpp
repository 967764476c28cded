/*
 * Answers, for picture records, what the shared record code asks: the size limit of a kind and the
 * class of an operation. The free functions make and release those records.
 */
#include "modules/Pictora/handset/LogoRecords.h"

#include "compat/commonry/Commonry.h"

namespace pictora {

std::unique_ptr<CLogoCmdBlk> NewLogoRequest(int operation, HWND replyWindow)
{
    return LogoRecords::newRequest(operation, replyWindow);
}

void ReleaseLogoReply(LPARAM lParam)
{
    LogoRecords::releaseReply(reinterpret_cast<void*>(lParam));
}

std::uint32_t LogoRecords::storageLimit(std::uint32_t kind) const
{
    IMG_CAP_INFO info{};
    // A kind whose lookup fails has the limit 0.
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
    // Covers codes 11 to 18 inclusive; 19 and 20 are the folder operations.
    return operation >= kOpSetWallpaper && operation <= kOpSetScreenSaver;
}

const LogoRecords& logoRecords()
{
    static const LogoRecords records;
    return records;
}

} // namespace pictora
