// Writes the pictures that come with read contacts into the phone object's
// temporary folder. Immediate by default; deferred, the writes wait in
// memory until Flush, so the connection thread can hand a record back first
// and write while the reply travels. One thread at a time (the connection
// thread's).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace engine {

class ContactPhotoWriter
{
public:
    ContactPhotoWriter() = default;
    ~ContactPhotoWriter();
    ContactPhotoWriter(const ContactPhotoWriter&) = delete;
    ContactPhotoWriter& operator=(const ContactPhotoWriter&) = delete;

    void SetDeferred(bool deferred);
    bool IsDeferred() const { return m_deferred; }

    // Immediate: true when the whole picture is on disk. Deferred: true (a
    // failed write later leaves no file, which readers take as no picture).
    // An empty picture is never written and gives false.
    bool Write(const std::filesystem::path& path, std::vector<std::uint8_t> bytes);
    // Writes every waiting picture; false when one of them failed.
    bool Flush();
    std::size_t Pending() const { return m_pending.size(); }

    // One picture to its file: truncated, written whole, closed; a failure
    // leaves no file behind.
    static bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

private:
    struct Picture
    {
        std::filesystem::path path;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Picture> m_pending;
    bool m_deferred = false;
};

} // namespace engine
