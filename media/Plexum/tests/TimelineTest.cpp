/*
 * GoogleTest cases that drive timelines through their public calls and then look beneath them, at
 * the nodes and GES objects that Interfaces() hands out. Each test builds its own Timeline, takes
 * a group from it, adds tracks by index, and puts sources, effects or transitions on those.
 * Parameters are compared as ordered "name=value" texts, so a change in order, name or value type
 * fails as surely as a wrong number. Times are counted in units of 100 ns, so 10000000 is one
 * second. Media comes from clipPath, and several tests also pin down what refused or out-of-range
 * input leaves behind.
 */
#include "media/Plexum/Timeline.h"
#include "media/Plexum/Conversions.h"
#include "media/Plexum/RuntimeInternal.h"
#include "media/Plexum/TimelineEffects.h"
#include "media/Plexum/tests/TestClips.h"

#include <ges/ges.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Plexum {
namespace {

using plexum::test::Clip;
using plexum::test::clipPath;

// "name=value" texts of sent parameters, in their order.
std::vector<std::string> texts(const std::vector<PropertyEntry>& entries)
{
    // The value's type shows in the text: a double goes through std::to_string and gets six
    // decimals (1.0 reads "1.000000"), while integers and enums are widened to long long and read
    // bare ("255"). An entry that changed from integer to double would therefore fail the
    // comparisons below.
    std::vector<std::string> out;
    for (const PropertyEntry& entry : entries) {
        std::string value = std::visit(
            [](const auto& v) -> std::string {
                using T = std::decay_t<decltype(v)>;
                // This must be decided at compile time, since std::to_string has no overload for a
                // string and the last branch could not cast one.
                if constexpr (std::is_same_v<T, std::string>)
                    return v;
                else if constexpr (std::is_same_v<T, double>)
                    return std::to_string(v);
                else
                    return std::to_string(static_cast<long long>(v));
            },
            entry.value);
        out.push_back(entry.name + "=" + value);
    }
    return out;
}

using Texts = std::vector<std::string>;

TEST(PlexumTimeline, GroupsAndTheirMediaTypes)
{
    Timeline timeline;
    ASSERT_EQ(timeline.CheckWorkability(), 0);
    EXPECT_EQ(timeline.GetGroupCount(), 0u); // the built-in groups are not counted
    EXPECT_EQ(timeline.GetVideoGroup().GetMediaType(), MEDIA_VIDEO);
    EXPECT_EQ(timeline.GetAudioGroup().GetMediaType(), MEDIA_AUDIO);
    EXPECT_EQ(timeline.AddGroup(MEDIA_VIDEO), 0);
    EXPECT_EQ(timeline.AddGroup(MEDIA_AUDIO), 1);
    EXPECT_EQ(timeline.AddGroup(MEDIA_MIDI), -1); // no such track here
    EXPECT_EQ(timeline.GetGroupCount(), 2u);
    EXPECT_EQ(timeline.GetGroup(2), nullptr);
    EXPECT_EQ(timeline.GetGroup(-1), nullptr);

    // A zero width is refused as a whole, and the group keeps the width of 320 it had before.
    EXPECT_FALSE(timeline.SetVideoDimension(0, 240));
    EXPECT_EQ(timeline.GetVideoGroup().GetWidth(), 320);

    // The constructor's depth of 16 lasts only until SetVideoDimension, which takes no depth and
    // puts the group at 24.
    Timeline deep(Timeline::Param{16});
    EXPECT_EQ(deep.GetVideoGroup().GetBitDepth(), 16);
    EXPECT_TRUE(deep.SetVideoDimension(640, 480));
    EXPECT_EQ(deep.GetVideoGroup().GetBitDepth(), 24);

    VideoTimelineGroup& video = timeline.GetVideoGroup();
    // Each row gives the depth asked for, the depth GetBitDepth returns and the bits per pixel in
    // the format block. An unsupported 12 is accepted but becomes 24; a negative code keeps its
    // sign in the group while the header holds its absolute value.
    const struct
    {
        int code, stored, bitCount;
    } depths[] = {{12, 24, 24}, {-16, -16, 16}, {32, 32, 32}, {-32, -32, 32}, {16, 16, 16}};
    for (const auto& d : depths) {
        EXPECT_TRUE(video.SetBitDepth(d.code));
        EXPECT_EQ(video.GetBitDepth(), d.stored);
        EXPECT_TRUE(video.SetDimension(176, 144, d.code));
        // The block is laid out like a VIDEOINFOHEADER, whose bitmap header starts at byte 48.
        // Width is then at 52, bit count at 62 and image size at 68, all little-endian, hence the
        // shifts.
        const std::uint8_t* format = video.GetFormat();
        EXPECT_EQ(format[48], 40); // the bitmap header's size
        EXPECT_EQ(format[52] | (format[53] << 8), 176);
        EXPECT_EQ(format[62], d.bitCount);
        // Rows are padded to whole 32-bit words. For 24 bits: 176 * 24 = 4224 bits, 132 words, 528
        // bytes a row, and 528 * 144 = 76032 bytes in all, which needs the three size bytes read
        // below.
        const unsigned stride = ((176 * d.bitCount + 31) / 32) * 4;
        EXPECT_EQ(unsigned(format[68] | (format[69] << 8) | (format[70] << 16)), stride * 144);
    }
    EXPECT_STREQ(SubtypeForBitDepth(-16), "RGB16");
    // The subtype lookup has no fallback to 24 as SetBitDepth has: 12 simply finds nothing.
    EXPECT_EQ(SubtypeForBitDepth(12), nullptr);

    TimelineGroup loose; // never initialised
    EXPECT_EQ(loose.AddTrack(-1), -1);
    EXPECT_EQ(loose.CheckWorkability(), -1);
}

TEST(PlexumTimeline, TracksAndSources)
{
    Timeline timeline;
    VideoTimelineGroup& video = timeline.GetVideoGroup();
    EXPECT_EQ(video.AddTrack(-1), 0);
    EXPECT_EQ(video.AddTrack(-1), 1);
    TimelineTrack* track = video.GetTrack(0);
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(track->IsEmpty());
    const std::string clip = clipPath(Clip::VideoAudioMp4).string();
    EXPECT_EQ(track->AddSource(clip.c_str()), 0);
    EXPECT_EQ(track->AddSource("/no/such/clip.mp4"), 1); // the name fails, the source stays
    EXPECT_EQ(track->AddSource(0x0000FFul), 2); // red
    EXPECT_EQ(track->GetSourceCount(), 3u);
    EXPECT_EQ(track->GetSource(-1), nullptr);
    EXPECT_EQ(track->GetSource(3), nullptr);
    EXPECT_FALSE(track->IsEmpty());

    TimelineSource* source = track->GetSource(0);
    // Two seconds on the timeline show the clip's stretch from 0.5 s to 2.5 s; both spans are
    // equally long, so the speed is unchanged.
    EXPECT_TRUE(source->SetStartStop(0, 20000000));
    EXPECT_TRUE(source->SetMediaTimes(5000000, 25000000));
    std::int64_t a = 0, b = 0;
    EXPECT_TRUE(source->GetMediaTimes(a, b));
    EXPECT_EQ(a, 5000000);
    EXPECT_EQ(b, 25000000);
    // The media length is that of the whole 3 s file, not of the stretch chosen above. The
    // tolerance is 50 ms, half a frame at 10 fps.
    EXPECT_NEAR(static_cast<double>(source->GetMediaLength()), 30000000.0, 500000.0);
    // The red source follows the clip directly, from 2.0 s to 2.5 s, so its stop sets the
    // timeline's duration.
    ASSERT_TRUE(track->GetSource(2)->SetStartStop(20000000, 25000000));
    EXPECT_EQ(timeline.GetDuration(), 25000000);

    // A copy changes the same node.
    TimelineSource copy(*source);
    EXPECT_TRUE(copy.SetMediaTimes(1, 2));
    EXPECT_TRUE(source->GetMediaTimes(a, b));
    EXPECT_EQ(a, 1);

    // The name is measured in bytes.
    const std::size_t length = clip.size();
    // The first buffer has no byte left for the terminating zero and must be refused; one byte
    // more is enough.
    std::vector<char> exact(length), room(length + 1);
    EXPECT_FALSE(source->GetMediaName(exact.data(), static_cast<unsigned>(length)));
    ASSERT_TRUE(source->GetMediaName(room.data(), static_cast<unsigned>(length + 1)));
    EXPECT_EQ(std::string(room.data()), clip);
    EXPECT_FALSE(source->GetMediaName(nullptr, 100));
    // Eight characters, ten bytes: the buffer is measured in bytes.
    TimelineSource* named = track->GetSource(track->AddSource(nullptr));
    ASSERT_NE(named, nullptr);
    EXPECT_FALSE(named->SetMediaName(u"/ñandú/x")); // no such file: named, not placed
    // The name takes ten bytes because ñ and ú need two each in UTF-8. With the terminator that
    // makes eleven, so passing 10 fails even though the array itself is larger.
    char nine[9], eleven[11];
    EXPECT_FALSE(named->GetMediaName(nine, sizeof nine));
    EXPECT_FALSE(named->GetMediaName(eleven, 10));
    ASSERT_TRUE(named->GetMediaName(eleven, sizeof eleven));
    EXPECT_STREQ(eleven, "/ñandú/x");

    EXPECT_FALSE(source->SetSeqDIBMediaName(clip.c_str(), 0));
    // 4 lies outside the accepted resize modes and is refused.
    EXPECT_FALSE(source->SetStretchMode(static_cast<ResizeModeEnum>(4)));
    EXPECT_TRUE(source->SetStretchMode(RESIZE_CROP));
    EXPECT_EQ(source->GetStretchMode(), 1);
    EXPECT_TRUE(source->SetMuted(true));
    EXPECT_TRUE(source->GetMuted());

    // Removing sources keeps the transitions.
    EXPECT_EQ(track->AddTransition(TimelineTransWipe(), 0, 10), 0);
    EXPECT_TRUE(track->RemoveAllSources());
    EXPECT_EQ(track->GetSourceCount(), 0u);
    EXPECT_EQ(track->GetTransitionCount(), 1u);
    // Emptiness goes by sources alone: the wipe is still on the track.
    EXPECT_TRUE(track->IsEmpty());

    EXPECT_TRUE(video.RemoveAllTracks());
    EXPECT_EQ(video.GetTrackCount(), 0u);
    // Indices start again from 0 once all tracks are gone.
    EXPECT_EQ(video.AddTrack(-1), 0);
    TimelineTrack bare;
    // A track that no group made has no node behind it, and still answers instead of failing.
    EXPECT_TRUE(bare.IsEmpty());
}

TEST(PlexumTimeline, LaterTracksLieOnTopAndAPlaceGoesBelowItsTrack)
{
    Timeline timeline;
    VideoTimelineGroup& video = timeline.GetVideoGroup();
    AudioTimelineGroup& audio = timeline.GetAudioGroup();
    ASSERT_EQ(video.AddTrack(-1), 0);
    ASSERT_EQ(audio.AddTrack(-1), 0);
    ASSERT_EQ(video.AddTrack(-1), 1);
    ASSERT_EQ(video.AddTrack(0), 2); // takes the first place: under all
    ASSERT_EQ(video.AddTrack(1), 3); // under track 1, over track 0
    ASSERT_EQ(video.AddTrack(9), 4); // past the end: on top
    // Reads the GES layer priority behind a track index. The index tells the order of adding and
    // stays with its track, whereas the priority moves as later tracks are slipped in below.
    auto layer = [&](int index) { return ges_layer_get_priority(video.GetTrack(index)->Interfaces()->_pTrack); };
    // GES shows its lowest layer priority on top: from the top down.
    const int order[] = {4, 1, 3, 0, 2};
    // Comparing neighbours is enough, as the order of the rest follows from it.
    for (std::size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(layer(order[i - 1]), layer(order[i])) << "track " << order[i - 1] << " over " << order[i];
    // Every layer keeps a priority of its own.
    GList* layers = ges_timeline_get_layers(timeline.Interfaces()->_pTimeline);
    guint expected = 0;
    for (GList* item = layers; item; item = item->next)
        EXPECT_EQ(ges_layer_get_priority(GES_LAYER(item->data)), expected++);
    // Five video tracks and one audio track: both groups share the one GES timeline, and with it
    // the run of priorities.
    EXPECT_EQ(expected, 6u);
    // The caller owns the list and a reference to each layer in it.
    g_list_free_full(layers, gst_object_unref);
}

TEST(PlexumTimeline, EffectParametersAndSpans)
{
    EXPECT_EQ(texts(TimelineEffectAlphaSetter().Parameters()), (Texts{"Alpha=255", "AlphaRamp=-1.000000"}));
    EXPECT_EQ(texts(TimelineEffectVolumeEnvelope().Parameters()), (Texts{"Vol=1.000000"}));
    TimelineEffectAlphaSetter alpha;
    // The setter returns the value it replaces: first the default 255, then the 10 just set.
    EXPECT_EQ(alpha.SetAlpha(10), 255);
    EXPECT_EQ(alpha.SetAlpha(20), 10);
    EXPECT_TRUE(TimelineEffectBlur().Parameters().empty());
    // Engrave and emboss share a class id, so the id alone cannot tell which of them a node came
    // from.
    EXPECT_EQ(TimelineEffectEngrave().GetClsid(), TimelineEffectEmboss().GetClsid());

    Timeline timeline;
    TimelineTrack* track = timeline.GetVideoGroup().GetTrack(timeline.GetVideoGroup().AddTrack(-1));
    ASSERT_NE(track, nullptr);
    TimelineSource* source = track->GetSource(track->AddSource(clipPath(Clip::VideoAvi).string().c_str()));
    ASSERT_NE(source, nullptr);
    // A negative start becomes 0. A stop that is negative or lies before the start becomes
    // kSpanEnd, so the span 2000000 to 1000000 runs from 2000000 to the end.
    const struct
    {
        std::int64_t start, stop, wantStart, wantStop;
    } spans[] = {{-5, -1, 0, kSpanEnd}, {-5, 1000000, 0, 1000000}, {2000000, 1000000, 2000000, kSpanEnd}};
    for (const auto& span : spans) {
        ASSERT_TRUE(source->AddEffect(TimelineEffectBlur(), span.start, span.stop));
        const auto& node = source->Interfaces()->effects.back();
        EXPECT_EQ(node->start, span.wantStart);
        EXPECT_EQ(node->stop, span.wantStop);
        EXPECT_EQ(node->clsid, TimelineEffectBlur().GetClsid());
        EXPECT_NE(node->_pEffect, nullptr); // the blur element sits on the clip
    }
    ASSERT_TRUE(source->AddEffect(alpha, 0, 0));
    EXPECT_EQ(texts(source->Interfaces()->effects.back()->properties), (Texts{"Alpha=20", "AlphaRamp=-1.000000"}));
    alpha.SetAlpha(99); // after the add: the node keeps what it got
    EXPECT_EQ(texts(source->Interfaces()->effects.back()->properties), (Texts{"Alpha=20", "AlphaRamp=-1.000000"}));

    // A source that no track made has no node to carry an effect, so the add is refused.
    TimelineSource loose;
    EXPECT_FALSE(loose.AddEffect(TimelineEffectBlur(), 0, 1));
}

TEST(PlexumTimeline, TransitionParameterTables)
{
    // The parameters each transition sends when nothing has been set on it. An empty list means it
    // sends none until a setter is called, as the blinds do below.
    const struct
    {
        const char* what;
        std::vector<PropertyEntry> sent;
        Texts want;
    } cases[] = {
        {"wipe", TimelineTransWipe().Parameters(), {"MaskNum=1", "BorderWidth=0", "BorderColor=0", "BorderSoftness=0"}},
        {"compositor", TimelineTransCompositor().Parameters(),
            {"Width=0", "Height=0", "OffsetX=0", "OffsetY=0", "SrcWidth=0", "SrcHeight=0", "SrcOffsetX=0",
                "SrcOffsetY=0"}},
        {"key", TimelineTransKey().Parameters(), {"KeyType=3", "Invert=0"}},
        {"fade", TimelineTransFade().Parameters(), {"Overlap=1.000000"}},
        {"pixelate", TimelineTransPixelate().Parameters(), {"MaxSquare=50"}},
        {"random bars", TimelineTransRandomBars().Parameters(), {"Orientation=horizontal"}},
        {"dissolve", TimelineTransRandomDissolve().Parameters(), {}},
        {"slide", TimelineTransSlide().Parameters(), {}},
        {"stretch", TimelineTransStretch().Parameters(), {"StretchStyle=SPIN"}},
        {"wheel", TimelineTransWheel().Parameters(), {"spokes=4"}},
        {"blinds", TimelineTransBlinds().Parameters(), {}},
        {"spiral", TimelineTransSpiral().Parameters(), {"GridSizeX=16", "GridSizeY=16"}},
        {"zigzag", TimelineTransZigZag().Parameters(), {"GridSizeX=16", "GridSizeY=16"}},
        {"checkerboard", TimelineTransCheckerBoard().Parameters(), {"SquaresX=12", "SquaresY=12"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts(c.sent), c.want) << c.what;

    TimelineTransWheel wheel;
    EXPECT_TRUE(wheel.SetSpokes(15));
    EXPECT_TRUE(texts(wheel.Parameters()).empty()); // accepted, not sent
    EXPECT_FALSE(wheel.SetSpokes(21));
    TimelineTransSpiral spiral;
    // Each axis is treated alone: the 0 falls back to 16 while the 50 is sent as given.
    EXPECT_TRUE(spiral.SetGridSize(0, 50));
    EXPECT_EQ(texts(spiral.Parameters()), (Texts{"GridSizeX=16", "GridSizeY=50"}));
    TimelineTransCheckerBoard board;
    // True here does not mean the values were taken: the sent parameters stay at 12 by 12.
    EXPECT_TRUE(board.SetSquares(1, 13));
    EXPECT_EQ(texts(board.Parameters()), (Texts{"SquaresX=12", "SquaresY=12"}));
    TimelineTransFade fade;
    // The overlap's lower bound lies between the refused 0.05 and the accepted 0.1; 1.0 still
    // passes and 1.5 does not.
    EXPECT_FALSE(fade.SetOverlap(0.05));
    EXPECT_FALSE(fade.SetOverlap(1.5));
    EXPECT_TRUE(fade.SetOverlap(0.1));
    EXPECT_TRUE(fade.SetOverlap(1.0));
    TimelineTransKey key;
    // Hue 0 is a real setting: once set it is sent, though an untouched key sends no hue at all.
    EXPECT_TRUE(key.SetHue(0));
    EXPECT_FALSE(key.SetHue(361));
    // A colour must fit in 24 bits.
    EXPECT_FALSE(key.SetKeyColor(0x1000000));
    EXPECT_TRUE(key.SetKeyColor(0x0000FF));
    // The colour goes out with red and blue swapped: 0x0000FF is sent as 0xFF0000, which is
    // 16711680.
    EXPECT_EQ(texts(key.Parameters()), (Texts{"KeyType=3", "Invert=0", "Hue=0", "RGB=16711680"}));
    TimelineTransKey keyCopy(key);
    EXPECT_EQ(texts(keyCopy.Parameters()), texts(key.Parameters()));
    TimelineTransBlinds blinds;
    EXPECT_TRUE(blinds.SetDirection(DIRECTION_LEFT));
    // Zero bands are refused, and the refusal leaves no entry among the sent parameters.
    EXPECT_FALSE(blinds.SetBands(0));
    EXPECT_EQ(texts(blinds.Parameters()), (Texts{"Direction=left"}));
    TimelineTransWipe wipe(WipeTransEnum(23));
    wipe.SetBorderColor(0x00FF8040);
    // The same byte swap as for the key: FF 80 40 becomes 40 80 FF. The border colour is the third
    // entry, hence index 2.
    EXPECT_EQ(texts(wipe.Parameters())[2], "BorderColor=" + std::to_string(0x004080FF));
}

TEST(PlexumTimeline, TransitionsOnTracksAndTheirAvailability)
{
    Timeline timeline;
    TimelineTrack* track = timeline.GetVideoGroup().GetTrack(timeline.GetVideoGroup().AddTrack(-1));
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->AddTransition(TimelineTransWipe(WipeTransEnum(2)), 10000000, 5000000), 0);
    EXPECT_EQ(track->AddTransition(TimelineTransFade(), 0, 1), 1);
    EXPECT_EQ(track->AddTransition(TimelineTransSpiral(), 0, 1), 2);
    std::int64_t start = 0, stop = 0;
    ASSERT_TRUE(track->GetTransition(0)->GetStartStop(start, stop));
    EXPECT_EQ(start, 10000000); // no normalising here
    EXPECT_EQ(stop, 5000000);
    EXPECT_EQ(texts(track->GetTransition(0)->Interfaces()->properties)[0], "MaskNum=2");
    // The key has no like transition: refused as an unknown kind, logged,
    // and the node keeps no kind.
    std::vector<std::string> lines;
    // The sink writes into the local vector by reference, so it has to be taken out again before
    // the vector goes away.
    detail::setDebugOutputSink([&](const char* text) { lines.emplace_back(text); });
    // The add still returns the next index, 3, although the kind was refused.
    EXPECT_EQ(track->AddTransition(TimelineTransKey(), 0, 1), 3);
    detail::setDebugOutputSink({});
    EXPECT_TRUE(track->GetTransition(3)->Interfaces()->clsid.IsNull());
    // 0x80040154 is COM's "class not registered" code. The whole list is compared, so a second
    // logged line would fail too.
    EXPECT_EQ(lines, (Texts{"[TimelineTrans] SetSubObjectGUID error: 0x80040154\n"}));

    EXPECT_TRUE(TimelineTransWipe().IsAvailable());
    EXPECT_TRUE(TimelineTransFade().IsAvailable());
    EXPECT_FALSE(TimelineTransKey().IsAvailable());
    // The plain base transition names no kind, so there is nothing that could be available.
    EXPECT_FALSE(TimelineTrans().IsAvailable());
}

TEST(PlexumTimeline, OverlappingSourcesTakeTheTrackTransitionsType)
{
    Timeline timeline;
    timeline.SetVideoDimension(176, 144);
    TimelineTrack* track = timeline.GetVideoGroup().GetTrack(timeline.GetVideoGroup().AddTrack(-1));
    ASSERT_NE(track, nullptr);
    // The transition covers 1 s to 2 s, exactly where the two sources placed below overlap.
    ASSERT_EQ(track->AddTransition(TimelineTransWipe(WipeTransEnum(5)), 10000000, 20000000), 0);
    const std::string clip = clipPath(Clip::VideoAvi).string();
    TimelineSource* first = track->GetSource(track->AddSource(clip.c_str()));
    TimelineSource* second = track->GetSource(track->AddSource(clip.c_str()));
    ASSERT_TRUE(first->SetStartStop(0, 20000000));
    ASSERT_TRUE(second->SetStartStop(10000000, 30000000));
    // GES applies pending timeline edits on commit, so the duration and the layer's clips are read
    // only afterwards.
    ASSERT_TRUE(timeline.Commit());
    EXPECT_EQ(timeline.GetDuration(), 30000000);
    int found = 0;
    GList* clips = ges_layer_get_clips(track->Interfaces()->_pTrack);
    for (GList* item = clips; item; item = item->next) {
        if (GES_IS_TRANSITION_CLIP(item->data)) {
            gint type = 0;
            g_object_get(item->data, "vtype", &type, nullptr);
            // The wipe's enum number arrives unchanged as the GES transition type.
            EXPECT_EQ(type, 5);
            ++found;
        }
    }
    g_list_free_full(clips, gst_object_unref);
    // Neither a missing transition nor a second one for the same overlap may pass.
    EXPECT_EQ(found, 1);
}

} // namespace
} // namespace Plexum
