#pragma once
// Text built in place in a buffer of fixed size, which then takes no memory
// of its own: the host paths and names made on every open, the candidate
// paths of the terminal's entry, the canonical DOS names. The capacity
// counts the closing NUL, so that a BoundedText<PATH_MAX> holds the longest
// path the host takes. What does not fit is refused whole
// (the call returns false and the text stays as it was), never cut short:
// the caller reports it as too long, as the host would.
#include <cstddef>
#include <cstring>
#include <string_view>

namespace quorvex {

template <std::size_t Capacity>
class BoundedText {
    static_assert(Capacity > 0);

public:
    BoundedText() { text_[0] = '\0'; }
    // Copies take the bytes in use only, not the whole buffer.
    BoundedText(const BoundedText& other) { Copy(other); }
    BoundedText& operator=(const BoundedText& other) {
        if (this != &other) Copy(other);
        return *this;
    }

    static constexpr std::size_t kMaxSize = Capacity - 1;

    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    std::string_view View() const { return {text_, size_}; }
    operator std::string_view() const { return View(); }  // NOLINT: read as the text it holds
    friend bool operator==(const BoundedText& text, std::string_view other) { return text.View() == other; }
    const char* CStr() const { return text_; }
    char Back() const { return text_[size_ - 1]; }

    [[nodiscard]] bool Assign(std::string_view text) {
        if (text.size() > kMaxSize) return false;
        if (!text.empty()) std::memmove(text_, text.data(), text.size());  // an empty view may have no data
        size_ = text.size();
        text_[size_] = '\0';
        return true;
    }
    [[nodiscard]] bool Append(std::string_view text) {
        if (text.size() > kMaxSize - size_) return false;
        if (!text.empty()) std::memcpy(text_ + size_, text.data(), text.size());
        size_ += text.size();
        text_[size_] = '\0';
        return true;
    }
    // Cut back to the first size bytes (no more than are there).
    void Truncate(std::size_t size) {
        if (size < size_) size_ = size;
        text_[size_] = '\0';
    }

private:
    void Copy(const BoundedText& other) {
        std::memcpy(text_, other.text_, other.size_ + 1);
        size_ = other.size_;
    }

    std::size_t size_ = 0;
    char text_[Capacity];
};

}  // namespace quorvex
