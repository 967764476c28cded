// A document: data shown by one or more views. Views register themselves;
// UpdateAllViews tells each of them (but the sender) about a change. The
// template that made the document owns it. GUI thread only.
#pragma once

#include "compat/ui/CCmdTarget.h"

#include <string>
#include <string_view>
#include <vector>

class CDocTemplate;
class CView;

class VERDIGOUI_EXPORT CDocument : public CCmdTarget
{
public:
    CDocument();
    ~CDocument() override;

    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(const char16_t* path);
    virtual void OnCloseDocument();
    virtual void DeleteContents() { }

    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& views() const { return m_views; }
    void UpdateAllViews(CView* sender, LPARAM hint = 0, void* hintObject = nullptr);

    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    const std::u16string& GetTitle() const { return m_title; }
    virtual void SetTitle(std::u16string_view title) { m_title = title; }
    const std::u16string& GetPathName() const { return m_path; }
    void SetPathName(std::u16string_view path) { m_path = path; }
    BOOL IsModified() const { return m_modified ? TRUE : FALSE; }
    void SetModifiedFlag(BOOL modified = TRUE) { m_modified = modified != FALSE; }

private:
    friend class CDocTemplate;
    CDocTemplate* m_pDocTemplate = nullptr;
    std::vector<CView*> m_views;
    std::u16string m_title;
    std::u16string m_path;
    bool m_modified = false;
};
