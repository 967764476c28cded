/*
 * Drives the contacts command family, and in the last test the device commands, with raw request
 * bytes and compares the replies byte for byte. The fixture opens a PhoneImage, which holds the
 * stored data, and keeps one ContactsHandler. Requests go through run() to the handler, and
 * results are read from the reply or straight from the image. The order of calls matters: handles
 * and data ids are expected to count up from 1, and a list read goes on from where the one before
 * it stopped.
 */
#include "agent/ContactsHandler.h"
#include "agent/DeviceHandler.h"
#include "agent/PhoneImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

namespace {

// The tests expect the first contact they add to get handle 1, and SetUp does not empty the image
// folder. The image must therefore hold no contacts when a test starts.
class ContactsHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        m_image = agent::PhoneImage::open(fs::path(std::getenv("VERDIGO_ROOT")) / "image", error);
        // A fatal failure in SetUp makes gtest skip the test body, so run() and the tests can
        // dereference m_image without checking it again.
        ASSERT_TRUE(m_image) << error;
    }

    // Sends one command through the same handler and image as the calls before it, which is what
    // lets a read-next follow a read-first. Commands without a payload leave out the second
    // argument.
    agent::Reply run(std::uint16_t command, Bytes payload = {})
    {
        agent::Request request;
        request.command = command;
        request.payload = std::move(payload);
        return m_handler.handle(request, *m_image);
    }

    // Contact 1: name "Ann", mobile "555" preferred, photo bytes 1 2 3.
    void addAnn()
    {
        // An element is data id, type, flags and bytes. Id 0 leaves the numbering to the image,
        // which gives these three the ids 1, 2 and 3. The ASSERT ends only this helper when it
        // fails, not the test that called it.
        ASSERT_EQ(m_image->addContact({{0, 0x0700, 0, {'A', 'n', 'n'}}, {0, 0x0B03, 0x0100, {'5', '5', '5'}},
                      {0, 0xFE50, 0, {1, 2, 3}}}),
            1u);
    }

    std::unique_ptr<agent::PhoneImage> m_image;
    agent::ContactsHandler m_handler;
};

} // namespace

TEST_F(ContactsHandlerTest, ReadsTheListInOrderThenEndOfList)
{
    addAnn();
    ASSERT_TRUE(m_image->addContact({{0, 0x0700, 0, {'B', 'o'}}}));

    const auto open = run(agent::cmd::kOpenContacts, {0x00, 0x00, 0x00, 0x00, 0x00}); // read session, u32 0
    EXPECT_EQ(open.status, 0);
    EXPECT_EQ(open.payload, (Bytes{0x00, 0x00, 0x00, 0x02})); // two contacts

    const auto first = run(agent::cmd::kReadFirstContact);
    EXPECT_EQ(first.status, 0);
    // Numbers are big-endian. An element is a u32 id, u16 type, u16 flags and u16 length, then the
    // data, so the name takes 10 + 3 = 13 bytes.
    const Bytes ann = {
        0x00, 0x00, 0x00, 0x01, // handle 1
        0x00, 0x03, // three elements
        0x00, 0x00, 0x00, 0x01, 0x07, 0x00, 0x00, 0x00, 0x00, 0x03, 'A', 'n', 'n', // id 1, name
        0x00, 0x00, 0x00, 0x02, 0x0B, 0x03, 0x01, 0x00, 0x00, 0x03, '5', '5', '5', // id 2, mobile, preferred
        0x00, 0x00, 0x00, 0x03, 0xFE, 0x50, 0x00, 0x00, 0x00, 0x03, 1, 2, 3, // id 3, photo bytes
    };
    EXPECT_EQ(first.payload, ann);

    const auto second = run(agent::cmd::kReadNextContact);
    EXPECT_EQ(second.status, 0);
    // The id here is 4, not 1: data ids run on across contacts, and Ann's elements took 1 to 3.
    EXPECT_EQ(second.payload, (Bytes{0, 0, 0, 2, 0, 1, 0, 0, 0, 4, 0x07, 0x00, 0, 0, 0, 2, 'B', 'o'}));

    // Asked twice because the end must hold: a further read-next neither wraps round to the first
    // contact nor turns into another error.
    EXPECT_EQ(run(agent::cmd::kReadNextContact).status, agent::status::kEndOfList);
    EXPECT_EQ(run(agent::cmd::kReadNextContact).status, agent::status::kEndOfList);
    // Read-first starts over.
    EXPECT_EQ(run(agent::cmd::kReadFirstContact).payload, ann);
    EXPECT_EQ(run(agent::cmd::kCloseContacts).status, 0);
}

TEST_F(ContactsHandlerTest, AContactDeletedDuringTheListIsPassedOver)
{
    addAnn();
    ASSERT_TRUE(m_image->addContact({{0, 0x0700, 0, {'B'}}}));
    ASSERT_TRUE(m_image->addContact({{0, 0x0700, 0, {'C'}}}));
    // No open command is sent first, so read-first has to work without one.
    EXPECT_EQ(run(agent::cmd::kReadFirstContact).status, 0);
    // The list now stands at contact 1, so the contact deleted is the very one that read-next
    // would have returned.
    EXPECT_EQ(run(agent::cmd::kDeleteContact, {0, 0, 0, 2}).status, 0);
    const auto next = run(agent::cmd::kReadNextContact);
    ASSERT_EQ(next.status, 0);
    // Only the handle is compared, the first four bytes of the payload. The status is asserted
    // before this because an error reply need not hold four bytes to take.
    EXPECT_EQ(Bytes(next.payload.begin(), next.payload.begin() + 4), (Bytes{0, 0, 0, 3}));
}

TEST_F(ContactsHandlerTest, AccountsAndGroupsBytes)
{
    // The ids are pinned here because the groups below refer to accounts by number.
    ASSERT_EQ(m_image->addAccount("Me", "t.x"), 1u);
    ASSERT_EQ(m_image->addAccount("Job", "w"), 2u);
    // The arguments are account id, flags and name, as the reply shows: "VIP" comes back with
    // account 2 and flags 1.
    ASSERT_TRUE(m_image->addGroup(1, 0, "Fam"));
    ASSERT_TRUE(m_image->addGroup(2, 1, "VIP"));

    const auto accounts = run(agent::cmd::kReadAccounts);
    // After the u16 count, an account is a u32 id and two texts, both led by a u16 length. "Me"
    // with type "t.x" takes 4 + 2 + 2 + 2 + 3 = 13 bytes.
    EXPECT_EQ(accounts.payload,
        (Bytes{
            0x00,
            0x02, // two accounts
            0x00,
            0x00,
            0x00,
            0x01,
            0x00,
            0x02,
            'M',
            'e',
            0x00,
            0x03,
            't',
            '.',
            'x', // id, name, type
            0x00,
            0x00,
            0x00,
            0x02,
            0x00,
            0x03,
            'J',
            'o',
            'b',
            0x00,
            0x01,
            'w',
        }));

    const auto all = run(agent::cmd::kReadGroups, {0, 0, 0, 0}); // account 0: every group
    EXPECT_EQ(all.payload,
        (Bytes{
            0x00,
            0x02, // two groups
            0x00,
            0x00,
            0x00,
            0x01,
            0x00,
            0x00,
            0x00,
            0x01,
            0x00,
            0x00,
            0x00,
            0x03,
            'F',
            'a',
            'm',
            // group id, account id, flags, name
            0x00,
            0x00,
            0x00,
            0x02,
            0x00,
            0x00,
            0x00,
            0x02,
            0x00,
            0x01,
            0x00,
            0x03,
            'V',
            'I',
            'P',
        }));
    // Only "VIP" belongs to account 2. The size is the u16 count plus one group: 4 (id) + 4
    // (account) + 2 (flags) + 2 (length) + 3 (name) = 15.
    const auto one = run(agent::cmd::kReadGroups, {0, 0, 0, 2});
    EXPECT_EQ(one.payload.size(), 2u + 15u);
}

TEST_F(ContactsHandlerTest, AddThenReadBackCarriesTheStoredDataIds)
{
    // Both elements carry id 0, which marks them as new. The second one's length of 6 covers the
    // zero byte between the number "12" and the label "Boa", so the data must not be cut at that
    // zero.
    const Bytes add = {
        0x00, 0x02, // two elements
        0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x03, 'E', 'v', 'a', // new name
        0x00, 0x00, 0x00, 0x00, 0x0B, 0x19, 0x00, 0x00, 0x00, 0x06, '1', '2', 0x00, 'B', 'o', 'a', // number, label
    };
    const auto added = run(agent::cmd::kAddContact, add);
    EXPECT_EQ(added.status, 0);
    EXPECT_EQ(added.payload, (Bytes{0, 0, 0, 1})); // the new handle

    const auto read = run(agent::cmd::kReadContact, {0, 0, 0, 1});
    // The elements come back as sent except for their ids, where the zeros have become 1 and 2.
    EXPECT_EQ(read.payload,
        (Bytes{
            0x00,
            0x00,
            0x00,
            0x01,
            0x00,
            0x02, // handle, count
            0x00,
            0x00,
            0x00,
            0x01,
            0x07,
            0x00,
            0x00,
            0x00,
            0x00,
            0x03,
            'E',
            'v',
            'a',
            0x00,
            0x00,
            0x00,
            0x02,
            0x0B,
            0x19,
            0x00,
            0x00,
            0x00,
            0x06,
            '1',
            '2',
            0x00,
            'B',
            'o',
            'a',
        }));
    // A well-formed handle that names no contact is answered with not found, not malformed.
    EXPECT_EQ(run(agent::cmd::kReadContact, {0, 0, 0, 9}).status, agent::status::kNotFound);
}

TEST_F(ContactsHandlerTest, ModifyKeepsIdsAndLeavesAnUnsentPhotoAlone)
{
    addAnn();
    // Ann's mobile, id 2, is left out as well as the photo. The two are treated differently: the
    // number is dropped by the modify while the photo stays.
    const Bytes modify = {
        0x00, 0x00, 0x00, 0x01, // handle
        0x00, 0x02, // two elements; the photo is not sent
        0x00, 0x00, 0x00, 0x01, 0x07, 0x00, 0x00, 0x00, 0x00, 0x04, 'A', 'n', 'n', 'a', // known id 1
        0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x01, 'm', // a new e-mail
    };
    const auto reply = run(agent::cmd::kModifyContact, modify);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.payload, (Bytes{0, 0, 0, 1}));

    const auto contact = m_image->contact(1);
    ASSERT_TRUE(contact);
    // The three are the renamed name, the new e-mail and the untouched photo.
    ASSERT_EQ(contact->fields.size(), 3u);
    EXPECT_EQ(contact->fields[0], (agent::ContactElement{1, 0x0700, 0, {'A', 'n', 'n', 'a'}}));
    EXPECT_EQ(contact->fields[1].type, 0x0800);
    // Ids 1 to 3 were given out already. The new row must get a higher one and not take over id 2
    // from the dropped number.
    EXPECT_GT(contact->fields[1].dataId, 3u);
    EXPECT_EQ(contact->fields[2], (agent::ContactElement{3, 0xFE50, 0, {1, 2, 3}}));

    // An empty photo element removes the picture.
    const Bytes removePhoto
        = {0, 0, 0, 1, 0, 2, 0, 0, 0, 1, 0x07, 0x00, 0, 0, 0, 1, 'A', 0, 0, 0, 0, 0xFE, 0x50, 0, 0, 0, 0};
    EXPECT_EQ(run(agent::cmd::kModifyContact, removePhoto).status, 0);
    // Only the name "A" is left. The photo went because its element came with length 0, and the
    // e-mail because it was not sent.
    ASSERT_EQ(m_image->contact(1)->fields.size(), 1u);
}

// The PC ties the parts of one address, organisation or name together by
// sending them with one data id: the phone keeps them as one data row, read
// back with one id, through an add and a modify. A row of a kind the PC
// never writes is the phone's own and outlives the modify.
TEST_F(ContactsHandlerTest, FieldsSentWithOneIdStayOneRowAndThePhonesOwnKindsStay)
{
    using Element = agent::ContactElement;
    auto text = [](std::uint32_t id, std::uint16_t type, std::string value) {
        return Element{id, type, 0, Bytes(value.begin(), value.end())};
    };
    // Builds the request from elements. Only a modify begins with the handle; an add begins with
    // the count, so the handle passed for an add is not used.
    auto send = [&](std::uint16_t command, std::uint32_t handle, const std::vector<Element>& elements) {
        agent::Writer request;
        if (command == agent::cmd::kModifyContact)
            request.u32(handle);
        request.u16(static_cast<std::uint16_t>(elements.size()));
        for (const auto& element : elements)
            agent::writeContactElement(request, element);
        return run(command, request.take()).status;
    };
    // Types with the ids they were read with.
    using Rows = std::vector<std::pair<std::uint16_t, std::uint32_t>>;
    // Pairs the type with the id and leaves the data out, so a comparison shows which parts share
    // a row and in what order. The contact must exist, since the result is dereferenced unchecked.
    auto rows = [&](std::uint32_t handle) {
        Rows out;
        const auto contact = m_image->contact(handle);
        for (const auto& field : contact->fields)
            out.emplace_back(field.type, field.dataId);
        return out;
    };
    // Ids 1 and 2 are two addresses of three and two parts, 3 a number.
    ASSERT_EQ(send(agent::cmd::kAddContact, 0,
                  {text(1, 0x0913, "12 Square"), text(1, 0x0914, "London"), text(2, 0x0903, "1 Way"),
                      text(3, 0x0B03, "555"), text(1, 0x0917, "UK"), text(2, 0x0907, "UK")}),
        0);
    // The parts were sent interleaved, with ids 1, 1, 2, 3, 1, 2, and are read back grouped by
    // row: 0x0917 was sent fifth but is now third, beside the other parts of its address.
    const Rows added = rows(1);
    ASSERT_EQ(added.size(), 6u);
    // After grouping, positions 0 to 2 are the first address, 3 and 4 the second, and 5 the
    // number. The size check above keeps these indexes in range.
    const std::uint32_t home = added[0].second, work = added[3].second, number = added[5].second;
    EXPECT_EQ(added,
        (Rows{{0x0913, home}, {0x0914, home}, {0x0917, home}, {0x0903, work}, {0x0907, work}, {0x0B03, number}}));
    // The comparison above would also pass if the rows shared one id, so they are checked to be
    // distinct. The values are not compared with the 1, 2 and 3 that were sent, as those only tie
    // parts together within the request.
    EXPECT_NE(home, work);
    EXPECT_NE(work, number);

    // The phone's own rows, as its contacts app would write them.
    ASSERT_TRUE(m_image->modifyContact(1,
                    {text(home, 0x0913, "12 Square"), text(home, 0x0914, "London"), text(home, 0x0917, "UK"),
                        text(work, 0x0903, "1 Way"), text(work, 0x0907, "UK"), text(number, 0x0B03, "555"),
                        text(0, 0x3001, "the phone's own"), text(0, 0x0B0C, "556")})
        == agent::WriteResult::Ok);
    // Read again because the two added rows went in with id 0. Their real ids, at positions 6 and
    // 7, are needed below to show that the same rows survive.
    const Rows own = rows(1);
    ASSERT_EQ(own.size(), 8u);

    // The PC sends the contact back with the ids it read, the city changed.
    ASSERT_EQ(send(agent::cmd::kModifyContact, 1,
                  {text(home, 0x0913, "12 Square"), text(home, 0x0914, "Leeds"), text(home, 0x0917, "UK"),
                      text(work, 0x0903, "1 Way"), text(work, 0x0907, "UK"), text(number, 0x0B03, "555")}),
        0);
    const auto modified = m_image->contact(1);
    ASSERT_TRUE(modified);
    // The request held six elements, yet eight rows remain: the two that were not sent keep their
    // ids and their place at the end. A type the PC does write, such as the 0x0B03 number in the
    // test before, is dropped when left out.
    EXPECT_EQ(rows(1),
        (Rows{{0x0913, home}, {0x0914, home}, {0x0917, home}, {0x0903, work}, {0x0907, work}, {0x0B03, number}, own[6],
            own[7]}));
    // Position 1 is the 0x0914 part, the only one whose text differed in the request.
    EXPECT_EQ(modified->fields[1].data, (Bytes{'L', 'e', 'e', 'd', 's'}));
    EXPECT_EQ(modified->fields[6], text(own[6].second, 0x3001, "the phone's own"));
    EXPECT_EQ(modified->fields[7], text(own[7].second, 0x0B0C, "556"));
}

// The PC names a contact it made or edited in parts (given, family, ...):
// the phone shows a whole name built from them, as its own contacts app
// does. A name the PC sends is kept as it is, and no name comes from
// nothing.
TEST_F(ContactsHandlerTest, AContactWrittenInNamePartsGetsItsWholeName)
{
    using Element = agent::ContactElement;
    auto text = [](std::uint16_t type, std::string value) {
        return Element{0, type, 0, Bytes(value.begin(), value.end())};
    };
    struct Case
    {
        const char* what;
        std::vector<Element> sent;
        const char* name; // the 0x0700 element read back; null: none
    };
    // The second case sends the parts as 0708, 0702, 0707, 0701, 0706, and the name must come out
    // as 0706, 0701, 0707, 0702, 0708. The third shows that an empty part adds no stray space, and
    // the fourth that a sent 0x0700 wins even when it comes after a part.
    const Case cases[] = {
        {"given and family", {text(0x0701, "Zora"), text(0x0702, "Quillfeather"), text(0x0B03, "5550199")},
            "Zora Quillfeather"},
        {"every part, in the phone's order",
            {text(0x0708, "Jr."), text(0x0702, "Lee"), text(0x0707, "May"), text(0x0701, "Ann"), text(0x0706, "Dr.")},
            "Dr. Ann May Lee Jr."},
        {"family only, an empty given name", {text(0x0701, ""), text(0x0702, "Okafor")}, "Okafor"},
        {"a name of its own wins", {text(0x0701, "Ann"), text(0x0700, "Annie L.")}, "Annie L."},
        {"no name at all", {text(0x0B03, "555"), text(0x0800, "a@example.com")}, nullptr},
    };
    // The cases share one image, so the handles are counted along with the adds: the first case
    // gets 1, the last gets 5.
    std::uint32_t handle = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        agent::Writer request;
        request.u16(static_cast<std::uint16_t>(c.sent.size()));
        for (const auto& element : c.sent)
            agent::writeContactElement(request, element);
        const auto added = run(agent::cmd::kAddContact, request.take());
        ASSERT_EQ(added.status, 0);
        ++handle;
        const auto contact = m_image->contact(handle);
        ASSERT_TRUE(contact);
        std::vector<Element> names;
        for (const auto& field : contact->fields)
            if (field.type == 0x0700)
                names.push_back(field);
        // With neither a name nor parts to build one from, the contact holds just the elements
        // sent, with no empty 0x0700 added.
        if (!c.name) {
            EXPECT_TRUE(names.empty());
            EXPECT_EQ(contact->fields.size(), c.sent.size());
            continue;
        }
        // Exactly one name is allowed, so a sent name must not be joined by a made one.
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(std::string(names[0].data.begin(), names[0].data.end()), c.name);
        // Every element sent is kept; a made name comes first.
        const bool sentName
            = std::any_of(c.sent.begin(), c.sent.end(), [](const Element& e) { return e.type == 0x0700; });
        // The first case sends three elements and stores four. The case with its own name sends
        // two and stores two. An empty given name still counts as an element kept.
        EXPECT_EQ(contact->fields.size(), c.sent.size() + (sentName ? 0 : 1));
        if (!sentName) {
            EXPECT_EQ(contact->fields.front().type, 0x0700);
        }
    }

    // A modify that sends the parts again gives the whole name of the new
    // parts, not the old name.
    agent::Writer modify;
    // Handle 1 is the contact of the first case, stored as "Zora Quillfeather" with a number.
    modify.u32(1);
    modify.u16(2);
    agent::writeContactElement(modify, text(0x0701, "Zoe"));
    agent::writeContactElement(modify, text(0x0702, "Quill"));
    ASSERT_EQ(run(agent::cmd::kModifyContact, modify.take()).status, 0);
    const auto modified = m_image->contact(1);
    ASSERT_TRUE(modified);
    // The three are the made name and the two parts. The number was not sent, so it is gone.
    ASSERT_EQ(modified->fields.size(), 3u);
    EXPECT_EQ(modified->fields[0].type, 0x0700);
    EXPECT_EQ(std::string(modified->fields[0].data.begin(), modified->fields[0].data.end()), "Zoe Quill");
}

TEST_F(ContactsHandlerTest, DamagedOrUnknownRequestsChangeNothing)
{
    addAnn();
    // This is a copy of the fields, so later changes to the image cannot reach it.
    const auto before = m_image->contact(1)->fields;
    struct Case
    {
        const char* name;
        std::uint16_t command;
        Bytes payload;
        std::uint8_t status;
    };
    // The two modify cases on handle 7 and on contact 1 differ on purpose: the first is well
    // formed, with zero elements, and so gives not found, while the second claims 5 bytes and has
    // 1. A handler that stored elements while still reading them would damage contact 1 there.
    // Likewise the five-byte delete begins with the valid handle 1, which must not be acted on.
    const Case cases[] = {
        {"open without its byte", agent::cmd::kOpenContacts, {}, agent::status::kMalformed},
        {"accounts with a payload", agent::cmd::kReadAccounts, {1}, agent::status::kMalformed},
        {"groups with three bytes", agent::cmd::kReadGroups, {0, 0, 0}, agent::status::kMalformed},
        {"read with a short handle", agent::cmd::kReadContact, {0, 0, 1}, agent::status::kMalformed},
        {"add whose count disagrees", agent::cmd::kAddContact, {0, 1}, agent::status::kMalformed},
        {"add with an element past the end", agent::cmd::kAddContact, {0, 1, 0, 0, 0, 0, 0x07, 0, 0, 0, 0, 9, 'x'},
            agent::status::kMalformed},
        {"modify cut inside the handle", agent::cmd::kModifyContact, {0, 0}, agent::status::kMalformed},
        {"modify of a missing contact", agent::cmd::kModifyContact, {0, 0, 0, 7, 0, 0}, agent::status::kNotFound},
        {"modify that runs past the end", agent::cmd::kModifyContact,
            {0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0x07, 0, 0, 0, 0, 5, 'Z'}, agent::status::kMalformed},
        {"delete of a missing contact", agent::cmd::kDeleteContact, {0, 0, 0, 7}, agent::status::kNotFound},
        {"delete with five bytes", agent::cmd::kDeleteContact, {0, 0, 0, 1, 0}, agent::status::kMalformed},
        {"command of no family", 9999, {}, agent::status::kUnknownCommand},
    };
    // All cases run against the same image, so the state is checked after each one and a change is
    // reported under the case that caused it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.command, c.payload).status, c.status);
        ASSERT_TRUE(m_image->contact(1));
        EXPECT_EQ(m_image->contact(1)->fields, before);
        // Comparing contact 1 alone would miss a refused add that still left a second contact
        // behind.
        EXPECT_EQ(m_image->contactHandles()->size(), 1u);
    }
}

TEST_F(ContactsHandlerTest, DeviceCommandsServeTheImage)
{
    agent::DeviceInfo info;
    info.brand = "B";
    info.manufacturer = "M";
    info.model = "Mo";
    info.systemVersion = "13";
    info.deviceId = "42";
    info.agentVersion = "1.0";
    info.versionNumber = 6;
    info.number2 = 1;
    info.versionCode = 14;
    info.batteryLevel = 55;
    info.charging = true;
    info.signalDbm = -80;
    // A whole number of blocks, so the storage reply below can be worked out by hand: exactly 1000
    // blocks in total.
    info.internalTotal = 1000 * agent::kBlockSize;
    info.appCode = 1;
    info.appData = 2;
    info.appCache = 3;
    // This is 2 to the power of 32, one more than a u32 can hold, so the reply shows whether the
    // sizes are really sent as 64 bits.
    info.appExternal = 0x100000000ull;
    ASSERT_TRUE(m_image->setDeviceInfo(info));
    agent::DeviceHandler device;
    // The fixture's run() is bound to the contacts handler, so the device commands need a sender
    // of their own. It works on the same image, where the info was just stored.
    auto ask = [&](std::uint16_t command, Bytes payload = {}) {
        agent::Request request;
        request.command = command;
        request.payload = std::move(payload);
        return device.handle(request, *m_image);
    };

    EXPECT_EQ(ask(agent::cmd::kDeviceInfo).payload,
        (Bytes{
            0x00, 0x01, 'B', 0x00, 0x01, 'M', 0x00, 0x02, 'M', 'o', 0x00, 0x02, '1', '3', 0x00, 0x02, '4', '2',
            // brand, manufacturer, model, system version, device id
            0x00, 0x06, // agent version number
            0x00, 0x01, // number 2
            0x00, 0x00, 0x00, 0x0E, // agent version code 14
            0x00, 0x03, '1', '.', '0', // agent version
        }));
    EXPECT_EQ(ask(agent::cmd::kBattery).payload, (Bytes{0, 0, 0, 55, 0, 0, 0, 1})); // level, charging
    // The level is sent as a signed 32-bit number in two's complement, whose last byte is 256 - 80
    // = 176, or 0xB0.
    EXPECT_EQ(ask(agent::cmd::kSignal).payload, (Bytes{0xFF, 0xFF, 0xFF, 0xB0})); // -80 dBm
    EXPECT_EQ(ask(agent::cmd::kAppSizes, {0, 0}).payload,
        (Bytes{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0}));

    EXPECT_EQ(ask(agent::cmd::kMediaFolder, {0, 30}).payload,
        (Bytes{0x00, 0x1E, 0x00, 0x06, '/', 'M', 'u', 's', 'i', 'c'})); // kind, then the path
    EXPECT_EQ(ask(agent::cmd::kMediaFolder, {0, 11}).payload.size(), 2u + 2u + 12u);
    // Kind 12 is a complete request that is refused with status 7, whereas the single byte on the
    // next line cannot make up the u16 kind and is malformed.
    EXPECT_EQ(ask(agent::cmd::kMediaFolder, {0, 12}).status, 7);
    EXPECT_EQ(ask(agent::cmd::kMediaFolder, {0}).status, agent::status::kMalformed);

    const auto extended = ask(agent::cmd::kExtendedInfo);
    agent::Reader reader(extended.payload);
    const std::uint16_t count = reader.u16();
    EXPECT_EQ(count, 13 + 10); // and one entry for each image, melody, video and file-type capability
    // Skips through the entries: a u16, then a u16 length and that many bytes. Reaching exactly
    // the end afterwards proves that the count and the lengths agree with the payload.
    for (int i = 0; i < count; ++i) {
        reader.u16();
        reader.bytes(reader.u16());
    }
    EXPECT_TRUE(reader.atEnd());

    const auto internal = ask(agent::cmd::kStorageStats, {0});
    // The first element is 13 bytes: a state byte and three u32 values. The 6 used bytes are 1 + 2
    // + 3 from the app sizes; the external size is not among them. 4096000 - 6 bytes make 999
    // whole blocks, the started one being left out.
    const Bytes expected = {
        0x00, 0x04, // four elements
        0x00, 0x40, 0x00, 0x0D, 0x01, 0x00, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x03, 0xE7, 0x00, 0x00, 0x10, 0x00,
        // type 64: state 1, 1000 blocks, 999 free (the applications' 6 bytes
        // are used space, and free space is given in whole blocks), block size 4096
        0x00, 0x41, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, // type 65: bytes of pictures
        0x00, 0x42, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, // type 66: of videos
        0x00, 0x43, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, // type 67: of music
    };
    EXPECT_EQ(internal.payload, expected);
    // No memory card: still answered, state 0, longer than the 14 bytes the PC needs.
    const auto external = ask(agent::cmd::kStorageStats, {16});
    EXPECT_EQ(external.status, 0);
    EXPECT_GT(external.payload.size(), 14u);
    // Offset 6 is the state byte, after the u16 count and the first element's u16 type and u16
    // length.
    EXPECT_EQ(external.payload[6], 0);
    // Selectors 0 and 16 are answered, the latter even without a card, but 3 names no storage.
    EXPECT_EQ(ask(agent::cmd::kStorageStats, {3}).status, agent::status::kNotFound);

    // Pictures, videos and music counted by kind anywhere in the storage;
    // other files only take room.
    const std::pair<const char*, std::size_t> files[] = {{"DCIM/Camera/a.jpg", 100}, {"Pictures/b.PNG", 20},
        {"Movies/c.mp4", 300}, {"Music/x/d.mp3", 4000}, {"Download/e.txt", 50000}};
    // The upper-case "b.PNG" checks that the ending is matched without regard to case.
    for (const auto& [name, size] : files) {
        const auto path = m_image->storageFolder() / name;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream is closed at the end of the statement, so the bytes are on disk
        // before the storage is counted.
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    }
    // The files were written straight to disk, not through the image, and the storage was already
    // asked about above. This call has to come before the next request so that the new files are
    // counted.
    m_image->forgetStorageUsed();
    const auto withMedia = ask(agent::cmd::kStorageStats, {0});
    ASSERT_EQ(withMedia.payload.size(), expected.size());
    // The last 36 bytes are the three media elements of 2 + 2 + 8 bytes. The first element is left
    // out of the comparison because its free space also depends on the new files.
    const Bytes media(withMedia.payload.end() - 36, withMedia.payload.end());
    // 0x012C is 300 and 0x0FA0 is 4000. The 50000 bytes of the text file appear in none of the
    // three sums.
    EXPECT_EQ(media,
        (Bytes{0x00, 0x41, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 120, // pictures: 100 + 20
            0x00, 0x42, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0x01, 0x2C, // videos: 300
            0x00, 0x43, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0x0F, 0xA0})); // music: 4000
    // Without the byte that selects the storage the request is malformed; internal storage is not
    // assumed.
    EXPECT_EQ(ask(agent::cmd::kStorageStats, {}).status, agent::status::kMalformed);
}
