// Online content without the network: the providers' query, the service's
// reply taken as advice only (hostile replies change nothing), the deny page
// and the checks a "vxvd-music" download link must pass.
#include "modules/Tunewick/online/OnlineContent.h"

#include <gtest/gtest.h>

namespace tunewick {
namespace {

// The order counts, since the tests below pick entries by index. The addresses cover one without a
// scheme, one with plain http, an empty one, and one whose query holds characters that XML must
// escape. Each provider starts neither allowed nor answered.
std::vector<ContentProvider> fourProviders()
{
    return {
        {u"a", u"A", u"music.example.org/store", false, false},
        {u"b", u"B", u"http://plain.example.org", false, false},
        {u"c", u"C", u"", false, false},
        {u"d", u"D", u"https://x.example.org/?q=\"<&>\"", false, false},
    };
}

TEST(OnlineContent, TheQueryNamesEachProviderOnceEscaped)
{
    auto providers = fourProviders();
    // The list is changed by this call as well as read: the address with its scheme added is
    // written back, as checked below. The provider with the empty address gets no item, so four
    // providers give three.
    const std::string query = BuildProviderQuery(providers, "pc.verdigo", "cp.verdigo", 1700000000);
    EXPECT_EQ(query,
        "<iq from=\"pc.verdigo\" to=\"cp.verdigo\" id=\"1700000000\" type=\"get\"><query "
        "xmlns=\"cp:provider\"><method name=\"get:mainlist\"><music version=\"0.1\" region=\"cn\" "
        "language=\"zh-cn\"><item key=\"https://music.example.org/store\"/><item "
        "key=\"http://plain.example.org\"/><item key=\"https://x.example.org/?q=&quot;&lt;&amp;&gt;&quot;\"/>"
        "</music></method></query></iq>");
    // A scheme is added where there was none, and kept where there was one.
    EXPECT_EQ(providers[0].url, u"https://music.example.org/store");
    EXPECT_EQ(providers[1].url, u"http://plain.example.org");
    // Without a single usable address the result is an empty string, not a query with an empty
    // list.
    std::vector<ContentProvider> none{{u"a", u"A", u"", false, false}};
    EXPECT_EQ(BuildProviderQuery(none, "f", "t", 1), "");
    // Both ends of the range are accepted; the value one above the upper end and 0x800000 below
    // the lower end are not.
    EXPECT_TRUE(IsProviderKind(0x1000000));
    EXPECT_TRUE(IsProviderKind(0x8000000));
    EXPECT_FALSE(IsProviderKind(0x8000001));
    EXPECT_FALSE(IsProviderKind(0x800000));
}

TEST(OnlineContent, TheReplyMarksProvidersAndNothingElse)
{
    // The first key differs from the provider's address in letter case only and must still match.
    // An item without a type allows its provider. An unknown address and an item without a key are
    // passed over without spoiling the reply.
    const std::string good = "<iq type=\"result\"><query><method name=\"get:mainlist\"><music>"
                             "<item key=\"HTTPS://MUSIC.example.org/store\" type=\"BlackList\"/>"
                             "<item key=\"http://plain.example.org\"/>"
                             "<item key=\"https://unknown.example.org\"/><item/>"
                             "</music></method></query></iq>";
    auto providers = fourProviders();
    // Called for its effect on the list: "music.example.org/store" must become an https address
    // first, or the first key of the reply would not match it.
    BuildProviderQuery(providers, "f", "t", 1);
    providers.push_back({u"e", u"E", u"http://plain.example.org", false, false}); // same address twice
    ASSERT_TRUE(ReadProviderReply(good, providers));
    EXPECT_TRUE(providers[0].answered);
    EXPECT_FALSE(providers[0].allowed);
    EXPECT_TRUE(providers[1].answered);
    EXPECT_TRUE(providers[1].allowed);
    // The reply does not name this provider, so it stays unanswered.
    EXPECT_FALSE(providers[3].answered);
    EXPECT_FALSE(providers[4].answered); // only the first of the two
    EXPECT_EQ(providers.size(), 5u);
    EXPECT_EQ(providers[1].url, u"http://plain.example.org"); // advice only: addresses stay ours

    // Apart from the plain garbage and the reply without music, each entry carries an address that
    // a good reply would match, so the refusal comes from its single flaw: the iq type, the method
    // name, or the entity declaration.
    const struct
    {
        const char* name;
        std::string reply;
    } hostile[] = {
        {"not xml", "garbage"},
        {"error",
            "<iq type=\"error\"><method name=\"get:mainlist\"><music><item key=\"http://plain.example.org\"/>"
            "</music></method></iq>"},
        {"detail",
            "<iq type=\"result\"><method name=\"get:detail\"><music><item key=\"http://plain.example.org\"/>"
            "</music></method></iq>"},
        {"no music", "<iq type=\"result\"><method name=\"get:mainlist\"/></iq>"},
        {"entity",
            "<!DOCTYPE iq [<!ENTITY x \"http://plain.example.org\">]><iq type=\"result\"><method "
            "name=\"get:mainlist\"><music><item key=\"&x;\"/></music></method></iq>"},
    };
    for (const auto& c : hostile) {
        SCOPED_TRACE(c.name);
        // A new list for each case keeps marks from one reply out of the next check.
        auto fresh = fourProviders();
        BuildProviderQuery(fresh, "f", "t", 1);
        EXPECT_FALSE(ReadProviderReply(c.reply, fresh));
        for (const auto& provider : fresh)
            EXPECT_FALSE(provider.answered);
    }
}

TEST(OnlineContent, TheDenyPageEscapesItsText)
{
    EXPECT_EQ(MakeDenyPage(u"Please try connecting to network later."),
        "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\"><title>Deny page"
        "</title></head><body>Please try connecting to network later.</body></html>\n");
    EXPECT_NE(MakeDenyPage(u"<script>x</script>").find("&lt;script&gt;"), std::string::npos);
}

TEST(OnlineContent, DownloadLinksMustBeHttpsToAnAllowedProviderAndNameMusic)
{
    auto providers = fourProviders();
    BuildProviderQuery(providers, "f", "t", 1);
    // The answered flag stays false here and the first links still pass, so the link check goes by
    // the allowed flag.
    providers[0].allowed = true; // music.example.org
    providers[1].allowed = false; // plain.example.org: answered blocked
    // The file name is the last path segment after percent decoding, without query or fragment:
    // "Song%20One.mp3" gives "Song One.mp3". Port 443 counts as the https default. In the link
    // with "@" the host is what follows that sign. Decoding "%2e%2e" gives "..", which is no file
    // name.
    const struct
    {
        std::u16string link;
        const char16_t* name; // null: refused
    } cases[] = {
        {u"vxvd-music:https://music.example.org/get/Song%20One.mp3", u"Song One.mp3"},
        {u"VXVD-MUSIC:https://MUSIC.example.org:443/a/b.OGG?token=1#x", u"b.OGG"},
        {u"vxvd-music:http://music.example.org/a.mp3", nullptr}, // not https
        {u"vxvd-music:https://plain.example.org/a.mp3", nullptr}, // provider not allowed
        {u"vxvd-music:https://evil.example.net/a.mp3", nullptr},
        {u"vxvd-music:https://music.example.org@evil.example.net/a.mp3", nullptr},
        {u"vxvd-music:https://music.example.org/a/..%2F..%2Fx.mp3", nullptr}, // an encoded separator
        {u"vxvd-music:https://music.example.org/a/%2e%2e", nullptr},
        {u"vxvd-music:https://music.example.org/a/run.sh", nullptr}, // not music
        {u"vxvd-music:https://music.example.org/a/song.mp3.exe", nullptr},
        {u"vxvd-music:https://music.example.org/", nullptr},
        {u"vxvd-music:https://music.example.org/a%00.mp3", nullptr},
        {u"vxvd-music:https://music.example.org/a b.mp3", nullptr},
        {u"vxvd-video:https://music.example.org/a.mp3", nullptr}, // another scheme
        {u"", nullptr},
    };
    for (const auto& c : cases) {
        // Narrowing each UTF-16 unit to a char loses nothing, as the links are plain ASCII.
        SCOPED_TRACE(std::string(c.link.begin(), c.link.end()));
        std::string why;
        const auto link = CheckMusicLink(c.link, providers, &why);
        // A refusal must also leave a reason in the string passed in.
        EXPECT_EQ(link.has_value(), c.name != nullptr);
        if (link)
            EXPECT_EQ(link->fileName, c.name);
        else
            EXPECT_FALSE(why.empty());
    }
    EXPECT_EQ(ProviderMusicFolder("/home/u/Documents", u"prov1"),
        std::filesystem::path("/home/u/Documents/My Music/Verdigo/Music/prov1"));
    // The provider's name has to be a single real folder name. Anything that is empty, holds a
    // separator or points at a folder relative to the root yields an empty path, which callers can
    // test for.
    for (const char16_t* bad : {u"", u"..", u"a/b", u"a\\b", u"."})
        EXPECT_TRUE(ProviderMusicFolder("/d", bad).empty());
}

} // namespace
} // namespace tunewick
