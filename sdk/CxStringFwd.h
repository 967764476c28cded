// The base library's text and text-list types by name, for headers that only
// pass them on. BASALT_8BIT (set for users of the 8-bit library Basalt)
// selects 8-bit units; BasaltU's users get UTF-16.
#pragma once

template<typename Ch>
class CxStringT;
template<typename Ch>
class CxStringListT;

#ifdef BASALT_8BIT
using CxString = CxStringT<char>;
using CxStringList = CxStringListT<char>;
#else
using CxString = CxStringT<char16_t>;
using CxStringList = CxStringListT<char16_t>;
#endif
