#include "engine/ContactPhotoWriter.h"

#include <fstream>

namespace engine {

ContactPhotoWriter::~ContactPhotoWriter()
{
    Flush();
}

void ContactPhotoWriter::SetDeferred(bool deferred)
{
    if (!deferred)
        Flush();
    m_deferred = deferred;
}

bool ContactPhotoWriter::Write(const std::filesystem::path& path, std::vector<std::uint8_t> bytes)
{
    if (bytes.empty())
        return false;
    if (!m_deferred)
        return WriteFile(path, bytes);
    m_pending.push_back({path, std::move(bytes)});
    return true;
}

bool ContactPhotoWriter::Flush()
{
    bool ok = true;
    for (const Picture& picture : m_pending)
        ok = WriteFile(picture.path, picture.bytes) && ok;
    m_pending.clear();
    return ok;
}

bool ContactPhotoWriter::WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (out)
        return true;
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return false;
}

} // namespace engine
