#include "platform/screen/terminal_display.h"

#include "platform/process/signal_cleanup.h"
#include "platform/process/write_all.h"
#include "platform/screen/escape_renderer.h"
#include "platform/screen/teletype_renderer.h"
#include "platform/terminal/terminal_sequences.h"

namespace quorvex {
namespace {

TerminalProfile ProfileOf(const TerminalSettings& settings) {
    return ProfileFor(settings.kind, settings.colour, settings.direct_colour);
}

// The cursor's style as the terminal reported it, else the profile's.
std::string CursorShapeReset(const TerminalSettings& settings) {
    const TerminalProfile profile = ProfileOf(settings);
    if (!profile.query_cursor_style || settings.cursor_style < 0) return std::string(profile.default_cursor);
    std::string reset(seq::kCsi);
    seq::AppendNumber(reset, settings.cursor_style);
    reset += seq::kCursorStyleFinal;
    return reset;
}

// The cursor's colour as the terminal reported it, sent again, or the reset
// (OSC 112) where the row says so (it is not taken everywhere); nothing
// where the colour was not reported, or where no colour is sent at all.
std::string CursorColourReset(const TerminalSettings& settings) {
    const TerminalProfile profile = ProfileOf(settings);
    if (!profile.query_cursor_colour || profile.colour == ColourMode::None || settings.cursor_colour.empty())
        return {};
    if (profile.cursor_colour_end == CursorColourEnd::Reset) return std::string(seq::kCursorColourReset);
    std::string reset(seq::kCursorColourPrefix);
    reset += settings.cursor_colour;
    reset += seq::kStringEnd;
    return reset;
}

std::unique_ptr<Renderer> RendererFor(const TerminalProfile& profile, const TerminalSettings& settings,
                                      const CellDisplay& model, const CursorRequests& cursor, std::string& out,
                                      TerminalRestore& restore) {
    if (!profile.escapes)
        return std::make_unique<TeletypeRenderer>(model, cursor, out, settings.utf8, settings.newline_returns);
    return std::make_unique<EscapeRenderer>(model, cursor, out, profile, settings, restore);
}

}  // namespace

TerminalDisplay::TerminalDisplay(int fd, const TerminalSettings& settings, TerminalLink* link)
    : fd_(fd),
      link_(link),
      follows_window_(ProfileOf(settings).escapes),
      model_(settings.width, settings.height, settings.start_row, settings.start_column),
      keypad_on_(settings.keypad_off.empty() ? std::string() : settings.keypad_on),
      restore_(CursorShapeReset(settings), settings.keypad_off, CursorColourReset(settings)),
      renderer_(RendererFor(ProfileOf(settings), settings, model_, cursor_, out_, restore_)) {}

// What changed before a scroll or a clear is drawn first where it belongs,
// as the renderer needs; then the model moves on.
void TerminalDisplay::ScrollUp(int top, int bottom, std::uint8_t attr) {
    renderer_->BeforeScroll(top, bottom, false);
    model_.ScrollUp(top, bottom, attr);
}

void TerminalDisplay::ScrollUpInTerminalColours(int top, int bottom) {
    renderer_->BeforeScroll(top, bottom, true);
    model_.ScrollUpInTerminalColours(top, bottom);
}

void TerminalDisplay::ClearRows(int top, int bottom, std::uint8_t attr) {
    renderer_->BeforeClear(top, bottom);
    model_.ClearRows(top, bottom, attr);
}

void TerminalDisplay::MoveCursor(int row, int column) {
    model_.MoveCursor(row, column);
    cursor_.moved = true;
}

void TerminalDisplay::ShowCursor(CursorShape shape) {
    model_.ShowCursor(shape);
    cursor_.shape_requested = true;
}

void TerminalDisplay::HideCursor() { model_.HideCursor(); }

void TerminalDisplay::Beep() {
    model_.Beep();
    out_.push_back(seq::kBell);
}

void TerminalDisplay::Resize(ScreenSize size, int first_row) {
    if (!follows_window_) return;
    model_.Resize(size, first_row);
    renderer_->Resize(size);
}

// A continue takes the terminal back when the program is in the foreground
// again (in the background it is left to the shell) and draws it anew. A new
// size goes to the handler, which reshapes the model through Resize(); the
// renderer learns the window's size in any case (and draws it all anew).
void TerminalDisplay::CatchUp() {
    if (link_ == nullptr) return;
    const unsigned events = TakeTerminalEvents();
    bool resized = (events & kTerminalResized) != 0;
    if ((events & kTerminalContinued) != 0 && link_->TakeBack()) {
        renderer_->Redraw();
        if (keypad_transmit_) out_ += keypad_on_;
        // A window resized while the program was stopped signalled the
        // shell, which had the terminal then, not the program: its size is
        // looked at anew.
        const ScreenSize size = link_->Size();
        resized = resized || size != ScreenSize{model_.Width(), model_.Height()};
    }
    if (resized) {
        const ScreenSize size = link_->Size();
        if (follows_window_) HandleResize(size);
        renderer_->Resize(size);
    }
}

void TerminalDisplay::Flush() {
    Gather();
    WriteOut();
}

void TerminalDisplay::Gather() {
    CatchUp();
    renderer_->Render();
}

// The end: what is left drawn, the cursor at (row, column), then the one
// restore that the signal handlers use too (rendition, scrolling region,
// cursor shown with its default shape, terminal modes).
void TerminalDisplay::Restore(int row, int column) {
    model_.Restore(row, column);
    renderer_->Finish(row, column);
    WriteOut();
    if (link_ != nullptr) link_->DropLateReplies();
    RestoreTerminal();
}

void TerminalDisplay::TransmitKeypad() {
    if (keypad_transmit_ || keypad_on_.empty()) return;
    keypad_transmit_ = true;
    restore_.Note(TerminalRestore::Setting::KeypadTransmit);
    out_ += keypad_on_;
}

// One write(2) for everything gathered; a partial write is continued.
// A terminal that is gone takes nothing more; there is nothing to be done.
void TerminalDisplay::WriteOut() {
    if (out_.empty()) return;
    ++write_calls_;
    bytes_sent_ += WriteAll(fd_, out_.data(), out_.size());
    out_.clear();
}

}  // namespace quorvex
