// The forms quorvex-show writes a display file in for other boards and the
// web: an ANSI art file and an HTML fragment, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "show/ansi_art.h"
#include "show/display_file.h"
#include "show/html_fragment.h"

namespace quorvex {
namespace {

// Checks two renderers against exact expected strings. Raw file text goes through ShownLines,
// which turns it into lines of coloured characters, and then into AnsiArt or HtmlFragment. Table
// cases cover line ends, colour changes, blinking and special characters, and a loop covers the
// ANSI colours one digit at a time. The cases share no state, so a new row can go anywhere in a
// table.
std::string Ansi(std::string_view file) { return AnsiArt(ShownLines(file)); }

// SGR attributes add up, so each expected sequence starts with 0: going from 0E to 01 without it
// would leave the blue bold. A colour is written only when a character needs it, which is why
// @X0A@X0B before an empty line yields one sequence, after the CR LF.
TEST(AnsiArtFile, ColoursLineEndsAndTheResetAtTheEnd) {
    struct Case {
        const char* what;
        std::string file;
        std::string ansi;
    } cases[] = {
        {"an empty file is the reset alone", "", "\x1b[0m"},
        {"text before any code is light grey on black", "hi\r\n", "\x1b[0;37;40mhi\r\n\x1b[0m"},
        {"a bright foreground is bold, in the ANSI order of colours", "@X09a@X0Eb@X01c@X06d\r\n",
         "\x1b[0;1;34;40ma\x1b[0;1;33;40mb\x1b[0;34;40mc\x1b[0;33;40md\r\n\x1b[0m"},
        {"a background below 8, and one of 8 or more blinks", "@X4Fa@XC7b@X80c",
         "\x1b[0;1;37;41ma\x1b[0;5;37;41mb\x1b[0;5;30;40mc\x1b[0m"},
        {"the colour is set only where it changes, across lines too", "@X0Aab\r\n\r\ncd@X0A e\n",
         "\x1b[0;1;32;40mab\r\n\r\ncd e\r\n\x1b[0m"},
        {"a code that changes nothing shown sets nothing", "@X0A@X0B\r\nx", "\r\n\x1b[0;1;36;40mx\x1b[0m"},
        {"a lone LF becomes CR LF; a last line without one gets none", "a\nb", "\x1b[0;37;40ma\r\nb\x1b[0m"},
        {"control bytes are question marks, code page bytes stay",
         "\x1b[2J\a\t\r\x1a\x7f\xe1\xfe\x9b",
         "\x1b[0;37;40m?[2J?????\xe1\xfe\x9b\x1b[0m"},
    };
    for (const Case& c : cases) EXPECT_EQ(Ansi(c.file), c.ansi) << c.what;
}

// Each of the sixteen foregrounds and eight backgrounds, as the SGR numbers
// ANSI art uses: the bright half, dark grey first among them, is the dark
// colour in bold.
TEST(AnsiArtFile, EveryColour) {
    // Indexed by the code's second digit. The code has blue in bit 0 and red in bit 2 while ANSI
    // has them swapped, so 1 gives 34 and 4 gives 31.
    const char* const foregrounds[16] = {
        "30",   "34",   "32",   "36",   "31",   "35",   "33",   "37",    // black .. light grey
        "1;30", "1;34", "1;32", "1;36", "1;31", "1;35", "1;33", "1;37",  // dark grey .. white
    };
    const char* const backgrounds[8] = {"40", "44", "42", "46", "41", "45", "43", "47"};
    const char digits[] = "0123456789ABCDEF";
    for (int colour = 0; colour < 16; ++colour) {
        SCOPED_TRACE(colour);
        EXPECT_EQ(Ansi(std::string("@X0") + digits[colour] + "x"),
                  std::string("\x1b[0;") + foregrounds[colour] + ";40mx\x1b[0m");
        // From 8 up the first digit means blinking over colour minus 8: C8 expects 5 and
        // background 41. Foreground 8 is written out because the blink's 5 falls between its 1 and
        // 30.
        if (colour < 8)
            EXPECT_EQ(Ansi(std::string("@X") + digits[colour] + "7x"),
                      std::string("\x1b[0;37;") + backgrounds[colour] + "mx\x1b[0m");
        else
            EXPECT_EQ(Ansi(std::string("@X") + digits[colour] + "8x"),
                      std::string("\x1b[0;1;5;30;") + backgrounds[colour - 8] + "mx\x1b[0m");
    }
}

// HTML parsers drop a newline directly after the pre tag, so the one ending this head keeps an
// empty first line of the file visible.
const std::string kHead =
    "<style>.quorvex-blink{animation:quorvex-blink 1s step-end infinite}"
    "@keyframes quorvex-blink{50%{color:transparent}}</style>\n"
    "<pre class=\"quorvex\" style=\"color:#AAAAAA;background-color:#000000\">\n";

// Inserts the text as given, so callers pass it already escaped.
std::string Span(const char* colours, const std::string& text) {
    return std::string("<span style=\"") + colours + "\">" + text + "</span>";
}

TEST(HtmlFragmentFile, SpansOfExactColoursEscapedText) {
    struct Case {
        const char* what;
        std::string file;
        std::string body;  // between the head and "</pre>\n"
    } cases[] = {
        {"an empty file is an empty pre", "", ""},
        {"text before any code is light grey on black", "hi\r\n",
         Span("color:#AAAAAA;background-color:#000000", "hi") + "\n"},
        {"each colour of the palette, brown's green halved", "@X16a@X2Eb@X78c\r\n",
         Span("color:#AA5500;background-color:#0000AA", "a") + Span("color:#FFFF55;background-color:#00AA00", "b") +
             Span("color:#555555;background-color:#AAAAAA", "c") + "\n"},
        {"blinking is a class; the background is the one below 8", "@X9Fz",
         "<span class=\"quorvex-blink\" style=\"color:#FFFFFF;background-color:#0000AA\">z</span>"},
        {"spans close at each line end; an empty first line stays", "\r\n@X0Ca\r\nb\r\n",
         "\n" + Span("color:#FF5555;background-color:#000000", "a") + "\n" +
             Span("color:#FF5555;background-color:#000000", "b") + "\n"},
        {"markup characters are references", "<b>&amp;\"'</b>",
         Span("color:#AAAAAA;background-color:#000000", "&lt;b&gt;&amp;amp;&quot;&#39;&lt;/b&gt;")},
        {"every byte its code page 437 glyph in UTF-8", "\x1b\a\r\x1a\x7f\xe1\xfe\xc4",
         Span("color:#AAAAAA;background-color:#000000", "←•♪→⌂ß■─")},
    };
    // Only ended lines add a newline to the body; otherwise the closing tag follows the last span
    // directly.
    for (const Case& c : cases)
        EXPECT_EQ(HtmlFragment(ShownLines(c.file)), kHead + c.body + "</pre>\n") << c.what;
}

}  // namespace
}  // namespace quorvex
