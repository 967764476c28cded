// The cover picture of a song: the picture's centre cropped to fill the
// control without distortion, a default picture when the song has none, an
// optional magenta-keyed overlay in the top-left corner and, with a hint
// text, a click that picks a picture file. Encodes its picture as a JPEG of
// at most 800 x 800 pixels for storing with a track. Covers are decoded from
// memory with size limits. GUI thread only.
#pragma once

#include "tunewick_export.h"

#include "compat/ui/CWnd.h"
#include "modules/Tunewick/store/MusicTrack.h"

#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tunewick {

// The largest covers taken: pixels a side (bytes: kMaxCoverBytes).
inline constexpr int kMaxCoverSide = 8192;
inline constexpr int kStoredCoverSide = 800;

// A decoded cover, or a null image for bytes that are not a picture or
// exceed the limits.
TUNEWICK_EXPORT QImage DecodeCover(const std::uint8_t* bytes, std::size_t size);

// The part of a picture (its size) with the proportions of a box that fills
// as much of it as it can, centred.
TUNEWICK_EXPORT QRect CentreCrop(QSize picture, QSize box);

class TUNEWICK_EXPORT CCoverPictureCtrl : public CWndT<QWidget>
{
public:
    static constexpr std::uint32_t kBackground = 0xF2F2F2;
    static constexpr std::uint32_t kHintColour = 0x5A5A5A;

    explicit CCoverPictureCtrl(QWidget* parent = nullptr);

    // The default picture from a bitmap of the resource chain; false when none.
    bool SetDefaultPicture(unsigned bitmapId);
    void SetDefaultImage(const QImage& picture)
    {
        m_default = picture;
        update();
    }
    bool SetOverlay(unsigned bitmapId);
    void SetHint(const std::u16string& text);

    // Shows the song's cover bytes; the same song again changes nothing
    // unless forced, a song without cover bytes leaves the picture as it is.
    bool ShowSongCover(CMusicTrack* song, bool force);
    bool SetPictureBytes(const std::uint8_t* bytes, std::size_t size);
    bool LoadPictureFile(const std::u16string& path);
    // A picture from the caller (null clears).
    void SetPicture(const QImage& picture);
    void ClearPicture();
    // The picture as a JPEG (quality 90) of at most 800 x 800; a larger one
    // is scaled and the scaled copy then shown. False without a picture.
    bool EncodeJpeg(std::vector<std::uint8_t>& bytes);
    bool IsChanged() const { return m_changed; }

    const QImage& Picture() const { return m_picture; }
    const CMusicTrack* ShownSong() const { return m_song; }
    // The number of covers decoded so far (a song shown twice decodes once).
    int DecodeCount() const { return m_decodes; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage m_picture;
    QImage m_default;
    QImage m_overlay;
    QString m_hint;
    bool m_changed = false;
    const CMusicTrack* m_song = nullptr;
    int m_decodes = 0;
};

} // namespace tunewick
