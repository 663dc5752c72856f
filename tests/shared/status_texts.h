#pragma once
// What the status utility writes, byte for byte, as redirected standard
// output shows it and as the display file holds it: the texts the tests
// expect, kept apart from the program's own copies.
#include <string>

namespace quorvex::test {

const std::string kMenu =
    "Zentaphor -- By Torvalen\r\n"
    "Quorvex 1.0\xE1"
    "F -- Compiled on 12-18-91\r\n"
    "\r\n"
    "List Of Things You Are Doing\r\n" +
    std::string(28, '\xC4') +
    "\r\n"
    "\r\n"
    "1) Sleeping.               \r\n"
    "2) Around.                 \r\n"
    "3) At work.                \r\n"
    "4) Available for chat.     \r\n"
    "5) Unavailable for chat.   \r\n"
    "\r\n"
    "Enter 1-5, or you can enter your own text.\r\n"
    "\r\n";
const std::string kOpening = "Opening Configuration File\r\n";
const std::string kPrompt = "What is your status, SysOp? ";
const std::string kSetupHead =
    "Quorvex 1.0\xE1"
    "F\r\n"
    "Setup and Installation\r\n"
    "\r\n"
    "What is the FULL PATH/NAME of the output file that you wish to use? ";

inline std::string DisplayFile(const std::string& status) {
    return "@X09Quorvex 1.0\xE1"
           "F -- Lumiquest\r\n"
           "@X0AWritten by Torvalen of Tamberlune BBS \xFE 305-555-0142\r\n"
           " \r\n"
           "@X0BYour SysOp is: \r\n" +
           status + "\r\n";
}

}  // namespace quorvex::test
