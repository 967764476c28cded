// Download end to end with real processes: verdigo-agent with a sample phone
// of 500 contacts on 127.0.0.1, Veyor started with a start string as the
// panel builds it, the host's relay thread, and the module's own document
// and download dialog. The store on disk is then read back by a fresh
// document and checked field by field against the agent's phone image.
#include "agent/PhoneImage.h"
#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "host/relay/CommandRelay.h"
#include "modules/Rolodeck/CRolodeckDoc.h"
#include "modules/Rolodeck/store/ContactThumbnails.h"
#include "modules/Rolodeck/tests/PhoneBookCompare.h"
#include "sdk/CxMsgQueue.h"
#include "sdk/CxRegSDK.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/engine/EngineHarness.h"
#include "sdk/tests/support/engine/RelayedEngine.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <map>

namespace fs = std::filesystem;
using namespace rolodeck;
using namespace rolodeck::test;
using verdigo::test::FakeMessageBox;

namespace {

constexpr int kSample = 500;
constexpr std::uint16_t kPhoto = kPhotoElement;

TEST(RolodeckWithVeyor, DownloadsTheSamplePhoneIntoTheStore)
{
    const fs::path image = fs::path(std::getenv("VERDIGO_ROOT")) / "agent-image";
    {
        verdigo::harness::RelayedEngine session(image, kSample);
        ASSERT_TRUE(session.start());

        CRolodeckDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        doc.m_phoneIdentity = u"sample-phone";
        FakeMessageBox boxes({IDOK});
        EXPECT_TRUE(doc.DownloadContacts());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Contacts is downloaded successfully.");
        EXPECT_EQ(doc.m_listPhone.size(), std::size_t(kSample));

        session.stop();
    }

    // What the store on disk holds, read by a fresh document.
    CRolodeckDoc stored;
    ASSERT_TRUE(stored.OnNewDocument());
    std::map<DWORD, const CPersonalInfo*> byHandle;
    for (const auto& contact : stored.m_listContacts)
        EXPECT_TRUE(byHandle.emplace(contact.GetHandle(), &contact).second) << "two contacts with one handle";

    std::string error;
    auto phone = agent::PhoneImage::open(image, error);
    ASSERT_TRUE(phone) << error;
    const auto handles = phone->contactHandles();
    ASSERT_TRUE(handles);
    ASSERT_EQ(handles->size(), std::size_t(kSample));
    EXPECT_EQ(byHandle.size(), handles->size());
    const fs::path thumbs = ContactThumbnails::ThumbFolder() / ContactThumbnails::SafeFolderName(u"sample-phone");
    int photos = 0;
    for (const auto handle : *handles) {
        const auto contact = phone->contact(handle);
        ASSERT_TRUE(contact);
        const auto found = byHandle.find(handle);
        ASSERT_NE(found, byHandle.end()) << "contact " << handle << " is not in the store";
        expectSameContact(*contact, *found->second, thumbs);
        photos += int(std::count_if(
            contact->fields.begin(), contact->fields.end(), [](const auto& e) { return e.type == kPhoto; }));
    }
    EXPECT_GT(photos, 0) << "the sample has photos; the test should see some";
}

} // namespace
