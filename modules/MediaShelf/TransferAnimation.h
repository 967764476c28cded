// The moving picture of the transfer dialog: arrows that travel from the
// phone to the PC (download), from the PC to the phone (upload), or into a
// bin (delete). Drawn, so nothing is read from files beside the program.
// GUI thread only.
#pragma once

#include "mediashelf_export.h"

#include <QTimer>
#include <QWidget>

namespace mediashelf {

class MEDIASHELF_EXPORT TransferAnimation : public QWidget
{
public:
    enum class Kind { Upload, Download, Delete };

    TransferAnimation(Kind kind, QWidget* parent);
    Kind kind() const { return m_kind; }
    void play();
    void stop();
    bool playing() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    QTimer m_timer;
    int m_frame = 0;
};

} // namespace mediashelf
