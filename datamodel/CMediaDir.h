// A folder of a phone media tree. It owns every entry of its two lists
// (sub-directories, then files) and deletes them, through their virtual
// destructors, in Reset and its destructor; an entry's parent is the folder
// whose list holds it. One thread at a time.
#pragma once

#include "datamodel/CMediaFile.h"
#include "sdk/CxPtrList.h"

// Selects a list of CMediaDir: kSubDirList, or any other value for the files.
using OBJECT_TYPE = int;

class SUNDRIX_EXPORT CMediaDir : public CMediaFile
{
public:
    static constexpr OBJECT_TYPE kSubDirList = 1;
    static constexpr OBJECT_TYPE kFileList = 0;

    using Matcher = int (*)(const CMediaFile& entry, const void* context, DWORD value);

    explicit CMediaDir(DWORD permission = 0);
    CMediaDir(const CMediaDir& other);
    CMediaDir& operator=(const CMediaDir& other);
    ~CMediaDir() override;

    CMediaDir* Clone() const override;
    // Sub-directories (and their trees) travel under "Dir[i]:", files under
    // "File[i]:", each prefix appended directly to the caller's.
    bool PackData(CxString prefix, CPackageBlk& package, bool flag) const override;
    // Appends the package's entries. False when part of a damaged package
    // had to be left out (too many entries for its size, or nested too deep).
    bool UnpackData(CxString prefix, CUnpackageBlk& package, bool flag) override;

    // Deletes every sub-directory (head first), then every file.
    virtual void Reset();
    virtual int DeleteEntry(CMediaFile* entry);
    // Unlinks without deleting; the caller owns the entry afterwards.
    virtual int RemoveEntry(CMediaFile* entry);
    virtual int IsValidEntry(CMediaFile* entry) const;
    virtual CMediaFile* FindEntry(Matcher matcher, const void* context, DWORD value) const;
    virtual int FindEntry(const CMediaFile* entry, int recursive) const;
    // A null handle or handset name matches any.
    virtual CMediaFile* FindEntry(const char16_t* handle, const char16_t* handsetName, int inSubDirs) const;
    // All folders below, direct sub-directories first; returns out's count.
    virtual int GetLinearSubDirList(CxPtrList& out) const;
    // Into the sub-directory list when the entry IsDir(), else the files.
    virtual int AddEntry(CMediaFile* entry);

    CMediaFile* FindEntry(const CxString& handle) const { return FindEntry(_HandleMatcher, &handle, 0); }
    void SetBaseInfo(const CMediaFile& info) { CMediaFile::operator=(info); }

    POSITION GetHeadPosition(OBJECT_TYPE type) const { return list(type).GetHeadPosition(); }
    POSITION GetTailPosition(OBJECT_TYPE type) const { return list(type).GetTailPosition(); }
    CMediaFile* GetHead(OBJECT_TYPE type) const { return entry(list(type).GetHead()); }
    CMediaFile* GetTail(OBJECT_TYPE type) const { return entry(list(type).GetTail()); }
    CMediaFile* GetNext(OBJECT_TYPE type, POSITION& pos) const { return entry(list(type).GetNext(pos)); }
    CMediaFile* GetPrev(OBJECT_TYPE type, POSITION& pos) const { return entry(list(type).GetPrev(pos)); }
    CMediaFile* GetAt(OBJECT_TYPE type, POSITION pos) const { return entry(list(type).GetAt(pos)); }
    CMediaFile* GetItem(OBJECT_TYPE type, int index) const { return entry(list(type).GetItem(index)); }
    int GetCount(OBJECT_TYPE type) const { return list(type).GetCount(); }
    bool IsEmpty(OBJECT_TYPE type) const { return list(type).IsEmpty(); }

protected:
    static int _HandleMatcher(const CMediaFile& entry, const void* context, DWORD value);

    // Deep copy used by the copy constructor and the assignments of the
    // derived folders: base members, then a clone of every entry.
    void copyTree(const CMediaDir& other);
    // How a folder makes the entries it unpacks, from the last class name
    // seen; null leaves the entry out.
    struct EntryMakers
    {
        CMediaDir* (*dir)(const CxString& className);
        CMediaFile* (*file)(const CxString& className);
    };
    // Unpacks the entries under prefix; the folder's own keys are the
    // caller's. className carries the last class name seen.
    bool unpackEntries(const CxString& prefix, CUnpackageBlk& package, CxString& className, const EntryMakers& makers);
    // Writes the Dir.Count and File.Count keys and every entry.
    bool packEntries(const CxString& prefix, CPackageBlk& package) const;

    CxPtrList m_subDirs;
    CxPtrList m_files;

private:
    const CxPtrList& list(OBJECT_TYPE type) const { return type == kSubDirList ? m_subDirs : m_files; }
    static CMediaFile* entry(void* data) { return static_cast<CMediaFile*>(data); }
};
