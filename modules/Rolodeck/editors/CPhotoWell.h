// The framed picture of a contact's photo in the view and the editors. It
// shows the first photo field's picture (or the no-photo picture), takes a
// picture file dropped on it as the contact's new photo (a 128 by 128
// thumbnail) and tells its parent about drops and double clicks. The
// contact is not owned and must outlive the well's use of it. GUI thread.
#pragma once

#include "rolodeck_export.h"

#include "compat/pixmill/CPixmill.h"
#include "compat/ui/CStatic.h"
#include "datamodel/CPersonalInfo.h"
#include "sdk/CxString.h"

#include <QRect>
#include <QStringList>

class ROLODECK_EXPORT CPhotoWell : public CStatic
{
public:
    static constexpr COLORREF kFrameColour = 0xA2A1A0;
    static constexpr int kThumbnailSize = 128;

    CPhotoWell();
    ~CPhotoWell() override;

    // Attaches to the dialog's static of that id and starts drawing it.
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    BOOL Create(const char16_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    void SetContact(CPersonalInfo* contact, LPARAM tag);
    BOOL LoadPhoto(const char16_t* path);
    // Owners switch drops on while an acceptable file is dragged over them.
    void DragAcceptFiles(BOOL accept = TRUE);

    // A dropped file list (local paths); true when it became the photo.
    bool DropFiles(const QStringList& paths);

    const CxString& GetPath() const { return m_strPath; }
    const CPixmill& GetPicture() const { return m_picture; }
    CPersonalInfo* GetContact() const { return m_pContact; }

    // Where a W by H picture is drawn in a w by h well: proportions kept,
    // centred, 2 pixels inside the frame. Empty for an empty picture.
    static QRect PictureRect(int clientWidth, int clientHeight, int pictureWidth, int pictureHeight);
    // The extensions a drop takes, compared without case.
    static bool IsDroppableFile(const QString& path);

    void Paint(QPainter& painter);
    void OnDoubleClick(UINT keyFlags);

private:
    void InstallHooks();

    CxString m_strPath;
    CPixmill m_picture;
    CPersonalInfo* m_pContact = nullptr;
    LPARAM m_tag = 0;
    bool m_hooked = false;
};
