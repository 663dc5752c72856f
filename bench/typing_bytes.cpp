// Bytes sent to the terminal while a field is typed, through InputField on
// the real terminal display (writing to /dev/null):
//   - per character typed at the end of a line that is already long, one key
//     at a time, with the screen brought up to date before each key;
//   - for a burst of 255 characters arriving at once (a paste).
// A key costs at most 2 bytes (its glyph, and at a row's end the line feed
// to the next), and a paste at most 1.1 bytes per character.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/figure.h"
#include "console/field_input.h"
#include "console/screen_output.h"
#include "platform/process/byte_sink.h"
#include "platform/screen/terminal_display.h"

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
// by each wait for a key (at least `waits` of them), on a terminal whose
// output turns a line feed into CR LF, as terminals' output does.
std::vector<std::size_t> BytesAtWaits(const std::vector<PlaybackKeyboard::Entry>& keys, std::size_t waits,
                                      std::size_t& line_length) {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd < 0) {
        std::perror("/dev/null");
        _exit(1);
    }
    TerminalSettings settings;
    settings.start_row = 3;
    settings.newline_returns = true;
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
    if (waits > keyboard.sent_at_wait.size()) {
        std::fprintf(stderr, "fewer waits than expected\n");
        _exit(1);
    }
    return keyboard.sent_at_wait;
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
        const std::vector<std::size_t> sent = BytesAtWaits(keys, 2 + kTyped, length);
        // The most a key costs (those that fill a row's last column
        // included), and what the keys cost on average.
        std::size_t most = 0;
        for (std::size_t k = 0; k < kTyped; ++k) most = std::max(most, sent[2 + k] - sent[1 + k]);
        const double per_key = static_cast<double>(sent[1 + kTyped] - sent[1]) / kTyped;
        constexpr std::size_t kGoal = 2;
        const bool met = most <= kGoal && length == kLong + kTyped;
        all_met = all_met && met;
        std::printf("typed at the end of a %zu-byte line: at most %zu bytes for a key, %.2f per key "
                    "(goal: at most %zu) %s\n",
                    kLong, most, per_key, kGoal, met ? "met" : "NOT MET");
        char measured[96];
        std::snprintf(measured, sizeof measured, "at most %zu bytes, %.2f on average (a %zu-byte line)", most, per_key,
                      kLong);
        Figure("bytes for a key typed at the end of the line", measured, "at most 2", met);
    }

    {
        constexpr std::size_t kPasted = 255;
        constexpr double kGoal = 1.1;
        std::vector<PlaybackKeyboard::Entry> keys;
        for (std::size_t i = 0; i < kPasted; ++i) Add(keys, static_cast<char>('A' + i % 26), i > 0);
        Add(keys, '\r', false);
        std::size_t length = 0;
        const std::vector<std::size_t> sent = BytesAtWaits(keys, 2, length);
        const std::size_t bytes = sent[1] - sent[0];
        const double per_char = static_cast<double>(bytes) / kPasted;
        const bool met = per_char <= kGoal && length == kPasted;
        all_met = all_met && met;
        std::printf("pasted burst of %zu characters: %zu bytes, %.2f bytes per character (goal: at most %.1f) %s\n",
                    kPasted, bytes, per_char, kGoal, met ? "met" : "NOT MET");
        char measured[96];
        std::snprintf(measured, sizeof measured, "%.2f bytes per character (%zu for %zu)", per_char, bytes, kPasted);
        Figure("a pasted burst", measured, "at most 1.1 bytes per character", met);
    }

    return all_met ? 0 : 1;
}
