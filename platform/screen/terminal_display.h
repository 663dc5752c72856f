#pragma once
// The display on a real terminal, made of three parts: the cell model (the
// truth for redraws and tests), a renderer that sends the terminal only the
// difference between the model and what it shows, and the bookkeeping of
// what must be undone at the end. What was gathered goes out with one
// write(2) per Flush().
//
// The renderer is chosen by the kind of terminal: escape sequences for
// xterm-like terminals (tmux, screen) and the Linux console, with or without
// colour; a teletype's carriage return, line feed and backspace for a dumb
// terminal.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/screen/display.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_link.h"
#include "platform/terminal/terminal_profile.h"
#include "platform/screen/terminal_renderer.h"
#include "platform/screen/terminal_restore.h"

namespace quorvex {

class TerminalDisplay final : public Display {
public:
    // Draws on the terminal open on fd, which it does not own. Nothing is
    // sent before the first Flush(). With a link, each Flush() first catches
    // up with a stop and continue (the terminal taken back and drawn again)
    // and with a change of the window's size (CatchUp()).
    TerminalDisplay(int fd, const TerminalSettings& settings, TerminalLink* link = nullptr);

    int Width() const override { return model_.Width(); }
    int Height() const override { return model_.Height(); }
    int StartRow() const override { return model_.StartRow(); }
    int StartColumn() const override { return model_.StartColumn(); }
    const Cell& At(int row, int column) const override { return model_.At(row, column); }
    bool RowHoldsText(int row) const override { return model_.RowHoldsText(row); }
    void Put(int row, int column, std::uint8_t byte, std::uint8_t attr) override {
        model_.Put(row, column, byte, attr);
    }
    void ScrollUp(int top, int bottom, std::uint8_t attr) override;
    void ScrollUpInTerminalColours(int top, int bottom) override;
    void ClearRows(int top, int bottom, std::uint8_t attr) override;
    void MoveCursor(int row, int column) override;
    void ShowCursor(CursorShape shape) override;
    void HideCursor() override;
    void Beep() override;
    void Flush() override;
    void Gather() override;
    void Restore(int row, int column) override;

    // Keys are about to be awaited: the terminal goes into keypad-transmit
    // mode with the next Flush(), which comes before any wait for a key, and
    // stays in it until the end (out of it during a stop, back in it after
    // the continue). Nothing for a terminal without it.
    void TransmitKeypad();

    // What the terminal shows is lost (it was given back for a stop): the
    // next Flush() clears it and draws the whole model again.
    void Redraw() { renderer_->Redraw(); }
    // The model takes the window's new size (see Display); the next Flush()
    // clears the window and draws the model anew. A teletype, which cannot
    // draw anything again, keeps the size it had at start.
    void Resize(ScreenSize size, int first_row) override;
    // A stop and continue, or a new size of the window. A new size goes to
    // the resize handler; without one the model keeps its size and is drawn
    // from the window's top left corner, as many columns as fit, and the
    // rows that fit: all of them, or in a window with fewer rows the band
    // that ends with the last row holding text and holds the cursor.
    void CatchUp() override;

    const CellDisplay& Model() const { return model_; }
    // The bytes that undo what this display has set on the terminal so far
    // (empty while it has set nothing); kept registered with the signal
    // cleanup as they grow.
    const std::string& RestoreBytes() const { return restore_.Bytes(); }
    // What has gone to the terminal: bytes, and write(2) calls made.
    std::size_t BytesSent() const { return bytes_sent_; }
    int WriteCalls() const { return write_calls_; }

private:
    void WriteOut();

    int fd_;
    TerminalLink* link_;
    // Whether the model can take a new size: the renderer speaks escape
    // sequences and can draw the whole window again.
    bool follows_window_;
    CellDisplay model_;
    const std::string keypad_on_;
    bool keypad_transmit_ = false;
    CursorRequests cursor_;
    std::string out_;
    TerminalRestore restore_;
    std::unique_ptr<Renderer> renderer_;
    std::size_t bytes_sent_ = 0;
    int write_calls_ = 0;
};

}  // namespace quorvex
