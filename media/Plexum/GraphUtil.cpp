/*
 * Assembles GStreamer pipelines piece by piece and reports through HRESULT codes. Elements are
 * made from a class id or a long name, their free pads are found or requested, and pads are linked
 * directly or through a raw-data converter. Linking two elements finds a free source pad on the
 * first and hands it to the pad-to-element step, which picks the input on the second. Elements and
 * pads handed back carry a reference that the caller must drop, separate from the one the bin or
 * element holds.
 */
#include "media/Plexum/GraphUtil.h"
#include "media/Plexum/ElementTable.h"

#include <strings.h>

#include <cstring>

namespace Plexum::detail {

const char* const kSubtypeAvi = "{E436EB88-524F-11CE-9F53-0020AF0BA770}";

namespace {

constexpr HRESULT kClassNotRegistered = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT kCannotConnect = static_cast<HRESULT>(0x80040217u);

// Drops the reference the caller's variable still holds before it is reused. Functions that begin
// with this therefore need *out to be null or an owned reference on entry, not an uninitialised
// pointer.
void release(GstElement** out)
{
    if (out && *out) {
        gst_object_unref(*out);
        *out = nullptr;
    }
}

} // namespace

HRESULT AddFilterByClsid(GstElement* bin, const GUID& clsid, const char* name, GstElement** out)
{
    if (!bin || !GST_IS_BIN(bin) || !out)
        return kE_POINTER;
    release(out);
    const ElementEntry* entry = filterEntry(clsid);
    // An id without a table entry and an element whose plug-in is not installed end alike, as
    // class not registered.
    GstElement* element = entry ? gst_element_factory_make(entry->element, name) : nullptr;
    if (!element)
        return kClassNotRegistered;
    // The bin takes over the floating reference of the new element, so the pointer handed to the
    // caller needs a reference of its own.
    if (!gst_bin_add(GST_BIN(bin), element)) {
        gst_object_unref(gst_object_ref_sink(element));
        return kE_FAIL;
    }
    *out = GST_ELEMENT(gst_object_ref(element));
    return kS_OK;
}

// Appends to out without clearing it, so results for several elements can be gathered in one
// vector.
HRESULT CollectUnconnectedPins(GstElement* element, GstPadDirection direction, std::vector<GstPad*>& out)
{
    if (!element)
        return kE_POINTER;
    GstIterator* pads = gst_element_iterate_pads(element);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
        auto* pad = GST_PAD(g_value_get_object(&item));
        // The iterator's value lets go of its pad at the reset below, so a pad that is kept needs
        // its own reference first.
        if (gst_pad_get_direction(pad) == direction && !gst_pad_is_linked(pad))
            out.push_back(GST_PAD(gst_object_ref(pad)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(pads);
    return kS_OK;
}

// Existing unlinked pads are preferred; only when none matches is a new one requested from the
// element's templates. Either way the caller owns the reference returned.
HRESULT FindUnconnectedPin(GstElement* element, GstPadDirection direction, const char* name, GstPad** out)
{
    if (!element || !out)
        return kE_POINTER;
    *out = nullptr;
    std::vector<GstPad*> pads;
    const HRESULT collected = CollectUnconnectedPins(element, direction, pads);
    if (collected != kS_OK)
        return collected;
    // The loop runs on after a match, because each pad that is not returned still holds a
    // reference to be dropped.
    for (GstPad* pad : pads) {
        gchar* padName = gst_pad_get_name(pad);
        // Four characters are compared, case aside, so "sink" matches "sink_0". A shorter name
        // must match in full, because its terminator is compared too: "src" matches "src" but not
        // "src_0".
        const bool named = !name || (padName && strncasecmp(padName, name, 4) == 0);
        g_free(padName);
        if (!*out && named)
            *out = pad;
        else
            gst_object_unref(pad);
    }
    if (!*out) {
        // A muxer or tee hands out its pads on request.
        GstElementClass* klass = GST_ELEMENT_GET_CLASS(element);
        // Templates are tried in their listed order until one yields a pad, so a refused request
        // moves on to the next. The name is compared with the template's own text, such as
        // "audio_%u", under the same four-character rule.
        for (GList* t = gst_element_class_get_pad_template_list(klass); t && !*out; t = t->next) {
            auto* templ = GST_PAD_TEMPLATE(t->data);
            if (GST_PAD_TEMPLATE_DIRECTION(templ) == direction && GST_PAD_TEMPLATE_PRESENCE(templ) == GST_PAD_REQUEST
                && (!name || strncasecmp(GST_PAD_TEMPLATE_NAME_TEMPLATE(templ), name, 4) == 0))
                *out = gst_element_request_pad(element, templ, nullptr, nullptr);
        }
    }
    return *out ? kS_OK : kE_FAIL;
}

HRESULT ConnectPinToFilter(GstElement* bin, GstPad* output, GstElement* downstream)
{
    if (!bin || !output || !downstream)
        return kE_POINTER;
    // An input that takes what the output gives (a muxer's requested pad of
    // the right kind), else the first free one.
    GstPad* input = gst_element_get_compatible_pad(downstream, output, nullptr);
    // The fallback input may have formats that do not agree with the output; the converters below
    // exist for that case.
    if (!input) {
        const HRESULT found = FindUnconnectedPin(downstream, GST_PAD_SINK, nullptr, &input);
        if (found != kS_OK)
            return found;
    }
    HRESULT result = gst_pad_link(output, input) == GST_PAD_LINK_OK ? kS_OK : kCannotConnect;
    if (result != kS_OK) {
        // Through a converter for each kind of raw data, as an intelligent connect would.
        GstElement* upstream = gst_pad_get_parent_element(output);
        // Each converter is tried between output and input and kept only if both links hold. For
        // raw audio, videoconvert already refuses the first link, and audioconvert gets its turn.
        for (const char* converter : {"videoconvert", "audioconvert"}) {
            GstElement* element = gst_element_factory_make(converter, nullptr);
            if (!element)
                continue;
            // Added before linking, since pads can be linked only when their elements share a
            // parent bin.
            gst_bin_add(GST_BIN(bin), element);
            GstPad* in = gst_element_get_static_pad(element, "sink");
            GstPad* out = gst_element_get_static_pad(element, "src");
            const bool linked
                = gst_pad_link(output, in) == GST_PAD_LINK_OK && gst_pad_link(out, input) == GST_PAD_LINK_OK;
            gst_object_unref(in);
            gst_object_unref(out);
            if (linked) {
                result = kS_OK;
                break;
            }
            // The first half may have linked although the second did not. Left linked, the output
            // would refuse the next converter.
            gst_pad_unlink(output, in);
            // An element must be in the NULL state before its last reference goes, and removal
            // from the bin drops that reference.
            gst_element_set_state(element, GST_STATE_NULL);
            gst_bin_remove(GST_BIN(bin), element);
        }
        if (upstream)
            gst_object_unref(upstream);
    }
    gst_object_unref(input);
    return result;
}

HRESULT ConnectFilters(GstElement* bin, GstElement* upstream, GstElement* downstream)
{
    if (!bin || !upstream || !downstream)
        return kE_POINTER;
    GstPad* output = nullptr;
    // With no name given, any free source pad will do, and a tee is asked for a new one.
    const HRESULT found = FindUnconnectedPin(upstream, GST_PAD_SRC, nullptr, &output);
    if (found != kS_OK)
        return found;
    const HRESULT result = ConnectPinToFilter(bin, output, downstream);
    gst_object_unref(output);
    return result;
}

HRESULT AddMuxAndWriter(GstElement* bin, const GUID& kind, const char* fileName, GstElement** mux)
{
    if (!bin || !mux)
        return kE_POINTER;
    // A reference still held in *mux is dropped even when the kind turns out to be unknown.
    release(mux);
    const char* factory = nullptr;
    const char* name = nullptr;
    if (kind == GuidFromText(kSubtypeAvi)) {
        factory = "avimux";
        name = "AVI Mux";
    } else if (kind == GuidFromText("{7E523F47-AB33-46A2-8D15-A12EC0467D2C}")) {
        factory = "mp4mux";
        name = "MP4 Mux";
    } else {
        return kInvalidFileFormat;
    }
    GstElement* muxer = gst_element_factory_make(factory, name);
    GstElement* writer = gst_element_factory_make("filesink", "File Writer");
    if (!muxer || !writer || !fileName) {
        // Both elements are still floating here and belong to no bin, so the reference is sunk and
        // then dropped to destroy whichever was made.
        if (muxer)
            gst_object_unref(gst_object_ref_sink(muxer));
        if (writer)
            gst_object_unref(gst_object_ref_sink(writer));
        return kE_FAIL;
    }
    g_object_set(writer, "location", fileName, nullptr);
    // Both go into the bin before they are linked, and the bin owns them from here. Taking them
    // out again after a failed link therefore frees them.
    gst_bin_add_many(GST_BIN(bin), muxer, writer, nullptr);
    if (!gst_element_link(muxer, writer)) {
        gst_bin_remove_many(GST_BIN(bin), muxer, writer, nullptr);
        return kCannotConnect;
    }
    *mux = GST_ELEMENT(gst_object_ref(muxer));
    return kS_OK;
}

// Success does not mean a match: callers must test *out, which stays null for a null category or
// name as well.
HRESULT FindFilterByFriendlyName(const char* category, const char* name, GstElement** out)
{
    if (!out)
        return kE_POINTER;
    *out = nullptr;
    if (!category || !name)
        return kS_OK;
    GList* factories = gst_registry_get_feature_list(gst_registry_get(), GST_TYPE_ELEMENT_FACTORY);
    for (GList* item = factories; item && !*out; item = item->next) {
        auto* factory = GST_ELEMENT_FACTORY(item->data);
        const char* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
        const char* longName = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_LONGNAME);
        // The category is a case-sensitive part of the class text, so "Encoder/Audio" is found in
        // "Codec/Encoder/Audio". If a matching factory cannot create its element, the search goes
        // on.
        if (klass && longName && std::strstr(klass, category) && strcasecmp(longName, name) == 0)
            *out = gst_element_factory_create(factory, nullptr);
    }
    gst_plugin_feature_list_free(factories);
    // A newly created element has a floating reference; sinking it makes it a full one owned by
    // the caller.
    if (*out)
        gst_object_ref_sink(*out);
    return kS_OK;
}

} // namespace Plexum::detail
