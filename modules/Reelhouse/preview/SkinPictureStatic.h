// The PC video view's preview picture: a picture (the one shown, else a
// default one) centred at its own size over a skinned background, a light
// grey field without either, a prompt text over it while nothing is shown,
// and, when there is a prompt, a click that lets the user choose a picture
// file. The shown picture is the label's pixmap. It owns its pictures. GUI
// thread only.
#pragma once

#include "reelhouse_export.h"

#include "compat/ui/UiTypes.h"

#include <QImage>
#include <QLabel>

#include <string>

namespace reelhouse {

class REELHOUSE_EXPORT CSkinPictureStatic : public QLabel
{
public:
    explicit CSkinPictureStatic(QWidget* parent = nullptr);

    // Whether a default picture exists afterwards.
    bool SetDefaultBitmap(UINT bitmapId);
    bool SetDefaultPicture(const QImage& picture);
    // Kept for the owner; the control does not draw it.
    BOOL SetExtraBitmap(UINT bitmapId);
    // Its first 10 columns stay at their width, the rest is stretched.
    void SetBackgroundBitmap(UINT bitmapId);
    void SetBackgroundPicture(const QImage& picture);
    void ClearPicture();
    // Shows the file's picture; a file that does not load keeps the
    // current one.
    bool LoadPicture(const std::u16string& path);

    std::u16string m_strPrompt;
    // Set when the user chose a picture by clicking.
    bool m_bPictureChanged = false;

    bool HasDefaultPicture() const { return !m_default.isNull(); }
    bool HasExtraBitmap() const { return m_extraSet; }
    const QImage& ExtraBitmap() const { return m_extra; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage m_default;
    QImage m_background;
    QImage m_extra;
    bool m_extraSet = false;
};

} // namespace reelhouse
