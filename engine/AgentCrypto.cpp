/*
 * Computes MD5 digests and runs single DES in CBC mode through OpenSSL's EVP interface.
 * Enciphering and deciphering share one routine, which hashes the key phrase into the key, fetches
 * the cipher from a private library context and passes the whole input through init, update and
 * final. A failed step gives an empty optional, so partial output never reaches the caller.
 */
#include "engine/AgentCrypto.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>

namespace engine {

namespace {

// Single DES is only in the legacy provider: a library context of the
// engine's own holds it, so the process default stays untouched.
OSSL_LIB_CTX* desContext()
{
    // A function-local static is initialised once even when threads race here. A failed load is
    // kept as null, so later calls fail too instead of trying again.
    static OSSL_LIB_CTX* const context = [] {
        OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
        if (c && (!OSSL_PROVIDER_load(c, "legacy") || !OSSL_PROVIDER_load(c, "default"))) {
            OSSL_LIB_CTX_free(c);
            c = nullptr;
        }
        return c;
    }();
    return context;
}

std::optional<std::vector<std::uint8_t>> des(int encipher, std::span<const std::uint8_t> keyPhrase,
    std::span<const std::uint8_t, 8> iv, std::span<const std::uint8_t> input)
{
    const auto key = MakeDigest(keyPhrase);
    OSSL_LIB_CTX* context = desContext();
    if (!key || !context)
        return std::nullopt;
    using Cipher = std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)>;
    using State = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
    Cipher cipher(EVP_CIPHER_fetch(context, "DES-CBC", nullptr), &EVP_CIPHER_free);
    State state(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // The cap of 1048576 bytes keeps the later cast of the size to int exact.
    if (!cipher || !state || input.size() > (1u << 20))
        return std::nullopt;
    if (EVP_CipherInit_ex2(state.get(), cipher.get(), key->data(), iv.data(), encipher, nullptr) != 1)
        return std::nullopt;
    // Padding adds 1 to 8 bytes when enciphering, so 16 bytes in give 24 out; the resize below
    // drops what was not used.
    std::vector<std::uint8_t> out(input.size() + 8);
    int n = 0;
    int tail = 0;
    if (EVP_CipherUpdate(state.get(), out.data(), &n, input.data(), static_cast<int>(input.size())) != 1
        || EVP_CipherFinal_ex(state.get(), out.data() + n, &tail) != 1)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

} // namespace

std::optional<std::array<std::uint8_t, 16>> MakeDigest(std::span<const std::uint8_t> data)
{
    std::array<std::uint8_t, 16> out{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_md5(), nullptr) != 1 || length != 16)
        return std::nullopt;
    return out;
}

std::optional<std::vector<std::uint8_t>> EncipherBlock(
    std::span<const std::uint8_t> keyPhrase, std::span<const std::uint8_t, 8> iv, std::span<const std::uint8_t> plain)
{
    return des(1, keyPhrase, iv, plain);
}

std::optional<std::vector<std::uint8_t>> DecipherBlock(
    std::span<const std::uint8_t> keyPhrase, std::span<const std::uint8_t, 8> iv, std::span<const std::uint8_t> cipher)
{
    return des(0, keyPhrase, iv, cipher);
}

} // namespace engine
