/*
 * Keeps a dotted address as the text of a Qt line edit and converts it to and from a packed 32-bit
 * value. That text is the only copy of the address, so GetAddress and IsBlank parse it afresh
 * through one field splitter. Without an edit, reads answer zero or blank and writes do nothing.
 */
#include "compat/ui/CIPAddressCtrl.h"

#include "compat/ui/DialogBuilder.h"

#include <QLineEdit>
#include <algorithm>
#include <array>

BOOL CIPAddressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!parent || !parent->widget() || widget())
        return FALSE;
    compat::DialogControl description;
    description.kind = compat::ControlKind::IpAddress;
    description.id = static_cast<int>(id);

    QWidget* made = compat::ui::createControlAt(parent->widget(), description, style, rect);
    return made && Attach(made);
}

QLineEdit* CIPAddressCtrl::control() const
{
    return qobject_cast<QLineEdit*>(widget());
}

namespace {

// Each field's text ("" for a blank field).
std::array<QString, 4> fieldsOf(const QLineEdit* edit)
{
    std::array<QString, 4> fields;
    // Empty text splits into one empty part, so all four fields come out blank; parts past the
    // fourth are ignored.
    const QStringList parts = edit->text().split(QLatin1Char('.'));
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        fields[static_cast<std::size_t>(i)] = parts.at(i).trimmed();
    return fields;
}

} // namespace

int CIPAddressCtrl::GetAddress(DWORD& address) const
{
    address = 0;
    QLineEdit* e = control();
    if (!e)
        return 0;
    int filled = 0;
    const auto fields = fieldsOf(e);
    for (std::size_t i = 0; i < 4; ++i) {
        DWORD value = 0;
        if (!fields[i].isEmpty()) {
            ++filled;
            // The control keeps every field at most 255.
            value = static_cast<DWORD>(std::min(fields[i].toInt(), 255));
        }
        // The first field lands in the high byte: "10..0.1" gives 0x0A000001 and a return of 3,
        // since a typed 0 counts as filled and a blank does not.
        address |= value << (8 * (3 - i));
    }
    return filled;
}

void CIPAddressCtrl::SetAddress(DWORD address)
{
    if (QLineEdit* e = control()) {
        e->setText(QStringLiteral("%1.%2.%3.%4")
                       .arg(address >> 24)
                       .arg((address >> 16) & 0xFF)
                       .arg((address >> 8) & 0xFF)
                       .arg(address & 0xFF));
        // Set after setText because it measures the new text; ClearAddress resets it to match.
        e->setProperty("verdigo.ipaddress.length", static_cast<int>(e->text().size()));
    }
}

void CIPAddressCtrl::ClearAddress()
{
    if (QLineEdit* e = control()) {
        e->setText(QString());
        e->setProperty("verdigo.ipaddress.length", 0);
    }
}

BOOL CIPAddressCtrl::IsBlank() const
{
    QLineEdit* e = control();
    if (!e)
        return TRUE;
    for (const QString& field : fieldsOf(e)) {
        if (!field.isEmpty())
            return FALSE;
    }
    return TRUE;
}
