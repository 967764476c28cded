// The report grid's header: flat sections, a column layout that can be kept
// as text and put back (widths and order), and the numbered properties its
// callers set. Attached to the header of a report list; GUI thread only.
#pragma once

#include "compat/win/WinTypes.h"
#include "trellisu_export.h"

#include <QHeaderView> // whole: QPointer checks that it is a QObject
#include <QPointer>

#include <map>
#include <string>
#include <string_view>

class TRELLISU_EXPORT CFlatHeaderCtrl
{
public:
    // Properties callers set by number: 4 the picture of the sorted column's
    // arrow (a resource id), 6 whether the sections are drawn flat.
    static constexpr int kSortPicture = 4;
    static constexpr int kFlat = 6;

    void Attach(QHeaderView* header);
    QHeaderView* header() const { return m_header; }

    BOOL SetHeaderProperty(int property, int value);
    int GetHeaderProperty(int property) const;
    // True when the sorted column's arrow is drawn from the picture that
    // property 4 names (found in the resources), false for the platform's.
    bool DrawsSortPicture() const { return m_sortPicture; }

    // "<count>:<logical>,<width>;..." in the order shown.
    std::u16string SaveLayout() const;
    // False, and nothing changed, for a text that does not fit the columns.
    bool RestoreLayout(std::u16string_view layout);

private:
    QPointer<QHeaderView> m_header;
    std::map<int, int> m_properties;
    bool m_sortPicture = false;
};
