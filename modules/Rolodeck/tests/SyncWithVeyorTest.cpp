// Sync end to end with real processes (verdigo-agent, Veyor, the host's
// relay): contacts written by the module come back from the phone as they
// were sent, fields the PC does not edit survive an edit of another one,
// and a sync cut short loses and doubles nothing.
#include "agent/PhoneImage.h"
#include "compat/win/TextCodec.h"
#include "modules/Rolodeck/CRolodeckDoc.h"
#include "modules/Rolodeck/editors/ContactEntryRows.h"
#include "modules/Rolodeck/store/ContactThumbnails.h"
#include "modules/Rolodeck/tests/PhoneBookCompare.h"
#include "sdk/tests/support/engine/RelayedEngine.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

namespace fs = std::filesystem;
using namespace rolodeck;
using namespace rolodeck::test;
using verdigo::test::FakeMessageBox;
using verdigo::test::waitUntil;

namespace {

std::string asUtf8(std::u16string_view text)
{
    return compat::utf16ToUtf8(text);
}

std::vector<std::uint8_t> fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One field as a test compares it: the data id only says which fields
// belong together.
struct FieldText
{
    CINFO_TYPE type;
    std::string value;
    std::string label;
    bool preferred;
    auto operator<=>(const FieldText&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FieldText& f)
{
    return out << std::hex << f.type << std::dec << " \"" << f.value << "\" [" << f.label << "]"
               << (f.preferred ? " preferred" : "");
}

std::vector<FieldText> textsOf(const CPersonalInfo& contact)
{
    std::vector<FieldText> texts;
    for (int i = 0; i < contact.GetContactInfoCount(); ++i) {
        const CContactInfo& f = contact.GetContactInfo(i);
        if (f.GetType() == kPhotoElement)
            continue;
        texts.push_back({f.GetType(), asUtf8(f.GetInfoString()), asUtf8(f.GetLabelName()),
            f.HasFlags(CContactInfo::kDefaultFlag) != 0});
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

// The fields by data id, each as its sorted types: which fields belong to
// one address or organisation. A field without an id stands alone.
std::multiset<std::vector<CINFO_TYPE>> groupsOf(const CPersonalInfo& contact)
{
    std::map<DWORD, std::vector<CINFO_TYPE>> byId;
    std::multiset<std::vector<CINFO_TYPE>> groups;
    for (int i = 0; i < contact.GetContactInfoCount(); ++i) {
        const CContactInfo& f = contact.GetContactInfo(i);
        if (f.GetType() == kPhotoElement)
            continue;
        if (f.GetDataId() == 0)
            groups.insert({f.GetType()});
        else
            byId[f.GetDataId()].push_back(f.GetType());
    }
    for (auto& [id, types] : byId) {
        std::sort(types.begin(), types.end());
        groups.insert(types);
    }
    return groups;
}

CPersonalInfo MakeNewContact(const char16_t* name, const char16_t* mobile)
{
    CPersonalInfo contact;
    contact.SetHandle(kNoHandle);
    contact.SetMemory(1);
    contact.SetName(name);
    contact.Add(0x0B03, mobile, nullptr, 0, 0);
    contact.SetFlag(kFlagChanged);
    return contact;
}

class SyncWithVeyor : public ::testing::Test
{
protected:
    // The agent with a small sample phone and these options, the engine,
    // and the document with the phone book downloaded.
    void begin(std::vector<std::string> agentArgs = {})
    {
        image = fs::path(std::getenv("VERDIGO_ROOT")) / ("sync-image-" + std::to_string(++s_run));
        session.emplace(image, sample, true, std::move(agentArgs));
        ASSERT_TRUE(session->start());
        ASSERT_TRUE(doc.OnNewDocument());
        doc.m_phoneIdentity = u"sync-phone";
        ASSERT_TRUE(download());
    }

    void TearDown() override
    {
        if (session)
            session->stop();
    }

    // Sync as the view runs it: a download, then the update.
    bool sync() { return download() && doc.UpdateContacts(); }

    bool download()
    {
        FakeMessageBox boxes({IDOK});
        const bool ok = doc.DownloadContacts();
        EXPECT_EQ(boxes.shown.size(), 1u);
        return ok;
    }

    const CPersonalInfo* phoneContact(DWORD handle) const
    {
        for (const auto& contact : doc.m_listPhone)
            if (contact.GetHandle() == handle)
                return &contact;
        return nullptr;
    }

    CPersonalInfo* working(DWORD handle)
    {
        for (auto& contact : doc.m_listContacts)
            if (contact.GetHandle() == handle)
                return &contact;
        return nullptr;
    }

    // A picture for a contact, as the editor makes one: a thumbnail.
    CxString picture()
    {
        QImage image(64, 48, QImage::Format_RGB888);
        image.fill(Qt::darkCyan);
        const fs::path path = ContactThumbnails::ThumbFolder() / "sync-test.jpg";
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "JPEG"));
        return CxString(compat::utf8ToUtf16(path.string()).c_str());
    }

    inline static int s_run = 0;
    int sample = 2;
    fs::path image;
    std::optional<verdigo::harness::RelayedEngine> session;
    CRolodeckDoc doc;
};

// A contact with every kind of field the editor offers, made as its rebuild
// makes it, written to the phone and read back.
TEST_F(SyncWithVeyor, EveryFieldKindComesBackAsSent)
{
    begin();
    if (HasFatalFailure())
        return;
    auto field = [](CINFO_TYPE type, const char16_t* value, const char16_t* label = nullptr) {
        return CContactInfo(type, value, label, 0);
    };
    CContactInfo preferred = field(0x0B03, u"+44 20 7946 0000");
    preferred.AddFlags(CContactInfo::kDefaultFlag);
    std::vector<EntryRow> rows = {
        {1,
            {field(0x0706, u"Dr"), field(0x0701, u"Ada"), field(0x0707, u"M"), field(0x0702, u"Lovelace"),
                field(0x0708, u"Jr"), field(0x2001, u"ay-da"), field(0x2002, u"luv-lace")}},
        {2, {preferred}},
        {2, {field(0x0B03, u"+44 20 7946 0001")}},
        {2, {field(0x0B03, u"+44 20 7946 0002")}},
        {2, {field(0x0B02, u"020 7946 0003")}},
        {2, {field(0x0B19, u"555 0104", u"Boat")}},
        {3, {field(0x0800, u"ada@home.example")}},
        {3, {field(0x0804, u"ada@work.example")}},
        {3, {field(0x0807, u"ada@club.example", u"Club")}},
        {6, {field(0x0C03, u"ada.skype")}},
        {6, {field(0x0C0F, u"ada@chat.example", u"Chat")}},
        {8, {field(0xFE20, u"https://ada.example")}},
        {8, {field(0xFE24, u"https://blog.ada.example")}},
        {5, {field(0xFE10, u"Analytical Engines Ltd"), field(0xFE11, u"Programmer"), field(0xFE12, u"Research")}},
        {4,
            {field(0x0913, u"12 St James's Square"), field(0x0911, u"PO 7"), field(0x0918, u"St James's"),
                field(0x0914, u"London"), field(0x0915, u"Greater London"), field(0x0916, u"SW1Y 4JH"),
                field(0x0917, u"UK")}},
        {4, {field(0x0903, u"1 Engine Way"), field(0x0904, u"Cambridge"), field(0x0907, u"UK")}},
        {9, {field(0x0720, u"1815-12-10")}},
        {9, {field(0x0724, u"1835-07-08", u"Wedding")}},
        {7, {field(0x0A00, u"First line\r\nSecond line\r\n\r\nAfter a blank line")}},
        {11, {field(0x0703, u"Enchantress of Numbers")}},
        {10, {field(0x0D05, u"1"), field(0x0D05, u"2")}},
    };
    // Starred, calls to voicemail, in the phone's first account: fields the
    // editor keeps beside its rows.
    CPersonalInfo blank;
    blank.SetHandle(kNoHandle);
    blank.SetMemory(1);
    blank.Add(0x0710, u"1", nullptr, 0, 0);
    blank.Add(0xFE41, u"1", nullptr, 0, 0);
    blank.SetAccountHandle(CxString(u"1"));
    CPersonalInfo contact = RebuildContact(blank, rows);
    contact.Add(kPhotoElement, picture(), nullptr, 0, 0);
    contact.SetFlag(kFlagChangedPhoto);
    const auto sentPicture = fileBytes(compat::utf16ToUtf8(contact.FindContactInfo(kPhotoElement)));
    doc.m_listContacts.push_back(contact);

    ASSERT_TRUE(doc.UpdateContacts());
    const DWORD handle = doc.m_listContacts.back().GetHandle();
    ASSERT_NE(handle, kNoHandle);
    ASSERT_TRUE(download());
    const CPersonalInfo* back = phoneContact(handle);
    ASSERT_NE(back, nullptr) << "the contact is not on the phone";
    EXPECT_EQ(textsOf(*back), textsOf(contact));
    EXPECT_EQ(groupsOf(*back), groupsOf(contact)) << "fields of one address or organisation came apart";
    const int photo = back->FindContactIndex(kPhotoElement, 0);
    ASSERT_GE(photo, 0) << "the picture did not come back";
    EXPECT_EQ(fileBytes(compat::utf16ToUtf8(back->GetContactInfo(photo).GetInfoString())), sentPicture);
}

// A contact the phone made, with fields the PC shows but the user leaves
// alone, texts longer than the PC keeps and fields the PC does not show at
// all: an edit of one number on the PC and a sync change that number and
// nothing else on the phone.
TEST_F(SyncWithVeyor, AnEditOfOneFieldKeepsEveryOtherFieldOnThePhone)
{
    begin();
    if (HasFatalFailure())
        return;
    using agent::ContactElement;
    // Longer than the 1001 units a PC field holds, with a character outside
    // the BMP across the cut.
    const std::string longNote = std::string(1000, 'n') + "\xF0\x9F\x93\x9E" + std::string(1999, 'm') + "\nend";
    auto text = [](std::uint16_t type, std::string value, std::string label = {}, std::uint16_t flags = 0) {
        return ContactElement{0, type, flags, agent::joinValueLabel(value, label)};
    };
    const std::vector<ContactElement> made = {
        text(0x0700, "Grace Hopper"),
        text(0x0701, "Grace"),
        text(0x0702, "Hopper"),
        text(0x0B03, "+1 555 0101", {}, 0x0100),
        text(0x0B03, "+1 555 0102"),
        text(0x0B03, "+1 555 0103"),
        text(0x0B19, "555 0104", "Boat"),
        text(0x0B0F, "555 0105"),
        text(0x0807, "grace@navy.example", "Navy"),
        text(0x0C08, "grace.meeting"),
        text(0x0C0F, "grace@chat.example", "Chat"),
        text(0xFE16, "COBOL Committee", "Committee"),
        text(0x0724, "1944-01-01", "Mark I"),
        text(0x0710, "1"),
        text(0xFE41, "1"),
        text(0xFE60, "carried"),
        text(0x0D05, "1"),
        text(0x0D04, "1"),
        text(0x0A00, longNote),
        text(0x0B0C, "555 0106"),
        text(0x0930, "1 Navy Way, Arlington"),
        text(0x2010, "sip:grace@navy.example"),
        text(0x3001, "a kind the PC does not know"),
    };
    std::uint32_t handle = 0;
    {
        std::string error;
        auto phone = agent::PhoneImage::open(image, error);
        ASSERT_TRUE(phone) << error;
        const auto added = phone->addContact(made);
        ASSERT_TRUE(added);
        handle = *added;
    }
    ASSERT_TRUE(download());
    CPersonalInfo* contact = working(handle);
    ASSERT_NE(contact, nullptr);
    auto rows = BuildEntryRows(*contact);
    bool edited = false;
    for (auto& row : rows) {
        for (auto& field : row.fields) {
            if (field.GetType() == 0x0B19) {
                field.Set(0x0B19, u"555 0199", u"Boat", field.GetDataId());
                edited = true;
            }
        }
    }
    ASSERT_TRUE(edited);
    *contact = RebuildContact(*contact, rows);
    ASSERT_TRUE(download());
    ASSERT_TRUE(doc.UpdateContacts());

    const auto after = readPhone(image);
    const auto found = after.find(handle);
    ASSERT_NE(found, after.end()) << "the contact left the phone";
    std::multiset<std::tuple<std::uint16_t, std::vector<std::uint8_t>, std::uint16_t>> expected, held;
    for (const auto& e : made)
        expected.emplace(e.type, e.type == 0x0B19 ? text(0x0B19, "555 0199", "Boat").data : e.data, e.flags);
    for (const auto& e : found->second.fields)
        held.emplace(e.type, e.data, e.flags);
    for (const auto& e : expected)
        EXPECT_EQ(held.count(e), expected.count(e))
            << std::hex << std::get<0>(e) << " \""
            << std::string(std::get<1>(e).begin(), std::get<1>(e).end()).substr(0, 60) << "\"";
    EXPECT_EQ(held.size(), expected.size());
}

// Contacts at the edges of what a contact holds, written from the PC and
// read back: texts outside the BMP, the longest text the PC keeps, a
// contact of nothing but a number or a picture, an address of one part.
TEST_F(SyncWithVeyor, EdgeContactsComeBackAsSent)
{
    begin();
    if (HasFatalFailure())
        return;
    const std::u16string longest = [] {
        std::u16string text;
        while (text.size() + 6 <= CContactInfo::kMaxText)
            text += u"line\r\n";
        text.resize(CContactInfo::kMaxText - 2, u'x');
        return text + u"\U0001F4DE";
    }();
    ASSERT_EQ(longest.size(), std::size_t(CContactInfo::kMaxText));
    struct Case
    {
        const char* what;
        std::vector<CContactInfo> fields;
        bool photo;
    };
    const std::vector<Case> cases = {
        {"only a number", {CContactInfo(0x0B03, u"555 0107", nullptr, 0)}, false},
        {"only a picture", {}, true},
        {"outside the BMP",
            {CContactInfo(0x0701, u"\U0001D50Arace", nullptr, 1), CContactInfo(0x0702, u"H\U0001F600pper", nullptr, 1),
                CContactInfo(0x0B19, u"555 0108", u"\U0001F6A4 Boat", 2),
                CContactInfo(0x0A00, u"\U0001F4DE call\r\nme", nullptr, 3)},
            false},
        {"the longest note",
            {CContactInfo(0x0701, u"Long", nullptr, 1), CContactInfo(0x0A00, longest.c_str(), nullptr, 2)}, false},
        {"an address of one part", {CContactInfo(0x0914, u"Arlington", nullptr, 1)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPersonalInfo contact;
        contact.SetHandle(kNoHandle);
        contact.SetMemory(1);
        for (const CContactInfo& f : c.fields)
            contact.Add(f.GetType(), f.GetInfoString(), f.GetLabelName(), f.GetDataId(), 0);
        if (c.photo)
            contact.Add(kPhotoElement, picture(), nullptr, 0, 0);
        contact.SetFlag(c.photo ? kFlagChangedPhoto : kFlagChanged);
        doc.m_listContacts.push_back(contact);
        ASSERT_TRUE(download());
        ASSERT_TRUE(doc.UpdateContacts());
        const DWORD handle = doc.m_listContacts.back().GetHandle();
        ASSERT_NE(handle, kNoHandle);
        ASSERT_TRUE(download());
        const CPersonalInfo* back = phoneContact(handle);
        ASSERT_NE(back, nullptr) << "the contact is not on the phone";
        EXPECT_EQ(textsOf(*back), textsOf(contact));
        EXPECT_EQ(groupsOf(*back), groupsOf(contact));
        EXPECT_EQ(back->FindContactIndex(kPhotoElement, 0) >= 0, c.photo);
    }
    // Nothing doubled on either side.
    ASSERT_TRUE(download());
    EXPECT_EQ(doc.m_listPhone.size(), std::size_t(sample) + cases.size());
    EXPECT_EQ(doc.m_listContacts.size(), doc.m_listPhone.size());
}

// An update cut short by the phone: the user is told it failed, and the
// next sync leaves every new contact once on the phone and once on the PC.
TEST_F(SyncWithVeyor, AnUpdateCutShortDoublesAndLosesNothing)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> faults;
        bool killDuringAdd; // the agent dies once the first add is stored
    };
    const Case cases[] = {
        {"the phone refuses an add", {"--fault", "busy@114"}, false},
        {"the read-back of an add is cut off", {"--fault", "drop-mid-reply@113"}, false},
        {"the agent dies before it answers an add", {"--fault", "stall@114"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session.reset();
        // A new phone each time, and a PC that never saw one.
        std::error_code error;
        fs::remove_all(doc.StoreFolder(), error);
        doc.m_listContacts.clear();
        begin(c.faults);
        if (HasFatalFailure())
            return;
        const std::size_t phoneBefore = doc.m_listPhone.size();
        // The first as the editor makes it: named in parts, with a picture.
        CPersonalInfo blank;
        blank.SetHandle(kNoHandle);
        blank.SetMemory(1);
        CPersonalInfo first = RebuildContact(blank,
            {{1, {CContactInfo(0x0701, u"Xavier", nullptr, 0)}}, {2, {CContactInfo(0x0B03, u"555 0111", nullptr, 0)}}});
        first.Add(kPhotoElement, picture(), nullptr, 0, 0);
        doc.m_listContacts.push_back(first);
        doc.m_listContacts.push_back(MakeNewContact(u"Yolanda", u"555 0112"));
        std::thread killer;
        if (c.killDuringAdd) {
            killer = std::thread([&] {
                // The add is stored and its answer held: the phone goes.
                waitUntil([&] { return readPhone(image).size() > phoneBefore; }, std::chrono::seconds(60));
                session->killAgent(30000);
            });
        }
        {
            FakeMessageBox boxes({IDOK});
            EXPECT_FALSE(doc.UpdateContacts()) << "a cut update reported as done";
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(asUtf8(boxes.shown[0].text).rfind("Failed to ", 0), 0u) << asUtf8(boxes.shown[0].text);
        }
        if (killer.joinable()) {
            killer.join();
            ASSERT_TRUE(session->restartAgent());
        } else {
            // A link the agent cut is found again.
            waitUntil([] { return g_nEngineStatus != 3; }, std::chrono::seconds(3));
            ASSERT_TRUE(waitUntil([] { return g_nEngineStatus == 3; }));
        }
        EXPECT_TRUE(sync());
        EXPECT_FALSE(sync()) << "a second sync still had something to write";
        std::map<std::string, int> onPhone, onPc;
        for (const auto& [handle, contact] : readPhone(image))
            for (const auto& e : contact.fields)
                if (e.type == kNameElement)
                    ++onPhone[asUtf8(elementValue(e))];
        for (const auto& contact : doc.m_listContacts)
            ++onPc[asUtf8(contact.GetName())];
        for (const char* name : {"Xavier", "Yolanda"}) {
            EXPECT_EQ(onPhone[name], 1) << name << " on the phone";
            EXPECT_EQ(onPc[name], 1) << name << " on the PC";
        }
        EXPECT_EQ(doc.m_listContacts.size(), phoneBefore + 2);
    }
}

} // namespace
