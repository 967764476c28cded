// The suite's date and time values: texts "MM/DD/YYYY", "HH:MM:SS" and both
// joined by a space; day numbers since 01/01/1970, time numbers in seconds
// since midnight, and date-time numbers (day × 86400 + time) held in 32 bits,
// read as unsigned, -1 meaning invalid. All are local calendar values: no
// time-zone conversion. Plain functions on caller buffers; any thread.
#pragma once

#include "basaltu_export.h"
#include "compat/win/WinTypes.h"

// Buffer sizes in UTF-16 units, terminator included.
constexpr int kDateTextSize = 11;
constexpr int kTimeTextSize = 9;
constexpr int kDateTimeTextSize = 20;
constexpr int kDigitTextSize = 15;
constexpr int kUserFormatTextSize = 258;

// Now, as texts (1 on success, 0 when the clock cannot be read).
BASALTU_EXPORT int GetCurDate(char16_t* buffer);
BASALTU_EXPORT int GetCurTime(char16_t* buffer);
BASALTU_EXPORT int GetCurDateTime(char16_t* buffer);
BASALTU_EXPORT int GetCurDateTimeDigitFmt(char16_t* buffer); // "YYYYMMDDhhmmss"
BASALTU_EXPORT int GetCurDateTimeUserFmt(char16_t* buffer);
BASALTU_EXPORT int LongToDateTimeUserFmt(LONG dateTime, char16_t* buffer);

// Now, as numbers; -1 when the clock cannot be read.
BASALTU_EXPORT LONG GetCurDate();
BASALTU_EXPORT LONG GetCurTime();
BASALTU_EXPORT LONG GetCurDateTime();

// Local time minus UTC, in seconds.
BASALTU_EXPORT LONG GetTimeZoneOffset();

BASALTU_EXPORT int IsValidateDate(int month, int day, int year, bool yearRange = true);
BASALTU_EXPORT int IsValidateTime(int hour, int minute, int second);
BASALTU_EXPORT int IsValidateDateTime(int month, int day, int year, int hour, int minute, int second);
BASALTU_EXPORT int IsDateFormat(const char16_t* text);
BASALTU_EXPORT int IsTimeFormat(const char16_t* text);
BASALTU_EXPORT int IsDateTimeFormat(const char16_t* text);

BASALTU_EXPORT LONG DateToLong(const char16_t* text);
BASALTU_EXPORT LONG DateToLong(int month, int day, int year);
BASALTU_EXPORT LONG TimeToLong(const char16_t* text);
BASALTU_EXPORT LONG TimeToLong(int hour, int minute, int second);
BASALTU_EXPORT LONG DateTimeToLong(const char16_t* text);
BASALTU_EXPORT LONG DateTimeToLong(int month, int day, int year, int hour, int minute, int second);

BASALTU_EXPORT int LongToDate(LONG dayNumber, char16_t* buffer);
BASALTU_EXPORT int LongToTime(LONG timeNumber, char16_t* buffer);
BASALTU_EXPORT int LongToDateTime(LONG dateTime, char16_t* buffer);

// Fields of a value. Every out-pointer may be null; the given ones are
// cleared first (the number forms leave them alone for an invalid number).
// Weekday 0 is Sunday; day of year 1..366; afternoon is hour > 11.
BASALTU_EXPORT int GetDateInfo(const char16_t* text, int* month, int* day, int* year, int* weekday, int* dayOfYear);
BASALTU_EXPORT int GetDateInfo(LONG dayNumber, int* month, int* day, int* year, int* weekday, int* dayOfYear);
BASALTU_EXPORT int GetTimeInfo(const char16_t* text, int* hour, int* minute, int* second, int* afternoon);
BASALTU_EXPORT int GetTimeInfo(LONG timeNumber, int* hour, int* minute, int* second, int* afternoon);
BASALTU_EXPORT int GetDateTimeInfo(const char16_t* text, int* month, int* day, int* year, int* hour, int* minute,
    int* second, int* weekday, int* dayOfYear, int* afternoon);
BASALTU_EXPORT int GetDateTimeInfo(LONG dateTime, int* month, int* day, int* year, int* hour, int* minute, int* second,
    int* weekday, int* dayOfYear, int* afternoon);

// The same as texts: month and weekday names (10 units, English as the C
// locale writes them), day, hour, minute, second "%02d" (3), year "%04d" (5),
// day of year "%03d" (4), noon marker "AM"/"PM" (3).
BASALTU_EXPORT int GetDateASCInfo(
    const char16_t* text, char16_t* month, char16_t* day, char16_t* year, char16_t* weekday, char16_t* dayOfYear);
BASALTU_EXPORT int GetDateASCInfo(
    LONG dayNumber, char16_t* month, char16_t* day, char16_t* year, char16_t* weekday, char16_t* dayOfYear);
BASALTU_EXPORT int GetTimeASCInfo(
    const char16_t* text, char16_t* hour, char16_t* minute, char16_t* second, char16_t* noon);
BASALTU_EXPORT int GetTimeASCInfo(LONG timeNumber, char16_t* hour, char16_t* minute, char16_t* second, char16_t* noon);
BASALTU_EXPORT int GetDateTimeASCInfo(const char16_t* text, char16_t* month, char16_t* day, char16_t* year,
    char16_t* hour, char16_t* minute, char16_t* second, char16_t* weekday, char16_t* dayOfYear, char16_t* noon);
BASALTU_EXPORT int GetDateTimeASCInfo(LONG dateTime, char16_t* month, char16_t* day, char16_t* year, char16_t* hour,
    char16_t* minute, char16_t* second, char16_t* weekday, char16_t* dayOfYear, char16_t* noon);
