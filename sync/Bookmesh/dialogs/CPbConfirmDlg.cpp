/*
 * Works out what must be sent to the phone after a synchronisation and shows it for confirmation.
 * PlanChanges pairs the two lists by handle, counts the result and queues the differences in
 * sending order; OnInitDialog keeps that plan in m_plan and builds the rows from the same lists.
 * It then asks about capacity, and closes by itself when nothing changed or the run is quick. The
 * plan holds iterators into both lists, so the lists must outlive it with those contacts still in
 * place.
 */
#include "sync/Bookmesh/dialogs/CPbConfirmDlg.h"

#include "bookmesh_ids.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/UiStrings.h"
#include "sync/Bookmesh/dialogs/SyncImages.h"

#include <QLabel>

#include <algorithm>
#include <string>
#include <vector>

namespace ids = bookmesh::ids;
using namespace bookmesh;

namespace {

constexpr DWORD kFlagRewritten = 0x01;

// SIM contacts (memory 0) rank 6 for a delete, 5 for a modify and 4 for an add; handset contacts
// get 3, 2 and 1. This rests on the numeric values of PB_CHANGE::Kind, so renumbering that enum
// changes the sending order.
int rankOf(int kind, const CPersonalInfo& contact)
{
    return contact.GetMemory() == 0 ? kind + 3 : kind;
}

void countMemory(const CPersonalInfo& contact, int& sim, int& handset)
{
    if (contact.GetMemory() >= 1)
        ++handset;
    else
        ++sim;
}

void addChange(ChangePlan& plan, int kind, ContactList::iterator node)
{
    // With ranks 6, 4, 4, 1 queued, a handset delete of rank 3 goes in before the 1, and so does
    // another SIM add, behind the two 4s.
    const int rank = rankOf(kind, *node);
    // Highest rank first; an equal rank goes behind those already there.
    auto at = std::find_if(plan.changes.begin(), plan.changes.end(),
        [rank](const PB_CHANGE& change) { return rankOf(change.kind, *change.node) < rank; });
    plan.changes.insert(at, PB_CHANGE{kind, node});
}

// Puts a name on one line for its list cell. Only the pair \r\n becomes a space; a lone \r or \n
// stays.
std::u16string oneLine(std::u16string text)
{
    for (std::size_t at = text.find(u"\r\n"); at != std::u16string::npos; at = text.find(u"\r\n", at))
        text.replace(at, 2, u" ");
    return text;
}

std::u16string planCount(int value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

namespace bookmesh {

// Each old contact can be matched once, so when two new contacts share a handle, the second needs
// another old contact with that handle or it counts as added. Old contacts left unmatched become
// deletes.
ChangePlan PlanChanges(ContactList& oldList, ContactList& newList)
{
    ChangePlan plan;
    std::vector<ContactList::iterator> old;
    for (auto it = oldList.begin(); it != oldList.end(); ++it) {
        countMemory(*it, plan.oldSim, plan.oldHandset);
        old.push_back(it);
    }
    std::vector<bool> consumed(old.size(), false);
    for (auto it = newList.begin(); it != newList.end(); ++it) {
        countMemory(*it, plan.newSim, plan.newHandset);
        std::size_t match = old.size();
        // Handle 0xFFFFFFFF never matches, so a new contact carrying it is planned as an add even
        // if an old one has the same value.
        for (std::size_t i = 0; i < old.size(); ++i)
            if (!consumed[i] && old[i]->GetHandle() == it->GetHandle() && it->GetHandle() != 0xFFFFFFFF) {
                match = i;
                break;
            }
        if (match == old.size()) {
            ++plan.added;
            addChange(plan, PB_CHANGE::kAdd, it);
            continue;
        }
        consumed[match] = true;
        // The rewritten flag forces a modify even when both contacts compare equal.
        if (*old[match] == *it && !(it->GetFlag() & kFlagRewritten)) {
            ++plan.unchanged;
        } else {
            ++plan.modified;
            addChange(plan, PB_CHANGE::kModify, it);
        }
    }
    for (std::size_t i = 0; i < old.size(); ++i)
        if (!consumed[i]) {
            ++plan.removed;
            addChange(plan, PB_CHANGE::kDelete, old[i]);
        }
    return plan;
}

} // namespace bookmesh

CPbConfirmDlg::CPbConfirmDlg(const SyncRun& run, ContactList& oldList, ContactList& newList, CWnd* parent)
    : CDialog(IDD, parent)
    , m_run(run)
    , m_old(oldList)
    , m_new(newList)
{ }

CPbConfirmDlg::~CPbConfirmDlg() = default;

void CPbConfirmDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, ids::kConfirmList, m_list);
}

// Either contact may be null, but not both. A missing new contact leaves its cells blank, while a
// missing old one shows the unknown text.
void CPbConfirmDlg::AddRow(const CPersonalInfo* fresh, const CPersonalInfo* old, int image)
{
    const CPersonalInfo& shown = fresh ? *fresh : *old;
    const int row = m_list.InsertItem(
        m_list.GetItemCount(), compat::ui::loadString(shown.GetMemory() >= 1 ? ids::kHandset : ids::kSim).c_str());
    m_list.SetItemImage(row, 0, image);
    const std::u16string unknown = compat::ui::loadString(ids::kUnknown);
    m_list.SetItemText(row, 1, fresh ? oneLine(fresh->GetDisplayName()).c_str() : u"");
    m_list.SetItemText(row, 2, fresh ? fresh->GetMobilePhone() : u"");
    m_list.SetItemText(row, 3, old ? oneLine(old->GetDisplayName()).c_str() : unknown.c_str());
    m_list.SetItemText(row, 4, old ? old->GetMobilePhone() : unknown.c_str());
}

BOOL CPbConfirmDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    MakeChangeImages(m_images);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    // The legend: each count's picture in its place.
    const int legend[] = {ids::kLegendUnchanged, ids::kLegendAdded, ids::kLegendModified, ids::kLegendRemoved};
    const int kinds[] = {kChangeUnchanged, kChangeAdded, kChangeModified, kChangeRemoved};
    for (int i = 0; i < 4; ++i)
        if (CWnd* place = GetDlgItem(legend[i]))
            if (auto* label = qobject_cast<QLabel*>(place->widget())) {
                label->setPixmap(m_images.pixmap(kinds[i]));
                place->ShowWindow(SW_SHOW);
            }
    m_list.ModifyGridStyle(0, 0x10 | 0x20);
    const std::pair<unsigned, int> columns[] = {{ids::kMemoryColumn, 75}, {ids::kNewNameColumn, 85},
        {ids::kNewPhoneColumn, 100}, {ids::kOldNameColumn, 85}, {ids::kOldPhoneColumn, 100}};
    for (int column = 0; column < 5; ++column)
        m_list.InsertColumn(
            column, compat::ui::loadString(columns[column].first).c_str(), 0, columns[column].second * 3 / 2);

    m_plan = PlanChanges(m_old, m_new);
    // The rows in the order of the new list, then the removed ones.
    std::vector<const CPersonalInfo*> oldByHandleUsed;
    // Repeats the matching of PlanChanges, with one use per old contact and the rewritten flag, so
    // that the pictures agree with the counts. Change the rule in both places.
    for (auto it = m_new.begin(); it != m_new.end(); ++it) {
        const CPersonalInfo* old = nullptr;
        for (const CPersonalInfo& candidate : m_old)
            if (candidate.GetHandle() == it->GetHandle() && it->GetHandle() != 0xFFFFFFFF
                && std::find(oldByHandleUsed.begin(), oldByHandleUsed.end(), &candidate) == oldByHandleUsed.end()) {
                old = &candidate;
                break;
            }
        int image = kChangeAdded;
        if (old) {
            oldByHandleUsed.push_back(old);
            image = (*old == *it && !(it->GetFlag() & 0x01)) ? kChangeUnchanged : kChangeModified;
        }
        AddRow(&*it, old, image);
    }
    for (const PB_CHANGE& change : m_plan.changes)
        if (change.kind == PB_CHANGE::kDelete)
            AddRow(nullptr, &*change.node, kChangeRemoved);

    // Zero means different things here: a SIM capacity of 0 raises the question as soon as the new
    // list has one SIM contact, while a handset capacity of 0 skips the handset check. A quick run
    // is asked too.
    const bool overSim = m_plan.newSim > 0 && std::uint32_t(m_plan.newSim) > m_run.simCapacity;
    const bool overHandset = m_run.handsetCapacity && std::uint32_t(m_plan.newHandset) > m_run.handsetCapacity;
    if ((overSim || overHandset)
        && AfxMessageBox(compat::ui::loadString(ids::kCapacityQuestion), MB_OKCANCEL | MB_ICONEXCLAMATION)
            == IDCANCEL) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    SetDlgItemText(ids::kBeforeCount, planCount(m_plan.oldHandset));
    SetDlgItemText(ids::kAfterCount, planCount(m_plan.newHandset));
    SetDlgItemText(ids::kUnchangedCount, planCount(m_plan.unchanged));
    SetDlgItemText(ids::kModifiedCount, planCount(m_plan.modified));
    SetDlgItemText(ids::kAddedCount, planCount(m_plan.added));
    SetDlgItemText(ids::kRemovedCount, planCount(m_plan.removed));
    // Posted, so that initialisation finishes before the dialog closes through the normal OK path.
    if (m_plan.added + m_plan.modified + m_plan.removed == 0 || m_run.quick())
        PostMessage(WM_COMMAND, IDOK, 0);
    return TRUE;
}
