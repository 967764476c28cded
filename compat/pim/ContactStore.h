// The PC contacts store the phone-book synchronisation works on: numbered
// text fields per entry (CPcFieldArray) behind open, count, entry at a
// position, read, add, update and delete by id. The one backend is a vdir
// folder of vCard files; an entry's id is its file name without ".vcf".
// One thread per store.
#pragma once

#include "verdigopim_export.h"

#include "compat/pim/ContactFields.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace compat::pim {

class VERDIGOPIM_EXPORT ContactStore
{
public:
    virtual ~ContactStore();

    // Makes the folder when missing and lists its entries; the positions
    // stay as listed until close (adds go at the end, deletes close up).
    virtual bool open(std::string* why = nullptr) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual int count() const = 0;

    // The id of the entry at index and its fields; the empty text when the
    // index is out of range, the entry cannot be read or is not one to
    // synchronise (why then says which, when given).
    virtual std::u16string entryAt(int index, CPcFieldArray& fields, std::string* why = nullptr) = 0;
    // The id listed at index even when entryAt gives none for it, so that a
    // caller can tell an entry it could not take from one that is gone; the
    // empty text when the index is out of range.
    virtual std::u16string idAt(int index) const = 0;
    // False when the id names no entry of the store or it cannot be read.
    virtual bool read(std::u16string_view id, CPcFieldArray& fields, std::string* why = nullptr) = 0;
    // The new entry's id, the empty text on failure. memory is the phone
    // contact's memory number (kept for the callers' sake; a file has none).
    virtual std::u16string add(const CPcFieldArray& fields, int memory, std::string* why = nullptr) = 0;
    // Writes the fields over the entry, keeping what the fields do not hold
    // (properties and pictures the synchronisation does not know).
    virtual bool update(std::u16string_view id, const CPcFieldArray& fields, int memory, std::string* why = nullptr)
        = 0;
    virtual bool remove(std::u16string_view id, std::string* why = nullptr) = 0;

    // The folder the store works on.
    virtual const std::filesystem::path& folder() const = 0;
};

// The folder of a synchronisation target: for target 1 the Folder setting
// (a relative one below the suite's data folder), when it is not empty;
// else, and for every other target, "Contacts" in the suite's data folder.
VERDIGOPIM_EXPORT std::filesystem::path contactFolderFor(int target, std::u16string_view folderSetting);

// The store of a target. pictureFolder is where an entry's picture is put,
// as "<id>.jpg", when the entry is read (field 74 then holds that name).
VERDIGOPIM_EXPORT std::unique_ptr<ContactStore> makeContactStore(
    int target, std::u16string_view folderSetting, std::filesystem::path pictureFolder);

} // namespace compat::pim
