// The modal "Downloading items..." dialog of the calendar sync: reads the
// phone's accounts, its calendars and every event of each calendar, one
// request at a time through the host's relay, then the PC calendar's items
// of the date window; reports the share read to the caller's window and
// stops when that window asks. Ends with IDOK when everything is in the
// lists its creator handed it. GUI thread only.
#pragma once

#include "datemesh_export.h"

#include "compat/pim/calendar/OlCalItem.h"
#include "compat/ui/CDialog.h"
#include "compat/ui/CProgressCtrl.h"
#include "datamodel/CAccounts.h"
#include "datamodel/CCalendars.h"
#include "datamodel/CmdBlkRecords.h"
#include "sync/Datemesh/dialogs/CalRun.h"

#include <list>
#include <map>
#include <string>
#include <vector>

namespace compat::pim {
class CPimMaster;
}

class DATEMESH_EXPORT COLCalDownloadDlg : public CDialog
{
public:
    enum { IDD = 12012 };

    explicit COLCalDownloadDlg(const datemesh::CalRun& run, CWnd* parent = nullptr);
    ~COLCalDownloadDlg() override;

    // Set by the creator before DoModal; the dialog fills them.
    std::list<CCalendarInfo>* m_pEvents = nullptr;
    compat::pim::CPimMaster* m_pStore = nullptr;
    std::vector<OL_CAL_ITEM>* m_pItems = nullptr;
    std::vector<Pim::CAccount>* m_pAccounts = nullptr;
    std::vector<Calendar::CCalendar>* m_pCalendars = nullptr;
    std::map<DWORD, std::u16string>* m_pCalendarOfEvent = nullptr;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT OnCalReply(WPARAM wParam, LPARAM lParam);
    LRESULT OnSyncProgress(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    bool Send(int command, DWORD handle = 0, const char16_t* calendar = nullptr);
    void HandleReply(const relay::CCalCmdBlk& reply);
    void Animate();
    void BeginCalSession();
    void ReadFailed(int item);
    void FinishOutlook();
    void Close(int result);

    const datemesh::CalRun& m_run;
    CProgressCtrl m_barHandset;
    CProgressCtrl m_barOutlook;
    std::size_t m_nextCalendar = 0;
    std::u16string m_currentCalendar;
    DWORD m_hLast = 0;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_free = 0;
    std::uint32_t m_total = 0;
    std::uint32_t m_count = 0;
    int m_nFrame = 0;
    bool m_bStop = false;
    bool m_bCancel = false;
    bool m_bEnded = false;
};
