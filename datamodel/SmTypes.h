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

// Message class as the phone gives it.
enum ESmClass : std::int32_t {
    SMS_CLASS_0 = 0,
    SMS_CLASS_1 = 1,
    SMS_CLASS_2 = 2,
    SMS_CLASS_3 = 3,
};

// Store state of a message.
enum ME_SMS_STAT : std::int32_t {
    SMS_STAT_NONE = -1,
    SMS_STAT_REC_UNREAD = 0,
    SMS_STAT_REC_READ = 1,
    SMS_STAT_STO_UNSENT = 2,
    SMS_STAT_STO_SENT = 3,
};

// Folder of a message.
enum EMsgStoreType : std::int32_t {
    MSG_STORE_NONE = -1,
    MSG_STORE_INBOX = 0,
    MSG_STORE_OUTBOX = 1,
    MSG_STORE_SENT = 2,
    MSG_STORE_DRAFTS = 3,
    MSG_STORE_FAILED = 4,
};

// What a message's content holds.
enum ESmType : std::int32_t {
    SM_TYPE_PLAIN = 0,
    SM_TYPE_ENHANCED = 1,
};

// Information-element identifiers of a user-data header (3GPP TS 23.040).
enum ESmInfoElmtID : unsigned char {
    SM_IE_CONCAT_8BIT = 0x00,
    SM_IE_TEXT_FORMAT = 0x0A,
    SM_IE_PREDEF_SOUND = 0x0B,
    SM_IE_USER_SOUND = 0x0C,
    SM_IE_PREDEF_ANIMATION = 0x0D,
    SM_IE_LARGE_ANIMATION = 0x0E,
    SM_IE_SMALL_ANIMATION = 0x0F,
    SM_IE_LARGE_PICTURE = 0x10,
    SM_IE_SMALL_PICTURE = 0x11,
    SM_IE_VARIABLE_PICTURE = 0x12,
};
