/*
 * Turns timeline XML into a filled Timeline in two stages. LoadXtlFile reads the bytes, parseXtl
 * runs expat over them and gathers the elements in an XtlDocument, and buildTimeline replays that
 * document into the timeline. The expat callbacks share one Reader, whose stack of open elements
 * decides which nesting is accepted and where each record is attached. The timeline is changed
 * only after the whole text has parsed, so a malformed file leaves it as it was.
 */
#include "media/Plexum/Xtl.h"
#include "media/Plexum/Runtime.h"
#include "media/Plexum/Timeline.h"
#include "media/Plexum/TimelineEffects.h"
#include "media/Plexum/TimelineRender.h"

#include "compat/win/ContainedFiles.h"
#include "compat/win/TextCodec.h"

#include <expat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>

namespace Plexum::detail {

namespace {

// LoadXtlFile applies the same 16 MiB limit while reading. It also keeps the size within the int
// that XML_Parse takes.
constexpr std::size_t kMaxFileBytes = 16u << 20;
// The deepest nesting the element rules accept is six: timeline, group, track, clip, effect,
// param.
constexpr int kMaxDepth = 16;
constexpr std::size_t kMaxNodes = 20000;
const char* const kColourSource = "{0CFDD070-581A-11D2-9EE6-006008039E37}";

// Handed to the callbacks as expat's user data; it owns neither the document nor the parser, and
// parseXtl keeps both alive for the whole parse.
struct Reader
{
    XtlDocument* document = nullptr;
    std::vector<std::string> stack;
    std::size_t nodes = 0;
    std::string error;
    XML_Parser parser = nullptr;

    void fail(const std::string& why)
    {
        // The first reason wins, so a later failure cannot hide the one that stopped the parse.
        if (error.empty())
            error = why + " at line " + std::to_string(XML_GetCurrentLineNumber(parser));
        // XML_FALSE makes the stop final rather than resumable, so XML_Parse returns an error
        // status to parseXtl.
        XML_StopParser(parser, XML_FALSE);
    }
};

// Expat passes names and values alternately, ended by a null. The returned text belongs to expat
// and lasts only for the callback, so callers copy or convert it at once.
const char* attribute(const XML_Char** attrs, const char* name)
{
    for (int i = 0; attrs[i] && attrs[i + 1]; i += 2) {
        if (std::strcmp(attrs[i], name) == 0)
            return attrs[i + 1];
    }
    return nullptr;
}

// Seconds as text into 100 ns units; false for anything not a plain time.
bool readTime(const XML_Char** attrs, const char* name, std::int64_t& out)
{
    const char* text = attribute(attrs, name);
    // A missing attribute is not an error: out keeps the default its record was created with.
    if (!text)
        return true;
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    // Rejects empty text, trailing characters such as "2s", infinities, NaN and negatives. The cap
    // of 1e6 seconds gives at most 1e13 units, well inside 64 bits.
    if (end == text || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 1e6)
        return false;
    // "1.5" becomes 15000000. Rounding rather than truncating keeps a product that lands just
    // under a whole unit from losing one.
    out = static_cast<std::int64_t>(std::llround(seconds * 1e7));
    return true;
}

// Same contract as readTime, with both bounds inclusive. Text too long for a long saturates in
// strtol and then fails the range check.
bool readInt(const XML_Char** attrs, const char* name, int& out, int low, int high)
{
    const char* text = attribute(attrs, name);
    if (!text)
        return true;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high)
        return false;
    out = static_cast<int>(value);
    return true;
}

// The clsid attribute takes precedence over guid; with neither present, out is left alone and the
// read succeeds.
bool readGuid(const XML_Char** attrs, GUID& out)
{
    const char* text = attribute(attrs, "clsid");
    if (!text)
        text = attribute(attrs, "guid");
    return !text || ParseGuid(text, out);
}

// Checks each element against its parent, then appends a record to the container opened last.
// Elements arrive in document order, so back() at each level is the one still open.
void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attrs)
{
    auto& r = *static_cast<Reader*>(data);
    if (++r.nodes > kMaxNodes || static_cast<int>(r.stack.size()) >= kMaxDepth)
        return r.fail("too large");
    const std::string element = name;
    const std::string parent = r.stack.empty() ? "" : r.stack.back();
    XtlDocument& doc = *r.document;
    bool ok = true;
    if (element == "timeline") {
        ok = parent.empty();
    } else if (element == "group") {
        ok = parent == "timeline";
        if (ok) {
            XtlGroup group;
            const char* type = attribute(attrs, "type");
            // Anything but "audio", including no type at all, makes a video group.
            group.video = !type || std::strcmp(type, "audio") != 0;
            ok = readInt(attrs, "width", group.width, 1, 8192) && readInt(attrs, "height", group.height, 1, 8192)
                && readInt(attrs, "bitdepth", group.bitDepth, -32, 32);
            // The record is added even when an attribute was bad, because parseXtl discards the
            // whole document on failure.
            doc.groups.push_back(std::move(group));
        }
    } else if (element == "track") {
        ok = parent == "group";
        if (ok)
            doc.groups.back().tracks.emplace_back();
    } else if (element == "clip") {
        ok = parent == "track";
        if (ok) {
            XtlClip clip;
            if (const char* src = attribute(attrs, "src"))
                clip.src = src;
            const char* mute = attribute(attrs, "mute");
            clip.mute = mute && (std::strcmp(mute, "1") == 0 || std::strcmp(mute, "true") == 0);
            ok = readGuid(attrs, clip.clsid) && readTime(attrs, "start", clip.start)
                && readTime(attrs, "stop", clip.stop) && readTime(attrs, "mstart", clip.mstart)
                && readTime(attrs, "mstop", clip.mstop);
            doc.groups.back().tracks.back().clips.push_back(std::move(clip));
        }
    } else if (element == "effect") {
        ok = parent == "clip";
        if (ok) {
            XtlEffect effect;
            ok = readGuid(attrs, effect.clsid) && readTime(attrs, "start", effect.start)
                && readTime(attrs, "stop", effect.stop);
            doc.groups.back().tracks.back().clips.back().effects.push_back(std::move(effect));
        }
    } else if (element == "transition") {
        ok = parent == "track";
        if (ok) {
            XtlTransition transition;
            ok = readGuid(attrs, transition.clsid) && readTime(attrs, "start", transition.start)
                && readTime(attrs, "stop", transition.stop);
            doc.groups.back().tracks.back().transitions.push_back(std::move(transition));
        }
    } else if (element == "param") {
        const char* paramName = attribute(attrs, "name");
        const char* value = attribute(attrs, "value");
        // The parent test is also what makes the back() calls below valid: an open clip, effect or
        // transition has already pushed its record.
        ok = paramName && value && (parent == "clip" || parent == "effect" || parent == "transition");
        if (ok) {
            XtlTrack& track = doc.groups.back().tracks.back();
            XtlParam param{paramName, value};
            if (parent == "transition")
                track.transitions.back().params.push_back(std::move(param));
            else if (parent == "effect")
                track.clips.back().effects.back().params.push_back(std::move(param));
            else
                track.clips.back().params.push_back(std::move(param));
        }
    } else {
        ok = false;
    }
    if (!ok)
        return r.fail("unexpected or malformed <" + element + ">");
    r.stack.push_back(element);
}

void XMLCALL onEnd(void* data, const XML_Char*)
{
    auto& r = *static_cast<Reader*>(data);
    // After a stop in onStart expat may still report the end of an empty element. If the root
    // itself was refused, nothing was pushed, so popping unchecked would be undefined.
    if (!r.stack.empty())
        r.stack.pop_back();
}

// The first parameter of that name wins; a missing one and an empty value both come back as an
// empty string.
std::string paramValue(const std::vector<XtlParam>& params, const char* name)
{
    for (const XtlParam& p : params) {
        if (p.name == name)
            return p.value;
    }
    return {};
}

long paramNumber(const std::vector<XtlParam>& params, const char* name, long fallback, int base = 10)
{
    const std::string text = paramValue(params, name);
    if (text.empty())
        return fallback;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, base);
    // The whole text must be a number: "12" gives 12, while "12px" gives the fallback. In base 16,
    // "FF00" gives 65280.
    return end && *end == '\0' ? value : fallback;
}

// A real number; the fallback for text that is not one, or not finite.
double paramReal(const std::vector<XtlParam>& params, const char* name, double fallback)
{
    const std::string text = paramValue(params, name);
    if (text.empty())
        return fallback;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(value) ? value : fallback;
}

// Replays one parsed track into the group, clips first and transitions after. A clip whose source
// cannot be obtained is skipped along with its effects.
void addTrack(const XtlTrack& source, TimelineGroup& group)
{
    TimelineTrack* track = group.GetTrack(group.AddTrack(-1));
    if (!track)
        return;
    for (const XtlClip& clip : source.clips) {
        // This class id marks a clip made from a colour, read as hexadecimal from its Color
        // parameter, instead of from the file in src.
        const bool colour = clip.clsid == GuidFromText(kColourSource);
        const int index = colour
            ? track->AddSource(static_cast<unsigned long>(paramNumber(clip.params, "Color", 0, 16)))
            : track->AddSource(clip.src.empty() ? nullptr : clip.src.c_str());
        TimelineSource* added = track->GetSource(index);
        if (!added)
            continue;
        // An empty or reversed media range is not passed on, so the source keeps the media times
        // it already had.
        if (clip.mstop > clip.mstart)
            added->SetMediaTimes(clip.mstart, clip.mstop);
        added->SetStartStop(clip.start, clip.stop);
        if (clip.mute)
            added->SetMuted(true);
        for (const XtlEffect& effect : clip.effects) {
            // Comparing with the id of a default-built effect avoids repeating the GUID here.
            if (effect.clsid == TimelineEffectAlphaSetter().GetClsid()) {
                TimelineEffectAlphaSetter alpha;
                // Only the low byte is kept, so 300 would become 44.
                alpha.SetAlpha(static_cast<unsigned char>(paramNumber(effect.params, "Alpha", 255) & 0xFF));
                added->AddEffect(alpha, effect.start, effect.stop);
            } else if (effect.clsid == TimelineEffectVolumeEnvelope().GetClsid()) {
                TimelineEffectVolumeEnvelope volume;
                volume.SetVolume(paramReal(effect.params, "Vol", 1.0));
                added->AddEffect(volume, effect.start, effect.stop);
            } else {
                // Other effects are carried over by class id and times alone.
                added->AddEffect(TimelineEffect(effect.clsid), effect.start, effect.stop);
            }
        }
    }
    for (const XtlTransition& transition : source.transitions) {
        if (transition.clsid == TimelineTransWipe().GetClsid()) {
            TimelineTransWipe wipe(static_cast<WipeTransEnum>(paramNumber(transition.params, "MaskNum", 1)));
            wipe.SetBorderSoftness(paramNumber(transition.params, "BorderSoftness", 0));
            track->AddTransition(wipe, transition.start, transition.stop);
        } else {
            track->AddTransition(TimelineTrans(transition.clsid), transition.start, transition.stop);
        }
    }
}

} // namespace

// Clears the document before parsing and again on failure, so the caller gets either a complete
// document or an empty one. The error pointer may be null.
bool parseXtl(const char* data, std::size_t size, XtlDocument& document, std::string* error)
{
    document = XtlDocument{};
    if (!data || size > kMaxFileBytes) {
        if (error)
            *error = "too large";
        return false;
    }
    Reader reader;
    reader.document = &document;
    reader.parser = XML_ParserCreate(nullptr);
    if (!reader.parser)
        return false;
    XML_SetUserData(reader.parser, &reader);
    XML_SetElementHandler(reader.parser, onStart, onEnd);
    // The buffer is passed as the final one, so text that ends with elements still open is an
    // error.
    const bool parsed = XML_Parse(reader.parser, data, static_cast<int>(size), XML_TRUE) == XML_STATUS_OK;
    // When a callback stopped the parse its own reason is already set and is kept. Expat's message
    // must be fetched before the parser is freed.
    if (!parsed && reader.error.empty())
        reader.error = std::string(XML_ErrorString(XML_GetErrorCode(reader.parser))) + " at line "
            + std::to_string(XML_GetCurrentLineNumber(reader.parser));
    XML_ParserFree(reader.parser);
    const bool ok = parsed && reader.error.empty();
    if (!ok) {
        document = XtlDocument{};
        if (error)
            *error = reader.error;
    }
    return ok;
}

bool buildTimeline(const XtlDocument& document, Timeline& timeline)
{
    // Tested before anything is removed, so a refusal leaves the existing groups and tracks in
    // place.
    if (timeline.CheckWorkability() != 0)
        return false;
    timeline.GetVideoGroup().RemoveAllTracks();
    timeline.GetAudioGroup().RemoveAllTracks();
    timeline.RemoveAddedGroups();
    bool videoUsed = false, audioUsed = false;
    for (const XtlGroup& source : document.groups) {
        TimelineGroup* group = nullptr;
        // The first video and first audio group fill the timeline's built-in ones; later ones are
        // added. For video, audio, video, only the third calls AddGroup.
        if (source.video && !videoUsed) {
            group = &timeline.GetVideoGroup();
            videoUsed = true;
        } else if (!source.video && !audioUsed) {
            group = &timeline.GetAudioGroup();
            audioUsed = true;
        } else {
            group = timeline.GetGroup(timeline.AddGroup(source.video ? MEDIA_VIDEO : MEDIA_AUDIO));
        }
        if (!group)
            continue;
        if (auto* video = dynamic_cast<VideoTimelineGroup*>(group))
            video->SetDimension(source.width, source.height, source.bitDepth);
        for (const XtlTrack& track : source.tracks)
            addTrack(track, *group);
    }
    return true;
}

} // namespace Plexum::detail

namespace Plexum {

// Reads the file in chunks, parses it and rebuilds the timeline; the handle closes itself on every
// return path.
HRESULT GraphRender::LoadXtlFile(const char16_t* path)
{
    if (!_timeline || !path)
        return kE_FAIL;
    // Only a plain file: a pipe named like a timeline would hold the read
    // until something writes to it.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        compat::openRegularFileStream(std::filesystem::path(compat::utf16ToUtf8(path))), &std::fclose);
    if (!file) {
        Log("[GraphRender] LoadXtlFile: cannot read the file\n");
        return kE_FAIL;
    }
    std::string text;
    char chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        text.append(chunk, got);
        // Checked after each chunk, so the text never exceeds the limit by more than 64 KiB.
        if (text.size() > (16u << 20)) {
            Log("[GraphRender] LoadXtlFile: the file is too large\n");
            return kE_FAIL;
        }
    }
    // fread returns 0 both at the end of the file and on an error; without this test a partly read
    // file would go on to the parser.
    if (std::ferror(file.get())) {
        Log("[GraphRender] LoadXtlFile: cannot read the file\n");
        return kE_FAIL;
    }
    detail::XtlDocument document;
    std::string error;
    if (!detail::parseXtl(text.data(), text.size(), document, &error)) {
        Log("[GraphRender] LoadXtlFile: %s\n", error.c_str());
        return kE_FAIL;
    }
    return detail::buildTimeline(document, *_timeline) ? kS_OK : kE_FAIL;
}

} // namespace Plexum
