// The bookmark operations of the agent phone: commands 700 (read all into a
// file) and 701 (replace all from a file).
#include "engine/C_AndroidME.h"

#include "compat/win/Paths.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace engine {

namespace {

constexpr std::uint16_t kBookmarkCmdRead = 700;
constexpr std::uint16_t kBookmarkCmdWrite = 701;

constexpr std::uint8_t kStatusNoBookmarks = 7;
// The reply starts with a 4-byte word the PC does not keep; a reply of that
// word alone carries no bookmarks.
constexpr std::size_t kReplyLead = 4;

constexpr int kErrBookmarkFile = 62;
constexpr int kErrBookmarkUpdate = 65;

struct FileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

int C_AndroidME::FetchBookmarkFile(std::filesystem::path& file)
{
    const Bytes empty = {0, 0};
    CAdTransaction t;
    t.request.SetFromBuffer(kBookmarkCmdRead, empty);
    if (transact(t) != 0)
        return fail(kErrEndOfList);
    const std::uint8_t status = t.reply.header().status;
    if (status != 0 || t.reply.header().length <= kReplyLead) {
        // Only status 7 means no bookmarks: a 51 an earlier request left
        // would pass a failed read off as an empty one.
        return fail(status == kStatusNoBookmarks ? kErrEndOfList : kErrBookmarkFile);
    }
    auto made = compat::makeTempFile(m_tempFolder, "eng");
    const auto path = made.path;
    if (!made)
        return fail(kErrBookmarkFile);
    bool written = false;
    {
        std::unique_ptr<std::FILE, FileCloser> out(::fdopen(made.fd.get(), "wb"));
        if (out) {
            made.fd.release();
            // Streamed piece by piece: a large reply already sits in a file.
            std::vector<std::uint8_t> piece(kPieceSize);
            long long offset = kReplyLead;
            const long long total = t.reply.header().length;
            written = true;
            while (written && offset < total) {
                const auto want = static_cast<std::size_t>(std::min<long long>(total - offset, kPieceSize));
                const long got = t.reply.ReadPayload(piece.data(), want, offset);
                written = got > 0
                    && std::fwrite(piece.data(), 1, static_cast<std::size_t>(got), out.get())
                        == static_cast<std::size_t>(got);
                offset += got > 0 ? got : 0;
            }
            written = written && std::fflush(out.get()) == 0;
            written = std::fclose(out.release()) == 0 && written;
        }
    }
    if (!written) {
        // Nothing half-written is left looking like a bookmark file.
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return fail(kErrBookmarkFile);
    }
    file = path;
    return 1;
}

int C_AndroidME::ReadAllBookmarks(CxString& fileName)
{
    std::filesystem::path file;
    if (!FetchBookmarkFile(file)) {
        if (m_lastError != kErrEndOfList)
            m_lastError = kErrBookmarkFile;
        return 0;
    }
    fileName = CxString(file.u16string().c_str());
    return 1;
}

int C_AndroidME::UpdateAllBookmarks(const CxString& fileName)
{
    if (fileName.IsEmpty())
        return 0;
    const std::filesystem::path file(std::u16string(static_cast<const char16_t*>(fileName)));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return fail(kErrBookmarkUpdate);
    Bytes name;
    WriteAdString(name, static_cast<const char16_t*>(fileName), false);
    CAdTransaction t;
    if (t.request.SetWithFile(kBookmarkCmdWrite, name, file) != 0)
        return fail(kErrBookmarkUpdate);
    t.SetRetries(1);
    if (transact(t) != 0 || t.reply.header().status != 0)
        return fail(kErrBookmarkUpdate);
    return 1;
}

} // namespace engine
