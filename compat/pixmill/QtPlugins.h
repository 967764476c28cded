// Which Qt image plugin reads each picture format code, shared by the
// decoder and the thumbnail reader. Internal to the image library.
#pragma once

#include <QByteArray>

#include <cstdint>

namespace compat::pixmill {

// The Qt plugin name of a format code; empty where Qt does not read it
// (GIF goes through giflib).
const char* QtReaderName(std::int32_t format);
// Qt writes every format it reads but Targa.
const char* QtWriterName(std::int32_t format);
// The format code of a Qt plugin name, -1 for none of ours.
std::int32_t FormatOfQtName(const QByteArray& name);

} // namespace compat::pixmill
