/*
 * Walks a fixed table of libraries, asks each for its descriptor and files it in one or both lists
 * under the table's slot number. loadModules also picks the descriptor that is active first, and
 * either opens documents at once or parks descriptors in unopened. openRemainingDocuments later
 * empties that array; deleteModules ends the descriptors' life, so it must come last.
 */
#include "host/ModuleLoader.h"

#include "compat/mfc/DocTemplateLink.h"
#include "compat/win/Modules.h"
#include "datamodel/CFunDLLInfo.h"

#include <utility>

namespace host {

namespace {

using InitFunDLLModuleFn = CFunDLLInfo* (*)(HINSTANCE);

struct ModuleSlot
{
    const char16_t* library;
    bool listA;
    bool listB;
};

// The row number is the slot in the arrays of ModuleLists, and kCloudletSlot names row 1, so
// moving a row affects both. Row order is also load order and decides which module is active
// first.
const std::array<ModuleSlot, kModuleSlots> kTable{{
    {u"Devicard", false, true},
    {u"Cloudlet", true, false},
    {u"Rolodeck", true, false},
    {u"Postwise", true, false},
    {u"Pictora", true, true},
    {u"Reelhouse", true, true},
    {u"Tunewick", true, true},
    {u"Wareshelf", true, false},
    {u"Dossola", true, false},
    {u"Twinner", true, false},
}};

} // namespace

ModuleLists loadModules(const LibraryLoader& load, const LoadLog& log, OpenDocuments open)
{
    ModuleLists lists;
    CFunDLLInfo* firstUnavailable = nullptr;
    for (int slot = 0; slot < kModuleSlots; ++slot) {
        const ModuleSlot& entry = kTable[static_cast<std::size_t>(slot)];
        const std::u16string name(entry.library);
        log(u"\tload " + name + u"\n");
        HINSTANCE module = load ? load(entry.library) : nullptr;
        if (!module) {
            log(u"\tload fail: " + name + u"\n");
            // Only Devicard comes before this slot, and it is not in list A, so this return leaves
            // firstActive null; a Devicard descriptor already stored still needs deleteModules.
            if (slot == kCloudletSlot) {
                lists.cloudletMissing = true;
                return lists;
            }
            continue;
        }
        auto init = reinterpret_cast<InitFunDLLModuleFn>(GetProcAddress(module, "InitFunDLLModule"));
        if (init) {
            CFunDLLInfo* info = init(module);
            if (!info) {
                log(u"\t" + name + u": InitFunDLLModule gave no descriptor\n");
            } else {
                if (entry.listA)
                    lists.listA[static_cast<std::size_t>(slot)] = info;
                if (entry.listB)
                    lists.listB[static_cast<std::size_t>(slot)] = info;
                if (open == OpenDocuments::All)
                    info->OpenDocumentFile();
                else
                    lists.unopened[static_cast<std::size_t>(slot)] = info;
            }
        }
        CFunDLLInfo* candidate = lists.listA[static_cast<std::size_t>(slot)];
        if (!lists.firstActive && candidate) {
            // Only the presence of the export counts; it is not called. If Cloudlet has it and
            // Rolodeck does not, Rolodeck becomes firstActive.
            if (!GetProcAddress(module, "VerdigoUnavailableModule"))
                lists.firstActive = candidate;
            else if (!firstUnavailable)
                firstUnavailable = candidate;
        }
    }
    // A module that only says it is not available opens first only when no
    // other module of list A loaded.
    if (!lists.firstActive)
        lists.firstActive = firstUnavailable;
    // Does nothing with OpenDocuments::All, since unopened is then all null. The slot is cleared
    // first, so openRemainingDocuments does not take this module again.
    for (CFunDLLInfo*& info : lists.unopened) {
        if (info && info == lists.firstActive) {
            info = nullptr;
            lists.firstActive->OpenDocumentFile();
        }
    }
    return lists;
}

bool openRemainingDocuments(ModuleLists& lists)
{
    bool opened = false;
    for (CFunDLLInfo*& info : lists.unopened) {
        if (!info)
            continue;
        // Cleared first: a document that pumps messages as it opens must
        // not open this one again.
        CFunDLLInfo* pending = std::exchange(info, nullptr);
        opened = true;
        // A page already shown on demand keeps its one document.
        bool anyOpen = false;
        POSITION pos = pending->m_Templates.GetHeadPosition();
        while (pos) {
            const auto* docTemplate = static_cast<compat::DocTemplateLink*>(pending->m_Templates.GetNext(pos));
            anyOpen = anyOpen || (docTemplate && docTemplate->HasOpenDocument());
        }
        if (!anyOpen) {
            pending->OpenDocumentFile();
            continue;
        }
        // With two templates, one open and one not, only the second gets a document here.
        pos = pending->m_Templates.GetHeadPosition();
        while (pos) {
            auto* docTemplate = static_cast<compat::DocTemplateLink*>(pending->m_Templates.GetNext(pos));
            if (docTemplate && !docTemplate->HasOpenDocument())
                docTemplate->OpenNewDocument();
        }
    }
    return opened;
}

void deleteModules(ModuleLists& lists)
{
    for (std::size_t i = 0; i < lists.listA.size(); ++i) {
        // Pictora, Reelhouse and Tunewick hold the same pointer in both lists, so one delete per
        // slot frees it once; Devicard is found through list B.
        CFunDLLInfo* info = lists.listA[i] ? lists.listA[i] : lists.listB[i];
        delete info;
    }
    lists = ModuleLists();
}

} // namespace host
