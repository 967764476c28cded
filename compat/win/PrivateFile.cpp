#include "compat/win/PrivateFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace compat {

std::FILE* openPrivateFile(const std::filesystem::path& file, bool truncate)
{
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (truncate ? O_TRUNC : O_APPEND);
    int fd = open(file.c_str(), flags, 0600);
    if (fd < 0)
        return nullptr;
    std::FILE* stream = fdopen(fd, truncate ? "w+b" : "a+b");
    if (!stream)
        close(fd);
    return stream;
}

} // namespace compat
