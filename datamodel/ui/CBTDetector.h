// Finds the number of the serial port a Bluetooth stack made for a phone
// link, from a rule file ("VxBT.ini") that lists, per profile and per
// handset model, the registry places where stacks record their port. The
// places are read from the suite's registry store: HKEY_CURRENT_USER is the
// store itself and HKEY_LOCAL_MACHINE its branch "HKEY_LOCAL_MACHINE" (this
// platform has no machine-wide registry). One thread at a time.
#pragma once

#include "sundrixui_export.h"

#include "compat/win/Registry.h"
#include "sdk/CxString.h"

class SUNDRIXUI_EXPORT CBTDetector
{
public:
    // 0 serial port ("SPP"), 1 dial-up networking ("DUNP"); others count as 0.
    explicit CBTDetector(int profile);
    virtual ~CBTDetector();

    int SetRefFileName(const CxString& path);
    int SetHandsetModel(const CxString& model);
    // 1 and the port number when a rule (or the serial-port fallback) found one.
    int GetBTComPort(int& port);

    // The store's key that stands for HKEY_LOCAL_MACHINE.
    static constexpr char16_t kMachineBranch[] = u"HKEY_LOCAL_MACHINE";

protected:
    struct Rule
    {
        CxString keyPath; // below the root, in the store's form
        CxString valueName;
        CxString conditionName;
        CxString conditionValue;
        int dataType = 0;
        int searchSubPath = 0;
    };

    int _GetBTComPort(const CxString& section, int& port);
    // False when the rule's place names no root the detector knows.
    bool _GetSearchMethod(unsigned long profileHandle, const CxString& ruleSection, Rule& rule);
    bool _IsRegValueFound(const Rule& rule, int& port);
    bool _IsRegValueCurPathFound(const CxString& keyPath, const Rule& rule, int& port);
    bool _IsToshibaIPCN075A(int& port);

private:
    bool searchBelow(const CxString& keyPath, const Rule& rule, int& port, int depth);

    CxString m_ruleFile;
    CxString m_profileSection;
    CxString m_model;
    int m_profile = 0;
};
