// One agent packet: the header and the in-memory part of the payload, plus
// an optional payload file for a large payload (flag bit 0), which the packet
// closes. A file it received into is its own and goes with it (or with the
// next payload) unless handed on. A read offset serves ReadPayload. One
// thread at a time.
#pragma once

#include "engine/AgentCodec.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace engine {

// Transaction and packet errors.
enum : int {
    kErrReceive = -4, // receive failed, peer silent or reply malformed
    kErrSend = -5,
    kErrTimeout = -7,
    kErrPayloadFile = -8, // payload file cannot be read or created
    kErrNoMemory = -11,
    kErrConnect = -12,
    kErrCancelled = -13,
    kErrLinkLost = -14, // the peer closed or reset the link, or it could not be made again
};

class CAdPacket
{
public:
    CAdPacket();
    ~CAdPacket();
    CAdPacket(const CAdPacket&) = delete;
    CAdPacket& operator=(const CAdPacket&) = delete;

    // Header 'w' 'I' and zeros, no payload, file closed (and removed when
    // the packet received into it), read offset 0.
    void Reset();
    // Reset, then command and payload; 0, or kErrNoMemory.
    int Set(std::uint16_t command, const void* data, std::size_t length);
    int SetFromBuffer(std::uint16_t command, const Bytes& buffer);
    // The buffer in memory, then the file's bytes streamed after it: length
    // counts both, flag bit 0 set. kErrPayloadFile when the file cannot be
    // opened or the total does not fit the header.
    int SetWithFile(std::uint16_t command, const Bytes& buffer, const std::filesystem::path& path);
    // With flag bit 0 to the payload file (false without one or on a write
    // failure), else to memory.
    bool Append(const void* data, std::size_t length);
    // The whole payload (memory part, then the file) into out: its byte
    // count, or -1 (no file, a file longer than the header says, no memory).
    long GetData(Bytes& out);
    // Empties the packet and keeps raw bytes (a received datagram).
    void AssignRaw(const void* data, std::size_t length);
    // Payload bytes from offset (-1: the read offset) into target, memory
    // first, then the file; advances the read offset. Count, or -1 when the
    // file is shorter than the header says or cannot be read.
    long ReadPayload(void* target, std::size_t size, long long offset = -1);
    std::filesystem::path GetFilePath() const { return m_filePath; }
    // False when bytes the stream still held could not be written out.
    bool CloseFile();
    // A new "eng" file in folder for a large received payload; sets flag
    // bit 0. On failure clears it and returns false.
    bool CreateTempFile(const std::filesystem::path& folder);
    // Closes the payload file; one the packet received into is removed.
    void DiscardFile();
    // Hands the received payload file to the caller, closed: path names it,
    // and the packet no longer removes it. False when there is none or its
    // last bytes could not be written out (the caller removes it then).
    bool ReleaseFile(std::filesystem::path& path);

    PacketHeader& header() { return m_header; }
    const PacketHeader& header() const { return m_header; }
    // The in-memory payload part.
    const Bytes& memory() const { return m_memory; }
    Bytes& memory() { return m_memory; }
    bool hasFile() const { return m_file != nullptr; }
    bool isLarge() const { return (m_header.flags & kFlagLargePayload) != 0; }

private:
    struct FileCloser
    {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    PacketHeader m_header;
    Bytes m_memory;
    static constexpr std::size_t kFileBufferSize = 256 * 1024;
    // Declared before the file so that it outlives the stream that uses it.
    std::unique_ptr<char[]> m_fileBuffer;
    std::unique_ptr<std::FILE, FileCloser> m_file;
    std::filesystem::path m_filePath;
    bool m_ownsFile = false; // made by CreateTempFile, not handed on
    std::uint64_t m_fileLength = 0; // bytes in the file (written or to send)
    std::uint64_t m_readOffset = 0;
};

} // namespace engine
