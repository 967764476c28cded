// Fakes of the file-dialog, open, notice and cursor services. Each installs
// itself for its lifetime and records what it was asked; the file dialog
// answers from a script and fails the test when asked beyond it.
#pragma once

#include "compat/ui/CursorService.h"
#include "compat/ui/FileDialogService.h"
#include "compat/ui/NoticeService.h"
#include "compat/ui/OpenService.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace verdigo::test {

class FakeFileDialog : public compat::ui::FileDialogService
{
public:
    explicit FakeFileDialog(std::deque<std::optional<std::u16string>> answers = {});
    ~FakeFileDialog() override;
    std::optional<std::u16string> choose(const compat::ui::FileDialogRequest& request) override;

    std::vector<compat::ui::FileDialogRequest> asked;

private:
    std::deque<std::optional<std::u16string>> m_answers;
    compat::ui::FileDialogService* m_previous;
};

class FakeOpener : public compat::ui::OpenService
{
public:
    FakeOpener();
    ~FakeOpener() override;
    bool open(const std::u16string& target) override;

    std::vector<std::u16string> opened;
    // What open answers: false plays a desktop without a program for it.
    bool answer = true;

private:
    compat::ui::OpenService* m_previous;
};

class FakeNotices : public compat::ui::NoticeService
{
public:
    FakeNotices();
    ~FakeNotices() override;
    void show(const compat::ui::NoticeRequest& request) override;

    std::vector<compat::ui::NoticeRequest> shown;

private:
    compat::ui::NoticeService* m_previous;
};

class FakeCursor : public compat::ui::CursorService
{
public:
    FakeCursor();
    ~FakeCursor() override;
    void beginWait() override;
    void endWait() override;

    int depth = 0;
    int waits = 0;

private:
    compat::ui::CursorService* m_previous;
};

} // namespace verdigo::test
