#include "modules/Reelhouse/CVideoFunDLLInfo.h"

#include "compat/ui/UiStrings.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/Reelhouse/store/VideoFiles.h"

#include <string>

namespace {

constexpr UINT kVideosName = 11605;
constexpr UINT kVideoFilterText = 11628;

} // namespace

CVideoFunDLLInfo::CVideoFunDLLInfo(HINSTANCE module)
    : CFunDLLInfo(module, kResourceId, u"Reelhouse", u"VideoMgr")
{
    m_bShowSearchWnd = true;
}

UINT CVideoFunDLLInfo::GetSideBarMenuID()
{
    return mediashelf::SideBarMenuOf(*this, kPcSideMenu, kHandsetSideMenu);
}

void CVideoFunDLLInfo::BuildRoots()
{
    const std::u16string name = compat::ui::loadString(kVideosName);
    std::u16string filter = compat::ui::loadString(kVideoFilterText);
    if (filter.empty())
        filter = reelhouse::kVideoFilter;

    m_PCRoot.m_strName = name.c_str();
    m_PCRoot.m_nKind = mediashelf::kNodeRoot;
    m_PCRoot.m_strModuleText = filter.c_str();
    m_PCRoot.m_dwFlags = kPcRootFlags;
    m_PCRoot.m_nImage = kRootImage;
    m_PCRoot.m_nSelImage = kRootSelImage;

    m_HSRoot.m_strName = name.c_str();
    m_HSRoot.m_nKind = mediashelf::kNodeDirectory;
    m_HSRoot.m_dwFlags = kHandsetRootFlags;
    m_HSRoot.m_nImage = kRootImage;
    m_HSRoot.m_nSelImage = kRootSelImage;
}
