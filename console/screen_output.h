#pragma once
// The program's screen: the print position, the current colour, the text
// window (rows 1 to R-1) and the bottom row, on a Display. The print
// services' text goes there, or, when standard output is redirected, to the
// redirected stream (console/redirected_output.h) instead.
//
// Print puts a text where it fits, placed as a whole; Write puts bytes one
// by one, a control byte acting as it does on the PC; Put draws a byte's
// glyph in a cell, whatever the byte.
#include <cstdint>
#include <string_view>

#include "console/print_target.h"
#include "console/redirected_output.h"
#include "platform/process/byte_sink.h"
#include "platform/screen/display.h"

namespace quorvex {

class ScreenOutput {
public:
    // Colours 0 to 15, and 16 to 31 for the same colours blinking.
    static constexpr int kMaxColour = 31;

    // Whoever has drawn something that must be laid out again when the
    // screen's width changes (the line being typed), told around the
    // reshaping of the cells.
    class ResizeFollower {
    public:
        virtual ~ResizeFollower() = default;
        // The old size still holds: takes its drawing out of the cells and
        // puts the print position where the drawing starts.
        virtual void LiftForResize() = 0;
        // The cells, the size and the print position are the new ones:
        // draws again from the print position.
        virtual void LayOutAgain() = 0;
    };

    ScreenOutput(Display& display, ByteSink& out, bool output_redirected);
    ~ScreenOutput();
    ScreenOutput(const ScreenOutput&) = delete;
    ScreenOutput& operator=(const ScreenOutput&) = delete;

    // The five print services. The colour is 0 to kMaxColour: the service
    // that takes it from the status utility refuses any other.
    void SetColour(int colour) { foreground_ = colour; }
    void PrintText(std::string_view text);
    void PrintZoned(std::string_view text);
    void PrintLine(std::string_view text);
    void ClearScreen();
    // The current background (0 to 15; the cell gets it modulo 8). The status
    // utility never changes it; the display-file viewer does.
    void SetBackground(int background) { background_ = background & 0x0F; }

    // Bytes written one by one at the print position, with no placing of the
    // text as a whole (error reports, prompts, "*Break*"); to standard output
    // when it is redirected.
    void WriteBytes(std::string_view bytes);
    // A line end: on the screen, or CR LF to a redirected output.
    void LineEnd();
    // The end's own line end, after its key prompt: a row the window
    // scrolls in for it is in the terminal's own colours, not the running
    // black, as it is where the shell goes on.
    void FinalLineEnd();
    // The bell: BEL to a redirected output, else the display's bell.
    void Beep();

    // Screen-only operations for the field editor: they act on the display
    // whether or not standard output is redirected.
    void ScreenPutByte(std::uint8_t byte);  // printable byte at the print position
    void ScreenLineEnd();
    void SetLabelRowShown(bool shown);
    bool LabelRowShown() const { return label_row_shown_; }
    // The text cursor, shown at the print position while a key is awaited.
    void ShowCursor(CursorShape shape);
    void HideCursor() { display_.HideCursor(); }

    // Null for none; the follower must outlive its registration.
    void SetResizeFollower(ResizeFollower* follower) { follower_ = follower; }

    // The console state.
    int Row() const { return row_; }
    int Column() const { return column_; }
    void SetPosition(int row, int column);
    int Width() const { return display_.Width(); }
    int WindowBottom() const { return display_.Height() - 1; }
    int Colour() const { return foreground_; }
    std::uint8_t Attr() const;

    // Marks the start of an operation that acts on the screen: hides the
    // cursor and carries out the scroll owed when the program started with
    // the cursor on the bottom row.
    void BeginScreenOperation();
    // Brings the display up to date. What it has to send the terminal, and
    // redirected standard output, are gathered further and written only when
    // the program is about to wait for input (FlushBeforeInput) or ends
    // (Finish), so that a screenful drawn before a key is awaited goes out in
    // one write.
    void Flush() { display_.Gather(); }
    void FlushBeforeInput() {
        display_.Flush();
        redirected_.Flush();
    }
    // The end-of-program steps: colour 7 on 0, bottom row blanked, cursor
    // shown at the print position, terminal modes back; a new size of the
    // window that came just before is taken in first.
    void Finish();

private:
    // The screen as the print services' target: the print position.
    class ScreenText final : public PrintTarget {
    public:
        explicit ScreenText(ScreenOutput& screen) : screen_(screen) {}
        int Column() const override { return screen_.column_; }
        void Write(std::string_view bytes) override;
        void LineEnd() override { screen_.ScreenLineEnd(); }
        void Beep() override { screen_.display_.Beep(); }

    private:
        ScreenOutput& screen_;
    };

    void Place(std::string_view text);
    void Zone();
    void WriteByte(std::uint8_t byte);  // one byte on the screen, a control byte acting
    void PutPrintable(std::uint8_t byte);
    void ScrollWindow();
    void DrawBottomRow();
    bool RowHoldsText(int row) const;
    // The window's new size: the rows kept are those that end with the last
    // row holding text, as many as the new window holds, moved up if need
    // be to keep the print position; the print position stays on its text.
    void FollowWindow(ScreenSize size);

    Display& display_;
    ScreenText screen_text_{*this};
    // Where the print services' text goes: screen_text_ or redirected_. It is
    // chosen in the constructor's body, once redirected_ (declared last) has
    // been made.
    PrintTarget* target_ = nullptr;
    int row_;
    int column_;
    int foreground_ = 7;
    int background_ = 0;
    bool scroll_owed_ = false;
    bool screen_used_ = false;
    bool label_row_shown_ = false;
    ResizeFollower* follower_ = nullptr;
    // Last, with its buffer of which a run fills the start at its end, so
    // that the state above and that start lie together.
    RedirectedOutput redirected_;
};

}  // namespace quorvex
