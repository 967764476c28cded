// "Handset Information": the phone's model, IMEI and firmware version from
// the shared capability record; only an OK button. UI thread only.
#pragma once

#include "dashletcore_export.h"

#include "compat/ui/CDialog.h"

class DASHLETCORE_EXPORT CHandsetInfoDlg : public CDialog
{
public:
    enum { IDD = 20061 };
    static constexpr int kImei = 20057;
    static constexpr int kModel = 20058;
    static constexpr int kFirmware = 20059;
    static constexpr int kImeiLabel = 20062;
    static constexpr int kFirmwareLabel = 20063;

    explicit CHandsetInfoDlg(CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
};
