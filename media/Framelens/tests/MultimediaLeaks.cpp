// GStreamer and PulseAudio, behind Qt Multimedia, keep blocks of their own
// (and the video frames handed to them) for the life of the process. Test
// programs that play or grab through Qt Multimedia link this.
// glib formats its kept names with vasprintf, and the fast unwinder loses
// glib's frame above it; nothing of ours calls vasprintf.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libpulse.so\nleak:libgst\nleak:libQt6Multimedia.so\n"
           "leak:__vasprintf_internal\n";
}
