// Installed applications: agent commands 501 (list), 502 (properties), 503
// (icon), 504 (installation package), 505 (install a package file from the
// storage) and 506 (uninstall by package name). An application is named by
// the handle text "[package](number)" that the list gives the PC.
#pragma once

#include "agent/CommandFamily.h"

#include <cstdint>

namespace agent {

namespace cmd {
inline constexpr std::uint16_t kListApps = 501;
inline constexpr std::uint16_t kAppProperty = 502;
inline constexpr std::uint16_t kAppIcon = 503;
inline constexpr std::uint16_t kAppPackage = 504;
inline constexpr std::uint16_t kInstallApp = 505;
inline constexpr std::uint16_t kUninstallApp = 506;
} // namespace cmd

// Statuses of this family that the PC maps: 7 no icon, 9 not installed.
inline constexpr std::uint8_t kStatusNoIcon = 7;
inline constexpr std::uint8_t kStatusNotInstalled = 9;

class AppsHandler : public CommandFamily
{
public:
    std::span<const std::uint16_t> commands() const override;
    Reply handle(const Request& request, PhoneImage& image) override;
};

} // namespace agent
