// The phone's files and folders: agent commands 400 (list a folder), 401
// (read a file), 402 (write a file), 403 (delete a file or a folder tree),
// 404 (make a folder) and 405 (storage size). Every path from the wire is
// resolved inside the storage folder; writes land under a temporary name
// and are renamed into place, so a cut-off upload never looks complete.
#pragma once

#include "agent/CommandFamily.h"

#include <cstdint>
#include <string>
#include <vector>

namespace agent {

namespace cmd {
inline constexpr std::uint16_t kListFolder = 400;
inline constexpr std::uint16_t kReadFile = 401;
inline constexpr std::uint16_t kWriteFile = 402;
inline constexpr std::uint16_t kDeletePath = 403;
inline constexpr std::uint16_t kMakeFolder = 404;
inline constexpr std::uint16_t kStorageSize = 405;
} // namespace cmd

// Flags of a listed entry.
inline constexpr std::uint16_t kEntryFolder = 0x0001;
inline constexpr std::uint16_t kEntryReadable = 0x0002;
inline constexpr std::uint16_t kEntryWritable = 0x0004;

// Names a listing reports under the hostile-names fault, and the bytes a
// read answers with then: the engine must write none of them outside the
// folder it writes into.
std::vector<std::string> hostileNames();
inline constexpr char kHostileContent[] = "hostile";

class FilesHandler : public CommandFamily
{
public:
    std::span<const std::uint16_t> commands() const override;
    Reply handle(const Request& request, PhoneImage& image) override;
};

} // namespace agent
