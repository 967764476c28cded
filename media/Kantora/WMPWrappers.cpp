/*
 * Carries the typed wrapper calls to a dispatch object. The get, put and call helpers choose a
 * DispatchKind and go through CWMPDispatchDriver::invoke, the one place that tests for a missing
 * object; valueAs then turns the answer into the type the helper returns. A missing object and an
 * answer of another type therefore look alike to the caller.
 */
#include "media/Kantora/WMPWrappers.h"

using kantora::DispatchKind;
using kantora::DispatchValue;

namespace kantora {
// Defined out of line so that the class's vtable has one home here instead of a copy in each file
// that includes the header.
DispatchObject::~DispatchObject() = default;
} // namespace kantora

namespace {

// Takes the exact alternative and converts nothing: a value holding the double 2.0, read as long,
// gives 0.
template<class T>
T valueAs(const DispatchValue& value)
{
    if (const T* held = std::get_if<T>(&value))
        return *held;
    return T{};
}

} // namespace

DispatchValue CWMPDispatchDriver::invoke(int id, DispatchKind kind, std::vector<DispatchValue> args) const
{
    // A default DispatchValue holds std::monostate, which valueAs turns into false, 0, an empty
    // text or a null reference.
    return m_object ? m_object->invoke(id, kind, args) : DispatchValue{};
}

bool CWMPDispatchDriver::getBool(int id, std::vector<DispatchValue> args) const
{
    return valueAs<bool>(invoke(id, DispatchKind::Get, std::move(args)));
}

long CWMPDispatchDriver::getLong(int id, std::vector<DispatchValue> args) const
{
    return valueAs<long>(invoke(id, DispatchKind::Get, std::move(args)));
}

double CWMPDispatchDriver::getDouble(int id, std::vector<DispatchValue> args) const
{
    return valueAs<double>(invoke(id, DispatchKind::Get, std::move(args)));
}

std::string CWMPDispatchDriver::getText(int id, std::vector<DispatchValue> args) const
{
    return valueAs<std::string>(invoke(id, DispatchKind::Get, std::move(args)));
}

kantora::DispatchRef CWMPDispatchDriver::getObject(int id, std::vector<DispatchValue> args) const
{
    return valueAs<kantora::DispatchRef>(invoke(id, DispatchKind::Get, std::move(args)));
}

void CWMPDispatchDriver::put(int id, DispatchValue value) const
{
    // The new value travels as the one argument of the call.
    invoke(id, DispatchKind::Put, {std::move(value)});
}

void CWMPDispatchDriver::call(int id, std::vector<DispatchValue> args) const
{
    invoke(id, DispatchKind::Call, std::move(args));
}

bool CWMPDispatchDriver::callBool(int id, std::vector<DispatchValue> args) const
{
    return valueAs<bool>(invoke(id, DispatchKind::Call, std::move(args)));
}

double CWMPDispatchDriver::callDouble(int id, std::vector<DispatchValue> args) const
{
    return valueAs<double>(invoke(id, DispatchKind::Call, std::move(args)));
}

std::string CWMPDispatchDriver::callText(int id, std::vector<DispatchValue> args) const
{
    return valueAs<std::string>(invoke(id, DispatchKind::Call, std::move(args)));
}

kantora::DispatchRef CWMPDispatchDriver::callObject(int id, std::vector<DispatchValue> args) const
{
    return valueAs<kantora::DispatchRef>(invoke(id, DispatchKind::Call, std::move(args)));
}
