// Answers every "Confirm File Replace" question that shows while it stands,
// with one answer, and counts them (the transfer dialog is modal too, so the
// first modal window is not the question). GUI thread only.
#pragma once

#include "datamodel/ui/CReplaceConfirmDlg.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <string>
#include <vector>

namespace verdigo::test {

class ReplaceAnswer
{
public:
    // With a grab name, the first question is grabbed as it shows; with a
    // new name, the answer comes with it as the name the user typed.
    explicit ReplaceAnswer(int answer, std::string grabName = {}, std::u16string newName = {})
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this, answer, grabName, newName] {
            auto* dialog = dynamic_cast<CReplaceConfirmDlg*>(QApplication::activeModalWidget());
            // The next question may stand where the last one stood: each
            // dialog carries its own mark.
            if (!dialog || !dialog->isVisible() || dialog->property(kAnswered).toBool())
                return;
            dialog->setProperty(kAnswered, true);
            if (!grabName.empty() && asked == 0)
                grab(dialog, grabName);
            ++asked;
            allButtons.push_back(dialog->m_bAllButtons != 0);
            const std::u16string target = static_cast<const char16_t*>(dialog->m_strDstPath);
            targets.push_back(target);
            if (!newName.empty())
                dialog->m_strResultPath = (target.substr(0, target.rfind(u'/') + 1) + newName).c_str();
            if (whileAsked)
                whileAsked();
            dialog->EndDialog(answer);
        });
        m_poll.start();
    }

    int asked = 0;
    // Done while each question stands, before it is answered.
    std::function<void()> whileAsked;
    // Per question: whether it offered the buttons for more files, and the
    // file it asked about.
    std::vector<bool> allButtons;
    std::vector<std::u16string> targets;

private:
    static constexpr const char* kAnswered = "verdigo-test-answered";
    QTimer m_poll;
};

} // namespace verdigo::test
