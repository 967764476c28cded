// briefpost-fake-modem: a GSM modem on a pseudo-terminal for the end-to-end
// tests. Written from TS 27.005 (AT commands in PDU mode) and TS 23.040
// (SMS-SUBMIT) on its own, sharing no code with the library, so that each
// checks the other. Prints "PORT <path>" first; for every PDU sent to it a
// line "CHECK ok ..." or "CHECK fail <why>"; stores what it got in "SM" as
// sent messages for listing. Runs until it is killed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Set once by openpty in main, before the first say; all replies to the client go out through it.
int g_master = -1;

// Writes the whole text, however many calls it takes. A short write moves p on and lowers left, so
// of 10 bytes with 4 taken the next call offers the last 6. An error other than the two retried
// below drops the rest without a report.
void say(const std::string& text)
{
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(g_master, p, left);
        if (n <= 0) {
            // The client may be slow to read and the call may be interrupted; neither loses bytes,
            // as p and left have not moved yet.
            if (errno == EINTR || errno == EAGAIN) {
                usleep(1000);
                continue;
            }
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Frames a reply as a modem does in verbose mode, with CR LF on both sides. The text may hold a CR
// LF of its own, as the +CMGR reply does between its header and the PDU.
void line(const std::string& text)
{
    say("\r\n" + text + "\r\n");
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Turns each pair of digits into one value, so "1F" gives 1 * 16 + 15 = 31. An odd count or a
// foreign character gives false, and out may then hold the pairs before it. Empty text succeeds
// with no values, which checkSubmit reports as "fail empty".
bool fromHex(const std::string& hex, std::vector<int>* out)
{
    if (hex.size() % 2 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int a = hexValue(hex[i]);
        const int b = hexValue(hex[i + 1]);
        if (a < 0 || b < 0) {
            return false;
        }
        out->push_back(a * 16 + b);
    }
    return true;
}

// Checks one SMS-SUBMIT as TS 23.040 9.2.2.2 lays it out; tpduLength is the
// length AT+CMGS announced.
std::string checkSubmit(const std::vector<int>& pdu, int tpduLength)
{
    std::size_t i = 0;
    // The index i only moves forward, and it may step past the end after a length field. That is
    // harmless as long as need is asked before the next read.
    auto need = [&](std::size_t n) { return i + n <= pdu.size(); };
    if (!need(1)) {
        return "fail empty";
    }
    // This octet counts the service centre octets that follow it. Neither it nor they are part of
    // the length that AT+CMGS announces, so the comparison below starts after them; with 00 the
    // TPDU begins at the very next octet.
    const int smscLength = pdu[i++];
    if (!need(static_cast<std::size_t>(smscLength))) {
        return "fail service centre";
    }
    i += static_cast<std::size_t>(smscLength);
    if (static_cast<int>(pdu.size() - i) != tpduLength) {
        return "fail length " + std::to_string(pdu.size() - i) + " announced " + std::to_string(tpduLength);
    }
    if (!need(2)) {
        return "fail first octet";
    }
    const int first = pdu[i++];
    // The two lowest bits are the message type, and 01 is a submit in this direction.
    if ((first & 3) != 1) {
        return "fail not a submit";
    }
    const bool udhi = (first & 0x40) != 0;
    const int vpf = (first >> 3) & 3;
    ++i; // TP-MR
    if (!need(2)) {
        return "fail address";
    }
    const int digits = pdu[i];
    // The count is in digits, not octets: after the count and the type octet come two digits per
    // octet, the last one padded. 11 digits move i by 2 + 6 = 8.
    i += 2 + static_cast<std::size_t>((digits + 1) / 2);
    if (!need(2)) {
        return "fail address digits";
    }
    ++i; // TP-PID
    const int dcs = pdu[i++];
    // The validity period takes one octet in the relative format (2), none when absent (0) and
    // seven in the other two formats.
    i += vpf == 2 ? 1 : (vpf == 0 ? 0 : 7);
    if (!need(1)) {
        return "fail validity";
    }
    const int udl = pdu[i++];
    const int octets = static_cast<int>(pdu.size() - i);
    // Only the groups 00xx and 1111 carry the alphabet in bits 2 and 3: 0x00 gives 0 (7-bit), 0x08
    // gives 2 (UCS2), 0xF5 gives 1 (8-bit). Other groups give -1 and are counted in octets.
    const int alphabet = (dcs & 0xC0) == 0 || (dcs & 0xF0) == 0xF0 ? (dcs >> 2) & 3 : -1;
    if (alphabet == 0) {
        // In the 7-bit alphabet the length counts septets, packed and rounded up to whole octets:
        // 160 septets need (1120 + 7) / 8 = 140 octets, 10 need 9.
        if ((udl * 7 + 7) / 8 != octets) {
            return "fail septets " + std::to_string(udl) + " in " + std::to_string(octets) + " octets";
        }
    } else if (udl != octets) {
        return "fail octets " + std::to_string(udl) + " vs " + std::to_string(octets);
    }
    std::string facts = "dcs=" + std::to_string(dcs);
    if (udhi) {
        // The first octet of user data is the header length without itself, so a header of 5 takes
        // 6 octets and ends at i + 6.
        if (octets < 1 || pdu[i] + 1 > octets) {
            return "fail header length";
        }
        const std::size_t end = i + 1 + static_cast<std::size_t>(pdu[i]);
        std::size_t e = i + 1;
        while (e < end) {
            // Each element is an id, a length and its data. This test keeps the id, the length and
            // the data inside the header before they are read.
            if (e + 2 > end || e + 2 + static_cast<std::size_t>(pdu[e + 1]) > end) {
                return "fail element runs past the header";
            }
            const int id = pdu[e];
            const int length = pdu[e + 1];
            if (id == 0x00) {
                // The length is tested first, so the three data octets (reference, total, part
                // number) are known to exist when they are read. Part numbers start at 1 and may
                // not exceed the total.
                if (length != 3 || pdu[e + 4] < 1 || pdu[e + 4] > pdu[e + 3]) {
                    return "fail concatenation";
                }
                facts += " part=" + std::to_string(pdu[e + 4]) + "/" + std::to_string(pdu[e + 3])
                    + " ref=" + std::to_string(pdu[e + 2]);
            } else if (id == 0x10 || id == 0x11) {
                // One octet of position comes before the bitmap: 1 + 32 * 32 / 8 = 129 for the
                // large picture, 1 + 16 * 16 / 8 = 33 for the small one.
                if (length != (id == 0x10 ? 129 : 33)) {
                    return "fail picture size";
                }
                facts += id == 0x10 ? " picture=32x32" : " picture=16x16";
            } else if (id == 0x12) {
                const int width = pdu[e + 3] * 8;
                const int height = pdu[e + 4];
                if (length != 3 + width * height / 8) {
                    return "fail variable picture size";
                }
                facts += " picture=" + std::to_string(width) + "x" + std::to_string(height) + "@"
                    + std::to_string(pdu[e + 2]);
            }
            e += 2 + static_cast<std::size_t>(length);
        }
    }
    return "ok " + facts;
}

// One entry of the simulated store. It keeps the hexadecimal text just as it came, so that listing
// gives back the same PDU, with the announced length beside it.
struct Stored
{
    int state;
    std::string hex;
    int tpduLength;
};

} // namespace

int main()
{
    termios raw{};
    // Raw mode keeps the terminal layer from echoing, translating CR or acting on control
    // characters such as the closing 0x1A.
    cfmakeraw(&raw);
    int slave = -1;
    char name[128] = {};
    if (openpty(&g_master, &slave, name, &raw, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    std::printf("PORT %s\n", name);
    // Into a pipe stdout is fully buffered, so without the flush the test would wait for the port
    // name.
    std::fflush(stdout);
    std::map<int, Stored> stored;
    int nextIndex = 1;
    std::string pending;
    // True between the "> " prompt and the end of the PDU; it switches the terminator and the
    // meaning of what is read.
    bool prompt = false;
    int announced = 0;
    for (;;) {
        pollfd p{g_master, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN)) {
            if (p.revents & POLLHUP) {
                usleep(10000); // nobody holds the port just now
            }
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(g_master, buffer, sizeof buffer);
        if (n <= 0) {
            usleep(10000);
            continue;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        // One read may bring several commands or a piece of one. Complete ones are taken off here,
        // and the remainder waits in pending.
        for (;;) {
            // A PDU ends with Ctrl-Z, a command with CR alone. A line feed sent after the CR would
            // stay at the front of the next command and keep it from matching.
            const std::size_t end = pending.find(prompt ? '\x1A' : '\r');
            if (end == std::string::npos) {
                break;
            }
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (prompt) {
                prompt = false;
                std::vector<int> bytes;
                if (!fromHex(command, &bytes)) {
                    std::printf("CHECK fail not hexadecimal\n");
                    line("+CMS ERROR: 304");
                } else {
                    const std::string verdict = checkSubmit(bytes, announced);
                    std::printf("CHECK %s\n", verdict.c_str());
                    // A PDU that fails the check is still stored and answered with OK; the verdict
                    // goes to stdout only. State 3 is "stored sent".
                    stored[nextIndex] = {3, command, announced};
                    // The index doubles as the message reference. It only grows, so the number of
                    // a deleted message is not given out again.
                    line("+CMGS: " + std::to_string(nextIndex++));
                    line("OK");
                }
                std::fflush(stdout);
                continue;
            }
            if (command == "ATZ" || command == "ATE0" || command == "ATE1" || command == "AT+CMGF=0"
                || command.rfind("AT+CNMI=", 0) == 0) {
                line("OK");
            } else if (command == "AT+CPMS=?") {
                line("+CPMS: (\"SM\"),(\"SM\"),(\"SM\")");
                line("OK");
            } else if (command == "AT+CPMS?") {
                const std::string used = std::to_string(stored.size());
                line("+CPMS: \"SM\"," + used + ",50,\"SM\"," + used + ",50,\"SM\"," + used + ",50");
                line("OK");
            } else if (command.rfind("AT+CPMS=", 0) == 0) {
                const std::string used = std::to_string(stored.size());
                line("+CPMS: " + used + ",50," + used + ",50," + used + ",50");
                line("OK");
            } else if (command.rfind("AT+CMGS=", 0) == 0) {
                // The number starts after the 8 characters of "AT+CMGS=". It is kept until the PDU
                // arrives, when checkSubmit compares it.
                announced = std::atoi(command.c_str() + 8);
                prompt = true;
                say("\r\n> ");
            } else if (command == "AT+CMGL=4") {
                std::string out;
                // The map yields ascending indexes, and the whole list goes out in one piece with
                // its final OK.
                for (const auto& [index, message] : stored) {
                    out += "\r\n+CMGL: " + std::to_string(index) + "," + std::to_string(message.state) + ",,"
                        + std::to_string(message.tpduLength) + "\r\n" + message.hex;
                }
                say(out + "\r\n\r\nOK\r\n");
            } else if (command.rfind("AT+CMGR=", 0) == 0) {
                const auto found = stored.find(std::atoi(command.c_str() + 8));
                if (found == stored.end()) {
                    // An empty index is no error here: the reply is a bare OK without a +CMGR
                    // line.
                    line("OK");
                } else {
                    line("+CMGR: " + std::to_string(found->second.state) + ",,"
                        + std::to_string(found->second.tpduLength) + "\r\n" + found->second.hex);
                    line("OK");
                }
            } else if (command.rfind("AT+CMGD=", 0) == 0) {
                // Erasing an index that holds nothing changes nothing, and the answer is OK all
                // the same.
                stored.erase(std::atoi(command.c_str() + 8));
                line("OK");
            } else if (!command.empty()) {
                line("ERROR");
            }
        }
    }
}
