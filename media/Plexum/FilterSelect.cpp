/*
 * Keeps a process-wide list of exclusion criteria and applies it when a decoder asks whether to
 * plug an element. applySelection watches a bin for decoders, applySelectionToDecoder hooks their
 * autoplug-select signal, and the handler turns the offered factory into text fields and tests
 * them against the list. Callers and streaming threads share the list, so it is read and changed
 * under g_criteriaLock. GetMatchingFilterList describes installed factories through the same
 * describeFactory; its records go back through FreeMatchingFilterList.
 */
#include "media/Plexum/FilterSelect.h"
#include "media/Plexum/ElementTable.h"
#include "media/Plexum/FilterSelectInternal.h"
#include "media/Plexum/Runtime.h"

#include <gst/gst.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace Plexum {

namespace {

struct StoredCriterion
{
    std::string displayName;
    std::string friendlyName;
    std::string serverFile;
    std::string serverVersion;
    GUID clsid;
};

std::mutex g_criteriaLock;
std::vector<StoredCriterion>& criteria()
{
    // Allocated once and never freed, so no static destructor can take the list away from a
    // streaming thread still testing candidates at exit. Callers hold g_criteriaLock while they
    // use the reference.
    static auto* store = new std::vector<StoredCriterion>;
    return *store;
}

std::string upper(const char* text)
{
    std::string result = text ? text : "";
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 give where char is signed.
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

std::string versionText(const char* version)
{
    unsigned parts[4] = {0, 0, 0, 0};
    if (version)
        std::sscanf(version, "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
    return text;
}

std::string baseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Uses malloc because FreeMatchingFilterList releases the texts with free. Returns null when
// memory runs out.
char* duplicate(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

int autoplugSelect(GstElement*, GstPad*, GstCaps*, GstElementFactory* factory, gpointer)
{
    // GST_AUTOPLUG_SELECT_TRY 0, GST_AUTOPLUG_SELECT_SKIP 2.
    if (factory && detail::refusedByCriteria(detail::describeFactory(factory)))
        return 2;
    return 0;
}

void deepElementAdded(GstBin*, GstBin*, GstElement* element, gpointer)
{
    // The factory is borrowed from the element and is not unreferenced here.
    GstElementFactory* factory = gst_element_get_factory(element);
    const char* name = factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : nullptr;
    if (name && (std::strcmp(name, "decodebin") == 0 || std::strcmp(name, "uridecodebin") == 0))
        detail::applySelectionToDecoder(element);
}

} // namespace

namespace detail {

Candidate describeFactory(GstElementFactory* factory)
{
    Candidate candidate;
    if (!factory)
        return candidate;
    candidate.displayName = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
    if (const char* longName = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_LONGNAME))
        candidate.friendlyName = longName;
    // This call returns a reference, released below once the file name and version have been
    // copied out of the plugin.
    if (GstPlugin* plugin = gst_plugin_feature_get_plugin(GST_PLUGIN_FEATURE(factory))) {
        if (const char* file = gst_plugin_get_filename(plugin))
            candidate.serverPath = file;
        // A plugin without a file leaves both path and version empty, so a criterion that names
        // either cannot match it.
        if (!candidate.serverPath.empty())
            candidate.serverVersion = versionText(gst_plugin_get_version(plugin));
        gst_object_unref(plugin);
    }
    candidate.clsidText = GuidToText(clsidForFactory(candidate.displayName));
    return candidate;
}

bool refusedByCriteria(const Candidate& candidate)
{
    const GUID clsid = GuidFromText(candidate.clsidText.c_str());
    std::lock_guard lock(g_criteriaLock);
    for (const StoredCriterion& criterion : criteria()) {
        int tests = 0;
        bool match = true;
        if (!criterion.clsid.IsNull()) {
            tests = 1;
            // A different class id rules this criterion out at once, whatever its texts say.
            if (criterion.clsid != clsid)
                continue;
        }
        if (!criterion.friendlyName.empty()) {
            ++tests;
            // Names match as case-sensitive substrings: "mp3" is found in "mp3parse" but not in
            // "MP3 parser".
            match = candidate.friendlyName.find(criterion.friendlyName) != std::string::npos;
        }
        if (match && !criterion.displayName.empty()) {
            ++tests;
            match = candidate.displayName.find(criterion.displayName) != std::string::npos;
        }
        if (match && !criterion.serverFile.empty()) {
            ++tests;
            // The file name is compared whole and without regard to case, after the directories
            // are cut off: "/usr/lib/libabc.so" becomes "LIBABC.SO".
            match = upper(baseName(candidate.serverPath).c_str()) == criterion.serverFile;
        }
        if (match && !criterion.serverVersion.empty()) {
            ++tests;
            match = candidate.serverVersion == criterion.serverVersion;
        }
        // Without the count, a criterion with no field set would match every candidate and block
        // all decoding.
        if (tests > 0 && match)
            return true;
    }
    return false;
}

void applySelection(GstElement* bin)
{
    if (GST_IS_BIN(bin))
        g_signal_connect(bin, "deep-element-added", G_CALLBACK(deepElementAdded), nullptr);
}

void applySelectionToDecoder(GstElement* decoder)
{
    g_signal_connect(decoder, "autoplug-select", G_CALLBACK(autoplugSelect), nullptr);
}

} // namespace detail

bool AddFilterSelectCriteria(const FilterSelectCriteria& source)
{
    StoredCriterion criterion;
    criterion.displayName = source.displayName ? source.displayName : "";
    criterion.friendlyName = source.friendlyName ? source.friendlyName : "";
    criterion.serverFile = upper(source.serverFile);
    criterion.serverVersion = upper(source.serverVersion);
    criterion.clsid = source.clsid;
    // The copy is built before the lock is taken, which keeps the time streaming threads wait
    // short.
    std::lock_guard lock(g_criteriaLock);
    criteria().push_back(std::move(criterion));
    return true;
}

void ClearFilterSelectCriteria()
{
    // Affects later candidates; elements a decoder has already plugged or skipped stay as they
    // are.
    std::lock_guard lock(g_criteriaLock);
    criteria().clear();
}

int GetMatchingFilterList(FilterSelectCriteria**& list)
{
    if (!gst_is_initialized()) {
        Log("gst_registry_get() failed\n");
        return -1;
    }
    GList* features = gst_registry_get_feature_list(gst_registry_get(), GST_TYPE_ELEMENT_FACTORY);
    // Holds borrowed pointers: the references belong to the features list, which must not be freed
    // until the records are built.
    std::vector<GstElementFactory*> chosen;
    for (GList* item = features; item; item = item->next) {
        auto* factory = GST_ELEMENT_FACTORY(item->data);
        if (gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)) <= GST_RANK_NONE)
            continue;
        bool hasInput = false, hasOutput = false;
        // Static templates tell the pad directions without creating the element.
        for (const GList* t = gst_element_factory_get_static_pad_templates(factory); t; t = t->next) {
            const auto* pad = static_cast<const GstStaticPadTemplate*>(t->data);
            hasInput |= pad->direction == GST_PAD_SINK;
            hasOutput |= pad->direction == GST_PAD_SRC;
        }
        if (hasInput && hasOutput)
            chosen.push_back(factory);
    }
    std::sort(chosen.begin(), chosen.end(), [](GstElementFactory* a, GstElementFactory* b) {
        return std::strcmp(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(a)),
                   gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(b)))
            < 0;
    });
    // At least one slot is allocated, so an empty result returns 0 with an array that still has to
    // be freed.
    auto** array = new (std::nothrow) FilterSelectCriteria*[chosen.empty() ? 1 : chosen.size()];
    if (!array) {
        gst_plugin_feature_list_free(features);
        return -1;
    }
    int count = 0;
    for (GstElementFactory* factory : chosen) {
        const detail::Candidate candidate = detail::describeFactory(factory);
        auto* record = new (std::nothrow) FilterSelectCriteria;
        if (!record)
            continue;
        record->displayName = duplicate(candidate.displayName);
        record->friendlyName = duplicate(candidate.friendlyName);
        record->serverFile = duplicate(candidate.serverPath);
        record->serverVersion = duplicate(candidate.serverVersion);
        record->clsid = GuidFromText(candidate.clsidText.c_str());
        // The index advances only for records that were allocated, so the array has no gaps and
        // the count may be below the number chosen.
        array[count++] = record;
    }
    gst_plugin_feature_list_free(features);
    list = array;
    return count;
}

void FreeMatchingFilterList(FilterSelectCriteria** list, int count)
{
    if (!list)
        return;
    // The count must be the one GetMatchingFilterList returned, since slots past it may never have
    // been set.
    for (int i = 0; i < count; ++i) {
        if (!list[i])
            continue;
        std::free(list[i]->displayName);
        std::free(list[i]->friendlyName);
        std::free(list[i]->serverFile);
        std::free(list[i]->serverVersion);
        delete list[i];
    }
    delete[] list;
}

} // namespace Plexum
