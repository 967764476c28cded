// briefpost-sms: sends and lists short messages through a phone or GSM modem
// on a serial device.
//   briefpost-sms --device PATH send NUMBER TEXT [--picture FILE.pbm]
//   briefpost-sms --device PATH list
// A picture is a plain PBM (P1) black-and-white image. Exit status 0 on
// success, 1 for a wrong command line, 2 when the phone or the message failed.
#include "gsm/Agent.h"
#include "gsm/AppService.h"
#include "gsm/Executor.h"
#include "gsm/Results.h"
#include "gsm/SmMedia.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Briefpost;

namespace {

// Returns the exit status for a wrong command line, so that main can return the call itself.
int usage()
{
    std::fprintf(stderr,
        "usage: briefpost-sms --device PATH send NUMBER TEXT [--picture FILE.pbm]\n"
        "       briefpost-sms --device PATH list\n");
    return 1;
}

// Reads a plain PBM; false for anything else or a size out of range.
bool readPbm(const std::string& file, int* width, int* height, std::vector<unsigned char>* pixels)
{
    std::ifstream in(file);
    if (!in) {
        return false;
    }
    std::stringstream text;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t hash = line.find('#');
        // The text from # to the end of the line is dropped, but the line break stays, so that the
        // numbers before and after a comment do not run together.
        text << (hash == std::string::npos ? line : line.substr(0, hash)) << '\n';
    }
    std::string magic;
    text >> magic >> *width >> *height;
    // A failed extraction leaves the stream false. The limit of 256 also bounds the product below
    // to 65536, well within an int.
    if (magic != "P1" || !text || *width <= 0 || *height <= 0 || *width > 256 || *height > 256) {
        return false;
    }
    pixels->clear();
    char c = 0;
    // Plain PBM digits may stand with or without space between them, so single characters are read
    // and all but 0 and 1 skipped. Reading stops at width * height pixels: more digits are
    // ignored, fewer make the result false.
    while (static_cast<int>(pixels->size()) < *width * *height && text.get(c)) {
        if (c == '0' || c == '1') {
            pixels->push_back(c == '1' ? 1 : 0);
        }
    }
    return static_cast<int>(pixels->size()) == *width * *height;
}

const char* stateName(ESmStat state)
{
    switch (state) {
    case StatUnread:
        return "unread";
    case StatRead:
        return "read";
    case StatUnsent:
        return "unsent";
    case StatSent:
        return "sent";
    default:
        return "-";
    }
}

// Prints one line per message and one indented line for each item of its body; the result is the
// exit status for main.
int list(CSmAgent& agent)
{
    CxTypedPtrList<CSmMessage*> messages;
    const int result = agent.ReadMessages(messages);
    if (result != kOk) {
        std::fprintf(stderr, "briefpost-sms: reading failed: 0x%08X\n", static_cast<unsigned>(result));
        return 2;
    }
    for (POSITION pos = messages.GetHeadPosition(); pos;) {
        const CSmMessage* message = messages.GetNext(pos);
        // A message without a sender is taken as an outgoing one and shown with its recipient.
        const char* who = message->GetSender().IsEmpty() ? static_cast<const char*>(message->GetRecipient())
                                                         : static_cast<const char*>(message->GetSender());
        std::printf("message %08lX %s %s parts=%d\n", message->GetHandle(0), stateName(message->GetRwState()), who,
            message->GetHandleCount());
        const CSmContent& body = message->GetBody();
        for (int i = 0; i < body.GetItemCount(); ++i) {
            const CSmMedia* item = body.GetItem(i);
            // The type decides the cast that follows, so a new kind of item needs its own branch
            // here; until then it is printed by number.
            if (item->GetType() == ObjText) {
                std::printf("  text %s\n", static_cast<const CSmText*>(item)->Narrow().c_str());
            } else if (item->GetType() == ObjPicture) {
                const auto* picture = static_cast<const CSmPicture*>(item);
                std::printf("  picture %dx%d at %d\n", picture->GetWidth(), picture->GetHeight(), item->GetPosition());
            } else {
                std::printf("  object %d at %d\n", item->GetType(), item->GetPosition());
            }
        }
    }
    return 0;
}

// Builds the body with the text first and the picture after it, then sends. The result is the exit
// status: 1 when the picture file cannot be used, 2 when the agent reports an error, 0 when sent.
// Empty text adds no item.
int send(CSmAgent& agent, const std::string& number, const std::string& text, const std::string& pictureFile)
{
    CSmMessage message;
    CSmText words(text.c_str(), -1);
    if (!text.empty()) {
        message.GetBody().AddItem(&words, true, true);
    }
    if (!pictureFile.empty()) {
        int width = 0;
        int height = 0;
        std::vector<unsigned char> pixels;
        if (!readPbm(pictureFile, &width, &height, &pixels)) {
            std::fprintf(stderr, "briefpost-sms: %s is not a plain PBM picture\n", pictureFile.c_str());
            return 1;
        }
        // Index 0 is black and index 1 is white.
        static const RGBQUAD kBlackWhite[2] = {{0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0}};
        // The block is released with std::free, not delete, so no destructor runs. A null result
        // is not passed to the deleter.
        std::unique_ptr<CBmpWrp, void (*)(void*)> bitmap(
            CBmpWrp::CreateBitmap(width, height, 1, kBlackWhite, 2), &std::free);
        CSmPicture picture;
        if (bitmap) {
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    // In PBM a 1 is black, the reverse of the palette index, hence the swap.
                    // Pixels lie row by row: at width 16, x 3 in row 2 is 2 * 16 + 3 = 35.
                    bitmap->SetPixel(x, y, pixels[static_cast<std::size_t>(y * width + x)] ? 0 : 1);
                }
            }
        }
        // The null test must come first, since the second operand dereferences bitmap.
        if (!bitmap || !picture.SetData(*bitmap)) {
            std::fprintf(stderr, "briefpost-sms: %s is too large a picture\n", pictureFile.c_str());
            return 1;
        }
        message.GetBody().AddItem(&picture, true, true);
    }
    const int result = agent.SendMessage(number.c_str(), message);
    if (result != kOk) {
        std::fprintf(stderr, "briefpost-sms: sending failed: 0x%08X\n", static_cast<unsigned>(result));
        return 2;
    }
    std::printf("sent\n");
    return 0;
}

} // namespace

// Splits the arguments into options and words, checks the words before the device is touched, then
// runs one command on the opened channel.
int main(int argc, char** argv)
{
    std::string device;
    std::vector<std::string> words;
    std::string picture;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Options may stand anywhere, and the last of several wins. One without a value falls
        // through to the words, where it upsets the count: "--device P list --picture" has two
        // words and ends in usage.
        if (arg == "--device" && i + 1 < argc) {
            device = argv[++i];
        } else if (arg == "--picture" && i + 1 < argc) {
            picture = argv[++i];
        } else {
            words.push_back(arg);
        }
    }
    if (device.empty() || words.empty()) {
        return usage();
    }
    // The counts are exact, so a text with spaces has to be quoted into one argument. With list a
    // picture option is accepted and not used.
    const bool isList = words[0] == "list" && words.size() == 1;
    const bool isSend = words[0] == "send" && words.size() == 3;
    if (!isList && !isSend) {
        return usage();
    }
    CSmExecutor executor;
    CSmAgent agent;
    // Only a successful open goes on to Attach; a failure leaves before the agent is tied to the
    // executor.
    const int opened = executor.Open(ChannelSerial, device.c_str(), 0);
    if (opened != kOk) {
        std::fprintf(stderr, "briefpost-sms: cannot open %s: 0x%08X\n", device.c_str(), static_cast<unsigned>(opened));
        return 2;
    }
    agent.Attach(executor);
    // The status is kept rather than returned at once, so that Detach and then Close run after a
    // failed command too.
    const int status = isList ? list(agent) : send(agent, words[1], words[2], picture);
    agent.Detach();
    executor.Close();
    return status;
}
