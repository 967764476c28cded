// The installer's first window: the background picture with the phone brand,
// handset and interface lists on it, and OK, Cancel and Help. Choosing fills
// the next list; OK hands the choice to the start flow. It writes the
// selection of the configuration it is given. GUI thread only.
#pragma once

#include "setup/cdinstall/CInstallConfig.h"
#include "setup/cdinstall/CInstallTask.h"

#include <QDialog>
#include <QImage>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace setup {

class CSelectDlg : public QDialog
{
public:
    enum ControlId {
        kOk = 1,
        kCancel = 2,
        kVendorLabel = 1000,
        kVendorList = 1001,
        kHandsetLabel = 1002,
        kHandsetList = 1003,
        kInterfaceLabel = 1004,
        kInterfaceList = 1005,
        kHelp = 1006,
    };
    static constexpr int kDiscChange = 3;

    // tasks: the task list that OK applies the choice to; none (or an empty
    // list) leaves the choice to the discs alone.
    // The running installer, which a disc change copies; without one a missing
    // disc is only named.
    void SetDiscChangeProgram(std::string program) { m_program = std::move(program); }
    explicit CSelectDlg(CInstallConfig& config, CTaskList* tasks = nullptr, QWidget* parent = nullptr);

    // Vendors and handsets in display order: by display name in the user's
    // collation without case, then the configured leading and trailing keys.
    static std::vector<int> DisplayOrder(const std::vector<std::string>& names, const std::vector<std::string>& keys,
        const StringList& leading, const StringList& trailing);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void layOut();
    void fillVendors();
    void onVendorChange();
    void fillHandsets(const std::string& vendor);
    void onHandsetChange();
    void fillInterfaces(const std::string& handsetKey);
    void onInterfaceChange();
    void updateOk();
    void setTips(const QString& text);
    void onOk();
    void onHelp();
    void drawLabel(QPainter& painter, QLabel* label);

    CInstallConfig& m_config;
    CTaskList* m_tasks;
    std::string m_program;
    QImage m_background;
    QComboBox* m_vendors = nullptr;
    QComboBox* m_handsets = nullptr;
    QComboBox* m_interfaces = nullptr;
    QLabel* m_labels[3] = {};
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_help = nullptr;
};

} // namespace setup
