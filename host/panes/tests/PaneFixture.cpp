/*
 * Gives the pane tests a module descriptor that records instead of acting: drops are appended to
 * lists the test reads back, and data paths are looked up in a list the test fills. New items
 * point at their parent from the start, but addItem also links them into its children, while
 * NewFunItemInfo leaves that to its caller.
 */
#include "PaneFixture.h"

#include "compat/win/Modules.h"

#include <gtest/gtest.h>

namespace panetest {

void loadSkin()
{
    // The static loads the library once per process; later calls just repeat the check on the same
    // handle.
    static HINSTANCE skin = LoadLibraryW(u"Lacquer");
    ASSERT_NE(skin, nullptr) << "libLacquer.so missing from the program folder";
}

FakeModule::FakeModule(const char16_t* name)
    : CFunDLLInfo(nullptr, 0, name, name)
{
    m_PCRoot.m_strName = name;
}

CxString FakeModule::GetDataFullPath(CFunItemInfo* item)
{
    for (const auto& [at, path] : paths) {
        if (at == item)
            return CxString(path.c_str());
    }
    return CxString();
}

void FakeModule::DropFiles(CFunItemInfo* target, const CxStringList& files)
{
    std::vector<std::u16string> names;
    for (POSITION pos = files.GetHeadPosition(); pos;)
        names.push_back(text(files.GetNext(pos)));
    droppedFiles.emplace_back(target, names);
}

void FakeModule::DropNode(CFunItemInfo* target, CFunItemInfo* dragged)
{
    droppedNodes.emplace_back(target, dragged);
}

CFunItemInfo* FakeModule::NewFunItemInfo(
    CFunItemInfo* parent, int kind, const char16_t* name, const char16_t*, void*, bool)
{
    auto* item = new CFunItemInfo(this, parent ? parent : &m_PCRoot);
    item->m_nKind = kind;
    item->m_strName = name ? name : u"New";
    return item;
}

CFunItemInfo* addItem(CFunDLLInfo& module, CFunItemInfo* parent, const char16_t* name, DWORD flags)
{
    auto* item = new CFunItemInfo(&module, parent);
    item->m_strName = name;
    item->m_dwFlags = flags;
    parent->m_Children.AddTail(item);
    return item;
}

std::u16string text(const CxString& value)
{
    // Passing the length copies the text without relying on a terminator.
    return std::u16string(static_cast<const char16_t*>(value), static_cast<std::size_t>(value.GetLength()));
}

} // namespace panetest
