/*
 * Keeps an ordered list of texts together with a count of how often each is held, and turns the
 * list into one length-prefixed string and back. The order lives in the deque and the counts
 * answer membership without a walk, so a change to one has to be matched in the other. The base
 * list lower-cases what it is given before it reaches the shared helpers, while the user list
 * hands texts over unchanged. A set of such lists owns them and finds them by name.
 */
#include "modules/Tunewick/store/MemberList.h"

#include "modules/Tunewick/store/MusicTrack.h"

#include <algorithm>

namespace tunewick {

CMemberList::CMemberList(std::u16string name)
    : m_name(std::move(name))
{ }

CMemberList::~CMemberList() = default;

void CMemberList::loadAs(const std::u16string& text, bool lower)
{
    m_members.clear();
    m_counts.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t count = 0;
        // Reads at most five digits and stops at the first other character, while the cursor still
        // moves on by five plus the count. "00003abc00002de" gives "abc" and "de".
        for (std::size_t i = at; i < at + 5 && i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
            count = count * 10 + (text[i] - u'0');
        // substr throws when its start lies past the end, so a cut-off length field is clamped; a
        // cut-off text just yields what is left.
        const std::size_t start = std::min(at + 5, text.size());
        std::u16string member = text.substr(start, count);
        m_members.push_back(lower ? lowerText(member) : std::move(member));
        ++m_counts[m_members.back()];
        at += 5 + count;
    }
}

void CMemberList::Load(const std::u16string& text)
{
    loadAs(text, true);
}

bool CMemberList::addAs(std::u16string member, bool allowDuplicates, bool atHead)
{
    if (member.empty())
        return true;
    if (member.size() > kMaxMember)
        return false;
    if (!allowDuplicates && held(member)) {
        // Every copy goes and one comes back at the head.
        std::erase(m_members, member);
        // The count is set before the text is moved into the deque, since the move leaves member
        // unspecified. atHead plays no part for a text already held.
        m_counts[member] = 1;
        m_members.push_front(std::move(member));
        return true;
    }
    ++m_counts[member];
    if (atHead)
        m_members.push_front(std::move(member));
    else
        m_members.push_back(std::move(member));
    return true;
}

bool CMemberList::Add(const std::u16string& member, bool allowDuplicates, bool atHead)
{
    return addAs(lowerText(member), allowDuplicates, atHead);
}

bool CMemberList::Remove(const std::u16string& member)
{
    return removeOne(lowerText(member));
}

bool CMemberList::held(const std::u16string& member) const
{
    const auto it = m_counts.find(member);
    return it != m_counts.end() && it->second > 0;
}

bool CMemberList::removeOne(const std::u16string& member)
{
    // Guards the erase below, which must not be given the end iterator. The copy nearest the head
    // is the one removed.
    if (!held(member))
        return false;
    m_members.erase(std::find(m_members.begin(), m_members.end(), member));
    if (--m_counts[member] == 0)
        m_counts.erase(member);
    return true;
}

int CMemberList::GetMembers(std::vector<std::u16string>& out, int max) const
{
    int taken = 0;
    for (const auto& member : m_members) {
        // A negative max means no limit. The result counts only what this call appended, not what
        // out held before.
        if (max >= 0 && taken >= max)
            break;
        if (member.empty())
            continue;
        out.push_back(member);
        ++taken;
    }
    return taken;
}

std::u16string CMemberList::Serialize() const
{
    std::size_t total = 0;
    for (const auto& member : m_members)
        total += 5 + member.size();
    std::u16string text;
    text.reserve(total);
    for (const auto& member : m_members) {
        if (member.empty() || member.size() > kMaxMember)
            continue;
        // "%05d": the length fits five digits (kMaxMember).
        char16_t digits[5];
        // Fills the field from the right, so 42 becomes "00042"; the zeros keep each length at
        // five characters for loadAs.
        for (std::size_t i = 5, n = member.size(); i-- > 0; n /= 10)
            digits[i] = static_cast<char16_t>(u'0' + n % 10);
        text.append(digits, 5);
        text += member;
    }
    return text;
}

CUserList::~CUserList() = default;

void CUserList::Load(const std::u16string& text)
{
    loadAs(text, false);
}

bool CUserList::Remove(const std::u16string& member)
{
    return removeOne(member);
}

bool CUserList::RemoveAt(const std::u16string& member, int occurrence)
{
    if (occurrence < 0 || !held(member))
        return false;
    for (auto it = m_members.begin(); it != m_members.end(); ++it) {
        // The occurrence is lowered only on a match: in a, b, a the occurrence 1 of a is the third
        // entry. One that is too high changes nothing and returns false.
        if (*it == member && occurrence-- == 0) {
            m_members.erase(it);
            if (--m_counts[member] == 0)
                m_counts.erase(member);
            return true;
        }
    }
    return false;
}

bool CUserList::AddMember(const std::u16string& member, bool allowDuplicates)
{
    return addAs(member, allowDuplicates, false);
}

int CUserList::RemoveAll(const std::u16string& member)
{
    if (!held(member))
        return 0;
    m_counts.erase(member);
    return static_cast<int>(std::erase(m_members, member));
}

CListSet::~CListSet() = default;

CMemberList* CListSet::Find(const std::u16string& name) const
{
    for (const auto& list : lists) {
        // The pointer stays good while other lists come and go, because the vector holds
        // unique_ptrs; removing this list ends it.
        if (list->name() == name)
            return list.get();
    }
    return nullptr;
}

bool CListSet::Remove(const std::u16string& name)
{
    for (auto it = lists.begin(); it != lists.end(); ++it) {
        if ((*it)->name() == name) {
            lists.erase(it);
            return true;
        }
    }
    return false;
}

void CListSet::Names(std::vector<std::u16string>& out) const
{
    for (const auto& list : lists) {
        if (!list->name().empty())
            out.push_back(list->name());
    }
}

} // namespace tunewick
