/*
 * Adapts a contacts store of compat/pim to the PcStore calls the engine makes, and owns that
 * store. Calls that can fail write their reason into one shared text, which LastError hands out as
 * UTF-16, so it has to be read before another call fills it again. Open has to come first: it and
 * Close accept a missing store, while the entry methods use the pointer unchecked.
 */
#include "sync/Bookmesh/engine/VcardPcStore.h"

#include "compat/win/TextCodec.h"

#include <utility>

namespace bookmesh {

namespace {

class VcardPcStore : public PcStore
{
public:
    explicit VcardPcStore(std::unique_ptr<compat::pim::ContactStore> store)
        : m_store(std::move(store))
    { }

    bool Open() override { return m_store && m_store->open(&m_why); }
    void Close() override
    {
        if (m_store && m_store->isOpen())
            m_store->close();
    }
    // A store that is not open counts as empty, so a loop over the indexes does nothing.
    int GetPcEntryCount() override { return m_store->isOpen() ? m_store->count() : 0; }
    std::u16string GetPcEntry(int index, CPcFieldArray& fields) override
    {
        return m_store->entryAt(index, fields, &m_why);
    }
    std::u16string GetListedPcEntryId(int index) override { return m_store->idAt(index); }
    bool ReadPcEntry(std::u16string_view id, CPcFieldArray& fields) override
    {
        return m_store->read(id, fields, &m_why);
    }
    std::u16string AddPcEntry(const CPcFieldArray& fields, int memory) override
    {
        return m_store->add(fields, memory, &m_why);
    }
    bool UpdatePcEntry(std::u16string_view id, const CPcFieldArray& fields, int memory) override
    {
        return m_store->update(id, fields, memory, &m_why);
    }
    bool DeletePcEntry(std::u16string_view id) override { return m_store->remove(id, &m_why); }
    std::u16string LastError() const override { return compat::utf8ToUtf16(m_why); }

private:
    std::unique_ptr<compat::pim::ContactStore> m_store;
    std::string m_why;
};

} // namespace

std::unique_ptr<PcStore> MakeVcardPcStore(int target, std::u16string_view folder, std::filesystem::path syncDir)
{
    return std::make_unique<VcardPcStore>(compat::pim::makeContactStore(target, folder, std::move(syncDir)));
}

} // namespace bookmesh
