/*
 * Copies, clears and fills a message, and converts its body to and from plain text. Handles are
 * stored as separately allocated numbers, so assignment re-adds them through AddHandle to give the
 * copy its own. SetContent replaces the whole body with one text item, while GetContent gathers
 * the body's full text into a caller's buffer.
 */
#include "gsm/SmMessage.h"

#include "compat/win/TextCodec.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace Briefpost {

CSmMessage::CSmMessage() = default;

CSmMessage::CSmMessage(const CSmMessage& other)
{
    *this = other;
}

CSmMessage& CSmMessage::operator=(const CSmMessage& other)
{
    // Without this test, self-assignment would empty the handle list before the loop reads it.
    if (this != &other) {
        ResetHandle();
        for (int i = 0; i < other.GetHandleCount(); ++i) {
            AddHandle(other.GetHandle(i));
        }
        m_time = other.m_time;
        m_sender = other.m_sender;
        m_recipient = other.m_recipient;
        m_serviceCenter = other.m_serviceCenter;
        m_statusReport = other.m_statusReport;
        m_class = other.m_class;
        m_state = other.m_state;
        m_body = other.m_body;
    }
    return *this;
}

CSmMessage::~CSmMessage()
{
    ResetHandle();
}

CSmMessage* CSmMessage::New(const CSmMessage* source)
{
    return source ? new (std::nothrow) CSmMessage(*source) : new (std::nothrow) CSmMessage();
}

void CSmMessage::Reset(bool handlesToo)
{
    m_sender.Empty();
    m_recipient.Empty();
    m_serviceCenter.Empty();
    m_time = 0;
    m_statusReport = false;
    m_class = ClassNone;
    m_state = StatNone;
    m_body.Reset();
    if (handlesToo) {
        ResetHandle();
    }
}

void CSmMessage::ResetHandle()
{
    m_handles.RemoveAll();
}

bool CSmMessage::AddHandle(unsigned long handle)
{
    // GetHandle returns kNoHandle for a bad index, so it is refused as a stored value to keep the
    // two apart.
    if (handle == kNoHandle) {
        return false;
    }
    auto* value = new (std::nothrow) unsigned long(handle);
    if (!value || !m_handles.AddTail(value, 0, true)) {
        delete value;
        return false;
    }
    return true;
}

unsigned long CSmMessage::GetHandle(int i) const
{
    if (i < 0 || i >= m_handles.GetCount()) {
        return kNoHandle;
    }
    const unsigned long* value = m_handles.GetItem(i);
    return value ? *value : kNoHandle;
}

bool CSmMessage::IsEmpty() const
{
    // Handles, time and service centre do not count: a message holding just a handle is still
    // empty.
    return m_sender.IsEmpty() && m_recipient.IsEmpty() && m_body.GetItemCount() == 0;
}

bool CSmMessage::IsServiceMessage() const
{
    return m_body.GetItemCount(ObjAnyPort) > 0;
}

bool CSmMessage::SetContent(const char* text)
{
    m_body.Reset();
    if (!text || !*text) {
        return false;
    }
    // The CSmText is destroyed when this statement ends, so the pointer is valid only during
    // AddItem.
    return m_body.AddItem(std::make_unique<CSmText>(text, -1).get(), true, true) >= 0;
}

int CSmMessage::GetContent(char* out, int size) const
{
    CSmText full;
    m_body.GetFullText(&full);
    const std::string text = full.Narrow();
    if (!out || size <= 0) {
        return 0;
    }
    // Cut at a character boundary so the copy stays valid UTF-8.
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    // text[n] is the first byte left out. For "aé" (3 bytes) and size 3, n starts at 2, text[2] is
    // a continuation byte, and n drops to 1.
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        --n;
    }
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return static_cast<int>(compat::utf8ToUtf16(std::string_view(text.data(), n)).size());
}

} // namespace Briefpost
