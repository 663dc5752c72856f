// quorvex-show FILE: a display file as a board's caller sees it. The @X codes
// become colours and the code page 437 bytes their glyphs, drawn at the
// cursor through the program's own console, so the terminal is left as it
// was found. Written to a pipe or a file, the text comes out plain: glyphs as
// UTF-8, no codes, LF line ends.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "console/screen_output.h"
#include "platform/code_page_437.h"
#include "platform/host_console.h"

namespace {

// Display files are a few lines; anything much bigger is not one.
constexpr std::size_t kMaxDisplayFile = 64 * 1024;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Calls colour(background, foreground) for each "@Xbf" code, text(bytes)
// for the runs between them and line_end() for each CR LF (or lone LF).
template <typename Colour, typename Text, typename LineEnd>
void Walk(std::string_view file, Colour colour, Text text, LineEnd line_end) {
    std::size_t run = 0;
    auto flush = [&](std::size_t end) {
        if (end > run) text(file.substr(run, end - run));
    };
    for (std::size_t i = 0; i < file.size();) {
        if (file[i] == '@' && i + 3 < file.size() && (file[i + 1] == 'X' || file[i + 1] == 'x') &&
            HexDigit(file[i + 2]) >= 0 && HexDigit(file[i + 3]) >= 0) {
            flush(i);
            colour(HexDigit(file[i + 2]), HexDigit(file[i + 3]));
            i += 4;
            run = i;
        } else if (file[i] == '\n' || (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n')) {
            flush(i);
            line_end();
            i += file[i] == '\r' ? 2 : 1;
            run = i;
        } else {
            ++i;
        }
    }
    flush(file.size());
}

int Fail(const char* path, const std::string& why) {
    std::fprintf(stderr, "quorvex-show: %s: %s\n", path, why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvex-show FILE\n");
        return 2;
    }
    const char* path = argv[1];
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(path, std::strerror(errno));
    std::string file;
    char block[4096];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        file.append(block, static_cast<std::size_t>(in.gcount()));
        if (file.size() > kMaxDisplayFile) return Fail(path, "not a display file (larger than 64 KiB)");
    }
    if (in.bad()) return Fail(path, std::strerror(errno));
    if (file.find('\0') != std::string::npos) return Fail(path, "not a display file (it holds NUL bytes)");

    quorvex::HostConsole host = quorvex::OpenHostConsole();
    if (!host.output_console) {
        std::string plain;
        Walk(
            file, [](int, int) {},
            [&](std::string_view bytes) {
                for (char c : bytes) plain += quorvex::Cp437Glyph(static_cast<std::uint8_t>(c));
            },
            [&] { plain += '\n'; });
        host.out->Write(plain);
        host.out->Flush();
        host.display->Restore(0, 0);
        return 0;
    }

    quorvex::ScreenOutput screen(*host.display, *host.out, false);
    Walk(
        file,
        [&](int background, int foreground) {
            // A background of 8 or more is the blinking form of the one below it.
            screen.SetBackground(background % 8);
            screen.SetColour(foreground + (background >= 8 ? 16 : 0));
        },
        [&](std::string_view bytes) { screen.WriteBytes(bytes); }, [&] { screen.LineEnd(); });
    if (!file.empty() && file.back() != '\n') screen.LineEnd();
    screen.Finish();
    return 0;
}
