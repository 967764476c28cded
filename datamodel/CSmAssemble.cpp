/*
 * Gathers parts in a table indexed by part number, in whatever order they arrive, and hands them
 * to the target in number order. SetTarget has to come first, since it clears the table and sets
 * the part count that bounds AddPart. CanAddPart tells whether a part still fits this message and
 * CanAssemble whether all have come; DoAssemble does not ask either.
 */
#include "datamodel/CSmAssemble.h"

#include <algorithm>

CSmAssemble::CSmAssemble()
    : m_segments(kMaxParts + 1)
{
    Reset();
}

void CSmAssemble::Reset()
{
    // Parts collected under a negative reference are cleared too, so they
    // never leak into the next message.
    if (m_nReceived > 0)
        std::fill(m_segments.begin(), m_segments.end(), Segment{});
    m_nReference = -1;
    m_nPartCount = 0;
    m_nReceived = 0;
    m_pTarget = nullptr;
}

bool CSmAssemble::SetTarget(int reference, int total, CSmContext* target)
{
    // The table holds 500 parts, whatever the reference.
    if (reference >= 0 ? (total < 1 || total > kMaxParts) : (total < 0 || total > kMaxParts))
        return false;
    // Reset wipes count, reference and target, so it must run before they are set.
    Reset();
    m_nPartCount = total;
    m_nReference = reference;
    m_pTarget = target;
    return true;
}

bool CSmAssemble::AddPart(int number, const char16_t* text, const unsigned char* header, bool addRef)
{
    if (number < 1 || number > m_nPartCount)
        return false;
    Segment& segment = m_segments[static_cast<std::size_t>(number)];
    if (!segment.present) {
        segment.present = true;
        // Only what the caller's text and header really hold is read.
        int n = 0;
        for (; text && n < kTextUnits - 1 && text[n]; ++n)
            segment.text[n] = text[n];
        segment.text[n] = 0;
        if (header) {
            // The first header byte counts the bytes after it: 5 copies 6 bytes, while 200 is cut
            // to 140.
            const int length = std::min(1 + header[0], kHeaderBytes);
            std::copy(header, header + length, segment.header);
        }
        // Counted once per number, so part 1 arriving twice out of 2 gives 1 and CanAssemble stays
        // false.
        ++m_nReceived;
    }
    if (addRef && m_pTarget)
        m_pTarget->AddRef();
    return true;
}

bool CSmAssemble::CanAddPart(int reference, int number, int total) const
{
    return reference == m_nReference && total == m_nPartCount && number >= 1 && number <= m_nPartCount
        && !m_segments[static_cast<std::size_t>(number)].present;
}

bool CSmAssemble::CanAssemble() const
{
    // The second test keeps a total of 0, which SetTarget accepts with a negative reference, from
    // passing as complete.
    return m_nReceived == m_nPartCount && m_nReceived >= 1;
}

bool CSmAssemble::DoAssemble(CSmContext* out)
{
    // The fallback is stored, so out remains the target after this call until Reset or SetTarget.
    if (!m_pTarget)
        m_pTarget = out;
    if (!m_pTarget)
        return false;
    for (int number = 1; number <= m_nPartCount; ++number) {
        const Segment& segment = m_segments[static_cast<std::size_t>(number)];
        m_pTarget->ConstructContent(segment.header, segment.present ? segment.text : u"{...}");
    }
    if (out && m_pTarget != out)
        *out = *m_pTarget;
    return true;
}
