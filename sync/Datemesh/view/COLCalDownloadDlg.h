// The modal "Downloading items..." dialog of the sync's download step: the
// phone's accounts, calendars and every calendar's events one request at a
// time, then the PC calendar's items through the store. Ends with IDOK when
// all of it is in the lists it was handed, IDCANCEL otherwise. UI thread.
#pragma once

#include "datemesh_export.h"

#include "compat/pim/calendar/OlCalItem.h"
#include "compat/ui/CDialog.h"
#include "compat/ui/CProgressCtrl.h"
#include "compat/ui/CursorService.h"
#include "datamodel/CAccounts.h"
#include "datamodel/CCalendarInfo.h"
#include "datamodel/CCalendars.h"
#include "sync/Datemesh/CalRequests.h"

#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace compat::pim {
class CPimMaster;
}

namespace datemesh {

struct DownloadTargets
{
    std::list<CCalendarInfo>* events = nullptr;
    compat::pim::CPimMaster* store = nullptr;
    std::vector<OL_CAL_ITEM>* items = nullptr;
    Pim::CAccounts* accounts = nullptr;
    Calendar::CCalendars* calendars = nullptr;
    std::map<DWORD, std::u16string>* calendarOf = nullptr;
    // Handles of the phone's events left out of the list (no usable date).
    std::set<DWORD>* leftOut = nullptr;
    HWND notifyWindow = nullptr;
    DWORD progressFlags = 0;
    bool hiPriority = false;
    // Set to the dialog's window while it runs, so a stop can reach it.
    HWND* activeWindow = nullptr;
};

class DATEMESH_EXPORT COLCalDownloadDlg : public CDialog
{
public:
    COLCalDownloadDlg(const DownloadTargets& targets, CWnd* parent);

    // Why the download ended early, for the log and the tests.
    const std::string& Problem() const { return m_problem; }

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT OnCalReply(WPARAM wParam, LPARAM lParam);
    LRESULT OnSyncProgress(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    bool Send(const CalRequest& request);
    void Handle(CCalCmdBlk& reply);
    void BeginNextCalendar();
    void FinishPcSide();
    void Close(int result);

    DownloadTargets m_targets;
    CProgressCtrl m_handsetBar;
    CProgressCtrl m_outlookBar;
    bool m_stop = false;
    bool m_cancel = false;
    int m_animation = 0;
    DWORD m_lastHandle = 0;
    int m_nextCalendar = 0;
    std::u16string m_calendar;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_free = 0;
    std::uint32_t m_total = 0;
    std::uint32_t m_count = 0;
    std::string m_problem;
    std::optional<CWaitCursor> m_wait;
};

} // namespace datemesh
