/*
 * Wraps OpenSSL's EVP calls for MD5 and for DES in CBC mode. Both cipher directions run through
 * runDes(), which hashes the key phrase with md5() and takes its cipher from a private library
 * context shared by all calls.
 */
#include "agent/Crypto.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>

namespace agent {

namespace {

// DES lives in OpenSSL's legacy provider; load it (and the default one
// beside it) into a library context of our own, once.
OSSL_LIB_CTX* cipherContext()
{
    // Initialised once, even with several threads calling, and never freed. If creation fails, the
    // null stays and each later cipher call returns empty.
    static OSSL_LIB_CTX* context = [] {
        OSSL_LIB_CTX* ctx = OSSL_LIB_CTX_new();
        if (ctx) {
            // Loading a provider by hand turns off OpenSSL's automatic default one, so both are
            // named.
            OSSL_PROVIDER_load(ctx, "legacy");
            OSSL_PROVIDER_load(ctx, "default");
        }
        return ctx;
    }();
    return context;
}

std::optional<std::vector<std::uint8_t>> runDes(bool encipher, std::span<const std::uint8_t> keyPhrase,
    std::span<const std::uint8_t, 8> iv, std::span<const std::uint8_t> input)
{
    OSSL_LIB_CTX* ctx = cipherContext();
    if (!ctx)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(
        EVP_CIPHER_fetch(ctx, "DES-CBC", nullptr), &EVP_CIPHER_free);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> state(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!cipher || !state)
        return std::nullopt;
    const auto digest = md5(keyPhrase);
    if (EVP_CipherInit_ex2(state.get(), cipher.get(), digest.data(), iv.data(), encipher ? 1 : 0, nullptr) != 1)
        return std::nullopt;
    // Padding adds 1 to 8 bytes: 13 become 16, and 16 become 24.
    std::vector<std::uint8_t> out(input.size() + 16);
    int first = 0;
    int last = 0;
    if (EVP_CipherUpdate(state.get(), out.data(), &first, input.data(), static_cast<int>(input.size())) != 1)
        return std::nullopt;
    // Writes the last block behind the first part. When deciphering, this is where the padding is
    // checked, so a wrong key usually, but not certainly, fails here.
    if (EVP_CipherFinal_ex(state.get(), out.data() + first, &last) != 1)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(first + last));
    return out;
}

} // namespace

std::array<std::uint8_t, 16> md5(std::span<const std::uint8_t> data)
{
    std::array<std::uint8_t, 16> out{};
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_md5(), nullptr);
    return out;
}

std::optional<std::vector<std::uint8_t>> desEncipher(
    std::span<const std::uint8_t> keyPhrase, std::span<const std::uint8_t, 8> iv, std::span<const std::uint8_t> plain)
{
    return runDes(true, keyPhrase, iv, plain);
}

std::optional<std::vector<std::uint8_t>> desDecipher(
    std::span<const std::uint8_t> keyPhrase, std::span<const std::uint8_t, 8> iv, std::span<const std::uint8_t> cipher)
{
    return runDes(false, keyPhrase, iv, cipher);
}

} // namespace agent
