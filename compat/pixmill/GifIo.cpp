/*
 * Moves whole picture files between disk and byte vectors. Both directions turn the path into a
 * QString first and treat an empty one as failure, so a null path gives false.
 */
#include "compat/pixmill/GifIo.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace compat::gifio {

QString PathText(const char16_t* path)
{
    return path == nullptr ? QString() : QString::fromUtf16(path);
}

bool ReadFile(const char16_t* path, std::vector<std::uint8_t>& out)
{
    QFile file(PathText(path));
    // Opening a pipe or device named like a picture would block.
    if (file.fileName().isEmpty() || !QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size < 0 || size > kMaxFileBytes)
        return false;
    out.resize(static_cast<std::size_t>(size));
    // A short read fails as well, but out has been resized by then, so its contents mean nothing
    // after false.
    return size == 0 || file.read(reinterpret_cast<char*>(out.data()), size) == size;
}

bool WriteFile(const char16_t* path, const std::vector<std::uint8_t>& bytes)
{
    QSaveFile file(PathText(path));
    if (file.fileName().isEmpty() || !file.open(QIODevice::WriteOnly))
        return false;
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
        // Gives up the temporary file, so an existing target keeps its old bytes.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace compat::gifio
