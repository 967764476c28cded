// The frame reader's classes. Failures are thrown as CMP3Exception inside the
// library only: readMp3AudioInfo catches them all.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kantora {

class CMP3Exception
{
public:
    enum Code {
        OpenFile = 0,
        SetFilePosition = 1,
        ReadFile = 2,
        EndOfBuffer = 3,
        NoVbrHeader = 4,
        IncompleteVbrHeader = 5,
        NoFrameInTolerance = 6,
        NoFrameFound = 7,
    };

    CMP3Exception(int code, std::string fileName = {}, std::string callName = {}, bool systemMessage = false);

    int code() const { return m_code; }
    // File name, quoted call and message, as the reader's callers show it.
    std::string text() const;

private:
    int m_code;
    std::string m_fileName;
    std::string m_callName;
    bool m_systemMessage;
    int m_errno = 0;
};

class CMp3FileReader;

class CMp3FrameHeader
{
public:
    // Searches from offset; throws 6 or 7 when no frame is found.
    CMp3FrameHeader(CMp3FileReader& reader, std::uint64_t offset, bool exact);

    std::uint64_t offset = 0;
    std::uint64_t distance = 0;
    bool lsf = false;
    std::uint32_t versionBits = 0;
    std::uint32_t layer = 0; // 0, 1, 2 for Layers I, II, III
    std::uint32_t channelMode = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t samplesPerFrame = 0;
    std::uint32_t bitRate = 0;
    std::uint32_t frameLength = 0;
    std::uint32_t paddingLength = 0;
    bool crc = false;

    // 0 valid, 1 no header, 2 free format, 3 invalid field.
    int decode(std::uint32_t value, bool essentialOnly);

private:
    int tryPosition(std::uint64_t position, bool checkNext);

    CMp3FileReader& m_reader;
};

class CMp3VbrHeader
{
public:
    enum Kind { Xing = 1, Vbri = 2 };
    // Parses the tag at position; throws 4 or 5.
    CMp3VbrHeader(CMp3FileReader& reader, const CMp3FrameHeader& frame);

    int kind = 0;
    std::uint32_t frames = 0;
    std::uint32_t bytes = 0;
    std::int32_t quality = -1;
    std::uint32_t averageBytesPerSecond = 0;
    std::uint32_t vbriVersion = 0;
    double vbriDelay = 0;
    std::uint32_t tableScale = 0;
    std::uint32_t entrySize = 0;
    std::uint32_t framesPerEntry = 0;
    std::vector<std::uint32_t> table;

    static std::uint64_t tagOffset(const CMp3FrameHeader& frame);
};

class CMp3FileReader
{
public:
    // Opens path; throws 0 when it cannot, or the code of the first frame search.
    CMp3FileReader(const char* path, std::uint64_t beginOffset);
    // Over bytes the caller keeps for the reader's life.
    CMp3FileReader(const std::uint8_t* bytes, std::size_t size);
    ~CMp3FileReader();
    CMp3FileReader(const CMp3FileReader&) = delete;
    CMp3FileReader& operator=(const CMp3FileReader&) = delete;

    bool GetNextFrame();
    const CMp3FrameHeader& frame() const { return *m_frame; }
    bool isVbr() const { return m_vbr; }

    // Big-endian read of n (1 to 4) bytes at offset; missing bytes past the end
    // make it return false.
    bool read(std::uint64_t offset, unsigned n, std::uint32_t& value);
    std::uint64_t dataEnd() const;
    const std::string& fileName() const { return m_fileName; }

private:
    void start();
    // Moves the file's window to hold offset and what follows it.
    void fill(std::uint64_t offset);

    std::FILE* m_file = nullptr;
    const std::uint8_t* m_bytes = nullptr;
    std::uint64_t m_size = 0;
    std::string m_fileName;
    std::uint64_t m_begin = 0;
    std::uint64_t m_end = 0;
    bool m_vbr = false;
    std::uint32_t m_averageBytesPerSecond = 0;
    std::unique_ptr<CMp3FrameHeader> m_frame;
    std::unique_ptr<CMp3VbrHeader> m_vbrHeader;
    // A file is read through a window of bounded size that moves forward with
    // the frames (offsets from m_begin); bytes in memory are read where they are.
    std::vector<std::uint8_t> m_window;
    std::uint64_t m_windowStart = 0;
    std::uint64_t m_windowSize = 0;
};

} // namespace kantora
