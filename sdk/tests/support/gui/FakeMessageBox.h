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

    std::vector<compat::ui::MessageBoxRequest> shown;

private:
    std::deque<int> m_answers;
    compat::ui::MessageBoxService* m_previous;
};

} // namespace verdigo::test
