// MD5 (RFC 1321) with the RFC's function names and context record; the
// digest itself is computed by libcrypto (compat). A context is used by one thread at
// a time; MD5Final releases what MD5Init took, so every MD5Init needs its
// MD5Final.
#pragma once

#include "basaltu_export.h"
#include "compat/win/WinTypes.h"

struct MD5_CTX
{
    DWORD state[4];
    DWORD count[2]; // bits digested, low word first
    BYTE buffer[64];
    void* engine; // libcrypto's digest context
};

BASALTU_EXPORT void MD5Init(MD5_CTX* context);
BASALTU_EXPORT void MD5Update(MD5_CTX* context, const BYTE* input, unsigned int length);
BASALTU_EXPORT void MD5Final(BYTE digest[16], MD5_CTX* context);

// The digest of text's bytes (up to its terminator) as 32 upper-case hex
// digits and a terminator; out needs 33 bytes.
BASALTU_EXPORT void MD5Encode(const char* text, char* out);
