/*
 * Draws a push button from pictures by intercepting its widget's paint events, and steps an
 * optional frame animation with a timer. Setters store the original pictures; copies with the key
 * colour made transparent are built on first use and dropped when a picture or the key changes.
 * hook() ties the drawing to the current widget, so setters call it again in case a widget has
 * appeared since. After a change to pictures, key, background, size or animation, updateOpaque()
 * must run again, because Qt relies on its answer when repainting. Frames come either all at once
 * or from a maker, in which case makeFrames() builds them in order.
 */
#include "compat/trellis/CxSkinButton.h"

#include "compat/pixmill/CxGifReader.h"
#include "compat/ui/CImageList.h"
#include "compat/ui/IdleHub.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QTimer>

namespace {

// Added to a state's number to find its caption: Down is 1, so its caption is in slot 5.
constexpr int kCaption = 4;

QImage pictureOf(HBITMAP bitmap)
{
    // One common format lets opaqueImage() read the pixels without converting, and QPainter draws
    // premultiplied images quickly.
    return BitmapImage(bitmap).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool opaqueImage(const QImage& image)
{
    if (image.isNull())
        return false;
    // A format without an alpha channel needs no scan. Otherwise the loop below stops at the first
    // pixel whose alpha is under 255.
    if (!image.hasAlphaChannel())
        return true;
    // Both 32-bit alpha formats keep the alpha where qAlpha reads it: the
    // button's premultiplied pictures are read without a copy.
    const bool direct
        = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage argb = direct ? image : image.convertToFormat(QImage::Format_ARGB32);
    const int width = argb.width();
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (qAlpha(line[x]) != 255)
                return false;
        }
    }
    return true;
}

} // namespace

// Draws the button in its widget's paint events and follows the mouse for
// the hover state; the widget owns it, the button stops it when it goes.
class SkinButtonFilter : public QObject
{
public:
    // The widget is the parent, so the filter dies with it and the button's QPointer turns null by
    // itself.
    SkinButtonFilter(CxSkinButton* button, QWidget* widget)
        : QObject(widget)
        , m_button(button)
    { }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        switch (event->type()) {
        case QEvent::Paint: {
            QPainter painter(widget);
            m_button->paint(painter);
            // Returning true keeps the event from the widget, whose own painting would otherwise
            // cover the skin. The other events return false and reach the widget as usual.
            return true;
        }
        case QEvent::Enter:
            m_button->m_hover = true;
            widget->update();
            break;
        case QEvent::Leave:
            m_button->m_hover = false;
            widget->update();
            break;
        case QEvent::EnabledChange:
            widget->update();
            break;
        case QEvent::Resize:
            // Pictures that covered the widget at its old size may leave a margin at the new one.
            m_button->updateOpaque();
            break;
        default:
            break;
        }
        return false;
    }

private:
    CxSkinButton* m_button;
};

CxSkinButton::CxSkinButton() = default;

CxSkinButton::~CxSkinButton()
{
    // The filter holds a plain pointer to this button and the widget may outlive it, so the filter
    // has to go first. If the widget is already gone, the pointer is null and the delete does
    // nothing.
    delete m_filter.data();
}

BOOL CxSkinButton::Create(const char16_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CButton::Create(text, style, rect, parent, id))
        return FALSE;
    hook();
    return TRUE;
}

void CxSkinButton::hook()
{
    QWidget* w = widget();
    // Repeated calls for the same widget end here. m_hooked is a QPointer, so it is cleared when
    // the old widget is destroyed, and a new widget at the same address is still hooked.
    if (!w || m_hooked == w)
        return;
    delete m_filter.data();
    auto* filter = new SkinButtonFilter(this, w);
    w->installEventFilter(filter);
    w->setAttribute(Qt::WA_Hover);
    m_filter = filter;
    m_hooked = w;
    updateToolTip();
    updateOpaque();
    w->update();
}

void CxSkinButton::setPicture(int slot, const QImage& image)
{
    m_pictures[static_cast<std::size_t>(slot)] = image;
    m_keyedPictures[static_cast<std::size_t>(slot)] = QImage();
}

// Builds the transparent copy on first request, from const code too, since the cache is mutable.
// An empty slot returns a null image. The reference points into m_keyedPictures, whose entry
// setPicture() and SetTransparentBG() reset.
const QImage& CxSkinButton::keyed(int slot) const
{
    const auto i = static_cast<std::size_t>(slot);
    if (m_keyedPictures[i].isNull() && !m_pictures[i].isNull())
        m_keyedPictures[i] = compat::ui::keyedImage(m_pictures[i], m_key);
    return m_keyedPictures[i];
}

// Replaces all eight slots but leaves m_frames alone: while animation is on, the frames still show
// in the Normal state in place of the new normal picture.
BOOL CxSkinButton::SetSkin(HINSTANCE module, UINT normal, UINT down, UINT over, UINT disabled, UINT, UINT, UINT, UINT,
    UINT, UINT captionNormal, UINT captionDown, UINT captionOver, UINT captionDisabled, short)
{
    // The order has to match the slot numbers: the four State values, then their captions in the
    // same order.
    const UINT ids[8] = {normal, down, over, disabled, captionNormal, captionDown, captionOver, captionDisabled};
    for (int slot = 0; slot < 8; ++slot) {
        HBITMAP bitmap = ids[slot] ? LoadBitmap(module, ids[slot]) : nullptr;
        setPicture(slot, pictureOf(bitmap));
        DeleteObject(bitmap);
    }
    hook();
    updateOpaque();
    if (widget())
        widget()->update();
    // The result tells only whether a normal picture exists; the other slots have been replaced
    // either way.
    return !m_pictures[Normal].isNull();
}

BOOL CxSkinButton::SetSkinByHBITMAP(HBITMAP normal, HBITMAP down, HBITMAP over, HBITMAP disabled, HBITMAP captionNormal,
    HBITMAP captionDown, HBITMAP captionOver, HBITMAP captionDisabled)
{
    // These handles stay with the caller and are not deleted here, unlike the ones SetSkin loads
    // itself.
    const HBITMAP bitmaps[8] = {normal, down, over, disabled, captionNormal, captionDown, captionOver, captionDisabled};
    for (int slot = 0; slot < 8; ++slot)
        setPicture(slot, pictureOf(bitmaps[slot]));
    hook();
    updateOpaque();
    if (widget())
        widget()->update();
    return !m_pictures[Normal].isNull();
}

BOOL CxSkinButton::SetAnimateSkin(const std::vector<ANIMATE_SKIN_FRAME>& frames, HBITMAP normal, HBITMAP down,
    HBITMAP over, HBITMAP disabled, HBITMAP, short, short, short)
{
    std::vector<QImage> images;
    std::vector<int> delays;
    for (const ANIMATE_SKIN_FRAME& frame : frames) {
        // A frame without a bitmap is skipped together with its delay, so images and delays keep
        // matching indexes.
        if (!frame.hBitmap)
            continue;
        images.push_back(pictureOf(frame.hBitmap));
        delays.push_back(frame.nDelay);
    }
    const HBITMAP states[4] = {normal, down, over, disabled};
    // Only the state slots change; captions from an earlier call stay.
    for (int slot = 0; slot < 4; ++slot)
        setPicture(slot, pictureOf(states[slot]));
    m_frames = std::move(images);
    m_keyedFrames.assign(m_frames.size(), QImage());
    m_animation = compat::trellis::AnimationFrames(std::move(delays));
    // All frames are present, so a maker left from an earlier animation is dropped and the made
    // count equals the frame count.
    m_maker = nullptr;
    m_framesMade = static_cast<int>(m_frames.size());
    playFromTheFirstFrame();
    return !m_frames.empty();
}

BOOL CxSkinButton::SetAnimateSkinOnDemand(HBITMAP first, std::vector<int> delaysMs, FrameMaker maker)
{
    const QImage picture = pictureOf(first);
    if (picture.isNull() || delaysMs.empty()) {
        // As SetAnimateSkin without frames: no animation, no pictures.
        return SetAnimateSkin({}, nullptr, nullptr, nullptr, nullptr);
    }
    for (int slot = 0; slot < 4; ++slot)
        setPicture(slot, slot == Normal ? picture : QImage());
    // The delays fix the number of frames; the ones not made yet are null images. Frame 0 is there
    // from the start, which paint() and GetBmpWidth() rely on.
    m_frames.assign(delaysMs.size(), QImage());
    m_frames.front() = picture;
    m_keyedFrames.assign(m_frames.size(), QImage());
    m_animation = compat::trellis::AnimationFrames(std::move(delaysMs));
    m_maker = std::move(maker);
    m_framesMade = 1;
    if (m_frames.size() == 1)
        m_maker = nullptr;
    playFromTheFirstFrame();
    return TRUE;
}

void CxSkinButton::playFromTheFirstFrame()
{
    // Reset first: scheduleFrame() looks up the delay of m_frame, and an index from a longer
    // earlier animation could lie past the new end.
    m_frame = 0;
    hook();
    scheduleFrame();
    updateOpaque();
    if (widget())
        widget()->update();
}

// Frames below m_framesMade exist and those from it on do not. With 10 frames, 3 made and upTo 5,
// the maker is asked for 3, 4 and 5, the count becomes 6 and the result is true. If frame 4 fails,
// frames 0 to 3 remain with their delays and the result is false.
bool CxSkinButton::makeFrames(int upTo)
{
    const int count = static_cast<int>(m_frames.size());
    while (m_framesMade <= upTo && m_framesMade < count) {
        QImage image = m_maker ? m_maker(m_framesMade) : QImage();
        if (image.isNull()) {
            // The frames before it play on as the whole animation.
            std::vector<int> delays;
            for (int i = 0; i < m_framesMade; ++i)
                delays.push_back(m_animation.delayOf(i));
            m_frames.resize(static_cast<std::size_t>(m_framesMade));
            // Pictures, keyed copies and delays are cut together, since they share one index.
            m_keyedFrames.resize(m_frames.size());
            m_animation = compat::trellis::AnimationFrames(std::move(delays));
            m_maker = nullptr;
            return false;
        }
        if (image.format() != QImage::Format_ARGB32_Premultiplied)
            image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        m_frames[static_cast<std::size_t>(m_framesMade++)] = std::move(image);
    }
    if (m_framesMade >= count)
        m_maker = nullptr; // the source (a decoder and its bytes) goes
    return upTo < m_framesMade;
}

BOOL CxSkinButton::SetAnimateSkinFromGif(const QByteArray& gif, COLORREF background)
{
    CxGifReader reader;
    if (gif.isEmpty()
        || !reader.Open(
            reinterpret_cast<const std::uint8_t*>(gif.constData()), static_cast<std::size_t>(gif.size()), background)) {
        compat::trellis::reportOnce("gif:" + std::to_string(qHash(gif)),
            std::string("an animation GIF does not decode (") + (gif.isEmpty() ? "empty" : reader.GetLastError())
                + "); the button is drawn without it");
        return FALSE;
    }
    std::vector<ANIMATE_SKIN_FRAME> frames;
    // The frames hold raw handles, so their objects must live until SetAnimateSkin has taken the
    // pictures. Each is allocated separately, so growing the vector does not move it.
    std::vector<std::unique_ptr<HBITMAP__>> owned;
    for (int i = 0; i < reader.GetFrameCount(); ++i) {
        QImage image;
        int delay = 0;
        // A frame that cannot be read ends the list, and the frames before it are still used.
        if (!reader.ReadFrame(i, image, &delay))
            break;
        owned.push_back(std::make_unique<HBITMAP__>(HBITMAP__{image}));
        // GIF delays are hundredths of a second.
        frames.push_back({owned.back().get(), delay * 10});
    }
    if (frames.empty())
        return FALSE;
    // The first frame doubles as the normal picture, which is what shows while animation is off.
    // The other states are cleared, so they show the running frames too.
    return SetAnimateSkin(frames, frames.front().hBitmap, nullptr, nullptr, nullptr);
}

void CxSkinButton::EnableAnimation(BOOL enable)
{
    m_animate = enable != FALSE;
    // m_frame is kept, so animation switched back on resumes at the frame where it stopped, with
    // that frame's full delay.
    scheduleFrame();
    updateOpaque();
    if (widget())
        widget()->update();
}

BOOL CxSkinButton::IsAnimating() const
{
    return m_animate && !m_frames.empty();
}

void CxSkinButton::scheduleFrame(bool restart)
{
    // One frame counts as animating for paint() but needs no timer.
    if (!IsAnimating() || m_frames.size() < 2) {
        if (m_timer)
            m_timer->stop();
        return;
    }
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        compat::ui::IdleHub::markAnimationTimer(m_timer.get());
        // The lambda captures this without a context object; the button owns the timer, so the two
        // go together.
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] { onFrameTimer(); });
    }
    // The timer repeats: frames of equal delays keep it running, where
    // starting it again for every frame took it out of the loop's timer list
    // and put it back each time.
    const int delay = m_animation.delayOf(m_frame);
    // With delays 100, 100 and 200 ms, the step to the second frame leaves the timer running and
    // the step to the third restarts it at 200. A restart request gives the current frame its full
    // time even when the delays are equal.
    if (restart || !m_timer->isActive() || m_timer->interval() != delay)
        m_timer->start(delay);
}

void CxSkinButton::onFrameTimer()
{
    m_frame = m_animation.next(m_frame);
    // If the next frame cannot be made, the animation has been shortened and starts over. Should
    // one frame be left, scheduleFrame() below stops the timer.
    if (!makeFrames(m_frame))
        m_frame = 0;
    // Painted now: a posted update would wake the loop a second time for
    // every frame of an animation that runs all session.
    if (QWidget* w = widget(); w && w->isVisible())
        w->repaint();
    scheduleFrame(false);
}

void CxSkinButton::updateOpaque()
{
    QWidget* w = widget();
    if (!w)
        return;
    const QSize size = w->size();
    const auto covers = [&](const QImage& image) {
        // Placed as paint() places a picture without a caption.
        const int left = (size.width() - image.width()) / 2;
        const int top = std::max(0, (size.height() - image.height()) / 2);
        // For a widget 80 wide, a picture 84 wide starts at -2 and ends at 82, so it covers. One
        // 79 wide starts at 0 and ends at 79, so it does not.
        return left <= 0 && left + image.width() >= size.width() && top == 0 && image.height() >= size.height();
    };
    bool opaque = !m_background.isNull() && m_background.width() >= size.width()
        && m_background.height() >= size.height() && opaqueImage(m_background);
    if (!opaque) {
        // A caption shares the height with its picture and shifts it, so the placement tested by
        // covers() would not hold; any caption rules this route out.
        bool captions = false;
        for (int slot = kCaption; slot < kCaption + 4; ++slot)
            captions = captions || !m_pictures[static_cast<std::size_t>(slot)].isNull();
        // Without a normal picture and frames the platform's own button shows.
        opaque = !captions && (!m_pictures[Normal].isNull() || IsAnimating());
        for (int state = Normal; opaque && state <= Disabled; ++state) {
            const QImage& picture = keyed(state);
            // A missing state picture passes, because paint() then falls back to a frame or the
            // normal picture, which are tested themselves. The keyed copies are tested, since the
            // key colour is what creates transparent pixels.
            opaque = picture.isNull() || (covers(picture) && opaqueImage(picture));
        }
        for (std::size_t i = 0; opaque && IsAnimating() && i < m_frames.size(); ++i) {
            // While the pictures still count as opaque, this makes the on-demand frames one after
            // another, so the maker can run inside a setter. A failure ends the loop with the
            // frames already tested as the whole animation.
            if (!makeFrames(static_cast<int>(i)))
                break;
            if (m_keyedFrames[i].isNull())
                m_keyedFrames[i] = compat::ui::keyedImage(m_frames[i], m_key);
            opaque = covers(m_keyedFrames[i]) && opaqueImage(m_keyedFrames[i]);
        }
    }
    // With this set, Qt does not paint what lies beneath first, so a pixel left undrawn would show
    // stale content.
    w->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

void CxSkinButton::SetTransparentBG(COLORREF key)
{
    m_key = key;
    // The stored originals are unkeyed, so dropping the copies is enough to apply another key.
    m_keyedPictures.fill(QImage());
    m_keyedFrames.assign(m_frames.size(), QImage());
    updateOpaque();
    if (widget())
        widget()->update();
}

BOOL CxSkinButton::PrepareTransBtnBmp(HBITMAP bitmap, int x, int y, int width, int height)
{
    const QImage source = BitmapImage(bitmap);
    // A null bitmap or an empty size removes the current background and returns FALSE.
    if (source.isNull() || width <= 0 || height <= 0) {
        m_background = QImage();
        updateOpaque();
        return FALSE;
    }
    // The whole picture is shared, not copied: a caller's background is often
    // made for the button and as wide as all its states.
    m_background = x == 0 && y == 0 && width == source.width() && height == source.height()
        ? source
        : source.copy(x, y, width, height);
    updateOpaque();
    if (widget())
        widget()->update();
    return TRUE;
}

int CxSkinButton::GetBmpWidth() const
{
    return m_pictures[Normal].isNull() && !m_frames.empty() ? m_frames.front().width() : m_pictures[Normal].width();
}

int CxSkinButton::GetBtnWidth() const
{
    int width = GetBmpWidth();
    // The widest of all eight slots counts, captions included, but of the frames only the first,
    // through GetBmpWidth().
    for (const QImage& picture : m_pictures)
        width = std::max(width, picture.width());
    return width;
}

int CxSkinButton::GetBtnHeight() const
{
    const int state
        = m_pictures[Normal].isNull() && !m_frames.empty() ? m_frames.front().height() : m_pictures[Normal].height();
    // A null image has height 0, so a missing caption adds nothing: 24 with a caption of 12 gives
    // 36, and without one 24.
    return state + m_pictures[kCaption + Normal].height();
}

BOOL CxSkinButton::ModifyStyle(DWORD remove, DWORD add, UINT)
{
    QAbstractButton* button = control();
    if (!button)
        return FALSE;
    const DWORD kind = 0x0F;
    // The added kind is looked at first, so removing 2 while adding 3 leaves the button checkable.
    // Bits outside the low four are ignored.
    if ((add & kind) == 2 || (add & kind) == 3)
        button->setCheckable(true);
    else if ((remove & kind) == 2 || (remove & kind) == 3)
        button->setCheckable(false);
    button->update();
    return TRUE;
}

void CxSkinButton::SetDrawText(BOOL draw)
{
    m_drawText = draw != FALSE;
    if (widget())
        widget()->update();
}

void CxSkinButton::SetToolTipText(const char16_t* text)
{
    m_toolTip = text ? QString::fromUtf16(text) : QString();
    hook();
    updateToolTip();
}

void CxSkinButton::SetCommentText(const char16_t* title, const char16_t* text, UINT message, HWND window)
{
    m_commentTitle = title ? QString::fromUtf16(title) : QString();
    m_commentText = text ? QString::fromUtf16(text) : QString();
    m_commentMessage = message;
    m_commentWindow = window;
    hook();
    updateToolTip();
}

void CxSkinButton::updateToolTip()
{
    QWidget* w = widget();
    if (!w)
        return;
    // A comment takes precedence over the plain tip. m_toolTip is kept apart, so clearing both
    // comment texts brings it back.
    if (m_commentTitle.isEmpty() && m_commentText.isEmpty()) {
        w->setToolTip(m_toolTip.toHtmlEscaped());
        return;
    }
    QString tip = QStringLiteral("<b>%1</b>").arg(m_commentTitle.toHtmlEscaped());
    if (!m_commentText.isEmpty())
        tip += QStringLiteral("<br>") + m_commentText.toHtmlEscaped();
    w->setToolTip(tip);
}

CxSkinButton::State CxSkinButton::drawState() const
{
    const QAbstractButton* button = control();
    if (!button)
        return Normal;
    // The order sets the precedence: a disabled button looks disabled even while checked, and a
    // pressed or checked one does not show hover. underMouse() also covers a pointer that was over
    // the widget before the filter could see it enter.
    if (!button->isEnabled())
        return Disabled;
    if (button->isDown() || button->isChecked())
        return Down;
    if (m_hover || button->underMouse())
        return Over;
    return Normal;
}

void CxSkinButton::paint(QPainter& painter) const
{
    const QAbstractButton* button = control();
    if (!button)
        return;
    const State state = drawState();
    const QImage* picture = nullptr;
    // Frames stand in for the normal picture and for states without a picture of their own.
    // Hovering during an animation shows the over picture if there is one, otherwise the frames go
    // on. With animation off, a missing state picture falls back to the normal one.
    if (IsAnimating() && (state == Normal || m_pictures[state].isNull())) {
        auto i = static_cast<std::size_t>(m_frame % static_cast<int>(m_frames.size()));
        if (m_frames[i].isNull())
            i = 0; // not made yet: the timer makes a frame before showing it
        if (m_keyedFrames[i].isNull())
            m_keyedFrames[i] = compat::ui::keyedImage(m_frames[i], m_key);
        picture = &m_keyedFrames[i];
    } else if (!m_pictures[state].isNull()) {
        picture = &keyed(state);
    } else if (!m_pictures[Normal].isNull()) {
        picture = &keyed(Normal);
    }
    if (!picture) {
        // No skin: the platform's own button, so the control stays usable.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.state |= state == Down ? QStyle::State_Sunken : QStyle::State_Raised;
        button->style()->drawControl(QStyle::CE_PushButton, &option, &painter, button);
        return;
    }
    // Drawn first, so it shows through the transparent pixels and around the picture.
    if (!m_background.isNull())
        painter.drawImage(0, 0, m_background);
    const QImage* caption = nullptr;
    if (!m_pictures[kCaption + state].isNull())
        caption = &keyed(kCaption + state);
    else if (!m_pictures[kCaption + Normal].isNull())
        caption = &keyed(kCaption + Normal);
    const int height = picture->height() + (caption ? caption->height() : 0);
    // Picture and caption are centred as one block: in a button 60 high, 40 + 12 = 52 gives top 4,
    // and the caption starts at 44. A block that is too tall starts at 0 and loses its lower end,
    // while a picture that is too wide overhangs on both sides.
    const int top = std::max(0, (button->height() - height) / 2);
    const int left = (button->width() - picture->width()) / 2;
    painter.drawImage(left, top, *picture);
    if (caption)
        painter.drawImage((button->width() - caption->width()) / 2, top + picture->height(), *caption);
    if (m_drawText && !button->text().isEmpty()) {
        // Pressed, the words sink with the face by one pixel.
        const int shift = state == Down ? 1 : 0;
        painter.setFont(button->font());
        painter.setPen(
            button->palette().color(state == Disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText));
        painter.drawText(QRect(left + shift, top + shift, picture->width(), picture->height()),
            Qt::AlignCenter | Qt::TextShowMnemonic, button->text());
    }
}
