// The field-type table: lookups, texts, and the rows the readers pick.
#include "modules/Rolodeck/store/ContactFieldTable.h"

#include <gtest/gtest.h>

#include <set>

using namespace rolodeck;

TEST(FieldTable, EveryTypeOnceAndLookupsByType)
{
    // insert() returns false in its second member when the value is already in the set, so a
    // repeated type is reported by its hex number. The size check then catches rows added or
    // removed, and 141 has to change with the table.
    std::set<int> types;
    for (const auto& row : g_ContactFieldArray)
        EXPECT_TRUE(types.insert(row.nType).second) << std::hex << row.nType;
    EXPECT_EQ(types.size(), 141u);

    struct Case
    {
        CINFO_TYPE type;
        int kind, part, labelClass;
        const char16_t* name;
        const char16_t* label; // null: none
        std::uint32_t flags;
    };
    const Case cases[] = {
        {0x0700, 1, 0, 0, u"Name", u"Name", 0x01},
        {0x0B02, 2, 0, 1, u"Phone number (Home)", u"Home", 0x03},
        {0x0B19, 2, 0, 4, u"Phone number (Custom)", u"Custom", 0x03},
        {0x0C0F, 6, 0, 0, u"Custom", u"Custom", 0x82},
        {0xFE18, 5, 3, 4, u"Department (Customers)", u"Custom", 0x12},
        {0x0913, 4, 5, 1, u"Street", u"Home", 0x02},
        {0x0720, 9, 15, 0, u"Birthday", u"Birthday", 0x02},
        {0x070A, 1, 0, 0, u"Name", nullptr, 0x72},
        {0xFE50, 7, 0, 0, u"   ", nullptr, 0x63},
        {0xFE40, 7, 0, 0, u"Voice Tag", nullptr, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const CContactInfo field(c.type, u"v", nullptr, 0);
        EXPECT_EQ(GetFieldKind(field), c.kind);
        EXPECT_EQ(GetFieldPart(field), c.part);
        EXPECT_EQ(GetFieldLabelClass(field), c.labelClass);
        std::u16string name;
        // The starting value matches no expected flags, so a lookup that succeeds without writing
        // them fails. This matters most for 0xFE40, whose expected flags are 0x00 and would pass
        // by luck from a zero start.
        std::uint32_t flags = 0xDEAD;
        // A failed ASSERT leaves the whole test, so the cases after this one are not run.
        ASSERT_TRUE(GetFieldTypeName(c.type, name, &flags));
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(flags, c.flags);
        // A type without a label must return false and leave the caller's string as it was. For
        // 0x070A the text is still "untouched" afterwards, although the type does have a name.
        std::u16string label = u"untouched";
        EXPECT_EQ(GetFieldTypeLabel(c.type, label), c.label != nullptr);
        EXPECT_EQ(label, c.label ? c.label : u"untouched");
    }
}

TEST(FieldTable, UnknownTypeHasNothing)
{
    const CContactInfo field(0x1234, u"v", nullptr, 0);
    EXPECT_EQ(GetFieldKind(field), 0);
    EXPECT_EQ(GetFieldPart(field), 0);
    EXPECT_EQ(GetFieldLabelClass(field), 0);
    // One string serves both failing lookups and must come out unchanged. The name lookup is
    // called without its flags argument here, which covers the optional form.
    std::u16string text = u"x";
    EXPECT_FALSE(GetFieldTypeName(0x1234, text));
    EXPECT_FALSE(GetFieldTypeLabel(0x1234, text));
    EXPECT_EQ(text, u"x");
}

TEST(FieldTable, LabelClassTextsAndCustomLabelRows)
{
    EXPECT_EQ(LabelClassText(1), u"Home");
    EXPECT_EQ(LabelClassText(2), u"Work");
    EXPECT_EQ(LabelClassText(3), u"Other");
    EXPECT_EQ(LabelClassText(4), u"Custom");
    // The classes with a text run from 1 to 4, and a number on either side of that range gives an
    // empty string.
    EXPECT_EQ(LabelClassText(0), u"");
    EXPECT_EQ(LabelClassText(5), u"");
    std::vector<int> custom;
    for (const auto& row : g_ContactFieldArray) {
        if (row.dwFlags & kFieldCustomLabel)
            custom.push_back(row.nType);
    }
    // The comparison covers order as well as content, so moving these rows within the table breaks
    // it. Label class 4 does not imply the flag: 0x0B19 and 0xFE18 have that class and are absent
    // here.
    EXPECT_EQ(custom, (std::vector<int>{0x0C0F, 0xFE16, 0xFE17}));
    // A phone choice begins with Home, Mobile, Work.
    std::vector<std::u16string> choice;
    // The labels are gathered in table order with no sorting, so the order of the rows is what
    // puts Home, Mobile and Work first.
    for (const auto& row : g_ContactFieldArray) {
        std::u16string label;
        if (row.nKind == 2 && !(row.dwFlags & (kFieldNotOffered | kFieldHidden)) && (row.dwFlags & kFieldSet2)
            && GetFieldTypeLabel(static_cast<CINFO_TYPE>(row.nType), label))
            choice.push_back(label);
    }
    // This must stop the test when there are fewer than three labels, because begin() + 3 below
    // would then run past the end.
    ASSERT_GE(choice.size(), 3u);
    EXPECT_EQ(std::vector<std::u16string>(choice.begin(), choice.begin() + 3),
        (std::vector<std::u16string>{u"Home", u"Mobile", u"Work"}));
}
