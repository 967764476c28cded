// The XML reader: the tree it builds (self-closed tags, text, attributes,
// entities) and the documents it refuses without crashing.
#include "compat/commonry/XmlDoc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

TEST(XmlDoc, BuildsTheTreeWithSelfClosedTagsTextAndAttributes)
{
    CXMLDoc doc;
    ASSERT_TRUE(doc.LoadBuffer("<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//A//DTD PLIST 1.0//EN\" "
                               "\"http://127.0.0.1/none.dtd\">\n<plist version=\"1.0\"><dict><key>A &amp; B</key>"
                               "<true/><key>c</key><false></false><string>x&#38;y &lt;\xc3\xa9&gt;</string>"
                               "</dict></plist>"))
        << doc.ErrorText();
    ASSERT_EQ(doc.Nodes().size(), 1u);
    const _xml_element& plist = *doc.Nodes()[0];
    EXPECT_EQ(plist.tag, u"plist");
    ASSERT_NE(plist.FindAttrValue(u"version"), nullptr);
    EXPECT_EQ(*plist.FindAttrValue(u"version"), u"1.0");
    EXPECT_EQ(plist.FindAttrValue(u"missing"), nullptr);

    const _xml_element* dict = plist.FindChild(u"dict");
    ASSERT_NE(dict, nullptr);
    // In order: key, true/, key, false, string. The indexes below depend on this, and on no text
    // node being counted between the tags.
    ASSERT_EQ(dict->children.size(), 5u);
    EXPECT_EQ(dict->children[0]->text, u"A & B");
    EXPECT_EQ(dict->children[1]->tag, u"true/"); // self-closed keeps its slash
    EXPECT_EQ(dict->children[3]->tag, u"false"); // an open-close pair does not
    // The source is x&#38;y &lt;, two UTF-8 bytes, &gt;. The numeric and the named references are
    // decoded, and the bytes C3 A9 become the single unit 00E9.
    EXPECT_EQ(dict->children[4]->text, u"x&y <\u00e9>");
    // FindChild takes the element itself first, then depth first.
    EXPECT_EQ(plist.FindChild(u"plist"), &plist);
    // The result points into the tree, which owns the element, so it is valid only as long as the
    // document keeps that tree.
    EXPECT_EQ(plist.FindChild(u"string"), dict->children[4].get());
    EXPECT_EQ(plist.FindChild(u"real"), nullptr);
}

TEST(XmlDoc, RefusesHostileDocumentsWithAReason)
{
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "<a>";
    // a is 10 characters, b is 10 times a, or 100, c is 8 times b, or 800, and the body uses c
    // four times: 3200 characters. Even this modest expansion must be refused.
    const std::string laughs
        = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">"
          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
          "<l>&c;&c;&c;&c;</l>";
    // The entity names a local file, and the load has to fail instead of putting that file's
    // content into the text.
    const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                 "<l>&x;</l>";
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"text only", "just text"},
        {"unclosed", "<plist><dict>"},
        {"mismatched", "<a><b></a></b>"},
        {"bad escape", "<a>&bogus;</a>"},
        {"unknown entity under an outside DTD", "<!DOCTYPE a SYSTEM \"http://127.0.0.1/a.dtd\"><a>&bogus;</a>"},
        {"bad character reference", "<a>&#xFFFFFFFF;</a>"},
        {"deep nesting", deep},
        {"entity expansion", laughs},
        {"external entity", external},
        {"bad utf-8", "<a>\xff\xfe</a>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CXMLDoc doc;
        EXPECT_FALSE(doc.LoadBuffer(c.bytes));
        EXPECT_FALSE(doc.ErrorText().empty());
        // A refused document leaves no partial tree, even where elements were opened before the
        // error, as in "unclosed".
        EXPECT_TRUE(doc.Nodes().empty());
    }
    // Nesting just inside the bound is read, and a later good load clears the error.
    std::string inside;
    // Exactly kMaxDepth open elements are accepted, so the bound itself is still allowed.
    for (int i = 0; i < CXMLDoc::kMaxDepth; ++i)
        inside += "<a>";
    for (int i = 0; i < CXMLDoc::kMaxDepth; ++i)
        inside += "</a>";
    CXMLDoc doc;
    // The failure comes first on the same object, so the empty error text below shows that the
    // good load cleared it.
    EXPECT_FALSE(doc.LoadBuffer("<a>"));
    EXPECT_TRUE(doc.LoadBuffer(inside)) << doc.ErrorText();
    EXPECT_TRUE(doc.ErrorText().empty());
}

TEST(XmlDoc, LoadsAFileAndSaysWhenItCannot)
{
    // VERDIGO_ROOT must be set, since a path cannot be made from a null pointer, and the folder it
    // names must exist and be writable.
    const std::filesystem::path folder = std::getenv("VERDIGO_ROOT");
    const auto path = folder / "doc.xml";
    std::ofstream(path) << "<iq type=\"result\"><method name=\"get:mainlist\"/></iq>";
    CXMLDoc doc;
    ASSERT_TRUE(doc.LoadFile(path));
    // The element is self-closed in the file, so it is looked up with its slash.
    const _xml_element* method = doc.Nodes()[0]->FindChild(u"method/");
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(*method->FindAttrValue(u"name"), u"get:mainlist");
    // The failed load also empties the tree read before, so method must not be used from here on.
    EXPECT_FALSE(doc.LoadFile(folder / "missing.xml"));
    EXPECT_TRUE(doc.Nodes().empty());
    EXPECT_EQ(CXMLDoc::EscapeEncode(u"<a href=\"x\">&'"), u"&lt;a href=&quot;x&quot;&gt;&amp;&apos;");
}

TEST(XmlDoc, ElementsTakenAsTheyEndLeaveTheTreeAtOnce)
{
    // The list gets one head, 5000 pairs of key and item, and one tail.
    std::string text = "<list><head>h</head>";
    for (int i = 0; i < 5000; ++i)
        text += "<key>" + std::to_string(i) + "</key><item><v>" + std::to_string(i) + "</v></item>";
    text += "<tail/></list>";
    CXMLDoc doc;
    std::size_t taken = 0;
    std::size_t mostHeld = 0;
    // Called as an element ends, with the open elements from the outermost to the one ending. The
    // result is how many of its parent's last children to drop, itself included. Reading the
    // parent at size - 2 needs at least two open elements.
    const auto ended = [&](const std::vector<_xml_element*>& open) -> std::size_t {
        const _xml_element& element = *open.back();
        const _xml_element& parent = *open[open.size() - 2];
        // Measured before anything is dropped. When an item ends, the list holds the head, the key
        // and the item, so 3 is the most.
        mostHeld = std::max(mostHeld, parent.children.size());
        // Two open elements mean a direct child of the list. The v inside an item ends with three
        // open and is kept, so the item still has its value when it ends itself.
        if (open.size() != 2 || element.tag != u"item")
            return 0;
        // The item's own value is there, and the key before it.
        EXPECT_EQ(element.children.at(0)->text, parent.children.at(parent.children.size() - 2)->text);
        ++taken;
        return 2; // the item and its key
    };
    ASSERT_TRUE(doc.LoadBuffer(text, ended)) << doc.ErrorText();
    EXPECT_EQ(taken, 5000u);
    EXPECT_LE(mostHeld, 3u) << "the list never held more than the head, a key and its item";
    ASSERT_EQ(doc.Nodes().size(), 1u);
    // The head and the tail ended with a result of 0, so only they are left.
    ASSERT_EQ(doc.Nodes()[0]->children.size(), 2u);
    EXPECT_EQ(doc.Nodes()[0]->children[0]->tag, u"head");
    EXPECT_EQ(doc.Nodes()[0]->children[1]->tag, u"tail/");
    // Asked to drop more than there is, it drops what there is.
    ASSERT_TRUE(doc.LoadBuffer("<a><b/><c/></a>", [](const std::vector<_xml_element*>&) { return std::size_t{9}; }));
    // b is dropped as it ends, then c. Each time 9 is asked for while the parent holds one child.
    EXPECT_TRUE(doc.Nodes()[0]->children.empty());
}

} // namespace
