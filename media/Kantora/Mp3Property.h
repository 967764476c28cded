// An MP3 file's header data and basic tags (title, album, artist, year,
// comment, genre) in one record, read and written by CMp3InfoAcquirer over
// TagLib. Texts are 8-bit (UTF-8). One thread per acquirer.
#pragma once

#include "kantora_export.h"

#include <memory>
#include <string>

struct KANTORA_EXPORT Mp3Header
{
    Mp3Header() { Reset(); }
    void Reset();

    // Layer, version and channel mode carry the header's own bit codes
    // (layer 1 is Layer III; version 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5); -1 unset.
    int nLayer;
    int nVersion;
    int nBitRate; // bit/s
    int nChannelMode; // 3 single channel
    int nVbrBitRate; // average bit/s of a VBR file, else 0
    int nFrequency; // Hz
    int nFrameSize; // bytes
    int nFrames;
    int nDuration; // ms
    bool bPrivate;
    bool bCopyright;
    bool bOriginal;
};

struct KANTORA_EXPORT BasicID3Tags
{
    BasicID3Tags() { Reset(); }
    void Reset();
    bool HasTags() const { return bLyrics3 || bID3v1 || bID3v2; }
    // true: the ID3v1 genre name of the index (ID3v1 tag only, "" otherwise);
    // false: the genre text of an ID3v2 tag.
    const char* GetGenreString(bool fromIndex) const;

    bool bLyrics3;
    bool bID3v1;
    bool bID3v2;
    std::string strTitle;
    std::string strAlbum;
    std::string strArtist;
    std::string strYear;
    std::string strComment;
    int nGenre; // -1 none
    std::string strGenre;
};

struct KANTORA_EXPORT Mp3Property : Mp3Header, BasicID3Tags
{
    void Reset()
    {
        Mp3Header::Reset();
        BasicID3Tags::Reset();
    }
};

// The ID3v1 genre name of index 0 to 147, else "".
KANTORA_EXPORT const char* id3v1GenreName(int index);

class KANTORA_EXPORT CMp3InfoAcquirer
{
public:
    explicit CMp3InfoAcquirer(const char* path = nullptr);
    virtual ~CMp3InfoAcquirer();
    CMp3InfoAcquirer(const CMp3InfoAcquirer&) = delete;
    CMp3InfoAcquirer& operator=(const CMp3InfoAcquirer&) = delete;

    void SetFile(const char* path);
    // False only for a null record or no file; an unreadable file gives
    // unset header codes and empty tags.
    bool GetProperty(Mp3Property* property);
    // Updates the title, album, artist, year and comment of the file's ID3v2
    // and ID3v1 tags (making them when missing), keeping every other frame.
    // False when no file is set or the file cannot be written.
    bool SetID3Tags(const BasicID3Tags& tags);

protected:
    // The text of the first frame with the four-letter id; false without one.
    bool GetNewString(const char* frameId, std::string* text);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_path;
};
