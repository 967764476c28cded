// SyncML messages come from the device: whatever they hold, reading them for
// any client package and packing the reply ends in a result, never a fault or
// a hang. The first byte picks the package and the codec.
#include "syncml/SyncServerSession.h"
#include "syncml/WbxmlCodec.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int package = 1 + 2 * (data[0] % 3);
    const bool wbxml = (data[0] & 0x80) != 0;
    std::string message;
    if (wbxml) {
        if (!syncml::wbxmlToXml(data + 1, size - 1, message))
            return 0;
    } else {
        message.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    }

    CSyncServerSession session;
    session.m_nCodec = SYNCML_CODEC_XML;
    session.m_db.m_strClientStore = "./contacts";
    session.m_db.m_strServerStore = "contacts";
    session.m_db.m_strClientAnchor = "1";
    session.m_db.AppendItem("11", "alpha");
    CxSmlSD add, replace, remove;
    add.strData = "new";
    replace.strID = "11";
    replace.strData = "changed";
    remove.strID = "11";
    CxSmlSDList adds, replaces, deletes;
    adds.AddTail(&add);
    replaces.AddTail(&replace);
    deletes.AddTail(&remove);
    session.m_pAdds = &adds;
    session.m_pReplaces = &replaces;
    session.m_pDeletes = &deletes;
    session.m_bCredRequired = (data[0] & 0x40) != 0;
    session.m_strCredential = "user:secret";

    // Twice, as a package of several messages would be read.
    for (int round = 0; round < 2; ++round) {
        if (session.ReadMessage(message, package) < 0)
            break;
        for (int guard = 0; guard < 64 && !(session.m_statuses.empty() && session.m_commands.empty()); ++guard) {
            std::string reply;
            bool final = false;
            if (session.Pack(guard + 1, true, reply, final) == 0)
                break;
        }
    }
    return 0;
}
