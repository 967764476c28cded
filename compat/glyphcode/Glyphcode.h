// The suite's character codecs in one include: GSM 7-bit, UTF-8, URL and
// base64.
#pragma once

#include "compat/glyphcode/Base64.h"
#include "compat/glyphcode/Gsm7Bit.h"
#include "compat/glyphcode/UrlCodec.h"
#include "compat/glyphcode/Utf8Codec.h"
