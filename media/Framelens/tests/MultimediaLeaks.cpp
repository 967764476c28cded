// The leak suppressions of every program that plays or edits media through
// GStreamer, behind Qt Multimedia or under Plexum: test programs, tools and
// the fuzz target link this one file. GStreamer, GLib, GES and the plug-ins
// they load (FFmpeg's codecs, x264, frei0r's filters, the Python loader) keep
// their registry, types, thread pools and the video frames handed to them for
// the life of the process; so do PulseAudio and Qt Multimedia.
// glib formats its kept names with vasprintf, and the fast unwinder loses
// glib's frame above it; nothing of ours calls vasprintf.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\nleak:libpulse.so\nleak:libgst\n"
           "leak:libges\nleak:libavcodec\nleak:libx264\nleak:libfrei0r\nleak:f0r_construct\nleak:libpython3\n"
           "leak:libQt6Multimedia.so\nleak:__vasprintf_internal\n";
}
