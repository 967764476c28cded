#include "datamodel/ui/SkinButton.h"

#include "compat/ui/ResourceImages.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPixmap>

#include <vector>

namespace sundrix::ui {

void skinButton(QWidget* widget, HINSTANCE skin, std::initializer_list<int> ids, const QString& tip)
{
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (!button)
        return;
    button->setToolTip(tip);
    std::vector<QPixmap> states;
    for (int id : ids)
        states.push_back(
            skin && id ? compat::ui::loadModuleBitmap(skin, static_cast<compat::ResourceId>(id), true) : QPixmap());
    states.resize(4);
    if (states[0].isNull())
        return; // no skin: the template's caption stays readable
    QIcon icon;
    icon.addPixmap(states[0], QIcon::Normal, QIcon::Off);
    if (!states[2].isNull())
        icon.addPixmap(states[2], QIcon::Active, QIcon::Off);
    if (!states[3].isNull())
        icon.addPixmap(states[3], QIcon::Disabled, QIcon::Off);
    button->setText(QString());
    button->setIcon(icon);
    button->setIconSize(states[0].size());
}

} // namespace sundrix::ui
