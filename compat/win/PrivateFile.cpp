/*
 * Opens the descriptor first, for flags and a creation mode that standard fopen cannot express,
 * then wraps it in a stream; UniqueFd keeps ownership until fdopen has succeeded.
 */
#include "compat/win/PrivateFile.h"

#include "compat/win/UniqueFd.h"

#include <fcntl.h>
#include <unistd.h>

namespace compat {

std::FILE* openPrivateFile(const std::filesystem::path& file, bool truncate)
{
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (truncate ? O_TRUNC : O_APPEND);
    UniqueFd fd(::open(file.c_str(), flags, 0600));
    if (!fd)
        return nullptr;
    // fdopen does not truncate, even with "w+b"; O_TRUNC has done that already.
    std::FILE* stream = ::fdopen(fd.get(), truncate ? "w+b" : "a+b");
    if (stream)
        fd.release(); // the stream owns it now
    return stream;
}

} // namespace compat
