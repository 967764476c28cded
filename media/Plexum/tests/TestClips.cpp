/*
 * Supplies media clips to tests and helpers that run GStreamer pipelines or examine media files
 * through the FFmpeg tools. A clip is made when first asked for, by FFmpeg, the Framelens clip
 * writer, a pipeline or a random generator, and its path is then remembered for the rest of the
 * process. The clips share one temporary folder that is removed at exit. The examining helpers
 * read a command's standard output and report trouble through their return value, not as a test
 * failure. GStreamer must be initialised before a pipeline is run.
 */
#include "media/Plexum/tests/TestClips.h"

#include "compat/win/Process.h"
#include "media/Framelens/tests/ClipWriter.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <signal.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace plexum::test {

namespace {

// The static initialiser runs once, so all callers get the same folder. If it cannot be made the
// path is empty, and clip names then resolve against the working directory.
std::filesystem::path clipFolder()
{
    // Kept on the heap: removed at exit, after static objects may be gone.
    static const std::string* folder = [] {
        // Outside the tests' roots, which go with each test: the clips serve them all.
        std::string pattern = "/tmp/plexum-clips-XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so pattern holds the real path
        // afterwards.
        if (!mkdtemp(pattern.data()))
            return new std::string;
        std::atexit([] {
            // With an error code, remove_all reports a failed removal here instead of throwing a
            // filesystem error during exit.
            std::error_code ec;
            std::filesystem::remove_all(*folder, ec);
        });
        return new std::string(pattern);
    }();
    return *folder;
}

// True only when FFmpeg started, ended within the wait and returned 0.
bool runFfmpeg(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"-nostdin", "-loglevel", "error", "-y"});
    compat::StartOptions options;
    options.quiet = true;
    options.noInput = true;
    auto process = compat::Process::start("/usr/bin/ffmpeg", arguments, options);
    if (!process)
        return false;
    const std::optional<int> code = process->wait(60000);
    // No exit code means the wait ran out, so the process is killed rather than left writing to
    // the clip.
    if (!code)
        process->signal(SIGKILL);
    return code && *code == 0;
}

bool makeClip(Clip clip, const std::filesystem::path& path)
{
    const std::string out = "filesink location=\"" + path.string() + "\"";
    switch (clip) {
    // Three seconds at 10 frames a second make 30 frames, with key frames at most 10 frames, or
    // one second, apart.
    case Clip::VideoAudioMp4:
        // FFmpeg writes this one: gst-libav's video encoders of this release
        // hand out frames without time stamps, which mp4mux refuses.
        return runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=176x144:rate=10:duration=3", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=22050:duration=3", "-c:v", "mpeg4", "-g", "10", "-c:a", "aac", "-ac", "1",
            path.string()});
    // 20 frames at 10 a second last two seconds, and each one is a key frame.
    case Clip::VideoAvi: {
        framelens::test::ClipShape shape;
        shape.container = "avi";
        shape.codec = "mjpeg";
        shape.fps = 10;
        shape.frames = 20;
        shape.keyEvery = 1;
        shape.width = 160;
        shape.height = 120;
        return framelens::test::writeClip(path, shape);
    }
    // 22 buffers of 1000 samples are 22000 samples, which at 22050 a second last just under one
    // second.
    case Clip::AudioWav:
        return runPipeline(
            "audiotestsrc num-buffers=22 samplesperbuffer=1000 ! audio/x-raw,rate=22050,channels=1 ! wavenc ! " + out);
    case Clip::Damaged: {
        // The fixed seed yields the same 4096 bytes on each run, so a test meets the same damage
        // every time.
        std::ofstream file(path, std::ios::binary);
        std::mt19937 random(59);
        for (int i = 0; i < 4096; ++i)
            file.put(static_cast<char>(random() & 0xFF));
        return bool(file);
    }
    }
    return false;
}

} // namespace

// Blocks until the pipeline ends, fails or 60 seconds pass. Only end of stream counts as success,
// and errorText, which may be null, is written only on failure.
bool runPipeline(const std::string& description, std::string* errorText)
{
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        if (errorText)
            *errorText = error ? error->message : "parse failed";
        g_clear_error(&error);
        return false;
    }
    // gst_parse_launch can return a pipeline and still set an error for a recoverable problem, so
    // it is freed on this path too.
    g_clear_error(&error);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    // A null message means the time ran out, which also leaves ok false.
    bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message && !ok && errorText) {
        GError* failure = nullptr;
        gst_message_parse_error(message, &failure, nullptr);
        *errorText = failure ? failure->message : "error";
        g_clear_error(&failure);
    } else if (!message && errorText) {
        *errorText = "timed out";
    }
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    // An element must be back in the NULL state before its last reference is dropped.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

// Puts the name under VERDIGO_ROOT, or under /tmp when that is unset: "a.wav" becomes
// "/tmp/a.wav". The folder is not created here.
std::string outPath(const std::string& name)
{
    const char* root = std::getenv("VERDIGO_ROOT");
    return std::string(root ? root : "/tmp") + "/" + name;
}

namespace {

// The lines a shell command prints, without their line ends; none when it
// cannot be started.
std::optional<std::vector<std::string>> outputLines(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::vector<std::string> lines;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
        lines.push_back(std::move(text));
    }
    // The exit status is not used, so a command that fails without printing gives an empty list,
    // not nullopt.
    pclose(pipe);
    return lines;
}

} // namespace

// Joins the printed lines with the separator, so the lines "mpeg4" and "aac" with ',' give
// "mpeg4,aac". "?" means the command could not be started; a file that ffprobe cannot read usually
// gives an empty string.
std::string ffprobe(const std::string& path, const std::string& entries, char separator)
{
    const auto lines
        = outputLines("/usr/bin/ffprobe -v error -show_entries " + entries + " -of csv=p=0 '" + path + "' 2>/dev/null");
    if (!lines)
        return "?";
    std::string out;
    for (const std::string& line : *lines) {
        if (!out.empty())
            out += separator;
        out += line;
    }
    return out;
}

// Gives one hash per decoded video frame, in output order, so two files can be compared picture by
// picture. Audio is left out by the stream mapping.
std::vector<std::string> frameHashes(const std::string& path)
{
    std::vector<std::string> hashes;
    const auto lines
        = outputLines("timeout 60 /usr/bin/ffmpeg -v error -i '" + path + "' -map 0:v -f framemd5 - 2>/dev/null");
    for (const std::string& line : lines.value_or(std::vector<std::string>())) {
        // The hash is the last comma-separated field, and header lines start with '#'. A line
        // ending in ", 1f2e" yields "1f2e" once the padding space is erased.
        const auto comma = line.rfind(',');
        if (line.starts_with('#') || comma == std::string::npos)
            continue;
        std::string hash = line.substr(comma + 1);
        std::erase(hash, ' ');
        hashes.push_back(std::move(hash));
    }
    return hashes;
}

// Returns red, green and blue of one pixel in the frame found at the given time, or an empty
// vector when no frame came out.
std::vector<int> framePixel(const std::string& path, double seconds, int x, int y)
{
    char filter[96];
    // Converting to RGB before the crop matters: with subsampled colour, crop would round odd
    // offsets to even ones and pick a neighbouring pixel.
    std::snprintf(filter, sizeof filter, "format=rgb24,crop=1:1:%d:%d", x, y);
    const std::string command = "timeout 60 /usr/bin/ffmpeg -v error -ss " + std::to_string(seconds) + " -i '" + path
        + "' -frames:v 1 -vf " + filter + " -f rawvideo -pix_fmt rgb24 - 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    unsigned char rgb[3] = {};
    const std::size_t got = std::fread(rgb, 1, sizeof rgb, pipe);
    pclose(pipe);
    // A seek past the end or a failed decode prints fewer than three bytes.
    if (got != sizeof rgb)
        return {};
    return {rgb[0], rgb[1], rgb[2]};
}

std::filesystem::path clipPath(Clip clip)
{
    static std::mutex lock;
    static std::map<Clip, std::filesystem::path> made;
    // Indexed by the enum's value, so the order must follow Clip and a new clip needs a name here.
    static const char* const kNames[] = {"av.mp4", "video.avi", "tone.wav", "damaged.mp4"};
    // Held while the clip is made, so a second caller waits for the finished file instead of
    // writing it as well.
    std::lock_guard guard(lock);
    auto found = made.find(clip);
    if (found != made.end())
        return found->second;
    const std::filesystem::path path = clipFolder() / kNames[static_cast<int>(clip)];
    // A failure marks the running test but does not stop it; the path is still remembered, so
    // later calls do not try again.
    EXPECT_TRUE(makeClip(clip, path)) << path;
    made[clip] = path;
    return path;
}

} // namespace plexum::test
