#pragma once
// The renderer of a dumb terminal: a teletype that moves on with carriage
// return, line feed and backspace, never goes up, and takes no escape
// sequence at all. It draws the text window from the line it stands on
// down; a clear of the window starts a new page.
#include <string>

#include "platform/screen/display.h"
#include "platform/screen/terminal_renderer.h"

namespace quorvex {

class TeletypeRenderer final : public Renderer {
public:
    // newline_returns: a line feed alone goes to the next row's start.
    TeletypeRenderer(const CellDisplay& model, const CursorRequests& cursor, std::string& out, bool utf8,
                     bool newline_returns);

    void BeforeScroll(int top, int bottom, bool terminal_colours) override;
    void BeforeClear(int top, int bottom) override;
    void Render() override;
    void Finish(int row, int column) override;

private:
    void RenderChanges();
    bool MoveTo(int row, int column);
    void AppendResent(int row, int from, int to);
    void DrawCell(int row, int column, const Cell& wanted);
    void LineFeeds(int count);

    const CellDisplay& model_;
    const CursorRequests& cursor_;
    std::string& out_;
    const bool utf8_;
    const bool newline_returns_;
    CellRows shown_;
    int term_row_;
    int term_column_;
};

}  // namespace quorvex
