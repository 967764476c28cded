// Copies of the objects that directory answers listed: a request that names
// an object only by its path is completed from them. Forgets everything when
// the phone object changes. Connection thread only.
#pragma once

#include "engine/FileObject.h"

#include <string>
#include <vector>

namespace engine {

class CMobileEquipment;

class KnownObjects
{
public:
    void complete(ME_FMOBJ& o, CMobileEquipment* phone);
    void remember(const ME_FMOBJ& folder, CMobileEquipment* phone);
    void forget(const std::u16string& path);

private:
    // A new phone object starts with none known.
    void forPhone(CMobileEquipment* phone);

    std::vector<ME_FMOBJ> m_objects;
    CMobileEquipment* m_phone = nullptr;
};

} // namespace engine
