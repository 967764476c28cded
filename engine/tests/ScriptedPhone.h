// Test support: a phone object connected over the USB path to a scripted
// agent, and the answers to what connecting asks.
#pragma once

#include "ScriptedPeer.h"
#include "UsbPhone.h"
#include "WireBytes.h"

#include "engine/C_AndroidME.h"

#include <memory>
#include <string_view>
#include <vector>

namespace enginetest {

// Connecting asks for the device information, then the camera and music
// folders: here both without an answer (status 7); rest follows.
inline std::vector<Step> withConnect(std::string_view deviceId, std::vector<Step> rest)
{
    std::vector<Step> steps = {reply(0, 0, devicePayload("Model", deviceId, 13)), reply(615, 7), reply(615, 7)};
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
}

// The peer plays steps from the first request on; the phone connects with
// the media kinds asked for (connected holds its result).
struct ScriptedPhone
{
    ScriptedPhone(std::vector<Step> steps, int media)
        : peer(std::move(steps))
    {
        phone = usbPhone(peer.port());
        connected = phone->Connect(u"USB Port", media);
    }
    ~ScriptedPhone() { phone.reset(); }

    ScriptedPeer peer;
    std::unique_ptr<engine::C_AndroidME> phone;
    int connected = 0;
};

} // namespace enginetest
