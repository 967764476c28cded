// The fields of one entry as the field dialogs take and return them: an
// owning list of contact fields in insertion order. Any thread.
#pragma once

#include "datamodel/CContactInfo.h"

#include <vector>

class CContactInfoList
{
public:
    void AddTail(const CContactInfo& field) { m_fields.push_back(field); }
    void RemoveAll() { m_fields.clear(); }
    int GetCount() const { return static_cast<int>(m_fields.size()); }
    bool IsEmpty() const { return m_fields.empty(); }
    const CContactInfo& GetAt(int index) const { return m_fields[static_cast<std::size_t>(index)]; }
    auto begin() const { return m_fields.begin(); }
    auto end() const { return m_fields.end(); }

private:
    std::vector<CContactInfo> m_fields;
};
