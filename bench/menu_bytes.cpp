// Bytes sent to the terminal for a screenful of coloured lines like the
// status menu, printed through the screen services on the real terminal
// display (writing to /dev/null), one flush per line as the services do and
// the whole sent in one write, as before a wait for a key:
//   - from row 1, over text the program did not draw (every cell is sent);
//   - from the bottom row, as after a command at a full shell screen, so
//     that every line end scrolls the text window.
// The terminal turns a line feed into CR LF, as terminals' output does.
// Compared with the least possible: the glyphs' UTF-8 bytes, one colour
// sequence (ESC [ 9 x m, 5 bytes) per change of colour, and a line feed per
// line end. Goal: at most 1.05 times that. (Below 1 is possible: on the
// blank row a scroll brings in, trailing blanks are not sent again.)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/figure.h"
#include "console/screen_output.h"
#include "platform/process/byte_sink.h"
#include "dos/code_page_437.h"
#include "platform/screen/terminal_display.h"

namespace {

using namespace quorvex;

struct Line {
    int colour;
    std::string text;
};

// The status menu's lines, in its colours.
const std::vector<Line> kMenu = {
    {10, "Zentaphor -- By Torvalen"},
    {11, "Quorvex 1.0\xE1"
         "F -- Compiled on 12-18-91"},
    {11, ""},
    {15, "List Of Things You Are Doing"},
    {14, std::string(28, '\xC4')},
    {14, ""},
    {13, "1) Sleeping.               "},
    {12, "2) Around.                 "},
    {11, "3) At work.                "},
    {10, "4) Available for chat.     "},
    {9, "5) Unavailable for chat.   "},
    {9, ""},
    {10, "Enter 1-5, or you can enter your own text."},
    {10, ""},
};

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr std::size_t kColourSequence = 5;  // ESC [ 9 x m
constexpr std::size_t kLineEnd = 1;         // LF, which the terminal sends on as CR LF
constexpr double kGoal = 1.05;

std::vector<Line> Screenful() {
    std::vector<Line> lines;
    while (static_cast<int>(lines.size()) < kRows - 1) lines.push_back(kMenu[lines.size() % kMenu.size()]);
    return lines;
}

std::size_t LeastPossible(const std::vector<Line>& lines) {
    std::size_t bytes = 0;
    int colour = -1;
    for (const Line& line : lines) {
        if (!line.text.empty() && line.colour != colour) {
            bytes += kColourSequence;
            colour = line.colour;
        }
        for (char c : line.text) bytes += Cp437Glyph(static_cast<std::uint8_t>(c)).size();
        bytes += kLineEnd;
    }
    return bytes;
}

std::size_t Sent(const std::vector<Line>& lines, int start_row) {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd < 0) {
        std::perror("/dev/null");
        _exit(1);
    }
    TerminalSettings settings;
    settings.width = kColumns;
    settings.height = kRows;
    settings.start_row = start_row;
    settings.start_column = 1;
    settings.newline_returns = true;
    TerminalDisplay display(null_fd, settings);
    StringSink out;
    ScreenOutput screen(display, out, false);
    for (const Line& line : lines) {
        screen.SetColour(line.colour);
        screen.PrintLine(line.text);
        screen.Flush();
    }
    // Sent as before a wait for a key: what the lines gathered, in one write.
    screen.FlushBeforeInput();
    ::close(null_fd);
    return display.BytesSent();
}

}  // namespace

int main() {
    const std::vector<Line> lines = Screenful();
    const std::size_t least = LeastPossible(lines);
    bool all_met = true;
    const struct {
        const char* what;
        int start_row;
    } runs[] = {{"from row 1", 1}, {"from the bottom row, scrolling", kRows}};
    for (const auto& run : runs) {
        const std::size_t sent = Sent(lines, run.start_row);
        const double ratio = static_cast<double>(sent) / static_cast<double>(least);
        const bool met = ratio <= kGoal;
        all_met = all_met && met;
        std::printf("menu screenful (%zu lines) %s: %zu bytes sent, least possible %zu, %.3f times (goal: at most "
                    "%.2f times) %s\n",
                    lines.size(), run.what, sent, least, ratio, kGoal, met ? "met" : "NOT MET");
        char name[96];
        char measured[96];
        char goal[64];
        std::snprintf(name, sizeof name, "bytes for the whole menu, %s", run.what);
        std::snprintf(measured, sizeof measured, "%zu against the least %zu: %.3f times", sent, least, ratio);
        std::snprintf(goal, sizeof goal, "at most %.2f times the least", kGoal);
        Figure(name, measured, goal, met);
    }
    return all_met ? 0 : 1;
}
