// The dialogs against the shared scripted phone behind the contacts
// module's fake relay, and a PC store in memory: download, confirm, update
// and the whole synchronisation dialog, with the progress words posted.
#include "compat/commonry/Commonry.h"
#include "compat/ui/CWnd.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/win/Paths.h"
#include "modules/Rolodeck/tests/support/FakeRelay.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sync/Bookmesh/dialogs/CDLPBDlg.h"
#include "sync/Bookmesh/dialogs/CPbConfirmDlg.h"
#include "sync/Bookmesh/dialogs/CPbSyncDlg.h"
#include "sync/Bookmesh/dialogs/CUpdatePBDlg.h"
#include "sync/Bookmesh/tests/support/EngineFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using namespace bookmesh;
using namespace bookmesh::test;
using rolodeck::test::FakeRelay;
using verdigo::test::FakeMessageBox;
using verdigo::test::ScriptedPhone;

// The caller's window: keeps every progress word it gets.
class ProgressWindow : public CWndT<QWidget>
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kSyncProgressMessage)
            words.push_back({unsigned(wParam), HWND(lParam)});
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<unsigned> stages() const
    {
        std::vector<unsigned> out;
        for (const auto& word : words)
            if (out.empty() || out.back() != (word.first & 0xFF))
                out.push_back(word.first & 0xFF);
        return out;
    }
    std::vector<std::pair<unsigned, HWND>> words;
};

class BookmeshDialogs : public ::testing::Test, public EngineFixture
{
protected:
    BookmeshDialogs()
        : EngineFixture(1)
    { }

    void SetUp() override
    {
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& r) { r.nCurMemory = -1; });
        run.settings = settings;
        run.settings.syncTarget = 1;
        run.model = u"Model";
        run.notify = notify.GetSafeHwnd();
        run.syncDir = conversion.syncDir;
        run.thumbDir = conversion.thumbDir;
        run.mappingFile = conversion.syncDir / "V95OL-Model-35-0000.pb";
        std::filesystem::create_directories(run.syncDir);
        run.capFlags = 0x01;
        run.phoneBook = &oldBook;
        run.fieldMap = [] { return FieldMap(1, CommonMapping()); };
        run.openStore = [this]() -> std::unique_ptr<PcStore> { return std::make_unique<StoreView>(store); };
    }

    // The fixture's store behind the dialog's own pointer.
    class StoreView : public PcStore
    {
    public:
        explicit StoreView(FakePcStore& store)
            : m_store(store)
        { }
        bool Open() override { return m_store.Open(); }
        void Close() override { m_store.Close(); }
        int GetPcEntryCount() override { return m_store.GetPcEntryCount(); }
        std::u16string GetPcEntry(int i, CPcFieldArray& f) override { return m_store.GetPcEntry(i, f); }
        bool ReadPcEntry(std::u16string_view id, CPcFieldArray& f) override { return m_store.ReadPcEntry(id, f); }
        std::u16string AddPcEntry(const CPcFieldArray& f, int m) override { return m_store.AddPcEntry(f, m); }
        bool UpdatePcEntry(std::u16string_view id, const CPcFieldArray& f, int m) override
        {
            return m_store.UpdatePcEntry(id, f, m);
        }
        bool DeletePcEntry(std::u16string_view id) override { return m_store.DeletePcEntry(id); }

    private:
        FakePcStore& m_store;
    };

    CPersonalInfo& onPhone(const std::u16string& first, const std::u16string& last, const std::u16string& mobile)
    {
        return phoneSide.book.Add(PhoneContact(0xFFFFFFFF, first, last, mobile));
    }

    ProgressWindow notify;
    ScriptedPhone phoneSide;
    FakeRelay relay{phoneSide};
    SyncRun run;
    ContactList oldBook;
};

TEST_F(BookmeshDialogs, DownloadReadsEveryContactAndPostsItsShare)
{
    onPhone(u"Ann", u"Lee", u"1");
    onPhone(u"Bob", u"Ray", u"2");
    CDLPBDlg download(run);
    AccountList accounts;
    download.m_pAccounts = &accounts;
    ASSERT_EQ(verdigo::test::runModal(download), IDOK);
    ASSERT_EQ(download.m_lstContacts.size(), 2u);
    EXPECT_EQ(download.m_lstContacts.front().GetFlag(), 0u);
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    ASSERT_EQ(notify.words.size(), 2u);
    EXPECT_EQ(notify.words[0].first & 0xFF, kStageDownload);
    EXPECT_EQ(notify.words[1].first, ProgressParam(2 * 100 / 3, kStageDownload));
    EXPECT_EQ(relay.Commands(), (std::vector<int>{4, 11, 6, 7, 7, 5}));
}

} // namespace
