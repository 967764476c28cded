#include "sync/Datemesh/CalReport.h"

#include "sync/Datemesh/CalApply.h"

namespace datemesh {

Remark RemarkOf(const CAL_SYNC_ROW& row)
{
    switch (row.action) {
    case SYNC_IDENTICAL:
        return Remark::Identical;
    case SYNC_TO_HANDSET:
        if (!row.selected)
            return Remark::NotSelected;
        return row.item != nullptr ? Remark::WriteToHandset : Remark::DeleteInHandset;
    case SYNC_TO_OUTLOOK:
        if (!row.selected)
            return Remark::NotSelected;
        return row.event != nullptr ? Remark::WriteToOutlook : Remark::DeleteInOutlook;
    default:
        return Remark::Conflict;
    }
}

int RemarkColour(const CAL_SYNC_ROW& row)
{
    if (!row.selected)
        return 2;
    switch (RemarkOf(row)) {
    case Remark::Identical:
        return 1;
    case Remark::WriteToHandset:
        return 5;
    case Remark::WriteToOutlook:
        return 4;
    default:
        return 6;
    }
}

int DirectionImage(const CAL_SYNC_ROW& row)
{
    static constexpr int kSelected[] = {11, 8, 7, 4};
    const int index = row.action >= 1 && row.action <= 4 ? row.action - 1 : 3;
    return kSelected[index] + (row.selected ? 0 : 16);
}

std::u16string CellText(const CAL_SYNC_ROW& row, int column)
{
    switch (column) {
    case kColPcSubject:
        return row.item != nullptr ? row.item->Subject : std::u16string();
    case kColPcStart:
        return row.item != nullptr ? StartText(row.item->Start) : std::u16string();
    case kColPcAlarm:
        return row.item != nullptr && row.item->ReminderSet != 0 ? StartText(row.item->ReminderTime) : std::u16string();
    case kColPhoneSubject:
        return row.event != nullptr ? TextOfField(row.event->m_szSubject, CCalendarInfoRaw::kLongTextUnits)
                                    : std::u16string();
    case kColPhoneStart:
        return row.event != nullptr ? StartText(row.event->m_Start) : std::u16string();
    case kColPhoneAlarm:
        return row.event != nullptr ? StartText(row.event->m_Alarm) : std::u16string();
    case kColHandle:
        return row.event != nullptr ? [&] {
            const std::string digits = std::to_string(row.event->GetHandle());
            return std::u16string(digits.begin(), digits.end());
        }()
                                    : std::u16string();
    default:
        return {};
    }
}

int CompareRows(const CAL_SYNC_ROW& a, const CAL_SYNC_ROW& b, int column, RemarkTextFn remarkText)
{
    const bool substituted = column == kColSync;
    const int textColumn = substituted ? kColPcStart : column;
    if (textColumn != kColDirection) {
        const bool remark = textColumn == kColRemark;
        std::u16string ta
            = remark ? (remarkText != nullptr ? remarkText(RemarkOf(a)) : std::u16string()) : CellText(a, textColumn);
        std::u16string tb
            = remark ? (remarkText != nullptr ? remarkText(RemarkOf(b)) : std::u16string()) : CellText(b, textColumn);
        if (substituted) {
            if (ta.empty())
                ta = CellText(a, kColPhoneStart);
            if (tb.empty())
                tb = CellText(b, kColPhoneStart);
        }
        return ta.compare(tb) < 0 ? -1 : (ta == tb ? 0 : 1);
    }
    const int ia = DirectionImage(a);
    const int ib = DirectionImage(b);
    return ia < ib ? -1 : (ia == ib ? 0 : 1);
}

} // namespace datemesh
