#pragma once
// A keyboard that plays back a script of keys. Each key is either typed
// ahead (already waiting when the reader asks) or typed after a pause (the
// reader finds nothing waiting first, as when the operator is slow). After
// the last key the input has ended.
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/keys/keyboard.h"

namespace quorvex::testing {

class ScriptedKeyboard : public Keyboard {
public:
    struct Entry {
        Key key;
        bool waiting;  // true: typed ahead, already waiting before it is read
    };

    // Keys typed one at a time, with a pause before each.
    ScriptedKeyboard& Type(std::string_view text) {
        for (char c : text) entries_.push_back({ByteKey(static_cast<std::uint8_t>(c)), false});
        return *this;
    }
    // Keys arriving in one burst: a pause before the first, none after.
    ScriptedKeyboard& Paste(std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            entries_.push_back({ByteKey(static_cast<std::uint8_t>(text[i])), i > 0});
        return *this;
    }
    ScriptedKeyboard& Press(Key key, bool waiting = false) {
        entries_.push_back({key, waiting});
        return *this;
    }
    ScriptedKeyboard& Press(std::uint8_t byte, bool waiting = false) { return Press(ByteKey(byte), waiting); }

    // Called whenever the reader is about to wait for a key that is not
    // typed ahead: the moment at which the screen is looked at.
    void OnWait(std::function<void()> hook) { on_wait_ = std::move(hook); }

    void BeginField() override { ++begin_field_; }
    void EndField() override { ++end_field_; }
    bool KeyWaiting() override { return next_ < entries_.size() && entries_[next_].waiting; }
    std::optional<Key> ReadKey() override {
        if (next_ >= entries_.size()) {
            if (on_wait_) on_wait_();
            return std::nullopt;
        }
        if (!entries_[next_].waiting && on_wait_) on_wait_();
        return entries_[next_++].key;
    }
    void DiscardWaiting() override {
        ++discards_;
        while (next_ < entries_.size() && entries_[next_].waiting) ++next_;
    }

    std::size_t Remaining() const { return entries_.size() - next_; }
    int BeginFieldCalls() const { return begin_field_; }
    int EndFieldCalls() const { return end_field_; }
    int Discards() const { return discards_; }

private:
    std::vector<Entry> entries_;
    std::size_t next_ = 0;
    std::function<void()> on_wait_;
    int begin_field_ = 0;
    int end_field_ = 0;
    int discards_ = 0;
};

}  // namespace quorvex::testing
