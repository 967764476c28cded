// Named lists of member texts, the form every collection of the music library
// takes in the store: "%05d" length then the text, for each member. A plain
// list lower-cases its members (track keys); a user list (playlists, folders)
// keeps them as written. Host UI thread.
#pragma once

#include "tunewick_export.h"

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tunewick {

class TUNEWICK_EXPORT CMemberList
{
public:
    static constexpr std::size_t kMaxMember = 99999;

    explicit CMemberList(std::u16string name);
    virtual ~CMemberList();

    virtual void Load(const std::u16string& text);
    // False for a member too long to store; an empty member changes nothing.
    virtual bool Add(const std::u16string& member, bool allowDuplicates, bool atHead);
    virtual bool Remove(const std::u16string& member);

    int GetMembers(std::vector<std::u16string>& out, int max = -1) const;
    std::u16string Serialize() const;

    const std::u16string& name() const { return m_name; }
    const std::deque<std::u16string>& members() const { return m_members; }

protected:
    bool addAs(std::u16string member, bool allowDuplicates, bool atHead);
    void loadAs(const std::u16string& text, bool lower);
    bool held(const std::u16string& member) const;
    bool removeOne(const std::u16string& member);

    std::u16string m_name;
    std::deque<std::u16string> m_members;
    // How often each member is held, so a key that is not there (a new
    // song's) is known without walking the list.
    std::unordered_map<std::u16string, int> m_counts;
};

class TUNEWICK_EXPORT CUserList : public CMemberList
{
public:
    using CMemberList::CMemberList;
    ~CUserList() override;

    void Load(const std::u16string& text) override;
    bool Remove(const std::u16string& member) override;
    // The given copy of member (0 the first), so a list that holds a song
    // twice loses the one meant.
    bool RemoveAt(const std::u16string& member, int occurrence);
    virtual bool AddMember(const std::u16string& member, bool allowDuplicates);
    virtual void Rename(const std::u16string& name) { m_name = name; }
    // Removes every entry equal to member; the number removed.
    int RemoveAll(const std::u16string& member);
};

// An owned array of lists, found by exact name.
class TUNEWICK_EXPORT CListSet
{
public:
    CListSet() = default;
    CListSet(const CListSet&) = delete;
    CListSet& operator=(const CListSet&) = delete;
    virtual ~CListSet();

    CMemberList* Find(const std::u16string& name) const;
    bool Exists(const std::u16string& name) const { return Find(name) != nullptr; }
    bool Remove(const std::u16string& name);
    void Names(std::vector<std::u16string>& out) const;

    std::vector<std::unique_ptr<CMemberList>> lists;
};

// At most one list and the group of its record.
struct CListSlot
{
    explicit CListSlot(std::u16string group)
        : group(std::move(group))
    { }
    std::u16string group;
    std::unique_ptr<CMemberList> list;
};

} // namespace tunewick
