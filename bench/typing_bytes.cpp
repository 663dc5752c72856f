// Bytes sent to the terminal while a field is typed, through InputField on
// the real terminal display (writing to /dev/null):
//   - per character typed at the end of a line that is already long, one key
//     at a time, with the screen brought up to date before each key;
//   - for a burst of 255 characters arriving at once (a paste).
// The editor must never redraw the whole line for a key, and a paste must
// cost at most about 2 bytes per character plus a constant.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "console/field_input.h"
#include "console/screen_output.h"
#include "platform/byte_sink.h"
#include "platform/terminal_display.h"

namespace {

using namespace quorvex;

// Keys played back in order; `waiting` keys arrive while the previous one
// is being handled, the others after a pause in which the editor waits.
class PlaybackKeyboard : public Keyboard {
public:
    struct Entry {
        Key key;
        bool waiting;
    };
    PlaybackKeyboard(std::vector<Entry> entries, const TerminalDisplay& display)
        : entries_(std::move(entries)), display_(display) {}

    bool KeyWaiting() override { return next_ < entries_.size() && entries_[next_].waiting; }
    std::optional<Key> ReadKey() override {
        if (next_ >= entries_.size()) return std::nullopt;
        if (!entries_[next_].waiting) sent_at_wait.push_back(display_.BytesSent());
        return entries_[next_++].key;
    }
    void DiscardWaiting() override {}

    // Bytes sent so far, taken at each wait for a key.
    std::vector<std::size_t> sent_at_wait;

private:
    std::vector<Entry> entries_;
    std::size_t next_ = 0;
    const TerminalDisplay& display_;
};

class NoErrors : public ErrorSink {
public:
    [[noreturn]] void RaiseError(int number, std::string) override {
        std::fprintf(stderr, "unexpected run-time error %d\n", number);
        _exit(1);
    }
    [[noreturn]] void BreakProgram() override {
        std::fprintf(stderr, "unexpected break\n");
        _exit(1);
    }
};

// Runs one status question with the given keys and returns the bytes sent
// between the waits `from` and `to` (indices into the waits).
std::size_t BytesBetweenWaits(const std::vector<PlaybackKeyboard::Entry>& keys, std::size_t from, std::size_t to,
                              std::size_t& line_length) {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd < 0) {
        std::perror("/dev/null");
        _exit(1);
    }
    TerminalSettings settings;
    settings.start_row = 3;
    TerminalDisplay display(null_fd, settings);
    StringSink out;
    ScreenOutput screen(display, out, false);
    screen.SetColour(12);
    PlaybackKeyboard keyboard(keys, display);
    NoErrors errors;
    FieldInput input(screen, keyboard, errors, true, true);
    line_length = input.Read("What is your status, SysOp? ", WithQuestionMark::No).size();
    screen.Flush();
    ::close(null_fd);
    if (to >= keyboard.sent_at_wait.size()) {
        std::fprintf(stderr, "fewer waits than expected\n");
        _exit(1);
    }
    return keyboard.sent_at_wait[to] - keyboard.sent_at_wait[from];
}

void Add(std::vector<PlaybackKeyboard::Entry>& keys, char c, bool waiting) {
    keys.push_back({ByteKey(static_cast<std::uint8_t>(c)), waiting});
}

}  // namespace

int main() {
    bool all_met = true;

    {
        // A 200-byte line pasted first (over three rows), then 40 keys typed
        // one at a time at its end.
        constexpr std::size_t kLong = 200;
        constexpr std::size_t kTyped = 40;
        std::vector<PlaybackKeyboard::Entry> keys;
        for (std::size_t i = 0; i < kLong; ++i) Add(keys, 'a', i > 0);
        for (std::size_t i = 0; i < kTyped; ++i) Add(keys, static_cast<char>('a' + i % 26), false);
        Add(keys, '\r', false);
        std::size_t length = 0;
        // Wait 1 comes before the first typed key, wait 1 + kTyped before Enter.
        const std::size_t bytes = BytesBetweenWaits(keys, 1, 1 + kTyped, length);
        const double per_key = static_cast<double>(bytes) / kTyped;
        // A whole-line redraw would cost at least the line's length per key.
        const bool met = per_key < 20.0 && length == kLong + kTyped;
        all_met = all_met && met;
        std::printf("typed at the end of a %zu-byte line: %.1f bytes per key (goal: no redraw of the whole line, "
                    "well under %zu bytes per key; under 20) %s\n",
                    kLong, per_key, kLong, met ? "met" : "NOT MET");
    }

    {
        constexpr std::size_t kPasted = 255;
        constexpr std::size_t kConstant = 64;
        std::vector<PlaybackKeyboard::Entry> keys;
        for (std::size_t i = 0; i < kPasted; ++i) Add(keys, static_cast<char>('A' + i % 26), i > 0);
        Add(keys, '\r', false);
        std::size_t length = 0;
        const std::size_t bytes = BytesBetweenWaits(keys, 0, 1, length);
        const double per_char = static_cast<double>(bytes) / kPasted;
        const bool met = bytes <= 2 * kPasted + kConstant && length == kPasted;
        all_met = all_met && met;
        std::printf("pasted burst of %zu characters: %zu bytes, %.2f bytes per character (goal: at most 2 per "
                    "character plus %zu, so at most %zu) %s\n",
                    kPasted, bytes, per_char, kConstant, 2 * kPasted + kConstant, met ? "met" : "NOT MET");
    }

    return all_met ? 0 : 1;
}
