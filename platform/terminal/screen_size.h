#pragma once
// The size of the terminal's window in character cells.
namespace quorvex {

struct ScreenSize {
    int columns = 80;
    int rows = 25;

    friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

}  // namespace quorvex
