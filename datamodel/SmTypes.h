// Small shared types of the short-message records.
#pragma once

#include <cstdint>

// Text coding of a message's user data.
enum ME_SMS_ENCODE : std::int32_t {
    SMS_ENCODE_AUTO = -1, // choose: 7-bit when the alphabet allows, else UCS-2
    SMS_ENCODE_7BIT = 0,
    SMS_ENCODE_8BIT = 1,
    SMS_ENCODE_UCS2 = 2,
};

// Kinds of the objects in a message's content.
enum ESmObjType : std::int32_t {
    SMOBJ_TEXT = 0,
    SMOBJ_TEXT_FORMAT = 1,
    SMOBJ_PREDEF_SOUND = 2,
    SMOBJ_USER_SOUND = 3, // iMelody text
    SMOBJ_PICTURE = 4,
    SMOBJ_ANIMATION = 5,
};
