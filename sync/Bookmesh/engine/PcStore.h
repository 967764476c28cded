// The PC side of the phone-book synchronisation as the engine reaches it:
// one PC contact is a list of numbered text fields (PC field numbers 0 to
// 75), and a store offers the facade's operations on such entries by their
// id. The store behind it (a folder of vCard files) belongs to its own
// library; tests use an in-memory one. One thread at a time.
#pragma once

#include "compat/pim/ContactStore.h"

#include <string>
#include <string_view>
#include <vector>

namespace bookmesh {

using compat::pim::CPcFieldArray;
using compat::pim::kPcFieldCount;
using compat::pim::PC_FIELD;

// PC field numbers the engine itself knows of.
inline constexpr int kPcFirstName = 0;
inline constexpr int kPcLastName = 1;
inline constexpr int kPcFullName = 3;
inline constexpr int kPcFileAs = 52;
inline constexpr int kPcPicture = 74;
// Field numbers below this are mapped to phone fields.
inline constexpr int kPcMappedFields = 75;

// The text of field number in fields, or null when it has none.
const std::u16string* FindPcField(const CPcFieldArray& fields, int number);
// Sets the first pair of number, adding one when there is none.
void SetPcField(CPcFieldArray& fields, int number, std::u16string_view value);

class PcStore
{
public:
    virtual ~PcStore() = default;

    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual int GetPcEntryCount() = 0;
    // The id of the entry at index, its fields in fields; empty when the
    // entry is not to be synchronised (or cannot be read).
    virtual std::u16string GetPcEntry(int index, CPcFieldArray& fields) = 0;
    // The id the store lists at index, also when GetPcEntry gives none for
    // it; empty past the last entry.
    virtual std::u16string GetListedPcEntryId(int index) = 0;
    virtual bool ReadPcEntry(std::u16string_view id, CPcFieldArray& fields) = 0;
    // The new entry's id; empty on failure.
    virtual std::u16string AddPcEntry(const CPcFieldArray& fields, int memory) = 0;
    virtual bool UpdatePcEntry(std::u16string_view id, const CPcFieldArray& fields, int memory) = 0;
    virtual bool DeletePcEntry(std::u16string_view id) = 0;
    // Why the last operation failed, for the user; may be empty.
    virtual std::u16string LastError() const { return {}; }
};

} // namespace bookmesh
