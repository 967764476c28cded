/*
 * Checks that dial-up calls report failure by return value alone where no dial-up exists: -1 from
 * the lists and Dial, 0 from GetDialupEntry and OpenEditDialog.
 */
#include "sdk/CRasApi.h"

#include <gtest/gtest.h>

TEST(RasApi, DialUpIsReportedAsNotPresent)
{
    testing::internal::CaptureStderr();
    CRasApi ras;
    EXPECT_EQ(CRasApi::Init(), 0);
    CxStringList list;
    list.AddTail(u"stale");
    EXPECT_EQ(ras.GetModemList(&list), -1);
    EXPECT_EQ(ras.GetModemList(nullptr), -1);
    EXPECT_EQ(ras.GetDialupList(&list), -1);
    CRasEntryIfo entry;
    EXPECT_EQ(ras.GetDialupEntry(u"Office", &entry), 0);
    EXPECT_EQ(ras.OpenEditDialog(u"Office", 0), 0);
    CRasConnIfo conn;
    EXPECT_EQ(ras.Dial(u"Office", conn), -1);
    EXPECT_EQ(ras.Dial(u"Office", nullptr, u"user", u"secret", conn), -1);
    EXPECT_EQ(conn.m_hConn, nullptr);
    EXPECT_EQ(ras.Disconnect(conn), 0); // never dialed
    // Starts non-empty so that the check shows GetErrorString clears it.
    CxString text(u"old");
    ras.GetErrorString(623, text);
    EXPECT_TRUE(text.IsEmpty());
    // The capture began before the constructor, so a message from any call above would show.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
