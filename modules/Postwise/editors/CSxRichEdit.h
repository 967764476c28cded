// The messages module's rich-text control: a QTextEdit that takes plain text
// only when pasting, inserts pictures that carry a value of the caller's (an
// insert is undone in one step), can keep its caret hidden, and tells its
// owner when a picture is clicked or deleted. The base of the conversation
// display, the compose editor and the recipient field. Also the emoticon
// table. GUI thread only.
#pragma once

#include "postwise_export.h"

#include <QImage>
#include <QTextEdit>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace postwise {

struct SxRichEditCallbacks
{
    // The value of the picture being deleted.
    std::function<void(std::intptr_t value)> objectDeleted;
    // A click on a picture: its character position and value.
    std::function<void(int position, std::intptr_t value)> objectClicked;
};

class POSTWISE_EXPORT CSxRichEdit : public QTextEdit
{
public:
    explicit CSxRichEdit(QWidget* parent = nullptr, SxRichEditCallbacks* callbacks = nullptr);

    void SetCallbacks(SxRichEditCallbacks* callbacks) { m_callbacks = callbacks; }
    // false keeps the caret hidden (read-only displays).
    void SetCaretShown(bool shown);
    // Inserts image at the selection as one picture that carries value; one
    // undo step takes it out again. False for an empty image.
    bool InsertBitmap(const QImage& image, std::intptr_t value);
    // The pictures in text order: character position and value.
    std::vector<std::pair<int, std::intptr_t>> Pictures() const;
    void SetBold(bool bold, bool toDefault);
    // A face, a size in points and a character set onto the default format
    // (toDefault) or the selection.
    void ApplyFont(const QString& face, int size, int charset, bool toDefault);
    // The face of window's font (the first scalable face of the character
    // set when it has none) at size onto the default format; in Big5 the
    // standard Traditional Chinese face, and nothing is stored.
    void SetFontFromWindow(int size, const QWidget* window, int charset);
    const QString& storedFace() const { return m_face; }
    int storedSize() const { return m_size; }
    int storedCharset() const { return m_charset; }

    // Paste and drop: the source's plain text only.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    SxRichEditCallbacks* m_callbacks = nullptr;
    int m_nextPicture = 0;
    QStringList m_faces;
    QString m_face;
    int m_size = 9;
    int m_charset = 1;
};

struct Emoticon
{
    int index;
    const char16_t* code;
    unsigned nameId;
};

// The 14 emoticons in the picker's order.
POSTWISE_EXPORT const std::vector<Emoticon>& EmoticonTable();
// The code of an index; empty when no row holds it.
POSTWISE_EXPORT std::u16string EmoticonCode(int index);

} // namespace postwise
