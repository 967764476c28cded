// The phone object: its operation table, the session, progress and
// cancellation, and the contact operations against a scripted agent.
#include "ScriptedPhone.h"
#include "engine/C_AndroidME.h"
#include "engine/PbCmdBlk.h"

#include "compat/testing/FileSizeLimit.h"
#include "compat/win/TextCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

using namespace engine;
using namespace enginetest;

namespace {

// What connecting asks: device information, then the two folder texts.
std::vector<Step> connectSteps()
{
    // The folder reply is a two-byte number followed by the path as text.
    Bytes folder;
    PutBeU16(folder, 11);
    const Bytes path = text("/DCIM/Camera");
    folder.insert(folder.end(), path.begin(), path.end());
    // The second folder question is answered with status 7 and no payload. Connecting still
    // succeeds and the music folder stays empty. The 25-digit id is longer than the capability
    // record can hold, which the copy test below relies on.
    return {reply(0, 0, devicePayload("A Model Name", "3569380356438091234567890", 13)), reply(615, 0, folder),
        reply(615, 7)};
}

std::vector<Step> withConnect(std::vector<Step> rest)
{
    // The peer plays its steps in order, so the connect answers must come first; otherwise
    // connecting would use up the answers meant for the test.
    auto steps = connectSteps();
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
}

// A contact as the agent sends it: handle, element count, then the elements. The count of 3 must
// match the name, number and picture added below it.
Bytes contactPayload(std::uint32_t handle)
{
    Bytes p;
    PutBeU32(p, handle);
    PutBeU16(p, 3);
    PutContactElement(p, kTypeName, 10, false, u"Ann Lee", u"");
    PutContactElement(p, 0x0B02, 11, true, u"555 1234", u"Work");
    PutPhotoElement(p, 12, Bytes{0xFF, 0xD8, 0xFF, 0xD9});
    return p;
}

// A phone connecting with pictures and melodies to a peer playing steps.
struct Phone : ScriptedPhone
{
    explicit Phone(std::vector<Step> steps)
        : ScriptedPhone(std::move(steps), 192)
    { }
};

// Reads the i-th 32-bit word of the status, lowest byte first. Word 5 is bytes 20 to 23, and 78 00
// 00 00 in hex there gives 0x78, which is 120.
std::uint32_t word(const ContactsStatus& s, int i)
{
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b)
        v = (v << 8) | s[static_cast<std::size_t>(i * 4 + b)];
    return v;
}

} // namespace

TEST(PhoneSlots, TableNamesAndBaseDefaults)
{
    EXPECT_STREQ(PhoneSlotName(1), "Connect");
    EXPECT_STREQ(PhoneSlotName(22), "OpenPbSession");
    EXPECT_STREQ(PhoneSlotName(157), "GetDeviceStats");
    EXPECT_STREQ(PhoneSlotName(182), "ParseTlvElements");
    EXPECT_STREQ(PhoneSlotName(232), "FetchBookmarkFile");
    // Slot 3 has a default that can be called, as the cases below show, but no name; 233 lies past
    // the last name checked here. Both give a null pointer, so callers must test the name before
    // using it.
    EXPECT_EQ(PhoneSlotName(3), nullptr);
    EXPECT_EQ(PhoneSlotName(233), nullptr);

    struct Case
    {
        int slot;
        int result;
        int lastError; // -1: left as it was
    };
    const Case cases[] = {{3, 0, 50}, {4, 1, 0}, {29, 0, -1}, {32, -1, 50}, {33, -1, 50}, {36, 0, 50}, {112, 0, -1},
        {117, 0, -1}, {118, 0, 50}, {133, 1, 0}, {144, 1, 0}, {154, 1, 0}, {171, 0, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        CMobileEquipment phone;
        // Slot 4 sets the last error to 0 and slot 1 sets it to 50, so each case starts from a
        // known 50. A case marked -1 expects that 50 to be still there.
        EXPECT_EQ(phone.CallSlotDefault(4), 1);
        EXPECT_EQ(phone.GetLastError(), 0);
        EXPECT_EQ(phone.CallSlotDefault(1), 0);
        ASSERT_EQ(phone.GetLastError(), 50);
        const int before = 50;
        EXPECT_EQ(phone.CallSlotDefault(c.slot), c.result);
        EXPECT_EQ(phone.GetLastError(), c.lastError == -1 ? before : c.lastError);
    }
}

TEST(PhoneObject, DefaultsBeforeAnyConnection)
{
    C_AndroidME phone(PhoneOptions{std::make_shared<NoAdb>()});
    // Signal and battery have different values before a connection, -2 and -1, and neither can be
    // mistaken for a level.
    EXPECT_EQ(phone.GetSignal(), -2);
    EXPECT_EQ(phone.GetBattery(), -1);
    EXPECT_EQ(g_EngineConnCap.dwWords[0], 0x20004u);
    const ME_CAPABILITY* cap = phone.GetCapability(false);
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(cap->dwCapFlags, 0x010087BBu);
    EXPECT_EQ(std::u16string(cap->szModel), u"Android");
    EXPECT_EQ(std::u16string(cap->szModelName), u"Android");
    EXPECT_EQ(std::u16string(cap->szVendor), u"N/A");
    EXPECT_EQ(cap->dwFeatureFlags, 0x20000805u);
    EXPECT_EQ(cap->nBatterySupport, 1u);
    EXPECT_EQ(cap->nSignalSupport, 0u);
    EXPECT_EQ(cap->nLimits[0], 99999u);
    EXPECT_EQ(cap->nLimits[8], 99999u);
    EXPECT_EQ(std::u16string(cap->szValidPhoneChars), u"+*#,.N()\\;- /");
    EXPECT_TRUE(std::filesystem::is_directory(phone.TempFolder()));

    // Without a link the read fails at once with 20, the same last error that a list which never
    // gets ready leaves.
    PhoneContact contact;
    EXPECT_EQ(phone.ReadFirstContact(contact), 0);
    EXPECT_EQ(phone.GetLastError(), 20);
}

TEST(PhoneObject, TemporaryFolderGoesWithTheObject)
{
    std::filesystem::path folder;
    {
        C_AndroidME phone(PhoneOptions{std::make_shared<NoAdb>()});
        folder = phone.TempFolder();
        // The unnamed stream closes at the end of this statement, so the folder holds a finished
        // file when the object goes. This checks that a folder with files in it is removed too.
        std::ofstream(folder / "PBK00000001.jpg") << "x";
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(PhoneObject, MapAgentStatus)
{
    struct Case
    {
        int status;
        int defaultError;
        int overrideError;
        bool ok;
        int lastError;
    };
    // Status 0 succeeds and leaves the last error alone, hence the 7. Some statuses have a code of
    // their own, such as 6 giving 51; 4 and -4 have none and take the default, 20 or 70. An
    // override other than -1 wins even over a status with its own code: 6 with override 22 gives
    // 22.
    const Case cases[] = {{0, 20, -1, true, 7}, {6, 20, -1, false, 51}, {7, 20, -1, false, 74}, {9, 20, -1, false, 59},
        {10, 20, -1, false, 84}, {11, 20, -1, false, 72}, {16, 20, -1, false, 96}, {-13, 20, -1, false, 95},
        {4, 20, -1, false, 20}, {-4, 70, -1, false, 70}, {6, 20, 22, false, 22}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        C_AndroidME phone(PhoneOptions{std::make_shared<NoAdb>()});
        // Status 99 has no code of its own, so the default 7 is stored; no case expects 7 except
        // the one that must leave it untouched.
        EXPECT_FALSE(phone.MapAgentStatus(99, true, 7));
        ASSERT_EQ(phone.GetLastError(), 7); // marks "untouched"
        EXPECT_EQ(phone.MapAgentStatus(c.status, true, c.defaultError, c.overrideError), c.ok);
        EXPECT_EQ(phone.GetLastError(), c.lastError);
        // With the second argument false the status is only judged: the call still returns false,
        // but neither its default 33 nor another code is stored.
        EXPECT_FALSE(phone.MapAgentStatus(1, false, 33));
        EXPECT_EQ(phone.GetLastError(), c.lastError); // set false leaves it
    }
}

TEST(PhoneObject, NoAddressAndNoDiscoveryMeansNoConnection)
{
    // Discovery is switched off in the profile and NoAdb offers no device, so Connect has neither
    // way to find an address.
    CxRegSDK(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\ENGINE").WriteProfileInt(u"Agent", u"UseAutoDisc", 0);
    C_AndroidME phone(PhoneOptions{std::make_shared<NoAdb>()});
    // Clears the last error first, so the 0 checked after Connect means that Connect stored none.
    phone.CallSlotDefault(4);
    // Plants a value in the link word that a connected phone sets to 0x10001. The 0 afterwards
    // proves that the failed Connect cleared it rather than left it.
    commonry::state().engineConnCap.update([&](CONN_CAP_INFO& link) { link.dwWords[1] = 0x1234; });
    EXPECT_EQ(phone.Connect(u"USB Port", 192), 0);
    EXPECT_EQ(phone.GetLastError(), 0); // no error of its own
    EXPECT_EQ(g_EngineConnCap.dwWords[1], 0u);
}

TEST(PhoneObject, ProgressRecordAndCancelByte)
{
    commonry::SharedProgress record;
    // The progress callbacks reach the record through this global. It has to be put back at the
    // end, because the local record dies with the test; the checks in between are EXPECT, so a
    // failed one does not skip that step.
    commonry::SharedProgress* saved = g_pCommunicationInfo;
    g_pCommunicationInfo = &record;
    C_AndroidME phone(PhoneOptions{std::make_shared<NoAdb>()});

    PacketHeader large;
    large.command = 0x8000 | 602;
    large.flags = kFlagLargePayload;
    // The total counts the 10-byte packet header as well: 990 + 10 gives 1000.
    large.length = 990;
    EXPECT_EQ(phone.OnReceiveProgress(large, 500, false, 0), 1);
    EXPECT_EQ(record.load().bSending, 0);
    EXPECT_EQ(record.load().bLargePayload, 1);
    EXPECT_EQ(record.load().nTotalBytes, 1000u);
    EXPECT_EQ(record.load().nDoneBytes, 500u);
    // 5000 bytes reported on a packet of 1000 are held to 1000, so a progress bar fed from the
    // record cannot run past its end.
    EXPECT_EQ(phone.OnSendProgress(large, 5000, true, 0), 1);
    EXPECT_EQ(record.load().bSending, 1);
    EXPECT_EQ(record.load().nDoneBytes, 1000u); // never above the total

    PacketHeader small;
    small.length = 4;
    // The cancel request waits in the record while a packet without the large flag passes. The
    // next large packet takes it: the callback returns 0 to stop the transfer and clears the byte,
    // so one request stops one transfer.
    record.update([](COMMUNICATION_INFO_DATA& r) { r.bCancel = 1; });
    EXPECT_EQ(phone.OnReceiveProgress(small, 14, true, 0), 1); // a small packet cannot be cancelled
    EXPECT_EQ(record.load().bCancel, 1);
    EXPECT_EQ(phone.OnReceiveProgress(large, 600, false, 0), 0);
    EXPECT_EQ(record.load().bCancel, 0); // taken

    record.update([](COMMUNICATION_INFO_DATA& r) { r.bCancel = 1; });
    record.update([](COMMUNICATION_INFO_DATA& r) { r.nItemCount = 9; });
    // The reset does not simply zero the record: the current memory becomes -1 and bSending reads
    // 1, while the item count, the total and a waiting cancel request go to 0.
    ResetProgressRecord();
    EXPECT_EQ(record.load().nCurMemory, -1);
    EXPECT_EQ(record.load().nItemCount, 0);
    EXPECT_EQ(record.load().bCancel, 0);
    EXPECT_EQ(record.load().bSending, 1);
    EXPECT_EQ(record.load().nTotalBytes, 0u);
    g_pCommunicationInfo = saved;
}

TEST(PhoneContacts, OpenSessionFillsTheStatusWords)
{
    Bytes count;
    PutBeU32(count, 120);
    Phone p(withConnect({reply(100, 0, count), reply(100, 0, count)}));
    ASSERT_EQ(p.connected, 1);
    ContactsStatus status{};
    ASSERT_EQ(p.phone->OpenPbSession(0, status), 1);
    // With 120 contacts on the phone, word 1 is the capacity 99999, word 5 the number used, and
    // word 3 what is left: 99999 - 120 = 99879.
    const std::uint32_t expected[8] = {0, 99999, 0, 99879, 0, 120, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(word(status, i), expected[i]) << "word " << i;

    ContactsStatus sent{};
    // A marker byte: were the status filled in for a write session as well, 0xAB would be
    // overwritten.
    sent[0] = 0xAB;
    ASSERT_EQ(p.phone->OpenPbSession(1, sent), 1);
    EXPECT_EQ(sent[0], 0xAB); // a write session leaves the sender's status alone
    const auto requests = p.peer.payloads();
    // The first of the five request bytes tells a write session (1) from a read session (0).
    // Indexing from the end skips the requests made while connecting.
    EXPECT_EQ(requests[requests.size() - 1], (Bytes{1, 0, 0, 0, 0}));
    EXPECT_EQ(requests[requests.size() - 2], (Bytes{0, 0, 0, 0, 0}));
}

TEST(PhoneContacts, ReadAsksAgainWhileTheListIsNotReady)
{
    // Status 8 means the list is not ready yet. The read repeats command 111 by itself, so the
    // caller makes one call and sees only the third answer.
    Phone p(withConnect({reply(111, 8), reply(111, 8), reply(111, 0, contactPayload(0x2A)), reply(112, 6)}));
    ASSERT_EQ(p.connected, 1);
    PhoneContact c;
    ASSERT_EQ(p.phone->ReadFirstContact(c), 1);
    EXPECT_EQ(c.handle, 0x2Au);
    EXPECT_EQ(c.memory, 1);
    ASSERT_EQ(c.fields.size(), 3u);
    EXPECT_EQ(c.displayName(), u"Ann Lee");
    EXPECT_EQ(c.fields[1], (ContactField{0x0B02, u"555 1234", u"Work", 11, true}));
    EXPECT_EQ(c.fields[2].type, kTypePhoto);
    EXPECT_EQ(c.fields[2].dataId, 12u);
    // The picture does not stay in the record: the field's value is the path of a file named after
    // the handle in eight hex digits, so 0x2A gives PBK0000002A.jpg. Its 4 bytes are those in the
    // payload.
    const std::filesystem::path photo(c.fields[2].value);
    EXPECT_EQ(photo, p.phone->TempFolder() / "PBK0000002A.jpg");
    EXPECT_EQ(std::filesystem::file_size(photo), 4u);

    // Reading on from the last contact gets status 6, which becomes 51, the end of the list rather
    // than a broken link.
    EXPECT_EQ(p.phone->ReadNextContact(0x2A, c), 0);
    EXPECT_EQ(p.phone->GetLastError(), 51);
}

// The connection thread defers contact pictures past the hand-back of the
// record: the path is in the contact at once, the file follows on request,
// and a session's close never answers before its pictures are on disk.
TEST(PhoneContacts, DeferredPicturesAreWrittenOnRequestAndBeforeTheClose)
{
    Phone p(withConnect({reply(111, 0, contactPayload(0x2A)), reply(112, 0, contactPayload(0x2B)), reply(199, 0)}));
    ASSERT_EQ(p.connected, 1);
    // Must be set before the first read, as it decides whether that read writes the picture itself
    // or only queues it.
    p.phone->SetDeferredPhotos(true);
    PhoneContact c;
    ASSERT_EQ(p.phone->ReadFirstContact(c), 1);
    ASSERT_EQ(c.fields.size(), 3u);
    const std::filesystem::path first(c.fields[2].value);
    EXPECT_EQ(first, p.phone->TempFolder() / "PBK0000002A.jpg");
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_TRUE(p.phone->WritePendingPhotos());
    EXPECT_EQ(std::filesystem::file_size(first), 4u);

    // No WritePendingPhotos call follows for this second picture, so only ClosePbSession can have
    // put it on disk.
    ASSERT_EQ(p.phone->ReadNextContact(0x2A, c), 1);
    const std::filesystem::path second(c.fields[2].value);
    EXPECT_FALSE(std::filesystem::exists(second));
    ASSERT_EQ(p.phone->ClosePbSession(), 1);
    EXPECT_EQ(std::filesystem::file_size(second), 4u);
}

TEST(PhoneContacts, PictureWriterLeavesNothingOfAFailedWrite)
{
    // VERDIGO_ROOT has to be set before the run: getenv returns null otherwise, and a path cannot
    // be built from that.
    const std::filesystem::path folder = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "pictures";
    std::filesystem::create_directories(folder);
    ContactPhotoWriter writer;
    writer.SetDeferred(true);
    EXPECT_TRUE(writer.Write(folder / "a.jpg", Bytes{1, 2, 3}));
    // While deferred, a true result means queued, not written. The missing folder goes unnoticed
    // until Flush, but an empty picture is refused at once, which is why two are pending and not
    // three.
    EXPECT_TRUE(writer.Write(folder / "missing" / "b.jpg", Bytes{4}));
    EXPECT_FALSE(writer.Write(folder / "empty.jpg", Bytes{}));
    EXPECT_EQ(writer.Pending(), 2u);
    // One failure makes Flush return false, yet the other picture is still written. The queue is
    // emptied either way, so a failed picture is not tried again by a later Flush.
    EXPECT_FALSE(writer.Flush());
    EXPECT_EQ(writer.Pending(), 0u);
    EXPECT_EQ(std::filesystem::file_size(folder / "a.jpg"), 3u);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing" / "b.jpg"));
    EXPECT_FALSE(std::filesystem::exists(folder / "empty.jpg"));

    writer.SetDeferred(false);
    // Without deferral the result is that of the write itself. A missing parent folder is a
    // failure; the writer does not create it.
    EXPECT_TRUE(writer.Write(folder / "c.jpg", Bytes{5, 6}));
    EXPECT_EQ(std::filesystem::file_size(folder / "c.jpg"), 2u);
    EXPECT_FALSE(writer.Write(folder / "missing" / "d.jpg", Bytes{7}));
}

// A link planted under a picture's name, or a folder that is a link, never
// sends the picture's bytes to the file it points at.
TEST(PhoneContacts, PictureWriterNeverWritesThroughALink)
{
    namespace fs = std::filesystem;
    const fs::path root = std::getenv("VERDIGO_ROOT");
    const fs::path folder = root / "pictures";
    fs::create_directories(folder);
    std::ofstream(root / "victim") << "keep";
    // Two traps: a link where the picture's own file would go, and below it a link standing in for
    // the folder.
    fs::create_symlink(root / "victim", folder / "PBK00000001.jpg");
    fs::create_directory_symlink(folder, root / "linked-folder");
    ContactPhotoWriter writer;
    EXPECT_FALSE(writer.Write(folder / "PBK00000001.jpg", Bytes{1, 2, 3}));
    EXPECT_FALSE(writer.Write(root / "linked-folder" / "PBK00000002.jpg", Bytes{1, 2, 3}));
    // "keep" is 4 bytes and the refused picture 3, so a write through the link would show in the
    // size. A write through the linked folder would instead leave PBK00000002.jpg in the real one.
    EXPECT_EQ(fs::file_size(root / "victim"), 4u);
    EXPECT_FALSE(fs::exists(folder / "PBK00000002.jpg"));
}

TEST(PhoneContacts, AListThatNeverGetsReadyFails)
{
    // A phone that keeps answering "not ready" must not hold the caller forever: after a limited
    // number of tries the read ends with 20.
    std::vector<Step> notReady(30, reply(111, 8));
    notReady.push_back(reply(1, 0, Bytes{0, 0, 0, 50, 0, 0, 0, 1}));
    Phone p(withConnect(notReady));
    ASSERT_EQ(p.connected, 1);
    PhoneContact c;
    EXPECT_EQ(p.phone->ReadFirstContact(c), 0);
    EXPECT_EQ(p.phone->GetLastError(), 20);
}

TEST(PhoneContacts, WriteFailuresAreLastError22)
{
    struct Case
    {
        const char* name;
        Step step;
        int (*op)(C_AndroidME&);
    };
    // The unary plus turns the lambda, which captures nothing, into a plain function pointer, the
    // type the case table stores.
    auto add = +[](C_AndroidME& phone) {
        PhoneContact c;
        c.fields.push_back({kTypeName, u"New", u"", 0, false});
        return phone.AddContact(c);
    };
    auto modify = +[](C_AndroidME& phone) {
        PhoneContact c;
        c.handle = 5;
        return phone.ModifyContact(c);
    };
    auto erase = +[](C_AndroidME& phone) { return phone.DeleteContact(5); };
    // Unlike the reads, contact writes do not pass on the cause: a refusal, a missing contact and
    // a cut link all leave 22. The first case has status 0 but three bytes, one short of the four
    // a handle needs.
    const Case cases[] = {
        {"add answered with three bytes", reply(114, 0, {0, 0, 1}), add},
        {"add refused", reply(114, 5), add},
        {"modify of a missing contact", reply(115, 4), modify},
        {"delete of a missing contact", reply(116, 4), erase},
        {"delete cut short", Step{Step::Close}, erase},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Phone p(withConnect({c.step}));
        ASSERT_EQ(p.connected, 1);
        EXPECT_EQ(c.op(*p.phone), 0);
        EXPECT_EQ(p.phone->GetLastError(), 22);
    }
}

TEST(PhoneContacts, AddReadsTheContactBackAsThePhoneStoredIt)
{
    Bytes handle;
    PutBeU32(handle, 0x2A);
    // Adding takes two exchanges: command 114 returns the new handle, then 113 reads the contact
    // stored under it.
    Phone p(withConnect({reply(114, 0, handle), reply(113, 0, contactPayload(0x2A))}));
    ASSERT_EQ(p.connected, 1);
    PhoneContact c;
    c.fields.push_back({kTypeName, u"Ann Lee", u"", 0, false});
    c.fields.push_back({0x0B02, u"555 1234", u"Work", 0, true});
    ASSERT_EQ(p.phone->AddContact(c), 1);
    EXPECT_EQ(c.handle, 0x2Au);
    // The number was sent with data id 0 and comes back with 11, so the caller's record is
    // replaced by what the phone stored. Later changes can then name the phone's own ids.
    EXPECT_EQ(c.fields[1].dataId, 11u);
    const auto payloads = p.peer.payloads();
    EXPECT_EQ(payloads.back(), handle); // command 113 asked for the new handle
}

// The PC's record holds at most CContactInfo::kMaxText units of a text: a
// modify of a contact whose note and label the phone holds longer sends the
// phone's whole texts back, not the start the PC kept (which would cut them
// on the phone). A text only as long as the record holds goes as it is.
TEST(PhoneContacts, AModifyKeepsTheWholeOfTextsThePcHoldsCut)
{
    // The note on the PC starts with two units of line break and limit - 3 letters, which makes
    // limit - 1. The next character takes two units, so the cut falls between its halves. In full
    // the note has limit + 2000 units.
    const std::size_t limit = CContactInfo::kMaxText;
    // A line break first, and a character outside the BMP across the cut.
    const std::u16string body = std::u16string(limit - 3, u'n') + u"\U0001F4DE" + std::u16string(1999, u'm');
    const std::u16string label = std::u16string(1500, u'l');
    // Exactly as long as the record allows, so the PC's copy is already whole and has to go out
    // unchanged.
    const std::u16string site = std::u16string(limit, u's');
    Bytes onPhone;
    PutBeU32(onPhone, 7);
    PutBeU16(onPhone, 4);
    PutContactElement(onPhone, kTypeName, 20, false, u"Ann", u"");
    // The phone keeps a bare line feed where the PC has a carriage return and line feed, so
    // comparing the two texts has to allow for that difference at the start.
    PutContactElement(onPhone, 0x0A00, 21, false, u"\n" + body, u"");
    PutContactElement(onPhone, 0x0B19, 22, false, u"555", label);
    PutContactElement(onPhone, 0xFE20, 23, false, site, u"");
    Bytes handle;
    PutBeU32(handle, 7);
    // One modify needs three answers: the contact as the phone holds it, the handle confirming the
    // change, and the contact read back afterwards.
    Phone p(withConnect({reply(113, 0, onPhone), reply(115, 0, handle), reply(113, 0, onPhone)}));
    ASSERT_EQ(p.connected, 1);

    CPersonalInfo pc;
    pc.SetHandle(7);
    pc.SetName(u"Ann");
    pc.Add(0x0A00, (u"\r\n" + body).c_str(), nullptr, 21, 0);
    // The number changes from 555 to 556 while the label stays. The field sent must join the PC's
    // new number with the phone's full label, not take the phone's field as a whole.
    pc.Add(0x0B19, u"556", label.c_str(), 22, 0);
    pc.Add(0xFE20, site.c_str(), nullptr, 23, 0);
    pc.SetFlag(0x01);
    // Checks the premise: if the record ever held the whole note, the rest of the test would pass
    // without proving anything.
    ASSERT_EQ(std::u16string_view(pc.FindContactInfo(0x0A00)).size(), limit) << "the PC holds the note cut";
    PhoneContact sent = FromPersonalInfo(pc);
    ASSERT_EQ(p.phone->ModifyContact(sent), 1);

    const auto requests = p.peer.requests();
    const auto payloads = p.peer.payloads();
    ASSERT_GE(requests.size(), 3u);
    // Counted from the end, the last three requests are the read, the modify and the read back, so
    // the number of requests made while connecting does not matter.
    EXPECT_EQ(requests[requests.size() - 3].command, 113) << "the phone's texts are read first";
    ASSERT_EQ(requests[requests.size() - 2].command, 115);
    const Bytes& modify = payloads[payloads.size() - 2];
    std::uint32_t modified = 0;
    std::vector<CTlvElement> elements;
    ASSERT_EQ(ParseContactPayload(modify, modified, elements), 4);
    EXPECT_EQ(modified, 7u);
    // Keyed by type, which works because the four elements have four different types; two of one
    // type would overwrite each other here.
    std::map<std::uint32_t, std::pair<std::u16string, std::u16string>> texts;
    for (const auto& e : elements) {
        std::u16string value, tag;
        SplitContactText(e.data, value, tag);
        texts[e.type] = {value, tag};
    }
    EXPECT_EQ(texts[0x0A00].first, u"\r\n" + body) << "the note went cut";
    EXPECT_EQ(texts[0x0B19], std::make_pair(std::u16string(u"556"), label)) << "the label went cut";
    EXPECT_EQ(texts[0xFE20].first, site);
}

TEST(PhoneContacts, AccountsAndGroups)
{
    Bytes accounts;
    // One account: a count of 1, the handle 3 as a 32-bit number, and two texts. ReadAccounts
    // hands the handle on as the text "3".
    PutBeU16(accounts, 1);
    PutBeU32(accounts, 3);
    for (const char* t : {"me", "local"}) {
        const Bytes s = text(t);
        accounts.insert(accounts.end(), s.begin(), s.end());
    }
    Phone p(withConnect({reply(101, 0, accounts), reply(102, 5), reply(102, 0, {0})}));
    ASSERT_EQ(p.connected, 1);
    std::vector<PhoneAccount> a;
    ASSERT_EQ(p.phone->ReadAccounts(a), 1);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].handle, u"3");
    std::vector<PhoneGroup> g;
    // Reading groups fails alike for a refusal and for a reply too short to parse; both leave 21.
    EXPECT_EQ(p.phone->ReadGroups(g), 0);
    EXPECT_EQ(p.phone->GetLastError(), 21);
    EXPECT_EQ(p.phone->ReadGroups(g), 0); // a one-byte reply
    EXPECT_EQ(p.phone->GetLastError(), 21);
}

TEST(PhoneDevice, ConnectCopiesTheDescriptionIntoTheCapability)
{
    Phone p(connectSteps());
    ASSERT_EQ(p.connected, 1);
    EXPECT_EQ(g_EngineConnCap.dwWords[1], 0x10001u);
    const ME_CAPABILITY* cap = p.phone->GetCapability(false);
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(std::u16string(cap->szModel), u"A Model Name");
    EXPECT_EQ(std::u16string(cap->szDeviceId), u"3569380356438091234"); // 19 of 25
    // The capability record cuts the id, so code that needs the full 25 digits has to take it from
    // the device information.
    EXPECT_EQ(p.phone->DeviceInfo().m_sPhoneDeviceId, u"3569380356438091234567890");
    EXPECT_EQ(cap->nAgentVersionNumber, 6u);
    EXPECT_EQ(p.phone->CameraFolder(), u"/DCIM/Camera");
    EXPECT_EQ(p.phone->CameraFolderLower(), u"/dcim/camera");
    EXPECT_EQ(p.phone->MusicFolder(), u"");
    // Version code 13: command 0 only, no command 7.
    for (const auto& h : p.peer.requests())
        EXPECT_NE(h.command, 7);
    // LastAddr of the USB path is left as it is.
    EXPECT_EQ(
        CxRegSDK(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\ENGINE").GetProfileIntW(u"Agent", u"LastAddr", 0),
        int(kLoopbackAddress));
}

TEST(PhoneDevice, ADeviceReplyWithoutAgentVersionFailsTheConnection)
{
    // The payload ends after five texts, before the agent version. This answer is the first of
    // connecting, so the script needs none of the usual connect steps after it.
    Bytes cut;
    for (const char* t : {"B", "M", "X", "1", "id"}) {
        const Bytes s = text(t);
        cut.insert(cut.end(), s.begin(), s.end());
    }
    Phone p({reply(0, 0, cut)});
    EXPECT_EQ(p.connected, 0);
}

TEST(PhoneDevice, StorageReplyOfFourteenBytesFailsTheStatistics)
{
    // The status is 0, so it is the length of the payload alone that makes the statistics fail.
    Phone p(withConnect({reply(616, 0, Bytes(14, 0))}));
    ASSERT_EQ(p.connected, 1);
    DeviceStatistics stats;
    EXPECT_EQ(p.phone->GetDeviceStats(stats), 0);
    EXPECT_EQ(p.peer.payloads().back(), Bytes{0}); // the internal storage selector
}

TEST(PhoneObject, CancelByteStopsALargeReplyAndTheLinkIsRebuilt)
{
    commonry::SharedProgress record;
    commonry::SharedProgress* saved = g_pCommunicationInfo;
    // The phone lives in the inner block so that it is gone before the pointer is put back and the
    // record dies.
    g_pCommunicationInfo = &record;
    {
        const Bytes big(200000, 0x33);
        Bytes battery;
        PutBeU32(battery, 80);
        PutBeU32(battery, 0);
        Phone p(
            withConnect({Step{Step::Reply, replyBytes(113, 0, big, kFlagLargePayload), 0x8000}, reply(1, 0, battery)}));
        ASSERT_EQ(p.connected, 1);
        // Set once connecting is over, so the request is still waiting when the large contact
        // reply arrives.
        record.update([](COMMUNICATION_INFO_DATA& r) { r.bCancel = 1; }); // the progress dialog's cancel button
        PhoneContact c;
        EXPECT_EQ(p.phone->ReadContact(5, c), 0);
        // A cancelled transfer leaves 95 as its last error. The total of 200010 below is the
        // 200000 payload bytes plus the 10-byte header.
        EXPECT_EQ(p.phone->GetLastError(), 95);
        EXPECT_EQ(record.load().bCancel, 0);
        EXPECT_EQ(record.load().bSending, 0);
        EXPECT_EQ(record.load().bLargePayload, 1);
        EXPECT_EQ(record.load().nTotalBytes, 200010u);

        EXPECT_EQ(p.phone->GetBattery(), -2); // sent on a new link
        // The cancelled reply was left half read on the first link, and its remaining bytes would
        // be taken for the next answer. The next request therefore opens a second link.
        EXPECT_EQ(p.peer.links(), 2);
        // GetBattery returns -2 even though it worked; the level itself is read through
        // batteryLevel.
        EXPECT_EQ(p.phone->batteryLevel(), 80u);
    }
    g_pCommunicationInfo = saved;
}

// A download whose last bytes the disk refuses is no download: they reach
// the temporary file only when it is closed (the stream buffers 256 KiB),
// after the reply itself came whole.
TEST(PhoneFiles, ADownloadTheDiskCutShortIsRefusedAndLeavesNoFile)
{
    // Large enough to pass the limit below after the buffer was first written out: 400000 bytes
    // less a buffer of 262144 leaves 137856 waiting for the close, and the disk stops at 300000.
    const Bytes big(400000, 0x42);
    Phone p(withConnect({Step{Step::Reply, replyBytes(401, 0, big, kFlagLargePayload), 0x8000},
        Step{Step::Reply, replyBytes(401, 0, big, kFlagLargePayload), 0x8000}}));
    ASSERT_EQ(p.connected, 1);
    // Counts the download files by their "eng" prefix, so other files in the temporary folder do
    // not disturb the check.
    const auto files = [&] {
        std::size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(p.phone->TempFolder()))
            n += entry.path().filename().string().starts_with("eng") ? 1 : 0;
        return n;
    };
    ME_FMOBJ file;
    file.objType = kObjFile;
    file.hHandle = u"/Download/big.bin";
    {
        // The limit ends with this block, so the second download below runs without it.
        verdigo::test::FileSizeLimit disk(300000);
        ASSERT_TRUE(disk.active());
        EXPECT_EQ(p.phone->GetFileObject(file), 0);
    }
    EXPECT_EQ(p.phone->GetLastError(), 62);
    // The path must be empty as well, or the client would be given the name of a file that has
    // been removed.
    EXPECT_TRUE(file.sDataFilePath.empty());
    EXPECT_EQ(files(), 0u);

    // With room on the disk the same reply is a whole file.
    ASSERT_EQ(p.phone->GetFileObject(file), 1) << p.phone->GetLastError();
    EXPECT_EQ(file.nFileSize, 400000);
    EXPECT_EQ(
        slurp(std::filesystem::path(compat::utf16ToUtf8(file.sDataFilePath))), std::string(big.begin(), big.end()));
}

// What a read copies into memory leaves no file in the temporary folder,
// whether the phone answered or refused with a payload; a file handed to
// the client stays until the client is done with it.
TEST(PhoneFiles, PayloadsReadIntoMemoryLeaveNoFileBehind)
{
    Bytes package = {'P', 'K'};
    package.resize(70000, 0x11);
    // A refusal can carry a payload too. This one also comes as a large reply, so its temporary
    // file has to go even though the call fails.
    const Bytes refusal(40000, 0x22);
    const Bytes download(60000, 0x44);
    Phone p(withConnect({Step{Step::Reply, replyBytes(504, 0, package, kFlagLargePayload), 0x8000},
        Step{Step::Reply, replyBytes(503, 1, refusal, kFlagLargePayload), 0x8000},
        Step{Step::Reply, replyBytes(401, 0, download, kFlagLargePayload), 0x8000}}));
    ASSERT_EQ(p.connected, 1);
    const auto files = [&] {
        std::vector<std::filesystem::path> out;
        for (const auto& entry : std::filesystem::directory_iterator(p.phone->TempFolder()))
            if (entry.path().filename().string().starts_with("eng"))
                out.push_back(entry.path());
        return out;
    };

    ME_APPOBJ app;
    // The handle tells ReadAppPackage which application to fetch; the icon request below uses the
    // same object.
    app.handles = {u"[org.example.kite](1)"};
    ASSERT_EQ(p.phone->ReadAppPackage(app), 1) << p.phone->GetLastError();
    EXPECT_EQ(app.pPackageData, package);
    EXPECT_TRUE(files().empty());
    // The refused icon is the case where cleaning up only after success would leave a file behind.
    EXPECT_EQ(p.phone->ReadAppIcon(app), 0);
    EXPECT_TRUE(files().empty());

    ME_FMOBJ file;
    file.objType = kObjFile;
    file.hHandle = u"/Download/big.bin";
    ASSERT_EQ(p.phone->GetFileObject(file), 1) << p.phone->GetLastError();
    const std::filesystem::path handed = compat::utf16ToUtf8(file.sDataFilePath);
    // Exactly one file remains, the one whose path the client received, so nothing is left from
    // the two reads before it.
    EXPECT_EQ(files(), std::vector<std::filesystem::path>{handed});
    EXPECT_EQ(slurp(handed), std::string(download.begin(), download.end()));
}
