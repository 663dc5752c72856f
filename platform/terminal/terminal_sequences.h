#pragma once
// Every control sequence the program sends to a terminal, in one place, so
// that what it can do to the user's terminal can be read off this list (and
// what the restore string must undo). Sequences with numbers are built by
// the terminal display from the prefixes and finals given here.
//
// Beside them only the keypad-transmit sequences of the terminal's terminfo
// entry are sent, and only when they do nothing but set those modes
// (IsKeypadModeSequence).
//
// None of them is sent when TERM is dumb: the teletype renderer uses only
// carriage return, line feed, backspace and the bell.
#include <string>
#include <string_view>

namespace quorvex::seq {

// A sequence's number parameter, in decimal.
inline void AppendNumber(std::string& s, int n) {
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0 && count < 11);
    while (count > 0) s.push_back(digits[--count]);
}

// Plain control bytes.
inline constexpr char kBell = '\a';
inline constexpr char kBackspace = '\b';
inline constexpr char kCarriageReturn = '\r';
inline constexpr char kLineFeed = '\n';
// Cancels an escape sequence that a write cut off by a signal left open; a
// terminal that is not inside one ignores it.
inline constexpr char kCancel = '\x18';

// Control sequence introducer: ESC [.
inline constexpr std::string_view kCsi = "\x1b[";

// Cursor position: CSI row ; column H, or CSI row H for column 1.
inline constexpr char kCursorPositionFinal = 'H';
// Cursor forward / backward by n columns: CSI n C, CSI n D (n omitted for 1).
inline constexpr char kCursorForwardFinal = 'C';
inline constexpr char kCursorBackwardFinal = 'D';
// Scrolling region (DECSTBM): CSI top ; bottom r. It also homes the cursor.
inline constexpr char kScrollRegionFinal = 'r';
// Select graphic rendition: CSI p ; p ... m.
inline constexpr char kSgrFinal = 'm';

// Graphic rendition parameters.
inline constexpr int kSgrReset = 0;
inline constexpr int kSgrBold = 1;           // bright foreground on the Linux console
inline constexpr int kSgrNormalIntensity = 22;
inline constexpr int kSgrBlink = 5;
inline constexpr int kSgrBlinkOff = 25;
inline constexpr int kSgrForeground = 30;        // + 0..7
inline constexpr int kSgrBrightForeground = 90;  // + 0..7
inline constexpr int kSgrBackground = 40;        // + 0..7, black included
// A colour by its RGB value: 38 (foreground) or 48 (background), then 2 and
// the three components, 0 to 255.
inline constexpr int kSgrExtendedForeground = 38;
inline constexpr int kSgrExtendedBackground = 48;
inline constexpr int kSgrDirectColour = 2;

// Erase from the cursor to the end of the line / of the screen, in the
// current background; the cursor does not move.
inline constexpr std::string_view kEraseLineRight = "\x1b[K";
inline constexpr std::string_view kEraseScreenBelow = "\x1b[J";

inline constexpr std::string_view kResetAttributes = "\x1b[0m";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
// Save and restore the cursor (DECSC / DECRC): wrapped around the reset of
// the scrolling region, which would otherwise home the cursor.
inline constexpr std::string_view kSaveCursor = "\x1b" "7";
inline constexpr std::string_view kRestoreCursor = "\x1b" "8";
inline constexpr std::string_view kResetScrollRegion = "\x1b[r";

// Cursor shapes (DECSCUSR): steady underline, steady block. The steady
// block is also what the cursor goes back to where the terminal does not
// report its style: it is how terminals start, and the "default" style 0
// is a blinking block on many of them.
inline constexpr std::string_view kUnderlineCursor = "\x1b[4 q";
inline constexpr std::string_view kBlockCursor = "\x1b[2 q";
// The Linux console takes no DECSCUSR but has cursor sizes of its own.
inline constexpr std::string_view kLinuxUnderlineCursor = "\x1b[?2c";
inline constexpr std::string_view kLinuxHalfCursor = "\x1b[?4c";
inline constexpr std::string_view kLinuxDefaultCursor = "\x1b[?0c";

// Keypad-transmit mode, for a terminal without a terminfo entry: cursor
// keys in application mode (DECCKM) and the keypad in application mode
// (DECKPAM), in which terminals send what their entries list; and back.
inline constexpr std::string_view kKeypadTransmitOn = "\x1b[?1h\x1b=";
inline constexpr std::string_view kKeypadTransmitOff = "\x1b[?1l\x1b>";

// A cursor style by its DECSCUSR number: CSI n SP q (0 to 6).
inline constexpr std::string_view kCursorStyleFinal = " q";

// The cursor colour (OSC 12): set to a colour, ended by ST, which every
// terminal that takes OSC 12 accepts (and one that does not understand the
// string at all does not take for a bell). While the program runs the
// cursor is light grey, the PC's text colour, which shows on black cells and
// on a light theme's alike.
inline constexpr std::string_view kCursorColourPrefix = "\x1b]12;";
inline constexpr std::string_view kStringEnd = "\x1b\\";
inline constexpr std::string_view kRunningCursorColour = "rgb:aaaa/aaaa/aaaa";
// The cursor colour back to the terminal's own (OSC 112), where the
// terminal's row says it takes it. With the ';' and ended by BEL: the form
// that no terminal was seen to show, or to take for more than it is.
inline constexpr std::string_view kCursorColourReset = "\x1b]112;\a";

// The queries at start, sent in one write in this order, the device
// attributes last: terminals answer that one after all the others, so its
// reply ends the wait, also for a terminal that ignores the rest.
// Device status report: the cursor position, answered with
// CSI row ; column R.
inline constexpr std::string_view kQueryCursorPosition = "\x1b[6n";
// The cursor colour, answered with OSC 12 ; rgb:... ended by BEL or ST.
inline constexpr std::string_view kQueryCursorColour = "\x1b]12;?\x1b\\";
// DECRQSS for DECSCUSR: the cursor style, answered with DCS 1 $ r n SP q ST.
inline constexpr std::string_view kQueryCursorStyle = "\x1bP$q q\x1b\\";
// Primary device attributes, answered with CSI ? ... c.
inline constexpr std::string_view kQueryDeviceAttributes = "\x1b[c";

}  // namespace quorvex::seq
