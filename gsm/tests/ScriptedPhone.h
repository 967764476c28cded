// A phone's modem side for the tests, answering as TS 27.005 says: storages
// with stored PDUs (hex), listings, reads, deletes and sends through ">".
#pragma once

#include "FakeModem.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

// Plays the phone behind the fake modem: answer takes one command and gives back the whole reply
// text, changing the shared state on the way. AT+CPMS="XX" selects the storage that the listing,
// read and delete commands then work on. A send takes two calls: AT+CMGS gets only the prompt, and
// the next line without a leading AT is taken as the PDU. Each call holds the mutex, so a test
// reading the records while the modem runs must hold it too.
struct Phone
{
    std::mutex mutex;
    std::string readingMemories = "(\"SM\",\"ME\",\"MT\")";
    std::string current = "SM";
    // storage -> index -> (state, PDU hex)
    std::map<std::string, std::map<int, std::pair<int, std::string>>> messages;
    // Looked up before the messages and whatever storage is current, so an error hides a message
    // stored at that index.
    std::map<int, std::string> readErrors; // index -> "+CMS ERROR: n"
    bool answerAtz = true;
    // Tested first in answer, so it overrides answerAtz and no command changes the state.
    bool errorEverything = false;
    // Entries such as "SM:3", recorded even if nothing is stored at that index.
    std::vector<std::string> deleted;
    std::vector<std::string> sent;

    std::string answer(const std::string& command)
    {
        std::lock_guard lock(mutex);
        if (errorEverything) {
            return modemLine("ERROR");
        }
        if (command == "ATZ") {
            return answerAtz ? modemLine("OK") : std::string();
        }
        if (command == "AT+CPMS=?") {
            return modemLine("+CPMS: " + readingMemories + ",(\"SM\",\"ME\"),(\"SM\")") + modemLine("OK");
        }
        if (command == "AT+CPMS?") {
            return modemLine("+CPMS: \"" + current + "\",1,20,\"" + current + "\",1,20,\"SM\",1,20") + modemLine("OK");
        }
        if (command.rfind("AT+CPMS=\"", 0) == 0) {
            // The prefix with its quote is 9 characters, so AT+CPMS="ME" gives ME.
            current = command.substr(9, 2);
            const std::string count = std::to_string(messages[current].size());
            return modemLine("+CPMS: " + count + ",30," + count + ",30,1,20") + modemLine("OK");
        }
        if (command == "AT+CMGL=4") {
            std::string out;
            for (const auto& [index, message] : messages[current]) {
                // The length counts octets without the service centre's length octet, which fits
                // PDUs beginning 00: 40 hex digits are 20 octets, announced as 19.
                out += modemLine("+CMGL: " + std::to_string(index) + "," + std::to_string(message.first) + ",,"
                           + std::to_string(message.second.size() / 2 - 1))
                           .substr(2)
                    + message.second + "\r\n";
            }
            return "\r\n" + out + modemLine("OK").substr(2);
        }
        if (command.rfind("AT+CMGR=", 0) == 0) {
            const int index = std::stoi(command.substr(8));
            if (readErrors.count(index)) {
                return modemLine(readErrors[index]);
            }
            const auto found = messages[current].find(index);
            if (found == messages[current].end()) {
                return modemLine("OK");
            }
            return modemLine("+CMGR: " + std::to_string(found->second.first) + ",,"
                       + std::to_string(found->second.second.size() / 2 - 1))
                + found->second.second + "\r\n" + modemLine("OK");
        }
        if (command.rfind("AT+CMGD=", 0) == 0) {
            deleted.push_back(current + ":" + command.substr(8));
            messages[current].erase(std::stoi(command.substr(8)));
            return modemLine("OK");
        }
        if (command.rfind("AT+CMGS=", 0) == 0) {
            // No OK here: the command stays open until the PDU has come.
            return "\r\n> ";
        }
        if (!command.empty() && command.rfind("AT", 0) != 0) {
            sent.push_back(command);
            return modemLine("+CMGS: 7") + modemLine("OK");
        }
        return modemLine("OK");
    }
};
