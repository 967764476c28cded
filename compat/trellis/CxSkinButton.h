// A push button drawn from skin pictures: four state pictures (normal,
// down, over, disabled) with four caption pictures below them, a key colour
// that turns transparent (magenta in the skins), an optional background cut
// from a bar picture, frame animation and a tool tip. A click notifies
// BN_CLICKED like any button. The button keeps its own copies of every
// picture it is given. Works on a button it made or one it was attached to
// (DDX_Control, SubclassDlgItem). GUI thread only.
#pragma once

#include "compat/trellis/AnimationFrames.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/CButton.h"

#include <QImage>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QTimer;

// One frame of an animated skin: its picture and how long it shows (ms).
struct ANIMATE_SKIN_FRAME
{
    HBITMAP hBitmap = nullptr;
    int nDelay = 0;
};

class TRELLISU_EXPORT CxSkinButton : public CButton
{
public:
    enum State { Normal = 0, Down = 1, Over = 2, Disabled = 3 };

    CxSkinButton();
    ~CxSkinButton() override;

    BOOL Create(const char16_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // The pictures from a module by id: the four states, five ids the suite
    // always passes as 0 (focus, mask and three spare), the four caption
    // pictures and a spare. A 0 id leaves that state without a picture.
    BOOL SetSkin(HINSTANCE module, UINT normal, UINT down, UINT over, UINT disabled, UINT focus = 0, UINT mask = 0,
        UINT spare1 = 0, UINT spare2 = 0, UINT spare3 = 0, UINT captionNormal = 0, UINT captionDown = 0,
        UINT captionOver = 0, UINT captionDisabled = 0, short spare4 = 0);
    BOOL SetSkinByHBITMAP(HBITMAP normal, HBITMAP down, HBITMAP over, HBITMAP disabled, HBITMAP captionNormal = nullptr,
        HBITMAP captionDown = nullptr, HBITMAP captionOver = nullptr, HBITMAP captionDisabled = nullptr);
    // Frames that replace the normal picture while animation is on; the four
    // state pictures as in SetSkinByHBITMAP (null keeps none). The extra
    // picture and the three numbers are accepted for the callers' order.
    BOOL SetAnimateSkin(const std::vector<ANIMATE_SKIN_FRAME>& frames, HBITMAP normal, HBITMAP down, HBITMAP over,
        HBITMAP disabled, HBITMAP extra = nullptr, short spare1 = 0, short spare2 = 0, short spare3 = 0);
    // Makes frame k of an animation given on demand; asked once per frame,
    // in order from frame 1. A null picture: that frame cannot be made, and
    // the animation ends with the frame before it.
    using FrameMaker = std::function<QImage(int frame)>;
    // An animation of delaysMs.size() frames, first its first frame (and
    // the normal picture, as SetAnimateSkin is given it); the others are
    // made by maker when the animation first shows them (or the button
    // needs them to know whether it is opaque). The button drops maker
    // once every frame is made.
    BOOL SetAnimateSkinOnDemand(HBITMAP first, std::vector<int> delaysMs, FrameMaker maker);
    // The frames of a GIF composed over background; FALSE (reported once in
    // the log, the button unchanged) when the bytes do not decode.
    BOOL SetAnimateSkinFromGif(const QByteArray& gif, COLORREF background);
    void EnableAnimation(BOOL enable);
    BOOL IsAnimating() const;

    // Pixels of exactly this colour in every picture show the background.
    void SetTransparentBG(COLORREF key);
    // The background: the piece (x, y, width, height) of the bitmap, drawn
    // from the button's top left corner. The caller keeps its bitmap.
    BOOL PrepareTransBtnBmp(HBITMAP bitmap, int x, int y, int width, int height);

    int GetBmpWidth() const;
    int GetBtnWidth() const;
    int GetBtnHeight() const;
    // Button style bits: BS_CHECKBOX (2) or BS_AUTOCHECKBOX (3) make the
    // button keep a check state, shown with the down pictures.
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);

    // Off by default: the skins carry their captions as pictures. On, the
    // button writes its own text centred on its picture, in its font,
    // greyed while disabled (for faces made without words).
    void SetDrawText(BOOL draw);
    BOOL GetDrawText() const { return m_drawText; }

    void SetToolTipText(const char16_t* text);
    // A titled tool tip: title in bold over the text. The message and the
    // window are kept for callers that read them back; nothing is sent.
    void SetCommentText(const char16_t* title, const char16_t* text, UINT message = 0, HWND window = nullptr);

    // The state the button draws now, and the animation frame it shows.
    State drawState() const;
    int animationFrame() const { return m_frame; }
    int animationFrameCount() const { return m_animation.count(); }
    int animationFrameDelay(int frame) const { return m_animation.delayOf(frame); }
    // Frames made so far (all of them unless given on demand).
    int animationFramesMade() const { return m_framesMade; }
    // Draws the button as it would paint itself, into painter.
    void paint(QPainter& painter) const;

protected:
    // Attaches the drawing to the button's widget (once per widget).
    void hook();

private:
    friend class SkinButtonFilter;

    const QImage& keyed(int slot) const;
    void setPicture(int slot, const QImage& image);
    void updateToolTip();
    void scheduleFrame(bool restart = true);
    // The new frames shown from the first, each for its delay.
    void playFromTheFirstFrame();
    // Makes the frames up to this one; false when one of them cannot be
    // made (the animation then ends before it).
    bool makeFrames(int upTo);
    void onFrameTimer();
    // Tells Qt whether every picture the button may draw covers it without
    // a transparent pixel: then a frame step repaints the button alone, not
    // the parent below it.
    void updateOpaque();

    // Slots 0-3 states, 4-7 captions.
    std::array<QImage, 8> m_pictures;
    mutable std::array<QImage, 8> m_keyedPictures;
    std::vector<QImage> m_frames;
    mutable std::vector<QImage> m_keyedFrames;
    compat::trellis::AnimationFrames m_animation;
    FrameMaker m_maker;
    int m_framesMade = 0;
    int m_frame = 0;
    bool m_animate = false;
    std::unique_ptr<QTimer> m_timer;
    QImage m_background;
    COLORREF m_key = 0xFF00FF;
    bool m_hover = false;
    bool m_drawText = false;
    QString m_toolTip;
    QString m_commentTitle;
    QString m_commentText;
    UINT m_commentMessage = 0;
    HWND m_commentWindow = nullptr;
    QPointer<QObject> m_filter;
    QPointer<QWidget> m_hooked;
};
