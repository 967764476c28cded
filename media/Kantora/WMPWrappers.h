// Typed front ends over the media player's objects: its controls, its
// settings and a media item. Each wrapper holds one shared reference to a
// dispatch object and turns each member into one call by dispatch id. A
// wrapper without an object does nothing and returns empty values. One
// thread: the one that owns the player.
#pragma once

#include "kantora_export.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kantora {

// Declared ahead because the types refer to each other: a DispatchValue can hold a DispatchRef,
// and DispatchObject takes and returns DispatchValue. std::monostate stands first so that a
// default-built value is the empty one.
class DispatchObject;
using DispatchRef = std::shared_ptr<DispatchObject>;
using DispatchValue = std::variant<std::monostate, bool, long, double, std::string, DispatchRef>;

// The kind is part of the address, not a hint: one id can serve both Get and Put, as 56 does for
// the current position. A Get may carry arguments too.
enum class DispatchKind { Get, Put, Call };

// An object the wrappers reach by dispatch id; an id it does not know
// answers the empty value.
class KANTORA_EXPORT DispatchObject
{
public:
    virtual ~DispatchObject();
    // The answer must hold the very alternative the wrapper reads, such as long for a count, since
    // nothing is converted afterwards. The arguments belong to the caller and last only for the
    // call, so an implementation that needs one later has to copy it.
    virtual DispatchValue invoke(int id, DispatchKind kind, const std::vector<DispatchValue>& arguments) = 0;
};

} // namespace kantora

// The shared base of the wrappers. Copying a wrapper copies the reference, not the object, so both
// copies act on the same one. The members are const because they change the object behind the
// reference and leave the wrapper as it is.
class KANTORA_EXPORT CWMPDispatchDriver
{
public:
    CWMPDispatchDriver() = default;
    // Explicit, so a bare reference does not turn into a wrapper unnoticed; the derived classes
    // inherit this constructor and name the wrapper type where they wrap an answer.
    explicit CWMPDispatchDriver(kantora::DispatchRef object)
        : m_object(std::move(object))
    { }
    // Gives a further shared reference, which keeps the object alive after the wrapper is gone. It
    // is also how a wrapped item reaches members that take a DispatchRef, such as SetCurrentItem.
    kantora::DispatchRef GetObject() const { return m_object; }
    // Worth asking before trusting a 0 or an empty text, since a wrapper without an object gives
    // the same answers as a real zero.
    bool IsEmpty() const { return !m_object; }

protected:
    kantora::DispatchValue invoke(
        int id, kantora::DispatchKind kind, std::vector<kantora::DispatchValue> args = {}) const;
    // The get helpers send DispatchKind::Get and the call helpers further down send Call, even
    // where both return the same type. A new member has to use the kind its object expects for
    // that id.
    bool getBool(int id, std::vector<kantora::DispatchValue> args = {}) const;
    long getLong(int id, std::vector<kantora::DispatchValue> args = {}) const;
    double getDouble(int id, std::vector<kantora::DispatchValue> args = {}) const;
    std::string getText(int id, std::vector<kantora::DispatchValue> args = {}) const;
    kantora::DispatchRef getObject(int id, std::vector<kantora::DispatchValue> args = {}) const;
    void put(int id, kantora::DispatchValue value) const;
    void call(int id, std::vector<kantora::DispatchValue> args = {}) const;
    // The call helpers that return a value have no default for the arguments, so a call without
    // any spells out {}, as the getAll members do.
    bool callBool(int id, std::vector<kantora::DispatchValue> args) const;
    double callDouble(int id, std::vector<kantora::DispatchValue> args) const;
    std::string callText(int id, std::vector<kantora::DispatchValue> args) const;
    kantora::DispatchRef callObject(int id, std::vector<kantora::DispatchValue> args) const;

private:
    // Private, so derived wrappers reach the object through the helpers and the null test in
    // invoke is not bypassed.
    kantora::DispatchRef m_object;
};

// Adds no data to the base, only ids and types. SetName("a"), for example, becomes invoke(764,
// Put, {"a"}), and GetName reads the same id with Get.
class KANTORA_EXPORT CWMPMedia : public CWMPDispatchDriver
{
public:
    using CWMPDispatchDriver::CWMPDispatchDriver;
    // The other item is passed as a plain reference, taken from its wrapper with GetObject. The
    // question is sent as a Get with an argument, not as a Call.
    bool GetIsIdentical(kantora::DispatchRef other) const { return getBool(763, {other}); }
    std::string GetSourceURL() const { return getText(751); }
    std::string GetName() const { return getText(764); }
    void SetName(const std::string& name) const { put(764, name); }
    long GetImageSourceWidth() const { return getLong(752); }
    long GetImageSourceHeight() const { return getLong(753); }
    long GetMarkerCount() const { return getLong(754); }
    // The marker number goes through unchecked; how an unknown one is answered rests with the
    // object.
    double GetMarkerTime(long marker) const { return callDouble(755, {marker}); }
    std::string GetMarkerName(long marker) const { return callText(756, {marker}); }
    double GetDuration() const { return getDouble(757); }
    std::string GetDurationString() const { return getText(758); }
    long GetAttributeCount() const { return getLong(759); }
    std::string GetAttributeName(long index) const { return callText(760, {index}); }
    std::string GetItemInfo(const std::string& name) const { return callText(761, {name}); }
    void SetItemInfo(const std::string& name, const std::string& value) const { call(762, {name, value}); }
    std::string GetItemInfoByAtom(long atom) const { return callText(765, {atom}); }
    bool IsMemberOf(kantora::DispatchRef playlist) const { return callBool(766, {playlist}); }
    bool IsReadOnlyItem(const std::string& name) const { return callBool(767, {name}); }
};

class KANTORA_EXPORT CWMPControls : public CWMPDispatchDriver
{
public:
    using CWMPDispatchDriver::CWMPDispatchDriver;
    bool GetIsAvailable(const std::string& name) const { return getBool(62, {name}); }
    void Play() const { call(51); }
    void Stop() const { call(52); }
    void Pause() const { call(53); }
    void FastForward() const { call(54); }
    void FastReverse() const { call(55); }
    // Needs a double back: if the object answered 12 as a long, this would read 0.0.
    // SetCurrentPosition(12.5) sends a double to the same id with Put.
    double GetCurrentPosition() const { return getDouble(56); }
    void SetCurrentPosition(double seconds) const { put(56, seconds); }
    std::string GetCurrentPositionString() const { return getText(57); }
    void Next() const { call(58); }
    void Previous() const { call(59); }
    // Gives a wrapper even when there is no current item; IsEmpty on the result tells the two
    // cases apart.
    CWMPMedia GetCurrentItem() const { return CWMPMedia(getObject(60)); }
    // A null item still goes out as one argument, a DispatchRef holding null, which is not the
    // same as the empty std::monostate value.
    void SetCurrentItem(kantora::DispatchRef item) const { put(60, item); }
    long GetCurrentMarker() const { return getLong(61); }
    void SetCurrentMarker(long marker) const { put(61, marker); }
    // Sends the same kind of argument as SetCurrentItem, but as a Call on an id of its own.
    void PlayItem(kantora::DispatchRef item) const { call(63, {item}); }
};

class KANTORA_EXPORT CWMPSettings : public CWMPDispatchDriver
{
public:
    using CWMPDispatchDriver::CWMPDispatchDriver;
    // The same question as in CWMPControls under another id: ids belong to the object type and
    // cannot be carried from one wrapper to another.
    bool GetIsAvailable(const std::string& name) const { return getBool(113, {name}); }
    bool GetAutoStart() const { return getBool(101); }
    void SetAutoStart(bool on) const { put(101, on); }
    std::string GetBaseURL() const { return getText(108); }
    void SetBaseURL(const std::string& url) const { put(108, url); }
    std::string GetDefaultFrame() const { return getText(109); }
    void SetDefaultFrame(const std::string& frame) const { put(109, frame); }
    bool GetInvokeURLs() const { return getBool(103); }
    void SetInvokeURLs(bool on) const { put(103, on); }
    bool GetMute() const { return getBool(104); }
    void SetMute(bool on) const { put(104, on); }
    long GetPlayCount() const { return getLong(105); }
    void SetPlayCount(long count) const { put(105, count); }
    double GetRate() const { return getDouble(106); }
    void SetRate(double rate) const { put(106, rate); }
    long GetBalance() const { return getLong(102); }
    void SetBalance(long balance) const { put(102, balance); }
    long GetVolume() const { return getLong(107); }
    // The number is sent as it is, with no clamping here; the same holds for balance, rate and
    // play count.
    void SetVolume(long volume) const { put(107, volume); }
    // The mode's name has to go along as an argument, so reading and writing are two Calls on ids
    // 110 and 111 instead of a Get and Put on one id.
    bool GetMode(const std::string& mode) const { return callBool(110, {mode}); }
    void SetMode(const std::string& mode, bool on) const { call(111, {mode, on}); }
    bool GetEnableErrorDialogs() const { return getBool(112); }
    void SetEnableErrorDialogs(bool on) const { put(112, on); }
};

// A playlist, also the list of all media.
class KANTORA_EXPORT CWMPPlaylist : public CWMPDispatchDriver
{
public:
    using CWMPDispatchDriver::CWMPDispatchDriver;
    long count() const { return getLong(201); }
    std::string name() const { return getText(202); }
    std::string getItemInfo(const std::string& name) const { return callText(203, {name}); }
    void appendItem(kantora::DispatchRef media) const { call(207, {media}); }
    // The index is sent as an argument of a Get, while CWMPPlaylistArray::item sends its index
    // with a Call. An answer without an object gives an empty wrapper.
    CWMPMedia item(long index) const { return CWMPMedia(getObject(212, {index})); }
};

class KANTORA_EXPORT CWMPPlaylistArray : public CWMPDispatchDriver
{
public:
    using CWMPDispatchDriver::CWMPDispatchDriver;
    // Gives 0 without an object, so a loop bounded by it does not run.
    long count() const { return getLong(501); }
    CWMPPlaylist item(long index) const { return CWMPPlaylist(callObject(502, {index})); }
};

class KANTORA_EXPORT CWMPMediaCollection : public CWMPDispatchDriver
{
public:
    using CWMPDispatchDriver::CWMPDispatchDriver;
    CWMPPlaylist getAll() const { return CWMPPlaylist(callObject(453, {})); }
};

// The way down to a song is getAll, then item for a playlist, then item for a media entry. The
// chain needs no test between steps: if one step finds nothing, the wrappers after it are empty,
// and getAll().item(0).count() then gives 0.
class KANTORA_EXPORT CWMPPlaylistCollection : public CWMPDispatchDriver
{
public:
    using CWMPDispatchDriver::CWMPDispatchDriver;
    CWMPPlaylistArray getAll() const { return CWMPPlaylistArray(callObject(553, {})); }
};
