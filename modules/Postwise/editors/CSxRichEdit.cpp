/*
 * Extends the Qt text editor with plain-text pasting, font settings and pictures that carry a
 * number. InsertBitmap stores the number in the picture's character format, so it stays with the
 * character as the text around it moves; Pictures and the mouse and key handlers read it back from
 * there. The handlers pass it to the optional callbacks when a picture is clicked or about to be
 * deleted. The emoticon table at the end is separate data, looked up by index.
 */
#include "modules/Postwise/editors/CSxRichEdit.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include <optional>

namespace postwise {

namespace {

// The picture's value, kept in its character format.
constexpr int kPictureValue = QTextFormat::UserProperty + 1;

// The picture at position, if the character there is one.
std::optional<std::intptr_t> pictureValueAt(QTextDocument* document, int position)
{
    QTextCursor cursor(document);
    cursor.setPosition(position);
    // charFormat() describes the character before the cursor, so the cursor first steps over the
    // one at position.
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QTextCharFormat format = cursor.charFormat();
    if (!format.isImageFormat() || !format.hasProperty(kPictureValue))
        return std::nullopt;
    return static_cast<std::intptr_t>(format.property(kPictureValue).toLongLong());
}

} // namespace

CSxRichEdit::CSxRichEdit(QWidget* parent, SxRichEditCallbacks* callbacks)
    : QTextEdit(parent)
    , m_callbacks(callbacks)
{
    setAcceptRichText(false);
}

// The interaction flags are replaced as a whole, not added to. Showing the caret makes the text
// editable, even after setReadOnly(true); hiding it leaves selection by mouse alone.
void CSxRichEdit::SetCaretShown(bool shown)
{
    setCursorWidth(shown ? 1 : 0);
    setTextInteractionFlags(shown ? Qt::TextEditorInteraction : Qt::TextSelectableByMouse);
}

// A null image inserts nothing and returns false. The picture replaces any selection, and the
// cursor ends up behind it.
bool CSxRichEdit::InsertBitmap(const QImage& image, std::intptr_t value)
{
    if (image.isNull())
        return false;
    // The counter gives each picture its own resource name; a repeated name would replace the
    // image of an earlier picture.
    const QString name = QStringLiteral("postwise-picture-%1").arg(++m_nextPicture);
    document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(image.width());
    format.setHeight(image.height());
    format.setProperty(kPictureValue, static_cast<qlonglong>(value));
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.insertImage(format);
    cursor.endEditBlock();
    setTextCursor(cursor);
    return true;
}

// Gives position and value in text order. A merged fragment at 4 with length 2 yields entries for
// 4 and 5, both with the same value.
std::vector<std::pair<int, std::intptr_t>> CSxRichEdit::Pictures() const
{
    std::vector<std::pair<int, std::intptr_t>> out;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat() || !format.hasProperty(kPictureValue))
                continue;
            // One character per picture, even when fragments merge.
            for (int i = 0; i < fragment.length(); ++i)
                out.emplace_back(fragment.position() + i, format.property(kPictureValue).toLongLong());
        }
    }
    return out;
}

// As the default, the font reaches all text that has no font of its own set. Otherwise family and
// size are merged into the selection, leaving its weight and colour alone.
void CSxRichEdit::ApplyFont(const QString& face, int size, int charset, bool toDefault)
{
    (void)charset; // Qt picks glyphs by script; the face carries the choice.
    if (toDefault) {
        QFont font = document()->defaultFont();
        font.setFamily(face);
        font.setPointSize(size);
        document()->setDefaultFont(font);
        return;
    }
    QTextCharFormat format;
    format.setFontFamilies({face});
    format.setFontPointSize(size);
    textCursor().mergeCharFormat(format);
}

// Big5 gets a fixed face and leaves m_face, m_size and m_charset as they were. Otherwise the
// window's family is used, and without one the first scalable installed family not starting with
// "@". If there is none, the font stays unchanged.
void CSxRichEdit::SetFontFromWindow(int size, const QWidget* window, int charset)
{
    constexpr int kBig5 = 136;
    if (charset == kBig5) {
        ApplyFont(QStringLiteral("Noto Sans CJK TC"), size, kBig5, true);
        return;
    }
    const QString face = window ? window->font().family() : QString();
    if (!face.isEmpty()) {
        m_face = face;
        m_size = size;
        m_charset = charset;
        ApplyFont(m_face, m_size, m_charset, true);
        return;
    }
    // The family list is gathered at first need and kept, so the font database is not searched
    // again once a face was found.
    if (m_faces.isEmpty()) {
        for (const QString& family : QFontDatabase::families())
            if (QFontDatabase::isScalable(family) && !family.startsWith(u'@'))
                m_faces.push_back(family);
    }
    if (m_faces.isEmpty())
        return;
    m_face = m_faces.front();
    m_size = size;
    m_charset = charset;
    ApplyFont(m_face, m_size, m_charset, true);
}

// Follows the split of ApplyFont: the document's default font, or only the weight of the
// selection.
void CSxRichEdit::SetBold(bool bold, bool toDefault)
{
    if (toDefault) {
        QFont font = document()->defaultFont();
        font.setBold(bold);
        document()->setDefaultFont(font);
        return;
    }
    QTextCharFormat format;
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    textCursor().mergeCharFormat(format);
}

// Qt asks this before a paste or drop, so a source with only a picture is refused;
// insertFromMimeData tests again for callers that skip the question.
bool CSxRichEdit::canInsertFromMimeData(const QMimeData* source) const
{
    return source && source->hasText();
}

void CSxRichEdit::insertFromMimeData(const QMimeData* source)
{
    // Only the text: formatting and pictures of the source stay behind.
    if (source && source->hasText())
        textCursor().insertText(source->text());
}

void CSxRichEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QTextEdit::mouseReleaseEvent(event);
    if (!m_callbacks || !m_callbacks->objectClicked)
        return;
    const int position = cursorForPosition(event->position().toPoint()).position();
    // A click maps to the nearest gap between characters, so a picture may lie on either side: its
    // right half at character 4 gives position 5, and 5 is tried before 4. At position 0 the -1 is
    // skipped. At most one click is reported.
    for (int at : {position, position - 1}) {
        if (at < 0)
            continue;
        if (const auto value = pictureValueAt(document(), at)) {
            m_callbacks->objectClicked(at, *value);
            return;
        }
    }
}

// Pictures are reported before the base class handles the key, since their values are gone once
// the text is deleted. A read-only field reports nothing.
void CSxRichEdit::keyPressEvent(QKeyEvent* event)
{
    if (m_callbacks && m_callbacks->objectDeleted
        && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && !isReadOnly()) {
        QTextCursor cursor = textCursor();
        int from = cursor.selectionStart();
        int to = cursor.selectionEnd();
        // Without a selection, one character is looked at: at position 5, Delete checks 5 and
        // Backspace 4. Backspace at 0 gives the range -1 to 0, which the loop below leaves empty.
        if (from == to) {
            from = event->key() == Qt::Key_Delete ? from : from - 1;
            to = from + 1;
        }
        for (int at = std::max(0, from); at < to; ++at)
            if (const auto value = pictureValueAt(document(), at))
                m_callbacks->objectDeleted(*value);
    }
    QTextEdit::keyPressEvent(event);
}

// Built at the first call and kept until the program ends, so callers may hold on to the
// reference.
const std::vector<Emoticon>& EmoticonTable()
{
    static const std::vector<Emoticon> table = {
        {0, u";-)", 14521},
        {1, u":-P", 14522},
        {2, u"=-O", 14523},
        {3, u":-*", 14524},
        {4, u":O", 14525},
        {5, u"B-)", 14526},
        {6, u":-$", 14527},
        {7, u":-!", 14528},
        {8, u":-[", 14529},
        {9, u"O:-)", 14530},
        {10, u":-\\", 14531},
        {11, u":'(", 14532},
        {12, u":-X", 14533},
        {13, u":-D", 14534},
    };
    return table;
}

// Searches by the index field, not by place in the table. An unknown index gives an empty string,
// which CSxComposeEdit::InsertEmoticon ignores.
std::u16string EmoticonCode(int index)
{
    for (const Emoticon& row : EmoticonTable())
        if (row.index == index)
            return row.code;
    return {};
}

} // namespace postwise
