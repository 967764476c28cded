// Message, command, update-UI and notification tables. Each class that
// declares one chains it to its base class's table; lookups walk from the
// most derived class to the root, first match wins. Tables are built once
// (function-local statics) and only read afterwards.
#pragma once

#include "compat/ui/UiTypes.h"

#include <cassert>
#include <cstddef>
#include <iterator>

// Forward declarations are enough here because the tables only pass pointers to these types. A
// source file that expands the macros needs the full classes: the casts to ThisClass need its
// derivation from CCmdTarget, and ON_WM_COPYDATA calls CWnd::FromHandle.
class CCmdTarget;
class CCmdUI;
class CWnd;

// One row of a table. The kind tells which of the four function pointers is set; the others stay
// null. The macros below fill the fields by position, so a field added, removed or moved here
// means changing each of them: ON_NOTIFY, for one, writes three nullptr to reach notify.
struct MessageMapEntry
{
    // End comes first so that its value is zero and a default-made entry is a terminator.
    enum class Kind : std::uint8_t { End, Message, Command, UpdateUI, Notify };

    Kind kind = Kind::End;
    UINT code = 0; // the message, or the control notification code
    // The ids from first to last, both included: ON_COMMAND(100, ...) stores 100 and 100,
    // ON_COMMAND_RANGE(100, 109, ...) stores 100 and 109. Message entries leave both at 0 and are
    // told apart by code alone.
    UINT first = 0;
    UINT last = 0;
    // The macros put captureless lambdas in these four pointers. Each casts the target to
    // ThisClass with an unchecked static_cast, so an entry may only be called with an object of
    // the class whose table holds it, or of one derived from it.
    LRESULT (*message)(CCmdTarget*, WPARAM, LPARAM) = nullptr;
    // The id lets one range handler tell its commands apart; the macros for a single id drop it.
    void (*command)(CCmdTarget*, UINT id) = nullptr;
    void (*update)(CCmdTarget*, CCmdUI*) = nullptr;
    // The handler gives its result through the LRESULT pointer, not through a return value.
    void (*notify)(CCmdTarget*, UINT id, NMHDR*, LRESULT*) = nullptr;
};

// One class's table with its link to the next one up. END_MESSAGE_MAP makes it as a function-local
// static, so pointers to it stay good until the program's statics are destroyed.
struct MessageMap
{
    // A function, not a pointer to the base's table: that table is built when the function is
    // first called, so the order in which source files initialise their statics does not matter.
    const MessageMap* (*base)();
    // No length is kept, so a walk has to stop at the End entry.
    const MessageMapEntry* entries;
};

// A table ends at its first End entry: one anywhere else would hide every
// entry after it, and a table without one would be read past its end.
inline const MessageMapEntry* checkedEntries(const MessageMapEntry* entries, std::size_t count)
{
    // The count includes the terminator: with two handlers it is 3, entries[2] must be End, and
    // the loop below looks at entries 0 and 1. The test for count > 0 comes first because count -
    // 1 would wrap around at zero.
    assert(count > 0 && entries[count - 1].kind == MessageMapEntry::Kind::End);
    // Written as i + 1 < count so that nothing is subtracted from an unsigned count. With NDEBUG
    // the asserts vanish and the table is not checked.
    for (std::size_t i = 0; i + 1 < count; ++i)
        assert(entries[i].kind != MessageMapEntry::Kind::End);
    // Handing the pointer back lets the check sit inside the initialiser of the map, where it runs
    // once for each table.
    return entries;
}

// GetThisMessageMap gives the table of the class it is named on, which is what chaining needs; the
// virtual GetMessageMap gives that of the object's most derived class with a table. The macro
// leaves the access at protected, so members declared after it need their own access label.
#define DECLARE_MESSAGE_MAP()                                                                                          \
protected:                                                                                                             \
    static const MessageMap* GetThisMessageMap();                                                                      \
    const MessageMap* GetMessageMap() const override;

// Leaves the function and the array open for END_MESSAGE_MAP to close. The entry macros use the
// ThisClass alias, so they compile only between the two. Their lambdas stand inside a member
// function and may therefore name private handlers. They capture nothing, so fn must be a member
// pointer such as &ThisClass::OnOk, not a local variable.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                         \
    const MessageMap* theClass::GetMessageMap() const                                                                  \
    {                                                                                                                  \
        return GetThisMessageMap();                                                                                    \
    }                                                                                                                  \
    const MessageMap* theClass::GetThisMessageMap()                                                                    \
    {                                                                                                                  \
        using ThisClass = theClass;                                                                                    \
        using TheBaseClass = baseClass;                                                                                \
        static const MessageMapEntry entries[] = {

// The default entry is the terminator, so a table with no handlers still has a count of 1. Each
// entry macro ends in its own comma, which is why the entries need no separators and this one can
// follow directly. The base is stored as a function address and not called here.
#define END_MESSAGE_MAP()                                                                                              \
    MessageMapEntry { }                                                                                                \
    }                                                                                                                  \
    ;                                                                                                                  \
    static const MessageMap map{&TheBaseClass::GetThisMessageMap, checkedEntries(entries, std::size(entries))};        \
    return &map;                                                                                                       \
    }

// LRESULT Class::fn(WPARAM, LPARAM)
#define ON_MESSAGE(msg, fn)                                                                                            \
    MessageMapEntry{MessageMapEntry::Kind::Message, (msg), 0, 0,                                                       \
        [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT { return (static_cast<ThisClass*>(t)->*(fn))(w, l); }},
// void Class::fn()
#define ON_COMMAND(id, fn)                                                                                             \
    MessageMapEntry{MessageMapEntry::Kind::Command, 0, (id), (id), nullptr,                                            \
        [](CCmdTarget* t, UINT) { (static_cast<ThisClass*>(t)->*(fn))(); }},
// void Class::fn(UINT id)
#define ON_COMMAND_RANGE(firstId, lastId, fn)                                                                          \
    MessageMapEntry{MessageMapEntry::Kind::Command, 0, (firstId), (lastId), nullptr,                                   \
        [](CCmdTarget* t, UINT id) { (static_cast<ThisClass*>(t)->*(fn))(id); }},
// void Class::fn() for a control's WM_COMMAND notification
#define ON_CONTROL(notifyCode, id, fn)                                                                                 \
    MessageMapEntry{MessageMapEntry::Kind::Command, (notifyCode), (id), (id), nullptr,                                 \
        [](CCmdTarget* t, UINT) { (static_cast<ThisClass*>(t)->*(fn))(); }},
// In Win32 BN_CLICKED is 0, the code ON_COMMAND stores, so both macros make entries with the same
// kind, code and ids. If a table has both for one id, the earlier one wins.
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
// The edit control macros differ only in the code they store, so one control can have an entry for
// each under the same id.
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(CBN_DROPDOWN, id, fn)
#define ON_CBN_CLOSEUP(id, fn) ON_CONTROL(CBN_CLOSEUP, id, fn)
// Codes are unique only within one kind of control: in Win32 LBN_SELCHANGE and CBN_SELCHANGE are
// both 1. A list box and a combo box handled by the same class therefore need different ids.
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
// void Class::fn(CCmdUI*)
#define ON_UPDATE_COMMAND_UI(id, fn)                                                                                   \
    MessageMapEntry{MessageMapEntry::Kind::UpdateUI, 0, (id), (id), nullptr, nullptr,                                  \
        [](CCmdTarget* t, CCmdUI* ui) { (static_cast<ThisClass*>(t)->*(fn))(ui); }},
// Unlike the command range, the handler is not passed the id; the CCmdUI is all it has to tell
// which command is being updated.
#define ON_UPDATE_COMMAND_UI_RANGE(firstId, lastId, fn)                                                                \
    MessageMapEntry{MessageMapEntry::Kind::UpdateUI, 0, (firstId), (lastId), nullptr, nullptr,                         \
        [](CCmdTarget* t, CCmdUI* ui) { (static_cast<ThisClass*>(t)->*(fn))(ui); }},
// void Class::fn(NMHDR*, LRESULT*)
#define ON_NOTIFY(notifyCode, id, fn)                                                                                  \
    MessageMapEntry{MessageMapEntry::Kind::Notify, (notifyCode), (id), (id), nullptr, nullptr, nullptr,                \
        [](CCmdTarget* t, UINT, NMHDR* h, LRESULT* r) { (static_cast<ThisClass*>(t)->*(fn))(h, r); }},
// void Class::fn(UINT id, NMHDR*, LRESULT*)
#define ON_NOTIFY_RANGE(notifyCode, firstId, lastId, fn)                                                               \
    MessageMapEntry{MessageMapEntry::Kind::Notify, (notifyCode), (firstId), (lastId), nullptr, nullptr, nullptr,       \
        [](CCmdTarget* t, UINT id, NMHDR* h, LRESULT* r) { (static_cast<ThisClass*>(t)->*(fn))(id, h, r); }},

// The common window messages with their MFC handler shapes.
// void OnTimer(UINT_PTR id)
#define ON_WM_TIMER()                                                                                                  \
    MessageMapEntry{MessageMapEntry::Kind::Message, WM_TIMER, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM) -> LRESULT {   \
                        static_cast<ThisClass*>(t)->OnTimer(static_cast<UINT_PTR>(w));                                 \
                        return 0;                                                                                      \
                    }},
// int OnCreate(LPCREATESTRUCT): -1 ends the window
#define ON_WM_CREATE()                                                                                                 \
    MessageMapEntry{MessageMapEntry::Kind::Message, WM_CREATE, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM l) -> LRESULT {  \
                        return static_cast<ThisClass*>(t)->OnCreate(reinterpret_cast<LPCREATESTRUCT>(l));              \
                    }},
// void OnDestroy()
#define ON_WM_DESTROY()                                                                                                \
    MessageMapEntry{MessageMapEntry::Kind::Message, WM_DESTROY, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT {   \
                        static_cast<ThisClass*>(t)->OnDestroy();                                                       \
                        return 0;                                                                                      \
                    }},
// void OnClose()
#define ON_WM_CLOSE()                                                                                                  \
    MessageMapEntry{MessageMapEntry::Kind::Message, WM_CLOSE, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT {     \
                        static_cast<ThisClass*>(t)->OnClose();                                                         \
                        return 0;                                                                                      \
                    }},
// BOOL OnCopyData(CWnd* sender, COPYDATASTRUCT*): the sender was checked to
// belong to the sending process (CWnd::OnWndMsg).
#define ON_WM_COPYDATA()                                                                                               \
    MessageMapEntry{                                                                                                   \
        MessageMapEntry::Kind::Message, WM_COPYDATA, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {          \
            return static_cast<ThisClass*>(t)->OnCopyData(                                                             \
                CWnd::FromHandle(reinterpret_cast<HWND>(w)), reinterpret_cast<COPYDATASTRUCT*>(l));                    \
        }},
