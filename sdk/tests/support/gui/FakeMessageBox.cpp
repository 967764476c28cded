/*
 * Puts itself in place of the current message box service and gives the old one back when
 * destroyed, so nested instances must end in reverse order.
 */
#include "sdk/tests/support/gui/FakeMessageBox.h"

#include "compat/win/TextCodec.h"

#include <gtest/gtest.h>

namespace verdigo::test {

FakeMessageBox::FakeMessageBox(std::deque<int> answers)
    : m_answers(std::move(answers))
    , m_previous(&compat::ui::MessageBoxService::current())
{
    compat::ui::MessageBoxService::install(this);
}

FakeMessageBox::~FakeMessageBox()
{
    compat::ui::MessageBoxService::install(m_previous);
    EXPECT_TRUE(m_answers.empty()) << m_answers.size() << " scripted message box(es) never shown";
}

int FakeMessageBox::show(const compat::ui::MessageBoxRequest& request)
{
    shown.push_back(request);
    if (m_answers.empty()) {
        ADD_FAILURE() << "unexpected message box: \"" << compat::utf16ToUtf8(request.text) << "\"";
        return IDCANCEL;
    }
    // The tick travels in the answer as bit 0x10000: expectChecked(IDOK) queues 0x10001, which
    // sets *request.checked to true and returns 1, plain IDOK.
    const int answer = m_answers.front();
    m_answers.pop_front();
    if (request.checked)
        *request.checked = (answer & kTicked) != 0;
    EXPECT_TRUE(request.checked || !(answer & kTicked)) << "a box without a check box was answered ticked";
    return answer & ~kTicked;
}

} // namespace verdigo::test
