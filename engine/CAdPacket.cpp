/*
 * Holds one agent packet whose payload lies in memory and, when large, goes on in a file. Set,
 * SetFromBuffer and SetWithFile build a packet to send; AssignRaw, CreateTempFile and Append store
 * incoming bytes; GetData and ReadPayload present both parts as one run of bytes. The large flag
 * in the header decides where Append writes and whether the file is read. m_ownsFile decides
 * whether the file is deleted with the packet: only CreateTempFile sets it, so a file given to
 * SetWithFile stays on disk.
 */
#include "engine/CAdPacket.h"

#include "compat/win/Paths.h"

#include <algorithm>
#include <new>

namespace engine {

CAdPacket::CAdPacket()
{
    Reset();
}

CAdPacket::~CAdPacket()
{
    DiscardFile();
}

void CAdPacket::Reset()
{
    m_header = PacketHeader{};
    m_memory.clear();
    DiscardFile();
    m_fileLength = 0;
}

// Closes before removing, since some platforms refuse to delete an open file. Clearing m_ownsFile
// and the path makes a second call harmless.
void CAdPacket::DiscardFile()
{
    CloseFile();
    if (m_ownsFile) {
        std::error_code ignored;
        std::filesystem::remove(m_filePath, ignored);
    }
    m_ownsFile = false;
    m_filePath.clear();
}

// Ownership is given up before the close, so even when that fails the packet will not delete the
// file. On false, an empty path means there was no received file, a filled one that the last bytes
// were not written.
bool CAdPacket::ReleaseFile(std::filesystem::path& path)
{
    path.clear();
    if (!m_ownsFile)
        return false;
    path = m_filePath;
    m_ownsFile = false;
    return CloseFile();
}

int CAdPacket::Set(std::uint16_t command, const void* data, std::size_t length)
{
    Reset();
    // Keeps payload plus packet header within 32 bits.
    if (length > 0xFFFFFFFFu - kPacketHeaderSize)
        return kErrNoMemory;
    m_header.command = command;
    m_header.length = static_cast<std::uint32_t>(length);
    if (length > 0) {
        try {
            const auto* b = static_cast<const std::uint8_t*>(data);
            m_memory.assign(b, b + length);
        } catch (const std::bad_alloc&) {
            // Memory is still empty after Reset, so the length goes back to 0 to match it.
            m_header.length = 0;
            return kErrNoMemory;
        }
    }
    return 0;
}

int CAdPacket::SetFromBuffer(std::uint16_t command, const Bytes& buffer)
{
    return Set(command, buffer.data(), buffer.size());
}

// The flag and the total length are set last, so a file error leaves a plain packet holding just
// the buffer. With a 10-byte buffer and a 1000-byte file the header length is 1010.
int CAdPacket::SetWithFile(std::uint16_t command, const Bytes& buffer, const std::filesystem::path& path)
{
    const int set = SetFromBuffer(command, buffer);
    if (set != 0)
        return set;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return kErrPayloadFile;
    m_file.reset(std::fopen(path.c_str(), "rb"));
    if (!m_file)
        return kErrPayloadFile;
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    if (ec || size + buffer.size() + kPacketHeaderSize > 0xFFFFFFFFu) {
        CloseFile();
        return kErrPayloadFile;
    }
    m_filePath = path;
    m_fileLength = size;
    m_header.length = static_cast<std::uint32_t>(buffer.size() + size);
    m_header.flags |= kFlagLargePayload;
    return 0;
}

// Does not touch the header length. Once the packet is large, the bytes go to the file and the
// memory part stays as it is.
bool CAdPacket::Append(const void* data, std::size_t length)
{
    if (!data && length > 0)
        return false;
    if (isLarge()) {
        if (!m_file || std::fwrite(data, 1, length, m_file.get()) != length)
            return false;
        m_fileLength += length;
        return true;
    }
    try {
        const auto* b = static_cast<const std::uint8_t*>(data);
        m_memory.insert(m_memory.end(), b, b + length);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

long CAdPacket::GetData(Bytes& out)
{
    try {
        if (!isLarge()) {
            const std::size_t n = std::min<std::size_t>(m_memory.size(), m_header.length);
            out.assign(m_memory.begin(), m_memory.begin() + static_cast<std::ptrdiff_t>(n));
            return static_cast<long>(n);
        }
        // A file longer than the header length would make the subtraction below wrap.
        if (!m_file || m_fileLength > m_header.length)
            return -1;
        // What the file does not cover must come from memory: a header length of 1010 with 1000
        // bytes in the file leaves 10.
        const std::size_t inMemory = m_header.length - static_cast<std::size_t>(m_fileLength);
        if (inMemory > m_memory.size())
            return -1;
        out.assign(m_memory.begin(), m_memory.begin() + static_cast<std::ptrdiff_t>(inMemory));
        out.resize(m_header.length);
        std::fflush(m_file.get());
        if (std::fseek(m_file.get(), 0, SEEK_SET) != 0
            || std::fread(out.data() + inMemory, 1, static_cast<std::size_t>(m_fileLength), m_file.get())
                != m_fileLength)
            return -1;
        // Back to the end, so that a later Append adds to the file and does not overwrite it.
        std::fseek(m_file.get(), 0, SEEK_END);
        return static_cast<long>(out.size());
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

void CAdPacket::AssignRaw(const void* data, std::size_t length)
{
    Reset();
    const auto* b = static_cast<const std::uint8_t*>(data);
    m_memory.assign(b, b + length);
}

// With 10 bytes in memory, offset 4 and size 20, six bytes come from memory and up to 14 from the
// start of the file. An explicit offset moves the read offset as well, a failed read leaves it
// alone, and 0 means the payload is used up.
long CAdPacket::ReadPayload(void* target, std::size_t size, long long offset)
{
    std::uint64_t from = offset < 0 ? m_readOffset : static_cast<std::uint64_t>(offset);
    auto* out = static_cast<std::uint8_t*>(target);
    std::size_t done = 0;
    if (from < m_memory.size()) {
        const std::size_t n = std::min<std::size_t>(size, m_memory.size() - static_cast<std::size_t>(from));
        std::copy_n(m_memory.begin() + static_cast<std::ptrdiff_t>(from), n, out);
        done = n;
        from += n;
    }
    if (done < size && isLarge() && m_file && from < m_header.length) {
        const std::uint64_t inFile = from - m_memory.size();
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, m_header.length - from));
        if (std::fseek(m_file.get(), static_cast<long>(inFile), SEEK_SET) != 0)
            return -1;
        const std::size_t got = std::fread(out + done, 1, want, m_file.get());
        if (got != want)
            return -1; // the file is shorter than the header says
        done += got;
        from += got;
    }
    m_readOffset = from;
    return static_cast<long>(done);
}

// The stream is released from its owner before fclose, so it cannot be closed twice.
bool CAdPacket::CloseFile()
{
    // The last buffered piece of a received file is written only here.
    const bool closed = !m_file || std::fclose(m_file.release()) == 0;
    m_readOffset = 0;
    return closed;
}

bool CAdPacket::CreateTempFile(const std::filesystem::path& folder)
{
    DiscardFile();
    auto made = compat::makeTempFile(folder, "eng");
    const auto path = made.path;
    if (made) {
        // Through the descriptor the exclusive create gave, never the path.
        m_file.reset(::fdopen(made.fd.get(), "w+b"));
        if (m_file) {
            // The stream now owns the descriptor and closes it; keeping it in made as well would
            // close it twice.
            made.fd.release();
        } else {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    }
    // Pieces are 32 KiB: a stdio buffer of 4 KiB would split each into two
    // writes, and a larger one saves most of the system calls.
    if (m_file) {
        // Allocated once and reused for later files. It has to be set before the first read or
        // write on the stream.
        if (!m_fileBuffer)
            m_fileBuffer = std::make_unique_for_overwrite<char[]>(kFileBufferSize);
        std::setvbuf(m_file.get(), m_fileBuffer.get(), _IOFBF, kFileBufferSize);
    }
    if (!m_file) {
        m_header.flags &= static_cast<std::uint8_t>(~kFlagLargePayload);
        return false;
    }
    m_filePath = path;
    m_ownsFile = true;
    m_fileLength = 0;
    m_header.flags |= kFlagLargePayload;
    return true;
}

} // namespace engine
