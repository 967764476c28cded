// Collects the numbered parts of one long message until all have arrived,
// then builds the whole message into a CSmContext. Does not own the target
// message. A plain value (copies copy the part table); one thread at a time.
#pragma once

#include "datamodel/CSmContext.h"

#include <vector>

class SUNDRIX_EXPORT CSmAssemble
{
public:
    static constexpr int kMaxParts = 500;
    static constexpr int kTextUnits = 160;
    static constexpr int kHeaderBytes = 140;

    CSmAssemble();

    void Reset();
    // A total outside 1 to 500 is refused (for a negative reference, one
    // above 500 or below 0), leaving everything as it was.
    bool SetTarget(int reference, int total, CSmContext* target);
    // Keeps the first copy of a part: the text up to its NUL (at most 159
    // units) and the header's 1 + header[0] bytes (at most 140). With
    // addRef the target gains a reference for the caller's cache slot.
    bool AddPart(int number, const char16_t* text, const unsigned char* header, bool addRef);
    bool CanAddPart(int reference, int number, int total) const;
    bool CanAssemble() const;
    CSmContext* GetTarget() const { return m_pTarget; }
    // Appends every part in order to the target (out when none is set), a
    // missing part as "{...}", then copies the target into out.
    bool DoAssemble(CSmContext* out);

private:
    struct Segment
    {
        bool present = false;
        char16_t text[kTextUnits] = {};
        unsigned char header[kHeaderBytes] = {};
    };

    std::vector<Segment> m_segments; // indexed by part number; 0 unused
    int m_nPartCount = 0;
    int m_nReceived = 0;
    int m_nReference = -2;
    CSmContext* m_pTarget = nullptr;
};
