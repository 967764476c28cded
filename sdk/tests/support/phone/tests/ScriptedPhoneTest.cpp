// The scripted phone answers each block as the engine does, and its relay
// carries every kind of record to its reply window.
#include "sdk/tests/support/phone/ScriptedPhone.h"
#include "sdk/tests/support/MessageWait.h"
#include "sdk/tests/support/phone/PhoneRelay.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "sdk/tests/support/WaitUntil.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

using verdigo::test::PhoneApps;
using verdigo::test::PhoneBookmarks;
using verdigo::test::PhoneCalendar;
using verdigo::test::PhoneRelay;
using verdigo::test::PhoneStorage;
using verdigo::test::ScriptedPhone;

// One request to a fresh phone after a script: the outcome it must get and
// what must then hold of the reply and the phone.
template<class Record>
struct BlockCase
{
    // Shown through SCOPED_TRACE with a failed expectation, as the cases of a table share the same
    // source lines.
    const char* name;
    // May be empty. It runs before the request and can itself send requests, for instance to open
    // a session that the tested request then continues.
    std::function<void(ScriptedPhone&)> script;
    // Must be set, as runCases calls it without a test. It fills in a default-constructed record.
    std::function<void(Record&)> request;
    int result;
    // Compared on success too: a media listing answers its last entry with result 1 and last error
    // 55.
    int lastError;
    // May be empty. It gets the phone writable, so a check can go on to send further requests.
    std::function<void(const Record&, ScriptedPhone&)> check;
};

// Runs each case on its own phone, so handles restart from the same first value and no case sees
// what another stored. The ASSERT leaves this function, so a record kind that is not served also
// skips the cases after it; an ASSERT inside a check leaves just that check.
template<class Record>
void runCases(const std::vector<BlockCase<Record>>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPhone phone;
        if (c.script)
            c.script(phone);
        Record record;
        c.request(record);
        // False would mean the record was left untouched, and comparing its result fields would
        // say nothing about the phone.
        ASSERT_TRUE(phone.Serve(&record));
        EXPECT_EQ(record.m_nResult, c.result);
        EXPECT_EQ(record.m_nLastError, c.lastError);
        if (c.check)
            c.check(record, phone);
    }
}

// Reads a 32-bit word stored low byte first, going from the high byte down: index 1 covers bytes 4
// to 7, and 7, 0, 0, 0 there gives 7. The array's 16 bytes allow index 0 to 3.
std::uint32_t wordAt(const std::array<std::uint8_t, 16>& words, int index)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | words[std::size_t(index * 4 + i)];
    return v;
}

// The same reading as wordAt, for the contact session's status bytes. The open session puts
// capacity in word 1, free entries in word 3 and used entries in word 5.
std::uint32_t pbWord(const CPbCmdBlk& r, int index)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | r.m_PInfoSt[std::size_t(index * 4 + i)];
    return v;
}

// Sets no handle, so the handle a test expects is the one the phone book gives when the contact is
// added.
CPersonalInfo contact(const char16_t* name)
{
    CPersonalInfo c;
    c.SetName(name);
    return c;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so a comparison with expected text fails instead of throwing.
std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, closed at the end of its statement, so the bytes are on disk before
// the path is returned. A file of the same name is overwritten.
std::filesystem::path writeFile(const std::string& name, const std::string& bytes)
{
    const auto path = compat::tempFolder() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Covers the phone book's commands, its errors and the scripted failures. The lambdas may capture
// locals by reference because runCases finishes within the test body.
TEST(ScriptedPhoneBlocks, Contacts)
{
    using C = CPbCmdBlk;
    // On a fresh phone Ada gets handle 0x1001 at position 0 and Bob 0x1002 at position 1; the
    // expected handles below rest on that order.
    auto two = [](ScriptedPhone& p) {
        p.book.Add(contact(u"Ada"));
        p.book.Add(contact(u"Bob"));
    };
    // The inner lambda copies the command, since it runs long after this outer call has returned.
    auto cmd = [](int command) { return [command](C& r) { r.m_nCmd = command; }; };
    runCases<C>({
        {"open reports capacity, free and used", [&](ScriptedPhone& p) { two(p), p.book.capacity = 5; },
            cmd(C::kOpenSession), 1, 0,
            [](const C& r, ScriptedPhone&) {
                // Capacity 5 with two contacts stored leaves 5 - 2 = 3 free.
                EXPECT_EQ(pbWord(r, 1), 5u);
                EXPECT_EQ(pbWord(r, 3), 3u);
                EXPECT_EQ(pbWord(r, 5), 2u);
            }},
        {"first of an empty phone is the end", {}, cmd(C::kReadFirst), 0, cmdblk::kErrEndOfList, {}},
        {"next after the first", two,
            [](C& r) {
                r.m_nCmd = C::kReadNext;
                // The handle names the contact last read, not the one wanted: 0x1001 is at
                // position 0, so position 1, Bob, is returned.
                r.m_hHandle = 0x1001;
            },
            1, 0, [](const C& r, ScriptedPhone&) { EXPECT_EQ(std::u16string(r.m_PInfo.GetName()), u"Bob"); }},
        {"next after the last is the end", two,
            [](C& r) {
                r.m_nCmd = C::kReadNext;
                // Bob is at position 1, so the next position is 2, the size of the list, which is
                // answered as the end.
                r.m_hHandle = 0x1002;
            },
            0, cmdblk::kErrEndOfList, {}},
        {"add gives a handle", two,
            [](C& r) {
                r.m_nCmd = C::kAdd;
                r.m_PInfo = contact(u"Cy");
            },
            1, 0,
            [](const C& r, ScriptedPhone& p) {
                // Two contacts used up 0x1001 and 0x1002, so the third gets 0x1003. The reply must
                // carry it, since the sender had no handle to send.
                EXPECT_EQ(r.m_PInfo.GetHandle(), 0x1003u);
                ASSERT_EQ(p.book.contacts.size(), 3u);
                EXPECT_EQ(std::u16string(p.book.contacts.back().GetName()), u"Cy");
            }},
        {"add to a full phone", [&](ScriptedPhone& p) { two(p), p.book.capacity = 2; },
            [](C& r) {
                // Two contacts already fill the capacity of 2, so the add is refused and the check
                // makes sure nothing was stored.
                r.m_nCmd = C::kAdd;
                r.m_PInfo = contact(u"Cy");
            },
            0, cmdblk::kErrStoreFull, [](const C&, ScriptedPhone& p) { EXPECT_EQ(p.book.contacts.size(), 2u); }},
        {"modify an unknown handle", two,
            [](C& r) {
                r.m_nCmd = C::kModify;
                r.m_PInfo = contact(u"Zed");
                // No contact has this handle. Modify does not fall back to adding, so it must be
                // refused.
                r.m_PInfo.SetHandle(0x9999);
            },
            0, cmdblk::kErrNotSupported, {}},
        {"modify replaces", two,
            [](C& r) {
                r.m_nCmd = C::kModify;
                r.m_PInfo = contact(u"Bea");
                // Modify finds its contact by the handle inside the record's contact. 0x1002 is at
                // position 1, where the check looks for the new name.
                r.m_PInfo.SetHandle(0x1002);
            },
            1, 0, [](const C&, ScriptedPhone& p) { EXPECT_EQ(std::u16string(p.book.contacts[1].GetName()), u"Bea"); }},
        {"delete removes", two,
            [](C& r) {
                r.m_nCmd = C::kDelete;
                // Delete also reads the handle from m_PInfo, whereas reading the next contact
                // takes it from m_hHandle.
                r.m_PInfo.SetHandle(0x1001);
            },
            1, 0,
            [](const C&, ScriptedPhone& p) {
                // The remaining contact moves to position 0 but keeps its handle: positions shift,
                // handles do not.
                ASSERT_EQ(p.book.contacts.size(), 1u);
                EXPECT_EQ(p.book.contacts[0].GetHandle(), 0x1002u);
            }},
        {"accounts", [](ScriptedPhone& p) { p.book.accounts.emplace_back(u"me@example.org", u"mail"); },
            cmd(C::kReadAccounts), 1, 0, [](const C& r, ScriptedPhone&) { EXPECT_EQ(r.m_Accounts.GetCount(), 1); }},
        {"groups",
            [](ScriptedPhone& p) {
                p.book.groups.emplace_back();
                p.book.groups.emplace_back();
            },
            cmd(C::kReadGroups), 1, 0, [](const C& r, ScriptedPhone&) { EXPECT_EQ(r.m_Groups.GetCount(), 2); }},
        {"a scripted failure", [&](ScriptedPhone& p) { two(p), p.book.FailOn(C::kReadFirst, 1, 60); },
            cmd(C::kReadFirst), 0, 60, {}},
        {"a failure taken back",
            [&](ScriptedPhone& p) { two(p), p.book.FailOn(C::kReadFirst, 0, 60), p.book.FailOn(C::kReadFirst, 0, 0); },
            cmd(C::kReadFirst), 1, 0, {}},
        {"the book away", [](ScriptedPhone& p) { p.book.absent = true; }, cmd(C::kOpenSession), 0,
            cmdblk::kErrNotConnected, {}},
        {"the phone away", [](ScriptedPhone& p) { p.absent = true; }, cmd(C::kOpenSession), 0, cmdblk::kErrNotConnected,
            {}},
        {"an unknown command", {}, cmd(99), 0, cmdblk::kErrNotSupported, {}},
    });
}

// A failure scripted for the second request hits just that one, and the count goes on across
// separate records because it is kept in the phone book.
TEST(ScriptedPhoneBlocks, ContactFailuresCountByCommand)
{
    ScriptedPhone phone;
    phone.book.Add(contact(u"Ada"));
    phone.book.FailOn(CPbCmdBlk::kReadFirst, 2, 60);
    std::vector<int> errors;
    for (int i = 0; i < 3; ++i) {
        // A new record each time, so an error found in it was set by this request and not left
        // over from the one before.
        CPbCmdBlk r;
        r.m_nCmd = CPbCmdBlk::kReadFirst;
        phone.Serve(&r);
        errors.push_back(r.m_nLastError);
    }
    // Requests 1, 2 and 3 give 0, 60 and 0: the third has no entry of its own and there is none
    // for every request.
    EXPECT_EQ(errors, (std::vector<int>{0, 60, 0}));
}

// Covers the message commands. Listing needs a session, so several scripts first send kBegin and
// some steps, and the request under test carries on from there.
TEST(ScriptedPhoneBlocks, Messages)
{
    using C = CEmsCmdBlk;
    using verdigo::test::MakeMessage;
    // On a fresh phone the three get handles 0x100, 0x101 and 0x102, at times 1000, 2000 and 3000,
    // which makes the effect of a stamp easy to read.
    auto three = [](ScriptedPhone& p) {
        p.sms.Add(MakeMessage(u"555", u"old", 1000));
        p.sms.Add(MakeMessage(u"556", u"new", 2000));
        p.sms.Add(MakeMessage(u"557", u"newer", 3000));
    };
    auto cmd = [](int command) { return [command](C& r) { r.m_nCmd = command; }; };
    // A read session from the stamp, then n steps of the list.
    auto walk = [](ScriptedPhone& p, int stamp, int steps) {
        // The begin and its steps may use separate records, since the list and the cursor are kept
        // in the phone and not in the record.
        C begin;
        begin.m_nCmd = C::kBegin;
        begin.m_nSessionType = C::kReadSession;
        begin.m_tTimeStamp = stamp;
        p.Serve(&begin);
        for (int i = 0; i < steps; ++i) {
            C step;
            // With 2 steps this sends one kGetFirst and one kGetNext and leaves the cursor at
            // position 2. With 0 steps just the session is opened.
            step.m_nCmd = i == 0 ? C::kGetFirst : C::kGetNext;
            p.Serve(&step);
        }
    };
    auto textOf = [](const CSmContext& m) {
        CSmText text;
        m.GetContent().GetFullText(&text);
        return std::u16string(text.GetText());
    };
    runCases<C>({
        {"a read session lists from its stamp", [&](ScriptedPhone& p) { three(p), walk(p, 2000, 0); },
            cmd(C::kGetFirst), 1, 0,
            [&](const C& r, ScriptedPhone&) {
                // Stamp 2000 leaves out the message of time 1000 and keeps the one of exactly
                // 2000, so the first listed is the second stored, with handle 0x101.
                EXPECT_EQ(textOf(r.m_ems), u"new");
                EXPECT_EQ(r.m_hHandle, 0x101u);
            }},
        {"the stamp ignored when told",
            [&](ScriptedPhone& p) { three(p), p.sms.honourStamp = false, walk(p, 2000, 0); }, cmd(C::kGetFirst), 1, 0,
            [&](const C& r, ScriptedPhone&) { EXPECT_EQ(textOf(r.m_ems), u"old"); }},
        {"next walks on", [&](ScriptedPhone& p) { three(p), walk(p, 0, 2); }, cmd(C::kGetNext), 1, 0,
            [&](const C& r, ScriptedPhone&) { EXPECT_EQ(textOf(r.m_ems), u"newer"); }},
        {"past the last is the end", [&](ScriptedPhone& p) { three(p), walk(p, 3000, 1); }, cmd(C::kGetNext), 0,
            cmdblk::kErrEndOfList, {}},
        {"send is kept", {},
            [](C& r) {
                r.m_nCmd = C::kSend;
                // The recipient travels in its own field of the record; the message itself has an
                // empty number, so the check shows which of the two is kept.
                r.m_Recipient = u"+4412";
                r.m_ems = MakeMessage(u"", u"hello", 0, MSG_STORE_SENT);
            },
            1, 0,
            [](const C&, ScriptedPhone& p) {
                // A sent message is recorded in sent with its recipient and text. It does not join
                // the list of stored messages.
                ASSERT_EQ(p.sms.sent.size(), 1u);
                EXPECT_EQ(p.sms.sent[0].recipient, u"+4412");
                EXPECT_EQ(p.sms.sent[0].text, u"hello");
            }},
        {"send without a recipient", {}, cmd(C::kSend), 0, 23, {}},
        {"save gives a handle", three,
            [](C& r) {
                r.m_nCmd = C::kSave;
                r.m_ems = MakeMessage(u"", u"draft", 0, MSG_STORE_DRAFTS);
            },
            1, 0,
            [](const C& r, ScriptedPhone& p) {
                // The three stored messages took 0x100 to 0x102, so the saved one gets 0x103, and
                // the reply's message carries it back to the sender.
                EXPECT_EQ(r.m_ems.GetHandle(), 0x103u);
                EXPECT_EQ(p.sms.messages.size(), 4u);
            }},
        {"remove", three,
            [](C& r) {
                r.m_nCmd = C::kRemove;
                // Remove takes the handle from m_hHandle, while setting the read state takes it
                // from the message in the record.
                r.m_hHandle = 0x101;
            },
            1, 0, [](const C&, ScriptedPhone& p) { EXPECT_EQ(p.sms.messages.size(), 2u); }},
        {"read state", three,
            [](C& r) {
                r.m_nCmd = C::kSetReadState;
                // 0x102 is the third message stored, hence position 2 in the check.
                r.m_ems.SetHandle(0x102);
            },
            1, 0, [](const C&, ScriptedPhone& p) { EXPECT_TRUE(p.sms.messages[2].HasRead()); }},
        {"the phone vanishes at the second next",
            [&](ScriptedPhone& p) { three(p), p.sms.VanishAt(C::kGetNext, 2), walk(p, 0, 2); }, cmd(C::kGetNext), 0,
            cmdblk::kErrNotConnected,
            [](const C&, ScriptedPhone& p) {
                // The script's walk sends the first kGetNext and the tested request is the second,
                // where the block vanishes. A kBegin, a different command, must then fail as well,
                // because the absence holds for the whole block.
                C later;
                later.m_nCmd = C::kBegin;
                p.Serve(&later);
                EXPECT_EQ(later.m_nLastError, cmdblk::kErrNotConnected);
            }},
    });
}

// Covers the storage commands on a small tree. Besides the named errors it pins two plain answers:
// a missing handle and an unreadable folder both give last error 45, and operation 7 gives result
// 0 with last error 0.
TEST(ScriptedPhoneBlocks, Storage)
{
    using C = relay::CFmgrCmdBlk;
    // Builds a folder /Phone with a three-byte file a.txt and an empty folder Music. Handles are
    // paths, so the cases can write them out without asking the phone first.
    auto tree = [](ScriptedPhone& p) {
        auto& phone = p.storage.root.addFolder(u"Phone");
        phone.addFile(u"a.txt", "AAA");
        phone.addFolder(u"Music");
    };
    // The source handle may be left out for operations on the phone as a whole, such as the space
    // figures. Both values are copied into the inner lambda, which runs later.
    auto op = [](int command, std::u16string source = {}) {
        return [command, source](C& r) {
            r.m_nCmd = command;
            r.m_src.hHandle = source;
        };
    };
    // Captures by copy, as the request is built after this call has returned. The target folder is
    // fixed to /Phone, which tree creates.
    auto upload = [](std::u16string name, std::string bytes, std::uint32_t kind = PhoneStorage::kObjFile) {
        return [=](C& r) {
            r.m_nCmd = PhoneStorage::kSet;
            r.m_dest.hHandle = u"/Phone";
            r.m_src.strName = name;
            r.m_src.objType = kind;
            // The size and the bytes are filled from the same string, so the two agree in the
            // request.
            r.m_src.nFileSize = std::uint32_t(bytes.size());
            r.m_src.pData = relay::HeapBytes::copyOf(bytes.data(), DWORD(bytes.size()));
        };
    };
    runCases<C>({
        {"a folder lists its children", tree, op(PhoneStorage::kGet, u"/Phone"), 1, 0,
            [](const C& r, ScriptedPhone&) {
                // Files and folders come in two separate lists of the reply, and /Phone has one of
                // each.
                ASSERT_EQ(r.m_src.files.size(), 1u);
                ASSERT_EQ(r.m_src.folders.size(), 1u);
                EXPECT_EQ(r.m_src.files[0]->hHandle, u"/Phone/a.txt");
                EXPECT_EQ(r.m_src.folders[0]->strName, u"Music");
            }},
        {"the cache lists the root", tree, op(PhoneStorage::kGetCache), 1, 0,
            [](const C& r, ScriptedPhone&) { EXPECT_EQ(r.m_src.folders.size(), 1u); }},
        {"a file comes as a data file", tree, op(PhoneStorage::kGet, u"/Phone/a.txt"), 1, 0,
            [](const C& r, ScriptedPhone&) {
                // The reply names a file holding the contents; the check removes it after reading
                // so that no data file stays behind.
                EXPECT_EQ(fileText(r.m_src.sDataFilePath), "AAA");
                std::filesystem::remove(r.m_src.sDataFilePath);
            }},
        {"a missing handle", tree, op(PhoneStorage::kGet, u"/Phone/none"), 0, 45, {}},
        {"an unreadable folder", [&](ScriptedPhone& p) { tree(p), p.storage.unreadable.insert(u"/Phone/Music"); },
            op(PhoneStorage::kGet, u"/Phone/Music"), 0, 45, {}},
        {"an upload stores and takes space", tree, upload(u"b.txt", "BB"), 1, 0,
            [](const C& r, ScriptedPhone& p) {
                // The new handle is the target folder's path plus the uploaded name.
                EXPECT_EQ(r.m_src.hHandle, u"/Phone/b.txt");
                ASSERT_NE(p.storage.Find(u"/Phone/b.txt"), nullptr);
                EXPECT_EQ(p.storage.Find(u"/Phone/b.txt")->data, "BB");
                // Free space starts at 32 MiB and goes down by the two bytes of BB. Building the
                // tree beforehand takes nothing from it.
                EXPECT_EQ(p.storage.freeSpace, (32ull << 20) - 2);
            }},
        {"an upload over the free space", [&](ScriptedPhone& p) { tree(p), p.storage.freeSpace = 1; },
            upload(u"b.txt", "BB"), 0, PhoneStorage::kErrStorage, {}},
        {"a folder over a folder", tree, upload(u"Music", "", PhoneStorage::kObjFolder), 0,
            PhoneStorage::kErrNameExists, {}},
        {"rename", tree,
            [](C& r) {
                r.m_nCmd = PhoneStorage::kRename;
                r.m_src.hHandle = u"/Phone/a.txt";
                // The new name goes in strName, while the handle still says which file is meant.
                r.m_src.strName = u"c.txt";
            },
            1, 0,
            [](const C& r, ScriptedPhone& p) {
                // As a handle is a path, renaming changes it: the reply carries the new one and
                // the old one must no longer be found.
                EXPECT_EQ(r.m_src.hHandle, u"/Phone/c.txt");
                EXPECT_EQ(p.storage.Find(u"/Phone/a.txt"), nullptr);
            }},
        {"remove", tree, op(PhoneStorage::kRemove, u"/Phone/Music"), 1, 0,
            [](const C&, ScriptedPhone& p) { EXPECT_EQ(p.storage.Find(u"/Phone/Music"), nullptr); }},
        {"total space", [](ScriptedPhone& p) { p.storage.totalSpace = 1234; }, op(PhoneStorage::kTotalSpace), 1, 0,
            [](const C& r, ScriptedPhone&) { EXPECT_EQ(r.m_src.dwDiskSpace, 1234u); }},
        {"gone from the first request on", [&](ScriptedPhone& p) { tree(p), p.storage.VanishAt(1); },
            op(PhoneStorage::kBegin), 0, cmdblk::kErrNotConnected, {}},
        {"copy on the phone has no command", {}, op(7), 0, 0, {}},
    });
}

// Covers the calendar. A case that needs a whole listing uses kClose as its tested request, which
// simply succeeds, and then opens and reads a session in its check.
TEST(ScriptedPhoneBlocks, Calendar)
{
    using C = relay::CCalCmdBlk;
    // Sets just what the listing filters look at, the calendar and the two times. The handle comes
    // from the phone when the event is added.
    auto event = [](const char16_t* calendar, LONG start, LONG end) {
        CCalendarInfo e;
        e.m_hCalendar = calendar;
        e.m_Start = ME_CAL_DATE(start);
        e.m_End = ME_CAL_DATE(end);
        return e;
    };
    // The events get handles 0x3001 to 0x3003. Calendar 1 has the first and third and calendar 2
    // the second, with gaps between the times, so each filter picks a different set.
    auto three = [&](ScriptedPhone& p) {
        p.calendar.Add(event(u"1", 1000, 2000));
        p.calendar.Add(event(u"2", 3000, 4000));
        p.calendar.Add(event(u"1", 5000, 6000));
    };
    // An empty calendar name and a range of 0 to 0 mean no filter. The session stays in the phone,
    // so the record can go out of scope here.
    auto open = [](ScriptedPhone& p, const char16_t* calendar, int from, int to) {
        C r;
        r.m_nCmd = PhoneCalendar::kOpen;
        r.m_hCalendar = calendar;
        r.m_tStartTime = from;
        r.m_tEndTime = to;
        p.Serve(&r);
    };
    // The handles a session lists.
    auto listed = [](ScriptedPhone& p) {
        // Reads with kReadFirst and then kReadNext until a request fails. The bound of ten keeps a
        // listing that does not end from hanging the test; the lists here have at most three
        // events.
        std::vector<DWORD> handles;
        for (int i = 0; i < 10; ++i) {
            C r;
            r.m_nCmd = i == 0 ? PhoneCalendar::kReadFirst : PhoneCalendar::kReadNext;
            p.Serve(&r);
            if (!r.m_nResult) {
                // The walk must stop because the list is over, not through some other error that
                // would look like a short list.
                EXPECT_EQ(r.m_nLastError, cmdblk::kErrEndOfList);
                break;
            }
            handles.push_back(r.m_hHandle);
        }
        return handles;
    };
    auto cmd = [](int command) { return [command](C& r) { r.m_nCmd = command; }; };
    runCases<C>({
        {"a read session reports capacity, free and used",
            [&](ScriptedPhone& p) { three(p), p.calendar.capacity = 10; }, cmd(PhoneCalendar::kOpen), 1, 0,
            [](const C& r, ScriptedPhone&) {
                // Here the words are 0, 1 and 2, unlike the contact session's 1, 3 and 5. Capacity
                // 10 with three events leaves 7 free.
                EXPECT_EQ(wordAt(r.m_CalSt, 0), 10u);
                EXPECT_EQ(wordAt(r.m_CalSt, 1), 7u);
                EXPECT_EQ(wordAt(r.m_CalSt, 2), 3u);
            }},
        {"every event without calendar or range", three, cmd(PhoneCalendar::kClose), 1, 0,
            [&](const C&, ScriptedPhone& p) {
                open(p, u"", 0, 0);
                EXPECT_EQ(listed(p), (std::vector<DWORD>{0x3001, 0x3002, 0x3003}));
            }},
        {"one calendar", three, cmd(PhoneCalendar::kClose), 1, 0,
            [&](const C&, ScriptedPhone& p) {
                // The first and third events belong to calendar 1, so the second is left out and
                // the order of storing is kept.
                open(p, u"1", 0, 0);
                EXPECT_EQ(listed(p), (std::vector<DWORD>{0x3001, 0x3003}));
            }},
        {"the events that touch a range", three, cmd(PhoneCalendar::kClose), 1, 0,
            [&](const C&, ScriptedPhone& p) {
                // Both ends count as touching: the event from 1000 to 2000 ends as the range
                // begins, and the one from 3000 to 4000 starts as it ends. The third, from 5000,
                // is outside.
                open(p, u"", 2000, 3000);
                EXPECT_EQ(listed(p), (std::vector<DWORD>{0x3001, 0x3002}));
            }},
        {"an event deleted mid-list is passed over", three, cmd(PhoneCalendar::kClose), 1, 0,
            [&](const C&, ScriptedPhone& p) {
                // The session is opened before the delete, so its list was made while three events
                // existed. Reading it must skip the deleted one and still reach 0x3003 after it.
                open(p, u"", 0, 0);
                C del;
                del.m_nCmd = PhoneCalendar::kDelete;
                del.m_hHandle = 0x3002;
                p.Serve(&del);
                EXPECT_EQ(listed(p), (std::vector<DWORD>{0x3001, 0x3003}));
            }},
        {"add gives a handle", three,
            [&](C& r) {
                r.m_nCmd = PhoneCalendar::kAdd;
                r.m_Cal = event(u"2", 7000, 8000);
            },
            1, 0,
            [](const C& r, ScriptedPhone& p) {
                // The three events took 0x3001 to 0x3003, so the added one gets 0x3004, returned
                // in the reply's event.
                EXPECT_EQ(r.m_Cal.GetHandle(), 0x3004u);
                EXPECT_EQ(p.calendar.events.size(), 4u);
            }},
        {"add to a full calendar", [&](ScriptedPhone& p) { three(p), p.calendar.capacity = 3; },
            cmd(PhoneCalendar::kAdd), 0, PhoneCalendar::kErrWrite, {}},
        {"modify replaces", three,
            [&](C& r) {
                // The handle is set after the event is built, because it is what decides which
                // stored event is replaced.
                r.m_nCmd = PhoneCalendar::kModify;
                r.m_Cal = event(u"2", 1500, 2500);
                r.m_Cal.SetHandle(0x3001);
            },
            1, 0,
            [](const C&, ScriptedPhone& p) {
                // The event is replaced in place at position 0 and keeps its handle, though its
                // calendar and times are new.
                EXPECT_EQ(p.calendar.events[0].m_Start.ToTimeT(), 1500);
                EXPECT_EQ(p.calendar.events[0].GetHandle(), 0x3001u);
            }},
        {"modify an unknown event", three,
            [&](C& r) {
                r.m_nCmd = PhoneCalendar::kModify;
                r.m_Cal.SetHandle(0x9999);
            },
            0, PhoneCalendar::kErrWrite, {}},
        {"delete an unknown event", three,
            [](C& r) {
                r.m_nCmd = PhoneCalendar::kDelete;
                // Delete takes its handle from the record, modify from the event inside the
                // record. The two also fail with different errors, kErrDelete and kErrWrite.
                r.m_hHandle = 0x9999;
            },
            0, PhoneCalendar::kErrDelete, [](const C&, ScriptedPhone& p) { EXPECT_EQ(p.calendar.events.size(), 3u); }},
        {"accounts", [](ScriptedPhone& p) { p.calendar.accounts.emplace_back(u"me", u"local"); },
            cmd(PhoneCalendar::kReadAccounts), 1, 0,
            [](const C& r, ScriptedPhone&) { EXPECT_EQ(r.m_Accounts.GetCount(), 1); }},
        {"calendars",
            [](ScriptedPhone& p) {
                p.calendar.calendars.emplace_back(u"Home", u"", u"UTC", Calendar::CCalendar::ACCESS_DEFAULT, 0);
                p.calendar.calendars.emplace_back(u"Work", u"", u"UTC", Calendar::CCalendar::ACCESS_DEFAULT, 0);
            },
            cmd(PhoneCalendar::kReadCalendars), 1, 0,
            [](const C& r, ScriptedPhone&) {
                // The order of the calendars is kept too: Home was added first and must be at the
                // head.
                ASSERT_EQ(r.m_Calendars.GetCount(), 2);
                EXPECT_EQ(std::u16string(r.m_Calendars.GetHead()->GetName()), u"Home");
            }},
        {"a scripted failure", [](ScriptedPhone& p) { p.calendar.FailOn(PhoneCalendar::kReadFirst, 0, 34); },
            cmd(PhoneCalendar::kReadFirst), 0, 34, {}},
        {"the phone away", [](ScriptedPhone& p) { p.absent = true; }, cmd(PhoneCalendar::kOpen), 0,
            cmdblk::kErrNotConnected, {}},
        {"an unknown command", {}, cmd(12), 0, cmdblk::kErrNotSupported, {}},
    });
}

// Covers reading the bookmarks into a file and replacing them from one. The damaged file is a
// valid one cut to its first 20 bytes; it and the missing file must leave the two old bookmarks as
// they were.
TEST(ScriptedPhoneBlocks, Bookmarks)
{
    using C = relay::CBookmarkCmdBlk;
    auto readAll = [](C& r) { r.m_nCmd = PhoneBookmarks::kReadAll; };
    // The file is written when the request is filled in, not when the table of cases is built, so
    // it exists just before it is served.
    auto update = [](std::string name, std::string bytes) {
        return [=](C& r) {
            r.m_nCmd = PhoneBookmarks::kUpdateAll;
            r.strfilename = CxString(writeFile(name, bytes).u16string().c_str());
        };
    };
    // Wrapped in an optional so that it can be compared directly with what ParseBookmarkFile
    // gives.
    auto p_two = [] {
        return std::optional<std::vector<PhoneBookmarks::Bookmark>>(
            {{"https://example.org/", "Example"}, {"https://example.net/", ""}});
    };
    auto two = [&](ScriptedPhone& p) { p.bookmarks.bookmarks = *p_two(); };
    // The length 3 is spelled out because the bytes include a zero, at which a plain C string
    // would end after one byte. The second entry has an empty title, so empty fields go through
    // the round trip too.
    const std::vector<PhoneBookmarks::Bookmark> replaced
        = {{"https://a.example/", "A", 7, std::string("\x01\x00\x02", 3)}, {"https://b.example/", "", 0, {}}};
    runCases<C>({
        {"none to read", {}, readAll, 0, cmdblk::kErrEndOfList, {}},
        {"read into a file", two, readAll, 1, 0,
            [&](const C& r, ScriptedPhone&) {
                const std::filesystem::path file(std::u16string(static_cast<const char16_t*>(r.strfilename)));
                // The phone's bookmark file: a section 0xB0 in network byte order.
                const std::string bytes = fileText(file);
                // The checks below read the first five bytes, a tag and a four-byte length, so a
                // shorter file has to stop here.
                ASSERT_GE(bytes.size(), 5u);
                EXPECT_EQ(std::uint8_t(bytes[0]), 0xB0);
                // The length counts the whole file, the five leading bytes included. One char is
                // enough for its low byte because two short bookmarks stay far below 256 bytes.
                EXPECT_EQ(bytes.substr(1, 4), std::string("\0\0\0", 3) + char(bytes.size()));
                // The explicit 12 is needed because the literal contains zero bytes. This pins the
                // layout itself, which the parser alone could not do if writer and reader shared a
                // mistake.
                EXPECT_EQ(bytes.substr(5, 12), std::string("\xB1\0\0\0\x2D\xB2\0\x07\0\0\0\0", 12));
                // Reading the file back must give both bookmarks, the one with the empty title
                // included.
                EXPECT_EQ(verdigo::test::ParseBookmarkFile(bytes), p_two());
                std::filesystem::remove(file);
            }},
        {"update replaces them all", two, update("b1.bmk", verdigo::test::BookmarkFileOf(replaced)), 1, 0,
            [&](const C&, ScriptedPhone& p) { EXPECT_EQ(p.bookmarks.bookmarks, replaced); }},
        {"a damaged file changes nothing", two, update("b2.bmk", verdigo::test::BookmarkFileOf(replaced).substr(0, 20)),
            0, PhoneBookmarks::kErrUpdate,
            [](const C&, ScriptedPhone& p) { EXPECT_EQ(p.bookmarks.bookmarks.size(), 2u); }},
        {"update from no file", two,
            [](C& r) {
                r.m_nCmd = PhoneBookmarks::kUpdateAll;
                r.strfilename = u"/nonexistent/bookmarks.txt";
            },
            0, PhoneBookmarks::kErrUpdate,
            [](const C&, ScriptedPhone& p) { EXPECT_EQ(p.bookmarks.bookmarks.size(), 2u); }},
        {"the phone away", [](ScriptedPhone& p) { p.absent = true; }, readAll, 0, cmdblk::kErrNotConnected, {}},
        {"an unknown command", {}, [](C& r) { r.m_nCmd = 1; }, 0, cmdblk::kErrNotSupported, {}},
    });
}

// Covers the applications. Properties, icons and packages are asked for by handle, removal goes by
// package name and installation by a file path.
TEST(ScriptedPhoneBlocks, Applications)
{
    using C = relay::CAppMgrCmdBlk;
    // Maps gets number 100 and the plain one 101. The second has no icon or package bytes, which
    // gives the case of an icon that is not there.
    auto two = [](ScriptedPhone& p) {
        PhoneApps::App maps;
        maps.packageName = u"org.example.maps";
        maps.label = u"Maps";
        maps.versionName = u"2.1";
        maps.versionCode = 21;
        maps.icon = {1, 2, 3};
        maps.package = {'P', 'K'};
        p.apps.Add(maps);
        PhoneApps::App plain;
        plain.packageName = u"org.example.plain";
        p.apps.Add(plain);
    };
    // Captures by copy, so the handle outlives this call. It is put in the record's list of
    // handles, where these commands look for it.
    auto on = [](int command, std::u16string handle) {
        return [=](C& r) {
            r.m_nCmd = command;
            r.m_obj.handles.push_back(handle);
        };
    };
    runCases<C>({
        {"handles", two, [](C& r) { r.m_nCmd = PhoneApps::kReadHandles; }, 1, 0,
            [](const C& r, ScriptedPhone&) {
                // The count is sent apart from the list, so both are checked; they must agree.
                EXPECT_EQ(r.m_obj.nHandleCount, 2u);
                ASSERT_EQ(r.m_obj.handles.size(), 2u);
                EXPECT_EQ(r.m_obj.handles[0], u"[org.example.maps](100)");
            }},
        {"properties", two, on(PhoneApps::kReadProperty, u"[org.example.maps](100)"), 1, 0,
            [](const C& r, ScriptedPhone&) {
                // These are the values the script gave to Maps, so they also show that the handle
                // found the right one of the two applications.
                EXPECT_EQ(r.m_obj.szLabel, u"Maps");
                EXPECT_EQ(r.m_obj.szVerName, u"2.1");
                EXPECT_EQ(r.m_obj.szPackageName, u"org.example.maps");
                EXPECT_EQ(r.m_obj.nVersionCode, 21u);
            }},
        {"a handle whose parts disagree", two, on(PhoneApps::kReadProperty, u"[org.example.maps](101)"), 0,
            cmdblk::kErrAppCommand, {}},
        {"number 0: the package's application", two, on(PhoneApps::kReadProperty, u"[org.example.maps](0)"), 1, 0,
            [](const C& r, ScriptedPhone&) { EXPECT_EQ(r.m_obj.szPackageName, u"org.example.maps"); }},
        {"number 0 of a package not there", two, on(PhoneApps::kReadProperty, u"[org.example.none](0)"), 0,
            cmdblk::kErrAppCommand, {}},
        {"an icon", two, on(PhoneApps::kReadIcon, u"[org.example.maps](100)"), 1, 0,
            [](const C& r, ScriptedPhone&) {
                // The size must match the three icon bytes, and the last byte, 3, shows that they
                // were copied through to the end.
                EXPECT_EQ(r.m_obj.nIconSize, 3u);
                EXPECT_EQ(r.m_obj.pIconData.data()[2], 3);
            }},
        {"no icon", two, on(PhoneApps::kReadIcon, u"[org.example.plain](101)"), 0, cmdblk::kErrEndOfList, {}},
        {"a package", two, on(PhoneApps::kReadPackage, u"[org.example.maps](100)"), 1, 0,
            [](const C& r, ScriptedPhone&) { EXPECT_EQ(r.m_obj.nPackageSize, 2u); }},
        {"install from a package file", two,
            [](C& r) {
                r.m_nCmd = PhoneApps::kInstall;
                // The file holds just the letters APK, so the package name expected below can come
                // from nowhere but the file name.
                r.m_obj.szSourcDir = compat::utf8ToUtf16(writeFile("org.example.new.apk", "APK").string());
            },
            1, 0,
            [](const C&, ScriptedPhone& p) {
                ASSERT_EQ(p.apps.apps.size(), 3u);
                // The name is the file name without its last extension, org.example.new, and the
                // number is 102 because 100 and 101 are taken.
                EXPECT_EQ(p.apps.apps.back().packageName, u"org.example.new");
                EXPECT_EQ(PhoneApps::HandleOf(p.apps.apps.back()), u"[org.example.new](102)");
            }},
        {"install from no file", two,
            [](C& r) {
                r.m_nCmd = PhoneApps::kInstall;
                r.m_obj.szSourcDir = u"/nonexistent/a.apk";
            },
            0, PhoneApps::kErrNoFile, {}},
        {"uninstall", two,
            [](C& r) {
                r.m_nCmd = PhoneApps::kUninstall;
                // The full package name is given here without the number that a handle would have.
                r.m_obj.szPackageName = u"org.example.plain";
            },
            1, 0, [](const C&, ScriptedPhone& p) { EXPECT_EQ(p.apps.apps.size(), 1u); }},
        {"uninstall what is not there", two,
            [](C& r) {
                r.m_nCmd = PhoneApps::kUninstall;
                r.m_obj.szPackageName = u"org.example.none";
            },
            0, PhoneApps::kErrNotInstalled, {}},
        {"the phone away", [](ScriptedPhone& p) { p.absent = true; }, [](C& r) { r.m_nCmd = PhoneApps::kBegin; }, 0,
            cmdblk::kErrNotConnected, {}},
    });
}

// Covers two small blocks that each know a single command, 1. Another command must be refused as
// not supported, and a scripted error must come through unchanged.
TEST(ScriptedPhoneBlocks, DeviceInformationAndRefresh)
{
    runCases<relay::CDevInfoCmdBlk>({
        {"statistics", [](ScriptedPhone& p) { p.device.stats.m_sPhoneModelName = u"Model 7"; },
            [](relay::CDevInfoCmdBlk& r) { r.m_nCmd = 1; }, 1, 0,
            [](const relay::CDevInfoCmdBlk& r, ScriptedPhone&) {
                // The model name is the one the script set. The device id was not scripted, so it
                // shows that the phone starts with one of its own.
                EXPECT_EQ(r.m_devStat.m_sPhoneModelName, u"Model 7");
                EXPECT_FALSE(r.m_devStat.m_sPhoneDeviceId.empty());
            }},
        {"an unknown command", {}, [](relay::CDevInfoCmdBlk& r) { r.m_nCmd = 2; }, 0, cmdblk::kErrNotSupported, {}},
        {"a scripted failure", [](ScriptedPhone& p) { p.device.FailOn(1, 1, 18); },
            [](relay::CDevInfoCmdBlk& r) { r.m_nCmd = 1; }, 0, 18, {}},
    });
    runCases<relay::CReflashCmdBlk>({
        {"all media", {}, [](relay::CReflashCmdBlk& r) { r.m_nCmd = 1; }, 1, 0, {}},
        {"another refresh", {}, [](relay::CReflashCmdBlk& r) { r.m_nCmd = 2; }, 0, cmdblk::kErrNotSupported, {}},
        {"the phone away", [](ScriptedPhone& p) { p.absent = true; }, [](relay::CReflashCmdBlk& r) { r.m_nCmd = 1; }, 0,
            cmdblk::kErrNotConnected, {}},
    });
}

// Covers the three media blocks, which share their listing but differ in how bytes travel:
// pictures come back inside the record, videos through a file, and ringtones are not fetched at
// all.
TEST(ScriptedPhoneBlocks, PicturesVideosAndRingtones)
{
    using verdigo::test::PhoneMedia;
    // Two picture folders, the second with two pictures.
    auto album = [](ScriptedPhone& p) {
        // Folders and items take handles from one counter: Camera 0x2000, Saved 0x2001, a.jpg
        // 0x2002 and b.jpg 0x2003. Saved is added last because another folder could move the
        // vector and leave the reference dangling.
        p.pictures.AddFolder(u"Camera");
        auto& saved = p.pictures.AddFolder(u"Saved");
        p.pictures.AddItem(saved, u"a.jpg", {1, 2, 3});
        p.pictures.AddItem(saved, u"b.jpg", {4});
    };
    // Sends one preparing request. The kind of listing, the current folder and the cursor stay in
    // the phone, so the returned record can be ignored.
    auto serve = [](ScriptedPhone& p, int command, int operType = 0, std::uint32_t handle = 0) {
        relay::CLogoCmdBlk r;
        r.m_nCmd = command;
        r.m_nOperType = operType;
        r.m_picture.hHandle = handle;
        p.Serve(&r);
        return r;
    };
    using C = relay::CLogoCmdBlk;
    auto cmd = [](int command, std::uint32_t handle = 0) {
        return [=](C& r) {
            r.m_nCmd = command;
            r.m_picture.hHandle = handle;
        };
    };
    runCases<C>({
        {"the folders, the last marked",
            [&](ScriptedPhone& p) {
                album(p);
                // With kListFolders the walk goes over folders. The first step takes Camera, so
                // the tested request gets Saved and, as that is the last, last error 55 along with
                // result 1.
                serve(p, PhoneMedia::kBegin, PhoneMedia::kListFolders);
                serve(p, PhoneMedia::kGetFirst);
            },
            cmd(PhoneMedia::kGetNext), 1, PhoneMedia::kErrLastEntry,
            [](const C& r, ScriptedPhone&) {
                EXPECT_EQ(r.m_picture.szName, u"Saved");
                EXPECT_EQ(r.m_picture.hHandle, 0x2001u);
            }},
        {"the current folder's items",
            [&](ScriptedPhone& p) {
                album(p);
                // Command 20 makes Saved the current folder. It has to come before kBegin, whose
                // operation type 2 then lists that folder's items.
                serve(p, 20, 0, 0x2001);
                serve(p, PhoneMedia::kBegin, 2);
            },
            cmd(PhoneMedia::kGetFirst), 1, 0,
            [](const C& r, ScriptedPhone&) {
                // b.jpg still follows, so this entry comes with last error 0 and not the mark for
                // the last one.
                EXPECT_EQ(r.m_picture.szName, u"a.jpg");
                EXPECT_EQ(r.m_picture.nFileSize, 3u);
            }},
        {"past the last",
            [&](ScriptedPhone& p) {
                album(p);
                // No folder was chosen, so the first one, Camera, is current. It has no items, and
                // the first step is already the end.
                serve(p, PhoneMedia::kBegin, 2);
            },
            cmd(PhoneMedia::kGetFirst), 0, cmdblk::kErrEndOfList, {}},
        {"an unknown folder", album, cmd(20, 0x9999), 0, cmdblk::kErrInvalidHandle, {}},
        {"a picture's bytes", album, cmd(PhoneMedia::kGet, 0x2003), 1, 0,
            [](const C& r, ScriptedPhone&) {
                // 0x2003 is b.jpg, whose single byte is 4; a.jpg would have given three bytes.
                ASSERT_EQ(r.m_picture.ota.pImage.size(), 1u);
                EXPECT_EQ(r.m_picture.ota.pImage.data()[0], 4);
                EXPECT_EQ(r.m_picture.szName, u"b.jpg");
            }},
        {"a picture sent as bytes goes to the current folder",
            [&](ScriptedPhone& p) { album(p), serve(p, 20, 0, 0x2001); },
            [](C& r) {
                r.m_nCmd = PhoneMedia::kAdd;
                r.m_picture.szName = u"new.jpg";
                // The bytes are sent in the record with the name beside them. The modify case
                // below sends a path instead and leaves the name out.
                const std::uint8_t bytes[] = {9, 9};
                r.m_picture.ota.pImage = relay::HeapBytes::copyOf(bytes, 2);
            },
            1, 0,
            [](const C& r, ScriptedPhone& p) {
                // Saved, at position 1, grows from two pictures to three. Handles up to 0x2003 are
                // taken, so the new picture gets 0x2004.
                ASSERT_EQ(p.pictures.folders[1].items.size(), 3u);
                EXPECT_EQ(r.m_picture.hHandle, 0x2004u);
                EXPECT_EQ(p.pictures.Find(0x2004)->bytes, (std::vector<std::uint8_t>{9, 9}));
            }},
        {"modify replaces the same-named picture", [&](ScriptedPhone& p) { album(p), serve(p, 20, 0, 0x2001); },
            [](C& r) {
                r.m_nCmd = PhoneMedia::kModify;
                // No name is set, so the match with the stored a.jpg has to come from the file
                // name in the path.
                r.m_picture.szFullPathName = writeFile("a.jpg", "AB").u16string();
            },
            1, 0,
            [](const C& r, ScriptedPhone& p) {
                // The count stays at two, but the replacement gets a new handle: 0x2002 is gone,
                // and the picture has to be looked up by the handle in the reply.
                ASSERT_EQ(p.pictures.folders[1].items.size(), 2u);
                EXPECT_EQ(p.pictures.Find(0x2002), nullptr);
                EXPECT_EQ(p.pictures.Find(r.m_picture.hHandle)->bytes, (std::vector<std::uint8_t>{'A', 'B'}));
            }},
        {"nowhere to upload", {}, cmd(PhoneMedia::kAdd), 0, cmdblk::kErrNoUploadFolder, {}},
        {"remove", album, cmd(PhoneMedia::kRemove, 0x2002), 1, 0,
            [](const C&, ScriptedPhone& p) { EXPECT_EQ(p.pictures.Find(0x2002), nullptr); }},
        {"remove an unknown picture", album, cmd(PhoneMedia::kRemove, 0x9999), 0, cmdblk::kErrInvalidHandle, {}},
        {"a wallpaper", album, cmd(11, 0x2002), 0, cmdblk::kErrNotSupported, {}},
    });

    // The video block has its own handle counter, so the folder is 0x2000 and the first clip
    // 0x2001, whatever the pictures used.
    runCases<relay::CVideoCmdBlk>({
        {"a video comes as a file",
            [](ScriptedPhone& p) {
                p.videos.AddItem(p.videos.AddFolder(u"Movies"), u"clip.mp4", {'M', 'P'});
            },
            [](relay::CVideoCmdBlk& r) {
                r.m_nCmd = PhoneMedia::kGet;
                r.m_video.hHandle = 0x2001;
            },
            1, 0,
            [](const relay::CVideoCmdBlk& r, ScriptedPhone&) {
                // A video's bytes arrive in a file whose path is in the reply. The size is
                // reported as well, and the check deletes the file.
                EXPECT_EQ(fileText(r.m_video.szFullPathName), "MP");
                EXPECT_EQ(r.m_video.nFileSize, 2u);
                std::filesystem::remove(r.m_video.szFullPathName);
            }},
        {"an upload from a file", [](ScriptedPhone& p) { p.videos.AddFolder(u"Movies"); },
            [](relay::CVideoCmdBlk& r) {
                r.m_nCmd = PhoneMedia::kAdd;
                r.m_video.szFullPathName = writeFile("up.mp4", "UP").u16string();
            },
            1, 0,
            [](const relay::CVideoCmdBlk& r, ScriptedPhone& p) {
                // The request gave just a path, so the name up.mp4 must come from the file name;
                // the handle in the reply must lead to the stored video.
                EXPECT_EQ(r.m_video.szName, u"up.mp4");
                EXPECT_EQ(p.videos.Find(r.m_video.hHandle)->name, u"up.mp4");
            }},
        {"an upload of no file", [](ScriptedPhone& p) { p.videos.AddFolder(u"Movies"); },
            [](relay::CVideoCmdBlk& r) {
                r.m_nCmd = PhoneMedia::kAdd;
                // The folder exists here, so the refusal is due to the file that cannot be read,
                // although the error is the one also used when there is no folder.
                r.m_video.szFullPathName = u"/nonexistent/up.mp4";
            },
            0, cmdblk::kErrNoUploadFolder, {}},
    });

    runCases<relay::CMelodyCmdBlk>({
        {"a ringtone listed",
            [](ScriptedPhone& p) {
                // A folder with a single ringtone makes the first entry the last one too, so
                // kGetFirst succeeds with kErrLastEntry.
                p.ringtones.AddItem(p.ringtones.AddFolder(u"Ringtones"), u"bell.ogg", {1});
                relay::CMelodyCmdBlk begin;
                begin.m_nCmd = PhoneMedia::kBegin;
                p.Serve(&begin);
            },
            [](relay::CMelodyCmdBlk& r) { r.m_nCmd = PhoneMedia::kGetFirst; }, 1, PhoneMedia::kErrLastEntry,
            [](const relay::CMelodyCmdBlk& r, ScriptedPhone&) {
                EXPECT_EQ(r.m_melody.szTitle, u"bell.ogg");
                EXPECT_EQ(r.m_melody.nSize, 1u);
            }},
        {"a ringtone is not fetched", {}, [](relay::CMelodyCmdBlk& r) { r.m_nCmd = PhoneMedia::kGet; }, 0,
            cmdblk::kErrNotSupported, {}},
        {"the phone away", [](ScriptedPhone& p) { p.absent = true; },
            [](relay::CMelodyCmdBlk& r) { r.m_nCmd = PhoneMedia::kBegin; }, 0, cmdblk::kErrNotConnected, {}},
    });
}

// Covers the music tree. The record has several places for an id: m_folder for folders, m_file for
// songs, and m_handle for the target of the other commands.
TEST(ScriptedPhoneBlocks, Music)
{
    using verdigo::test::PhoneMusic;
    using C = relay::CAudioCmdBlk;
    // Two songs, the second in a playlist; handles 100 (list), 101, 102.
    auto library = [](ScriptedPhone& p) {
        // The playlist is created first and so gets id 100; the songs follow with 101 and 102. The
        // ids written out in the cases depend on this order.
        const auto list = p.music.AddPlaylist(u"Road");
        p.music.AddSong(u"one.mp3", "ONE");
        p.music.AddSong(u"two.mp3", "TWO", list);
    };
    // The captured pointer stays valid because the callers pass string literals.
    auto on = [](int command, const char16_t* handle) {
        return [=](C& r) {
            r.m_nCmd = command;
            r.m_handle = handle;
        };
    };
    // Collects song ids in list order. GetNext moves pos on as it returns an entry, so the loop
    // header has no step of its own.
    auto songsIn = [](CAudioFolder& folder) {
        std::vector<std::u16string> ids;
        for (POSITION pos = folder.GetHeadPosition(CMediaDir::kFileList); pos;)
            ids.push_back(static_cast<const char16_t*>(folder.GetNext(CMediaDir::kFileList, pos)->m_szID));
        return ids;
    };
    runCases<C>({
        {"the root", library, [](C& r) { r.m_nCmd = PhoneMusic::kGetDir; }, 1, 0,
            [](const C& r, ScriptedPhone&) { EXPECT_EQ(r.m_folder.GetCount(CMediaDir::kSubDirList), 2); }},
        {"a playlist", library,
            [](C& r) {
                r.m_nCmd = PhoneMusic::kGetDir;
                r.m_folder.m_szID = u"100";
            },
            1, 0,
            [&](const C& r, ScriptedPhone&) {
                // The cast is needed because songsIn takes a folder it could change, while the
                // check gets a const record; the walk just reads it.
                EXPECT_EQ(songsIn(const_cast<CAudioFolder&>(r.m_folder)), (std::vector<std::u16string>{u"102"}));
            }},
        {"a song's bytes in a file", library,
            [](C& r) {
                r.m_nCmd = PhoneMusic::kGetData;
                r.m_file.m_szID = u"101";
            },
            1, 0,
            [](const C& r, ScriptedPhone&) {
                const std::filesystem::path file(
                    std::u16string(static_cast<const char16_t*>(r.m_file.m_sSavedDataPath)));
                EXPECT_EQ(fileText(file), "ONE");
                std::filesystem::remove(file);
            }},
        {"an unknown song", library,
            [](C& r) {
                r.m_nCmd = PhoneMusic::kGetData;
                r.m_file.m_szID = u"999";
            },
            0, PhoneMusic::kErrNoSong, {}},
        {"a song into a playlist", library,
            [](C& r) {
                r.m_nCmd = PhoneMusic::kAddData;
                // m_handle names the playlist that is to get the song, while the song itself is
                // described in m_file.
                r.m_handle = u"100";
                r.m_file.m_szName = u"three.mp3";
                r.m_file.m_sSavedDataPath = writeFile("three.mp3", "THREE").u16string().c_str();
            },
            1, 0,
            [&](const C& r, ScriptedPhone& p) {
                const std::u16string id = static_cast<const char16_t*>(r.m_file.m_szID);
                // The subscript would insert an empty string for an unknown id, so a wrong id
                // shows up as a mismatch and not as an exception.
                EXPECT_EQ(p.music.contents[id], "THREE");
                // A song put in a playlist also joins all songs, which go from two to three; in
                // the playlist it comes after 102.
                EXPECT_EQ(songsIn(p.music.AllSongs()).size(), 3u);
                EXPECT_EQ(songsIn(*p.music.Folder(u"100")), (std::vector<std::u16string>{u"102", id}));
            }},
        {"a new playlist", library,
            [](C& r) {
                r.m_nCmd = PhoneMusic::kAddFolder;
                r.m_folder.m_szName = u"Gym";
            },
            1, 0,
            [](const C& r, ScriptedPhone& p) {
                EXPECT_EQ(std::u16string(static_cast<const char16_t*>(r.m_folder.m_szName)), u"Gym");
                EXPECT_EQ(p.music.Playlists().GetCount(CMediaDir::kSubDirList), 2);
            }},
        {"a playlist changed", library,
            [](C& r) {
                r.m_nCmd = PhoneMusic::kModifyFolder;
                r.m_folder.m_szID = u"100";
                r.m_folder.m_szName = u"Trip";
                // Modify sends the full new list of songs, not a change to it: with 101 as its one
                // entry, the old entry 102 must go.
                auto* song = new CAudioFile(7);
                song->m_szID = u"101";
                r.m_folder.AddEntry(song);
            },
            1, 0,
            [&](const C&, ScriptedPhone& p) {
                CAudioFolder* list = p.music.Folder(u"100");
                EXPECT_EQ(std::u16string(static_cast<const char16_t*>(list->m_szName)), u"Trip");
                EXPECT_EQ(songsIn(*list), (std::vector<std::u16string>{u"101"}));
            }},
        {"rename a playlist", library,
            [](C& r) {
                r.m_nCmd = PhoneMusic::kRename;
                r.m_handle = u"100";
                r.m_sNewName = u"Home";
            },
            1, 0,
            [](const C&, ScriptedPhone& p) {
                // The playlist is still found under id 100 after the rename, unlike a stored file,
                // whose handle is its path.
                EXPECT_EQ(std::u16string(static_cast<const char16_t*>(p.music.Folder(u"100")->m_szName)), u"Home");
            }},
        {"rename all songs", library, on(PhoneMusic::kRename, u"all"), 0, cmdblk::kErrInvalidHandle, {}},
        {"a song removed everywhere", library, on(PhoneMusic::kRemove, u"102"), 1, 0,
            [&](const C&, ScriptedPhone& p) {
                // Song 102 was in all songs and in the playlist, and a single remove has to take
                // it out of both.
                EXPECT_EQ(songsIn(p.music.AllSongs()), (std::vector<std::u16string>{u"101"}));
                EXPECT_TRUE(songsIn(*p.music.Folder(u"100")).empty());
            }},
        {"a playlist removed", library, on(PhoneMusic::kRemove, u"100"), 1, 0,
            [&](const C&, ScriptedPhone& p) {
                // Removing the playlist takes away just the grouping; both songs stay in all
                // songs, including 102, which was in it.
                EXPECT_EQ(p.music.Folder(u"100"), nullptr);
                EXPECT_EQ(songsIn(p.music.AllSongs()).size(), 2u);
            }},
        {"a ringtone", library, on(PhoneMusic::kSetRingtone, u"101"), 1, 0,
            [](const C&, ScriptedPhone& p) { EXPECT_EQ(p.music.ringtones, (std::vector<std::u16string>{u"101"})); }},
        {"an unknown command", {}, on(7, u""), 0, cmdblk::kErrNotSupported, {}},
    });
}

// Both numbers lie in the range from WM_APP up, so they do not collide with the system's own
// window messages.
constexpr UINT kReplyMessage = 0x8100;
// A second number shows that the relay posts the message each record asks for and not a fixed one.
constexpr UINT kOtherReplyMessage = 0x8101;

// A window of the test's thread that keeps the replies the relay posts to it.
struct ReplyWindow
{
    // The record is a bare pointer that the window does not free. A test has to take it over or
    // delete it under its real type.
    struct Reply
    {
        UINT message;
        WPARAM wParam;
        void* record;
    };
    // The callback holds this, so a ReplyWindow must stay where it was built and not be copied or
    // moved.
    ReplyWindow()
    {
        window = compat::createWindow(u"", u"replies", [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
            if (message == kReplyMessage || message == kOtherReplyMessage)
                replies.push_back({message, wParam, reinterpret_cast<void*>(lParam)});
            return LRESULT(0);
        });
    }
    // The body runs before the members are destroyed, so replies still exists while the window
    // goes away.
    ~ReplyWindow() { DestroyWindow(window); }
    // Pumps until n replies came; false when they did not in time.
    bool waitFor(std::size_t n)
    {
        MSG msg;
        while (replies.size() < n) {
            if (verdigo::test::getMessageWithin(&msg) != TRUE)
                return false;
            DispatchMessage(&msg);
        }
        return true;
    }
    // Dispatches what is queued for this thread.
    void drain()
    {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
    HWND window = nullptr;
    std::vector<Reply> replies;
};

// Queues a record made with new. It comes back as the lParam of the reply, where the test takes it
// over.
template<class Record>
Record* request(HWND window, int command)
{
    auto* r = new Record;
    r->m_hReplyWnd = window;
    r->m_nReplyMsg = kReplyMessage;
    r->m_nCmd = command;
    // The fields are set before this call because the relay's thread may start on the record as
    // soon as it is queued.
    EXPECT_GE(g_pQueue->InsertMessage(r, 0, 0, nullptr), 0);
    return r;
}

// Sends one request of each served kind and one of a kind without a block, then checks the order
// of the replies, their contents and the relay's log.
TEST(PhoneRelay, EveryKindGoesBackToItsWindow)
{
    // The order of these locals matters: the relay is destroyed first, while the window and the
    // phone it uses still exist.
    ScriptedPhone phone;
    // Set before the relay is built, so its thread cannot be reading the phone at the same time.
    phone.device.stats.m_sPhoneModelName = u"Relayed";
    ReplyWindow replies;
    PhoneRelay relay(phone);
    request<CPbCmdBlk>(replies.window, CPbCmdBlk::kOpenSession);
    request<CEmsCmdBlk>(replies.window, CEmsCmdBlk::kBegin);
    request<relay::CFmgrCmdBlk>(replies.window, PhoneStorage::kBegin);
    request<relay::CCalCmdBlk>(replies.window, PhoneCalendar::kOpen);
    request<relay::CBookmarkCmdBlk>(replies.window, PhoneBookmarks::kReadAll);
    request<relay::CAppMgrCmdBlk>(replies.window, PhoneApps::kBegin);
    request<relay::CDevInfoCmdBlk>(replies.window, 1);
    request<relay::CReflashCmdBlk>(replies.window, 1);
    request<relay::CLogoCmdBlk>(replies.window, 1);
    request<relay::CVideoCmdBlk>(replies.window, 1);
    request<relay::CMelodyCmdBlk>(replies.window, 1);
    request<relay::CAudioCmdBlk>(replies.window, 1);
    // A kind with no block here comes back untouched, with wParam 50.
    auto* unknown = new relay::CmdBlkHeader{cmdblk::kKindMms, replies.window, kOtherReplyMessage};
    ASSERT_GE(g_pQueue->InsertMessage(unknown, 0, 0, nullptr), 0);
    // Twelve served kinds and the unknown one make 13 replies.
    ASSERT_TRUE(replies.waitFor(13));

    // Read from the first word, as the type behind each pointer is not known at this point. The
    // typed conversions that follow rely on the order checked here.
    std::vector<std::uint32_t> kinds;
    for (const auto& reply : replies.replies)
        kinds.push_back(verdigo::test::RecordKind(reply.record));
    EXPECT_EQ(kinds,
        (std::vector<std::uint32_t>{cmdblk::kKindPbook, cmdblk::kKindEms, cmdblk::kKindFmgr, cmdblk::kKindCal,
            cmdblk::kKindBookmark, cmdblk::kKindAppMgr, cmdblk::kKindDevInfo, cmdblk::kKindReflash, cmdblk::kKindLogo,
            cmdblk::kKindVideo, cmdblk::kKindMelody, cmdblk::kKindAudio, cmdblk::kKindMms}));
    // Each record is taken over as the type it was created with, by its position in the list of
    // requests.
    auto pb = compat::adoptPosted<CPbCmdBlk>(LPARAM(replies.replies[0].record));
    auto ems = compat::adoptPosted<CEmsCmdBlk>(LPARAM(replies.replies[1].record));
    auto fmgr = compat::adoptPosted<relay::CFmgrCmdBlk>(LPARAM(replies.replies[2].record));
    auto cal = compat::adoptPosted<relay::CCalCmdBlk>(LPARAM(replies.replies[3].record));
    auto bookmark = compat::adoptPosted<relay::CBookmarkCmdBlk>(LPARAM(replies.replies[4].record));
    auto app = compat::adoptPosted<relay::CAppMgrCmdBlk>(LPARAM(replies.replies[5].record));
    auto dev = compat::adoptPosted<relay::CDevInfoCmdBlk>(LPARAM(replies.replies[6].record));
    auto refresh = compat::adoptPosted<relay::CReflashCmdBlk>(LPARAM(replies.replies[7].record));
    auto logo = compat::adoptPosted<relay::CLogoCmdBlk>(LPARAM(replies.replies[8].record));
    auto video = compat::adoptPosted<relay::CVideoCmdBlk>(LPARAM(replies.replies[9].record));
    auto melody = compat::adoptPosted<relay::CMelodyCmdBlk>(LPARAM(replies.replies[10].record));
    auto audio = compat::adoptPosted<relay::CAudioCmdBlk>(LPARAM(replies.replies[11].record));
    auto other = compat::adoptPosted<relay::CmdBlkHeader>(LPARAM(replies.replies[12].record));
    EXPECT_EQ(pb->m_nResult, 1);
    EXPECT_EQ(ems->m_nResult, 1);
    EXPECT_EQ(fmgr->m_nResult, 1);
    EXPECT_EQ(cal->m_nResult, 1);
    // The phone has no bookmarks, so reading them is answered as the end of the list. This one
    // reply is a failure that was nevertheless delivered normally.
    EXPECT_EQ(bookmark->m_nLastError, cmdblk::kErrEndOfList);
    EXPECT_EQ(app->m_nResult, 1);
    EXPECT_EQ(dev->m_devStat.m_sPhoneModelName, u"Relayed");
    EXPECT_EQ(refresh->m_nResult, 1);
    // Command 1 is kBegin for the pictures, videos, ringtones and music alike.
    for (const int result : {logo->m_nResult, video->m_nResult, melody->m_nResult, audio->m_nResult})
        EXPECT_EQ(result, 1);
    // The bookmark reply at position 4 failed and still has wParam 0, so wParam tells whether a
    // block answered and not how the command went.
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(replies.replies[i].wParam, 0u) << i;
    EXPECT_EQ(replies.replies[12].message, kOtherReplyMessage);
    EXPECT_EQ(replies.replies[12].wParam, WPARAM(cmdblk::kErrNotSupported));

    const auto log = relay.Requests();
    // The unknown record is logged as well, hence 13 entries and not 12. Position 3 is the fourth
    // request, the calendar's open.
    ASSERT_EQ(log.size(), 13u);
    EXPECT_EQ(log[3].kind, cmdblk::kKindCal);
    EXPECT_EQ(log[3].command, PhoneCalendar::kOpen);
    EXPECT_TRUE(log[3].answered);
}

// Shows that holds and swallowed requests are counted for one kind and command together, so other
// traffic does not use them up.
TEST(PhoneRelay, HoldsAndSwallowsCountByKindAndCommand)
{
    ScriptedPhone phone;
    ReplyWindow replies;
    PhoneRelay relay(phone);
    relay.HoldAt(PhoneRelay::Key(cmdblk::kKindCal, PhoneCalendar::kOpen), 1);
    // Of the device requests the second is to be taken without an answer, while the first and
    // third are answered.
    relay.SwallowAt(PhoneRelay::Key(cmdblk::kKindDevInfo, 1), 2);
    // A contacts open does not count for the calendar's hold.
    request<CPbCmdBlk>(replies.window, CPbCmdBlk::kOpenSession);
    // The contacts reply arrives although a hold is set for a first open, which shows that the
    // hold looks at the kind too.
    ASSERT_TRUE(replies.waitFor(1));
    request<relay::CCalCmdBlk>(replies.window, PhoneCalendar::kOpen);
    // The hold is reached on the relay's thread, so the test has to wait for it; changing the
    // phone earlier would not prove that a held request sees the change.
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return relay.Holding(); }));
    // Under the hold the phone changes; the held request sees the change.
    relay.WithPhone([](ScriptedPhone& p) { return p.calendar.capacity = 7; });
    relay.Release();
    request<relay::CDevInfoCmdBlk>(replies.window, 1);
    request<relay::CDevInfoCmdBlk>(replies.window, 1);
    request<relay::CDevInfoCmdBlk>(replies.window, 1);
    // Four replies are due: contacts, calendar, and the first and third device requests.
    ASSERT_TRUE(replies.waitFor(4));
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return relay.Settled(); }));
    // Every answer was posted before the relay settled: what is queued here
    // is all there is.
    replies.drain();
    // The swallowed request counts as served: 1 contacts, 1 calendar and 3 device requests make 5,
    // against 4 replies.
    EXPECT_EQ(relay.Served(), 5u);
    EXPECT_EQ(replies.replies.size(), 4u);
    // Deleted through the real type, because deleting a void pointer would not run the destructor.
    delete static_cast<CPbCmdBlk*>(replies.replies[0].record);
    auto cal = compat::adoptPosted<relay::CCalCmdBlk>(LPARAM(replies.replies[1].record));
    // Word 0 is the capacity. The 7 was set during the hold, so the request was answered from the
    // phone as it stood after the release.
    EXPECT_EQ(wordAt(cal->m_CalSt, 0), 7u);
    delete static_cast<relay::CDevInfoCmdBlk*>(replies.replies[2].record);
    delete static_cast<relay::CDevInfoCmdBlk*>(replies.replies[3].record);
}

// What a test reads a fake's log after: every request taken and answered,
// and the requests the answers sent as well.
TEST(PhoneRelay, PumpUntilSettledWaitsForTheRelayAndWhatItsAnswersSend)
{
    ScriptedPhone phone;
    PhoneRelay relay(phone);
    // Each answer takes a while, so the loop runs dry while the relay works.
    relay.SetDelay(std::chrono::milliseconds(20));
    // Declared before the window, whose callback changes it by reference.
    int handled = 0;
    HWND window = compat::createWindow(u"", u"chain", [&handled](HWND self, UINT message, WPARAM, LPARAM lParam) {
        if (message != kReplyMessage)
            return LRESULT(0);
        // The result is not kept, so the record is released right here, before the next request is
        // sent.
        compat::adoptPosted<CPbCmdBlk>(lParam);
        // Answers 1 and 2 each send another request and answer 3 does not, so the chain is three
        // requests long with the one sent below.
        if (++handled < 3)
            request<CPbCmdBlk>(self, CPbCmdBlk::kOpenSession);
        return LRESULT(0);
    });
    request<CPbCmdBlk>(window, CPbCmdBlk::kOpenSession);
    // Must not return when the message queue is merely empty, as the 20 ms delay leaves it empty
    // while an answer is still being made.
    EXPECT_TRUE(verdigo::test::pumpUntilSettled(relay));
    EXPECT_EQ(relay.Taken(), 3u);
    EXPECT_EQ(relay.Requests().size(), 3u);
    // Three requests taken by the relay are not enough: the last answer must also have been
    // dispatched to the window.
    EXPECT_EQ(handled, 3) << "an answer left unread";
    // The chain has ended and the relay has settled, so no further answer is on its way to this
    // window.
    DestroyWindow(window);
}

// Destroys the relay while one request is held and two wait behind it, and checks what becomes of
// them.
TEST(PhoneRelay, RecordsLeftQueuedAreFreedAtTheEnd)
{
    ScriptedPhone phone;
    // Lives outside the inner block so that the window still exists when the stopping relay posts
    // its last answers.
    ReplyWindow replies;
    {
        PhoneRelay relay(phone);
        relay.HoldAt(PhoneRelay::Key(cmdblk::kKindFmgr, PhoneStorage::kBegin), 1);
        request<relay::CFmgrCmdBlk>(replies.window, PhoneStorage::kBegin);
        // Once the relay is holding the first request, the two sent next are certain to be waiting
        // in the queue behind it.
        ASSERT_TRUE(verdigo::test::waitUntil([&] { return relay.Holding(); }));
        request<relay::CCalCmdBlk>(replies.window, PhoneCalendar::kOpen);
        // There is no window to post this one to, so no reply is expected and just two are waited
        // for below.
        request<relay::CAppMgrCmdBlk>(nullptr, PhoneApps::kBegin);
    }
    // The held one and what was queued behind it were answered as the relay
    // stopped; the one without a window was freed (the leak check holds it).
    ASSERT_TRUE(replies.waitFor(2));
    // The replies keep the order of the queue: the held storage request first, then the
    // calendar's.
    delete static_cast<relay::CFmgrCmdBlk*>(replies.replies[0].record);
    delete static_cast<relay::CCalCmdBlk*>(replies.replies[1].record);
}

} // namespace
