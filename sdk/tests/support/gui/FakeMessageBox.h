// Records message boxes and answers them from a script. Installed for the
// life of the object; a box beyond the script fails the test and is
// answered with IDCANCEL. The harness keeps one without a script installed
// between tests, so an unexpected box always fails.
#pragma once

#include "compat/ui/MessageBoxService.h"

#include <deque>
#include <vector>

namespace verdigo::test {

class FakeMessageBox : public compat::ui::MessageBoxService
{
public:
    explicit FakeMessageBox(std::deque<int> answers = {});
    ~FakeMessageBox() override;

    int show(const compat::ui::MessageBoxRequest& request) override;
    void expect(int answer) { m_answers.push_back(answer); }
    // The next box is answered with answer and its check box left ticked.
    void expectChecked(int answer) { m_answers.push_back(answer | kTicked); }

    std::vector<compat::ui::MessageBoxRequest> shown;

private:
    static constexpr int kTicked = 0x10000;
    std::deque<int> m_answers;
    compat::ui::MessageBoxService* m_previous;
};

} // namespace verdigo::test
