// The file manager's one document: the meeting point of the PC pane and the
// handset pane. It keeps the PC pane's folder and selection, which pane the
// user worked in last, and the clipboard both panes share (PC names with
// their folder, or handset files), pastes PC files into PC folders, and
// decides which files a handset folder accepts. Names are kept as lists, so
// a name holding ";" stays one name. Host UI thread.
#pragma once

#include "dossola_export.h"

#include "compat/ui/CDocument.h"
#include "modules/Dossola/handset/HandsetObjects.h"

#include <string>
#include <vector>

class CHandSetView;
class CDossolaView;

class DOSSOLA_EXPORT CDossolaDoc : public CDocument
{
public:
    static constexpr LPARAM kHintReadPcFolder = 2;

    std::u16string m_strPCFolder;
    int m_bHandsetActive = 0;
    int m_bPCActive = 0;
    std::vector<std::u16string> m_PCSelection;
    std::u16string m_strPasteFolder;
    std::u16string m_strClipFolder;
    CHandSetView* m_pHandSetView = nullptr;
    CDossolaView* m_pPCView = nullptr;
    int m_bUploadEnabled = 0;
    int m_bDownloadEnabled = 0;
    int m_bClipCopy = 0;
    int m_bClipValid = 0;
    int m_bClipCut = 0;
    std::vector<dossola::CHandSetFile*> m_listHandsetClip;
    std::vector<std::u16string> m_ClipNames;
    int m_bSkipHandsetDeleteAsk = 0;
    int m_bSkipPCDeleteAsk = 0;

    void ClearClipFlags();
    // Clears the cut marks of the PC pane's list, when there is one.
    void ClearPcCutMarks();
    void SetClipCopy();
    void SetClipCut();
    // Fills one kind of clipboard and empties the other.
    void SetPcClip(std::u16string folder, std::vector<std::u16string> names);
    void SetHandsetClip(std::vector<dossola::CHandSetFile*> files);

    // Left clicks set both pane pairs; right clicks only the active pane.
    void HandsetClicked();
    void PcClicked();

    void CopyClipFiles();
    void MoveClipFiles();

    // Whether the handset side is ready is the pane's to say; folder null
    // stands for the handset root the caller passes in rootFolder.
    bool CanPasteToHandset(const dossola::CHandSetFolder* folder, bool handsetReady) const;
    bool CanUploadToHandset(const dossola::CHandSetFolder* folder, bool handsetReady) const;
    static bool IsTypeAllowed(std::u16string_view name, const dossola::CHandSetFolder& folder);
    // True when every given file has the permission bit (none given: true).
    static bool AllHavePermission(const std::vector<const dossola::CHandSetFile*>& files, std::uint32_t bit);

private:
    void pasteLoop(bool move);
};
