/*
 * Exercises the helpers that make GStreamer elements by class id or long name, find their free
 * pads and link them into a pipeline. The pipelines are built but not started here, so the tests
 * look at structure: result codes, child counts, names and links. Elements and pads that a helper
 * hands out carry a reference, which the test drops when it is done with them.
 */
#include "media/Plexum/GraphUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace Plexum::detail {
namespace {

struct Bin
{
    GstElement* bin = nullptr;
    // A new pipeline has a floating reference; sinking it makes this object the owner, and the
    // destructor's unref then frees the pipeline with its children.
    Bin() { bin = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))); }
    ~Bin() { gst_object_unref(bin); }
    int children() const { return static_cast<int>(GST_BIN_NUMCHILDREN(bin)); }
};

std::string nameOf(GstObject* object)
{
    // GStreamer returns a copy of the name, which has to be freed here, or null for an object
    // without one.
    gchar* name = gst_object_get_name(object);
    std::string text = name ? name : "";
    g_free(name);
    return text;
}

TEST(PlexumGraphUtil, ElementsByClassId)
{
    Bin graph;
    GstElement* encoder = nullptr;
    EXPECT_EQ(
        AddFilterByClsid(graph.bin, GuidFromText("{79610717-D3E9-479B-8C9C-06EC9339B3F8}"), "H263 Encoder", &encoder),
        kS_OK);
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(nameOf(GST_OBJECT(encoder)), "H263 Encoder");
    // Drops the caller's reference only. The bin holds its own, which is why one child is still
    // counted at the end.
    gst_object_unref(encoder);
    GstElement* none = nullptr;
    EXPECT_EQ(AddFilterByClsid(graph.bin, GuidFromText("{00000000-0000-0000-0000-000000000059}"), "x", &none),
        static_cast<HRESULT>(0x80040154u));
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(graph.children(), 1);
    EXPECT_EQ(AddFilterByClsid(nullptr, GUID{}, "x", &none), kE_POINTER);
}

TEST(PlexumGraphUtil, FreePadsByTheirFirstFourLetters)
{
    GstElement* tee = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("tee", nullptr)));
    GstPad* pad = nullptr;
    // A tee's outputs are "src_0" and on: "Source" does not agree in its first four letters.
    EXPECT_EQ(FindUnconnectedPin(tee, GST_PAD_SRC, "Source", &pad), kE_FAIL);
    // A tee has no source pad until one is requested, so this search makes one. It is therefore
    // released to the tee before its reference is dropped.
    EXPECT_EQ(FindUnconnectedPin(tee, GST_PAD_SRC, "src_", &pad), kS_OK);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(nameOf(GST_OBJECT(pad)).substr(0, 4), "src_");
    gst_element_release_request_pad(tee, pad);
    gst_object_unref(pad);
    std::vector<GstPad*> pads;
    EXPECT_EQ(CollectUnconnectedPins(tee, GST_PAD_SINK, pads), kS_OK);
    ASSERT_EQ(pads.size(), 1u);
    gst_object_unref(pads[0]);
    gst_object_unref(tee);
}

TEST(PlexumGraphUtil, MuxerAndWriterAndConnections)
{
    Bin graph;
    GstElement* mux = nullptr;
    // A class id that names no known file format is refused before any element enters the bin,
    // hence the zero children.
    EXPECT_EQ(AddMuxAndWriter(graph.bin, GuidFromText("{00000000-0000-0000-0000-000000000001}"), "/tmp/x", &mux),
        kInvalidFileFormat);
    EXPECT_EQ(graph.children(), 0);
    // The file is not created: a file sink opens its target when it starts, and this pipeline is
    // not started.
    ASSERT_EQ(AddMuxAndWriter(graph.bin, GuidFromText(kSubtypeAvi), "/tmp/plexum-unused.avi", &mux), kS_OK);
    EXPECT_EQ(nameOf(GST_OBJECT(mux)), "AVI Mux");
    GstElement* writer = gst_bin_get_by_name(GST_BIN(graph.bin), "File Writer");
    ASSERT_NE(writer, nullptr);
    GstPad* writerInput = gst_element_get_static_pad(writer, "sink");
    EXPECT_TRUE(gst_pad_is_linked(writerInput));
    gst_object_unref(writerInput);
    gst_object_unref(writer);

    // A raw source into a JPEG encoder, then into the muxer's requested pad.
    GstElement* source = gst_element_factory_make("videotestsrc", nullptr);
    // The bin takes over the floating reference, so source is not unreferenced at the end as jpeg
    // and mux are.
    gst_bin_add(GST_BIN(graph.bin), source);
    GstElement* jpeg = nullptr;
    ASSERT_EQ(
        AddFilterByClsid(graph.bin, GuidFromText("{B80AB0A0-7416-11D2-9EEB-006008039E37}"), "MJPEG Encoder", &jpeg),
        kS_OK);
    EXPECT_EQ(ConnectFilters(graph.bin, source, jpeg), kS_OK);
    EXPECT_EQ(ConnectFilters(graph.bin, jpeg, mux), kS_OK);
    EXPECT_EQ(ConnectFilters(graph.bin, nullptr, mux), kE_POINTER);
    gst_object_unref(jpeg);
    gst_object_unref(mux);
}

TEST(PlexumGraphUtil, ElementsOfAKindByLongNameCaseAside)
{
    GstElement* found = nullptr;
    EXPECT_EQ(FindFilterByFriendlyName("Encoder/Audio", "adpcm ENCODER", &found), kS_OK);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(gst_element_get_factory(found)))), "adpcmenc");
    gst_object_unref(found);
    // Finding nothing still counts as success, so a caller has to look at the pointer. Here found
    // holds the released element from above, and the call must overwrite it with null.
    EXPECT_EQ(FindFilterByFriendlyName("Encoder/Audio", "no such thing", &found), kS_OK);
    EXPECT_EQ(found, nullptr);
}

} // namespace
} // namespace Plexum::detail
