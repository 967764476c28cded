// The detail pane beside the application grid: the chosen application's
// state over its icon, label, version and size, then its description and
// up to ten preview pictures from its folder, one under the other with a
// separator between, scrolling as one page. Host UI thread.
#pragma once

#include "wareshelf_export.h"

#include "compat/ui/CWnd.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QImage>
#include <QRect>

#include <filesystem>
#include <string>
#include <vector>

class CAppMgrViewBase;

class WARESHELF_EXPORT CAppInfoWndView : public CWndT<QAbstractScrollArea>
{
public:
    static constexpr int kMaxPreviews = 10;
    static constexpr int kHeadBand = 100;
    static constexpr int kTitleBand = 100;
    static constexpr int kPreviewSlot = 500;

    // Where the parts stand for a pane of that size (page coordinates).
    struct Layout
    {
        QRect head;
        QRect iconBox;
        QRect title;
        QRect description;
        int previewTop = 0;
        std::vector<int> separators;
        QSize scrollSize;
    };

    explicit CAppInfoWndView(QWidget* parent = nullptr);
    ~CAppInfoWndView() override;

    // The default icon, the background strip and the separator from the skin.
    void InitPictures();
    void SetOwnerView(CAppMgrViewBase* view) { m_owner = view; }
    void MakeFont(const QFont& font);

    // icon may be null (the default icon shows); previews come from
    // preview_0.jpg to preview_9.jpg in previewFolder, those that load.
    void ShowDetails(const QImage& icon, const std::u16string& label, const std::u16string& version,
        const std::u16string& size, const std::u16string& description, const std::filesystem::path& previewFolder,
        int state, bool onMemoryCard);
    // Only the background shows.
    void ClearDetails();

    const std::u16string& label() const { return m_label; }
    const std::u16string& versionText() const { return m_version; }
    const std::u16string& sizeText() const { return m_size; }
    const std::u16string& description() const { return m_description; }
    int shownState() const { return m_state; }
    std::u16string stateText() const;
    int previewCount() const { return static_cast<int>(m_previews.size()); }
    const Layout& layout() const { return m_layout; }
    int separatorHeight() const { return m_separator.isNull() ? 0 : m_separator.height(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void relayout();
    QFont paneFont() const;

    std::u16string m_label;
    std::u16string m_version;
    std::u16string m_size;
    std::u16string m_description;
    QImage m_icon;
    int m_state = -1;
    bool m_onMemoryCard = false;
    QImage m_defaultIcon;
    QImage m_background;
    QImage m_separator;
    std::vector<QImage> m_previews;
    QFont m_font;
    bool m_fontMade = false;
    QString m_shownDescription;
    Layout m_layout;
    CAppMgrViewBase* m_owner = nullptr;
};
