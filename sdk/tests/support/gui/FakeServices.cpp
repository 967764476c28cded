/*
 * Each fake remembers the service that was current, takes its place and puts it back when
 * destroyed, so two fakes of one service must end in the reverse order of their making.
 */
#include "sdk/tests/support/gui/FakeServices.h"

#include <gtest/gtest.h>

namespace verdigo::test {

FakeFileDialog::FakeFileDialog(std::deque<std::optional<std::u16string>> answers)
    : m_answers(std::move(answers))
    , m_previous(&compat::ui::FileDialogService::current())
{
    compat::ui::FileDialogService::install(this);
}

FakeFileDialog::~FakeFileDialog()
{
    compat::ui::FileDialogService::install(m_previous);
    EXPECT_TRUE(m_answers.empty()) << m_answers.size() << " scripted file dialog(s) never shown";
}

std::optional<std::u16string> FakeFileDialog::choose(const compat::ui::FileDialogRequest& request)
{
    asked.push_back(request);
    if (m_answers.empty()) {
        ADD_FAILURE() << "unexpected file dialog";
        return std::nullopt;
    }
    // A scripted nullopt comes back just as the fallback above does, but without failing the test.
    auto answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

FakeOpener::FakeOpener()
    : m_previous(&compat::ui::OpenService::current())
{
    compat::ui::OpenService::install(this);
}

FakeOpener::~FakeOpener()
{
    compat::ui::OpenService::install(m_previous);
}

bool FakeOpener::open(const std::u16string& target)
{
    // Recorded whatever the answer, so a test can check the target of a refused open too.
    opened.push_back(target);
    return answer;
}

FakeNotices::FakeNotices()
    : m_previous(&compat::ui::NoticeService::current())
{
    compat::ui::NoticeService::install(this);
}

FakeNotices::~FakeNotices()
{
    compat::ui::NoticeService::install(m_previous);
}

void FakeNotices::show(const compat::ui::NoticeRequest& request)
{
    shown.push_back(request);
}

FakeCursor::FakeCursor()
    : m_previous(&compat::ui::CursorService::current())
{
    compat::ui::CursorService::install(this);
}

FakeCursor::~FakeCursor()
{
    compat::ui::CursorService::install(m_previous);
    EXPECT_EQ(depth, 0) << "a wait cursor was left on";
}

void FakeCursor::beginWait()
{
    // Waits may nest: two begins and one end leave depth at 1 and waits at 2. Only depth goes down
    // again, so waits still tells afterwards that a wait took place.
    ++depth;
    ++waits;
}

void FakeCursor::endWait()
{
    --depth;
}

} // namespace verdigo::test
