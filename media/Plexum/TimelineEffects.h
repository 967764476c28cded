// Effects on the timeline's sources and transitions on its tracks: each
// names its kind by class identifier and carries its parameters, which reach
// the stand-in element (or GES transition) when it is placed.
#pragma once

#include "media/Plexum/Timeline.h"

namespace Plexum {

// These names are pointers to text, the form the const char* constructors below take; an object
// keeps its identifier as the GUID in _clsid.
PLEXUM_EXPORT extern const char* const CLSID_TimelineEffectFade;
PLEXUM_EXPORT extern const char* const CLSID_TimelineEffectPixelate;
PLEXUM_EXPORT extern const char* const CLSID_TimelineEffectBlur;
PLEXUM_EXPORT extern const char* const CLSID_TimelineEffectGlow;
PLEXUM_EXPORT extern const char* const CLSID_TimelineEffectWave;
PLEXUM_EXPORT extern const char* const CLSID_TimelineEffectMotionBlur;
PLEXUM_EXPORT extern const char* const CLSID_TimelineEffectShadow;
PLEXUM_EXPORT extern const char* const CLSID_TimelineEffectEmboss; // also Engrave's
PLEXUM_EXPORT extern const char* const CLSID_TimelineEffectLight;

// Copies are shallow: the defaulted copy operations share one _intf object between the original
// and the copy, so a change made through Interfaces() on one is seen by the other. Plain members
// such as _clsid and the subclasses' parameters are copied by value and then go their own way.
class PLEXUM_EXPORT TimelineEffect
{
public:
    TimelineEffect();
    explicit TimelineEffect(const char* clsid);
    explicit TimelineEffect(const GUID& clsid);
    virtual ~TimelineEffect();
    TimelineEffect(const TimelineEffect&) = default;
    TimelineEffect& operator=(const TimelineEffect&) = default;

    virtual bool Init(const TimelineSource* source, const TimelineEffect* templateEffect);
    virtual bool SetStartStop(std::int64_t start, std::int64_t stop);
    virtual bool GetStartStop(std::int64_t& start, std::int64_t& stop);

    const GUID& GetClsid() const { return _clsid; }
    // The parameters this effect would send.
    std::vector<PropertyEntry> Parameters() const;
    // The pointer is borrowed from _intf and is null when _intf is empty. It stays valid while
    // some effect still holds the shared object.
    TimelineEffectInterfaces* Interfaces() { return _intf.get(); }
    const TimelineEffectInterfaces* Interfaces() const { return _intf.get(); }

protected:
    virtual bool _ApplyPropertyTo(TimelineEffect& target) const;
    // The hook through which a subclass hands its own members to the setter. It is const, so
    // sending the parameters leaves the effect itself unchanged. The classes made by
    // PLEXUM_PLAIN_EFFECT keep this base version.
    virtual bool _OnApplyPropertyParams(PropertySetter* setter) const;

    std::shared_ptr<TimelineEffectInterfaces> _intf;
    // Not owned: the effect neither keeps the source alive nor deletes it, and a copied effect
    // points at the same source.
    const TimelineSource* _source = nullptr;
    GUID _clsid;

    // Lets the source reach the protected members, such as _intf and _source, which have no public
    // setters.
    friend class TimelineSource;
};

// Declares an effect that adds nothing to the base but a default constructor, so it has no
// parameters of its own to override the hook for. The macro is undefined right after its last use
// to keep it out of the files that include this header.
#define PLEXUM_PLAIN_EFFECT(Name)                                                                                      \
    class PLEXUM_EXPORT Name : public TimelineEffect                                                                   \
    {                                                                                                                  \
    public:                                                                                                            \
        Name();                                                                                                        \
    };
PLEXUM_PLAIN_EFFECT(TimelineEffectFade)
PLEXUM_PLAIN_EFFECT(TimelineEffectPixelate)
PLEXUM_PLAIN_EFFECT(TimelineEffectBlur)
PLEXUM_PLAIN_EFFECT(TimelineEffectGlow)
PLEXUM_PLAIN_EFFECT(TimelineEffectWave)
PLEXUM_PLAIN_EFFECT(TimelineEffectMotionBlur)
PLEXUM_PLAIN_EFFECT(TimelineEffectShadow)
PLEXUM_PLAIN_EFFECT(TimelineEffectEmboss)
PLEXUM_PLAIN_EFFECT(TimelineEffectLight)
PLEXUM_PLAIN_EFFECT(TimelineEffectEngrave)
#undef PLEXUM_PLAIN_EFFECT

class PLEXUM_EXPORT TimelineEffectAlphaSetter : public TimelineEffect
{
public:
    TimelineEffectAlphaSetter();
    unsigned char SetAlpha(unsigned char alpha);
    double SetAlphaRamp(double ramp);

protected:
    bool _OnApplyPropertyParams(PropertySetter* setter) const override;
    // Starts at the highest value the type can hold, so SetAlpha can keep it or lower it but not
    // exceed it.
    unsigned char _alpha = 255;
    double _alphaRamp = -1.0;
};

class PLEXUM_EXPORT TimelineEffectVolumeEnvelope : public TimelineEffect
{
public:
    TimelineEffectVolumeEnvelope();
    double SetVolume(double volume);

protected:
    bool _OnApplyPropertyParams(PropertySetter* setter) const override;
    double _volume = 1.0;
};

// The enum has no named values, but its fixed underlying type makes every 32-bit integer a valid
// one, so a caller casts the number it wants, as in WipeTransEnum(7).
enum WipeTransEnum : std::int32_t {}; // the SMPTE pattern number
enum KeyTransEnum : std::int32_t { KEY_RGB = 0, KEY_NONRED = 1, KEY_LUMINANCE = 2, KEY_ALPHA = 3, KEY_HUE = 4 };
enum TransStretchStyle : std::int32_t { STRETCH_HIDE = 1, STRETCH_SPIN = 2, STRETCH_PUSH = 3 };
// The values start at 1, so the 0 that TimelineTransBlinds begins with matches no direction here.
enum TransDirectionEnum : std::int32_t {
    DIRECTION_UP = 1,
    DIRECTION_DOWN = 2,
    DIRECTION_LEFT = 3,
    DIRECTION_RIGHT = 4
};

// Built like TimelineEffect, with a track in place of the source: copies share _intf and point at
// the same track, while the subclasses' parameters are copied by value.
class PLEXUM_EXPORT TimelineTrans
{
public:
    TimelineTrans();
    explicit TimelineTrans(const char* clsid);
    explicit TimelineTrans(const GUID& clsid);
    virtual ~TimelineTrans();
    TimelineTrans(const TimelineTrans&) = default;
    TimelineTrans& operator=(const TimelineTrans&) = default;

    virtual bool Init(const TimelineTrack* track, const TimelineTrans* templateTrans);
    virtual bool SetStartStop(std::int64_t start, std::int64_t stop);
    virtual bool GetStartStop(std::int64_t& start, std::int64_t& stop);
    virtual bool SetCutsOnly(bool cutsOnly);
    virtual bool GetCutsOnly() const;
    virtual bool SetCutPoint(std::int64_t cutPoint);
    virtual std::int64_t GetCutPoint() const;
    virtual bool IsAvailable() const;
    static void PrepareTransList();

    const GUID& GetClsid() const { return _clsid; }
    std::vector<PropertyEntry> Parameters() const;
    TimelineTransInterfaces* Interfaces() { return _intf.get(); }
    const TimelineTransInterfaces* Interfaces() const { return _intf.get(); }

protected:
    virtual bool _ApplyPropertyTo(TimelineTrans& target) const;
    virtual bool _OnApplyPropertyParams(PropertySetter* setter) const;

    std::shared_ptr<TimelineTransInterfaces> _intf;
    // A borrowed pointer: the track has to outlive its use here, and the destructor of a
    // transition has no claim on it.
    const TimelineTrack* _track = nullptr;
    GUID _clsid;
};

class PLEXUM_EXPORT TimelineTransWipe : public TimelineTrans
{
public:
    explicit TimelineTransWipe(WipeTransEnum type = WipeTransEnum(1));
    // Stores the number and does nothing else: no range check, and no call on _intf.
    void SetWipeType(WipeTransEnum type) { _wipeType = type; }
    bool SetBorderWidth(long width);
    bool SetBorderColor(unsigned long colour);
    bool SetBorderSoftness(long softness);

protected:
    bool _OnApplyPropertyParams(PropertySetter* setter) const override;
    WipeTransEnum _wipeType;
    std::int32_t _borderWidth = 0;
    // The setter takes an unsigned long, which is 64 bits wide on 64-bit Linux; 32 bits are kept
    // here.
    std::uint32_t _borderColor = 0;
    std::int32_t _borderSoftness = 0;
};

class PLEXUM_EXPORT TimelineTransCompositor : public TimelineTrans
{
public:
    TimelineTransCompositor();
    // The last two arguments are a width and a height, not a right and a bottom edge: a rectangle
    // from x 10 to x 110 is passed as x 10, width 100.
    bool SetSourcePos(int x, int y, int width, int height);
    bool SetTargetPos(int x, int y, int width, int height);

protected:
    bool _OnApplyPropertyParams(PropertySetter* setter) const override;
    int _srcX = 0, _srcY = 0, _srcWidth = 0, _srcHeight = 0;
    // Both rectangles start with zero width and height, which is an empty area and not the full
    // picture.
    int _dstX = 0, _dstY = 0, _dstWidth = 0, _dstHeight = 0;
};

class PLEXUM_EXPORT TimelineTransKey : public TimelineTrans
{
public:
    TimelineTransKey();
    virtual bool SetKeyType(KeyTransEnum type);
    virtual bool SetHue(int hue);
    virtual bool SetInvert(bool invert);
    virtual bool SetLuminance(int luminance);
    virtual bool SetKeyColor(unsigned long colour);
    virtual bool SetSimilarity(int similarity);

protected:
    bool _OnApplyPropertyParams(PropertySetter* setter) const override;
    // The number of a KeyTransEnum value, 3 being KEY_ALPHA, kept as a plain integer.
    std::int32_t _keyType = 3;
    std::int32_t _hue = -1;
    bool _invert = false;
    std::int32_t _luminance = -1;
    // Wider than the 32-bit fields around it so that the starting -1 stays apart from a full
    // 32-bit colour: 0xFFFFFFFF is 4294967295 here, while in 32 signed bits it would read as -1
    // too.
    std::int64_t _keyColor = -1;
    std::int32_t _similarity = -1;
};

class PLEXUM_EXPORT TimelineTransFade : public TimelineTrans
{
public:
    TimelineTransFade();
    virtual bool SetOverlap(double overlap);

protected:
    bool _OnApplyPropertyParams(PropertySetter* setter) const override;
    double _overlap = 1.0;
};

class PLEXUM_EXPORT TimelineTransPixelate : public TimelineTrans
{
public:
    TimelineTransPixelate();
    virtual bool SetMaxSquare(unsigned maxSquare);

protected:
    bool _OnApplyPropertyParams(PropertySetter* setter) const override;
    unsigned _maxSquare = 50;
};

class PLEXUM_EXPORT TimelineTransRandomBars : public TimelineTrans
{
public:
    TimelineTransRandomBars();
    virtual bool SetOrientation(bool horizontal);

protected:
    bool _OnApplyPropertyParams(PropertySetter* setter) const override;
    bool _horizontal = true;
};

// Has no parameters of its own, so it keeps the base's _OnApplyPropertyParams.
class PLEXUM_EXPORT TimelineTransRandomDissolve : public TimelineTrans
{
public:
    TimelineTransRandomDissolve();
};

class PLEXUM_EXPORT TimelineTransSlide : public TimelineTrans
{
public:
    TimelineTransSlide();
    virtual bool SetBands(unsigned bands);

protected:
    bool _OnApplyPropertyParams(PropertySetter* setter) const override;
    unsigned _bands = 0;
};

class PLEXUM_EXPORT TimelineTransStretch : public TimelineTrans
{
public:
    TimelineTransStretch();
    virtual bool SetStyle(TransStretchStyle style);

protected:
    bool _OnApplyPropertyParams(PropertySetter* setter) const override;
    // The number of a TransStretchStyle value: 2 is STRETCH_SPIN.
    std::int32_t _style = 2;
};

class PLEXUM_EXPORT TimelineTransWheel : public TimelineTrans
{
public:
    TimelineTransWheel();
    virtual bool SetSpokes(unsigned spokes);

protected:
    bool _OnApplyPropertyParams(PropertySetter* setter) const override;
    unsigned _spokes = 4;
};

class PLEXUM_EXPORT TimelineTransBlinds : public TimelineTrans
{
public:
    TimelineTransBlinds();
    virtual bool SetBands(unsigned bands);
    virtual bool SetDirection(TransDirectionEnum direction);

protected:
    bool _OnApplyPropertyParams(PropertySetter* setter) const override;
    unsigned _bands = 0;
    std::int32_t _direction = 0;
};

// The spiral and the zigzag share their grid.
class PLEXUM_EXPORT TimelineTransGrid : public TimelineTrans
{
public:
    virtual bool SetGridSize(unsigned x, unsigned y);

protected:
    // Protected, so a grid transition is made through a subclass, which passes its own class
    // identifier up.
    explicit TimelineTransGrid(const char* clsid);
    bool _OnApplyPropertyParams(PropertySetter* setter) const override;
    unsigned _gridSizeX = 16, _gridSizeY = 16;
};

// Differs from the zigzag in its constructor alone; the 16 by 16 grid, its setter and the
// parameter hook come from TimelineTransGrid.
class PLEXUM_EXPORT TimelineTransSpiral : public TimelineTransGrid
{
public:
    TimelineTransSpiral();
};

class PLEXUM_EXPORT TimelineTransZigZag : public TimelineTransGrid
{
public:
    TimelineTransZigZag();
};

// Keeps its own pair of counts, starting at 12 by 12, and does not derive from TimelineTransGrid,
// so SetGridSize does not apply to it.
class PLEXUM_EXPORT TimelineTransCheckerBoard : public TimelineTrans
{
public:
    TimelineTransCheckerBoard();
    virtual bool SetSquares(unsigned x, unsigned y);

protected:
    bool _OnApplyPropertyParams(PropertySetter* setter) const override;
    unsigned _squaresX = 12, _squaresY = 12;
};

} // namespace Plexum
