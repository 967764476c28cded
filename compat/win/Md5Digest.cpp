#include "compat/win/Md5Digest.h"

#include <cstring>
#include <openssl/evp.h>

namespace compat {

void* md5Begin()
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context && EVP_DigestInit_ex(context, EVP_md5(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        return nullptr;
    }
    return context;
}

void md5Add(void* digest, const void* data, std::size_t length)
{
    if (digest && (data || !length))
        EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(digest), data, length);
}

void md5End(void* digest, std::uint8_t out[16])
{
    auto* context = static_cast<EVP_MD_CTX*>(digest);
    unsigned char result[EVP_MAX_MD_SIZE] = {};
    unsigned int size = 0;
    if (!context || EVP_DigestFinal_ex(context, result, &size) != 1 || size != 16)
        std::memset(result, 0, sizeof result);
    if (out)
        std::memcpy(out, result, 16);
    EVP_MD_CTX_free(context);
}

} // namespace compat
