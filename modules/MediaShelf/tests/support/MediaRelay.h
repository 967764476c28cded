// The part of the media modules' fake relays that is the same for pictures
// and videos: the request log, failures by operation, a phone that vanishes,
// refresh records answered, and owned posts to the reply window as the relay
// makes them. Records is the module's MediaRecords; a module's relay answers
// its own records in ServeRecord, calls Start() at the end of its
// constructor and Stop() in its destructor.
#pragma once

#include "compat/win/Messages.h"
#include "modules/MediaShelf/MediaRecords.h"
#include "sdk/tests/support/gui/QueueRelay.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace verdigo::test {

struct LoggedRequest
{
    DWORD kind = 0;
    // 100 + command for refresh records; holds (HoldAt) use the same keys.
    int operation = 0;
    int operType = 0;
    int index = 0;
    std::uint32_t handle = 0;
    std::u16string name;
    // The item's kind the request names (a picture's or video's kind).
    std::uint32_t itemKind = 0;
    std::uint32_t size = 0;
    bool answered = false;
};

template<class Records>
class MediaRelay : public QueueRelay
{
public:
    using Block = typename Records::Record;

    // The phone is away: every request fails with 54.
    bool absent = false;

    // The nth (1-based; 0 every) request of an operation (100 + command for
    // refresh records) fails with error.
    void FailOn(int operation, int nth, int error)
    {
        std::lock_guard lock(m_mutex);
        m_failures[operation] = {nth, error};
    }

    std::vector<LoggedRequest> Requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_log;
    }

    std::vector<int> Operations() const
    {
        std::vector<int> operations;
        for (const auto& request : Requests())
            operations.push_back(request.operation);
        return operations;
    }

protected:
    // Answers one of the module's records, m_mutex held; absent phones and
    // scripted failures are answered before it is called.
    virtual void ServeRecord(Block& record) = 0;

    static void Answer(Block& record, int result, int error)
    {
        record.m_nResult = result;
        record.m_nLastError = error;
    }

private:
    void Serve(void* raw) override
    {
        auto* header = static_cast<relay::CmdBlkHeader*>(raw);
        const bool reflash = header->m_nCmdType == relay::kKindReflash;
        LoggedRequest request;
        request.kind = header->m_nCmdType;
        request.answered = header->m_hReplyWnd != nullptr;
        {
            std::unique_lock lock(m_mutex);
            if (reflash) {
                auto* record = static_cast<relay::CReflashCmdBlk*>(raw);
                request.operation = 100 + record->m_nCmd;
                const int error = absent ? 54 : ScriptedFailure(request.operation);
                record->m_nResult = error ? 0 : 1;
                record->m_nLastError = error;
            } else {
                auto* record = static_cast<Block*>(raw);
                const auto& media = (*record).*Records::kItem;
                request.operation = record->m_nCmd;
                request.operType = record->m_nOperType;
                request.index = record->m_nIndex;
                request.handle = media.hHandle;
                request.name = media.szName;
                request.itemKind = media.*Records::kKindField;
                request.size = media.nFileSize;
            }
            m_log.push_back(request);
            WaitIfHeld(lock, request.operation);
            if (!reflash)
                ServeOne(*static_cast<Block*>(raw));
        }
        if (reflash)
            compat::postOwned(header->m_hReplyWnd, header->m_nReplyMsg, 0,
                std::unique_ptr<relay::CReflashCmdBlk>(static_cast<relay::CReflashCmdBlk*>(raw)));
        else
            compat::postOwned(
                header->m_hReplyWnd, header->m_nReplyMsg, 0, std::unique_ptr<Block>(static_cast<Block*>(raw)));
    }

    void Discard(void* raw) override { Records::releaseReply(raw); }

    void ServeOne(Block& record)
    {
        if (absent)
            return Answer(record, 0, 54);
        if (const int error = ScriptedFailure(record.m_nCmd))
            return Answer(record, 0, error);
        ServeRecord(record);
    }

    // The error FailOn scripted for this request of operation, else 0.
    int ScriptedFailure(int operation)
    {
        const int seen = ++m_seen[operation];
        const auto found = m_failures.find(operation);
        if (found != m_failures.end() && (found->second.first == 0 || found->second.first == seen))
            return found->second.second;
        return 0;
    }

    std::vector<LoggedRequest> m_log;
    std::map<int, std::pair<int, int>> m_failures; // operation -> (nth, error)
    std::map<int, int> m_seen;
};

// A scripted phone of folders of items, answered alike for both modules: the
// start and end of a listing (1, 2), a listing of the folders or of the
// current folder's items (3, 4), a delete (8) and the choice of the current
// folder (the module's own command). Folder has handle, uid, name,
// permission, flags and the items Items names; an item has handle, name,
// bytes, permission, date and flags. The relay answers its other commands.
template<class Records, class Folder, auto Items>
class FolderRelay : public MediaRelay<Records>
{
public:
    using Block = typename Records::Record;

    // The phone, changed only before requests come or under a hold.
    std::vector<Folder> folders;

protected:
    // True when the record was one of the commands above (answered).
    bool ServeFolders(Block& r, int setCurrentCommand)
    {
        auto& entry = r.*Records::kItem;
        const auto answer = [&r](int result, int error) { MediaRelay<Records>::Answer(r, result, error); };
        if (r.m_nCmd == setCurrentCommand) {
            for (std::size_t i = 0; i < folders.size(); ++i)
                if (folders[i].handle == entry.hHandle) {
                    m_current = i;
                    answer(1, 0);
                    return true;
                }
            answer(0, 53);
            return true;
        }
        switch (r.m_nCmd) {
        case 1:
            m_listMode = r.m_nOperType;
            answer(1, 0);
            return true;
        case 2:
            answer(1, 0);
            return true;
        case 3:
        case 4: {
            const auto index = static_cast<std::size_t>(r.m_nIndex);
            if (m_listMode == 1) {
                if (index >= folders.size()) {
                    answer(0, 51);
                    return true;
                }
                const Folder& folder = folders[index];
                entry.hHandle = folder.handle;
                entry.szName = folder.name;
                entry.szUid = folder.uid;
                entry.dwPermission = folder.permission;
                entry.dwFlags = folder.flags;
                answer(1, 0);
                return true;
            }
            if (m_current >= folders.size() || index >= (folders[m_current].*Items).size()) {
                answer(0, 51);
                return true;
            }
            const auto& item = (folders[m_current].*Items)[index];
            entry.hHandle = item.handle;
            entry.szName = item.name;
            entry.nFileSize = static_cast<std::uint32_t>(item.bytes.size());
            entry.dwPermission = item.permission;
            entry.tDate = item.date;
            if constexpr (requires { entry.tDateTaken; })
                entry.tDateTaken = 0xFFFFFFFFu;
            entry.dwFlags = item.flags;
            answer(1, 0);
            return true;
        }
        case 8: {
            auto [folder, i] = FindItem(entry.hHandle);
            if (!folder) {
                answer(0, 53);
                return true;
            }
            (folder->*Items).erase((folder->*Items).begin() + static_cast<std::ptrdiff_t>(i));
            answer(1, 0);
            return true;
        }
        default:
            return false;
        }
    }

    std::pair<Folder*, std::size_t> FindItem(std::uint32_t handle)
    {
        for (auto& folder : folders)
            for (std::size_t i = 0; i < (folder.*Items).size(); ++i)
                if ((folder.*Items)[i].handle == handle)
                    return {&folder, i};
        return {nullptr, 0};
    }

    // Where uploads go: the current folder (the first when none is).
    Folder& TargetFolder() { return folders[m_current < folders.size() ? m_current : 0]; }

private:
    int m_listMode = 0;
    std::size_t m_current = 0;
};

} // namespace verdigo::test
