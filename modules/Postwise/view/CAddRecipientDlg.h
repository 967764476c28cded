// The add-recipient dialog: the contacts' mobile numbers filtered by group,
// a tick per row, a box for typing a number that is not listed, and the
// chosen recipients. A typed number that matches no contact becomes a
// contact of the document's list, named by the number. Modal; GUI thread.
#pragma once

#include "postwise_export.h"

#include "compat/trellis/CxSkinButton.h"
#include "compat/ui/CImageList.h"
#include "modules/Postwise/model/MessageModel.h"
#include "modules/Postwise/store/ContactsReader.h"
#include "modules/Postwise/view/RecipientPickList.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <vector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace postwise {

class POSTWISE_EXPORT CAddRecipientDlg : public QDialog
{
public:
    static constexpr std::uint32_t FILTER_ALL = 0xEFFF0001;
    static constexpr std::uint32_t FILTER_FAVORITE = 0xEFFF0002;
    static constexpr int kGroupCombo = 11241, kSelectAll = 11231, kDeselectAll = 11232, kList = 11244,
                         kNumberEdit = 11245, kAdd = 11230, kChosen = 11248, kOk = 1, kCancel = 2;

    CAddRecipientDlg(ContactList* contacts, GroupList* groups, QWidget* parent = nullptr);

    int CollectEntries(std::uint32_t filter, std::vector<RecipientItem>* out) const;
    void FillGroups();
    void FillList(std::uint32_t filter);
    void ShowChosen();
    void UpdateButtons();
    void ClickRow(int row);
    void SelectAll();
    void DeselectAll();
    void AddTypedNumber();

    std::vector<RecipientItem> m_chosen;
    QTreeWidget* list() const { return m_list.control(); }
    RecipientPickList& pickList() { return m_list; }
    // Row pictures: ticked (chosen) and empty.
    static constexpr int kTicked = 0, kUnticked = 1;
    QComboBox* groups() const { return m_groupCombo; }

private:
    void SetUpList();
    bool IsChosen(const std::u16string& number) const;
    void Choose(const std::u16string& name, const std::u16string& number);
    void Unchoose(const std::u16string& number);
    void SetTicked(int row, bool ticked);
    bool IsTicked(int row) const;
    int AppendRow(const std::u16string& name, const std::u16string& number, const QString& label);

    ContactList* m_pContacts;
    GroupList* m_pGroups;
    QComboBox* m_groupCombo = nullptr;
    CImageList m_images; // the list's, so it goes after the list
    RecipientPickList m_list;
    QLineEdit* m_number = nullptr;
    QPlainTextEdit* m_chosenText = nullptr;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_deselectAll = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_ok = nullptr;
};

// Takes the index of a picked emoticon.
class POSTWISE_EXPORT ISmileyPickTarget
{
public:
    virtual ~ISmileyPickTarget() = default;
    virtual void OnSmileyPicked(int index) = 0;
};

// The smiley picker: fourteen buttons in two rows of seven; a click hands the
// row's index to the pick target. Modeless; never hides itself.
class POSTWISE_EXPORT CSmileyDlg : public QDialog
{
public:
    static constexpr int kButtonIds[14]
        = {11224, 11215, 11216, 11217, 11218, 11219, 11220, 11221, 11222, 11223, 11226, 11227, 11228, 11229};
    // Each face plain, in a grey frame (pressed), in an orange frame (hover).
    static constexpr std::array<std::array<unsigned, 3>, 14> kPictures = {{
        {14119, 14120, 14121},
        {14122, 14123, 14124},
        {14125, 14126, 14118},
        {14128, 14129, 14130},
        {14131, 14132, 14133},
        {14134, 14135, 14127},
        {14137, 14138, 14139},
        {14140, 14141, 14142},
        {14143, 14144, 14136},
        {14146, 14147, 14148},
        {14149, 14150, 14151},
        {14152, 14153, 14145},
        {14155, 14156, 14157},
        {14158, 14159, 14154},
    }};

    explicit CSmileyDlg(QWidget* parent = nullptr);
    ~CSmileyDlg() override;
    void SetPickTarget(ISmileyPickTarget* target) { m_target = target; }
    CxSkinButton& button(std::size_t row) { return m_buttons[row]; }

private:
    std::array<CxSkinButton, 14> m_buttons;
    ISmileyPickTarget* m_target = nullptr;
};

} // namespace postwise
