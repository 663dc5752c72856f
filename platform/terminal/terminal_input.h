#pragma once
// The one reader of the terminal's bytes. Keys and the replies to the
// program's queries come in on the same stream: every read of it goes
// through here, takes the replies still owed out (TerminalReplies) and
// hands on the rest, in order, as keys. The start reads the keys typed
// ahead and the replies, the keyboard reads keys during fields, the end
// waits for the replies still owed; each asks this reader.
//
// A terminal that has not answered by the end of the start's wait is taken
// not to answer, so that it costs the run that one wait: a reply that still
// comes later is taken out of the keys while the replies' window lasts, and
// the end reads only what has come, without waiting for the rest.
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "platform/terminal/terminal_replies.h"

namespace quorvex {

class TerminalInput {
public:
    using Clock = std::chrono::steady_clock;
    enum class Arrival { Bytes, Nothing, Interrupted, Ended };

    // fd: the terminal, read but never closed here. waiting: the bytes in
    // its input queue when the program took it, which came through the
    // input translation of input_flags (the modes found); they are keys
    // typed ahead, given back as the terminal sent them, and come first.
    explicit TerminalInput(int fd, std::size_t waiting = 0, tcflag_t input_flags = 0);

    int Fd() const { return fd_; }

    // The queries just sent (kQuery... bits); their replies are looked for
    // until `until`. utf8: the terminal sends UTF-8.
    void Expect(unsigned queries, Clock::time_point until, bool utf8) { replies_.Expect(queries, until, utf8); }
    // At start: reads the bytes that were waiting and the replies, until no
    // reply is owed or `deadline`; the keys among them are kept for
    // TakeTypedAhead().
    void ReadStart(Clock::time_point deadline);
    // The keys read at start, handed over once.
    std::string TakeTypedAhead() { return std::move(typed_ahead_); }
    // Whether the last read took all the terminal held.
    bool Drained() const { return drained_; }

    // Waits up to timeout_ms (-1: without limit) for bytes, with mask as the
    // signal mask during the wait (null: the mask as it is), and reads once:
    // the replies out, the keys appended to keys. Interrupted: a signal
    // came, or the read found nothing after all; nothing was read.
    Arrival Read(int timeout_ms, const sigset_t* mask, std::string& keys);

    // Whether bytes that may still become a reply are held, and until when.
    bool Holding() const { return replies_.Holding(); }
    Clock::time_point HoldUntil() const { return replies_.Until(); }
    // Nothing more came: held bytes go on as keys once they cannot be a
    // reply any more at `now`.
    void Settle(Clock::time_point now, std::string& keys) { replies_.Settle(now, keys); }
    // Held bytes go on as keys whatever is owed (the terminal is gone).
    void Release(std::string& keys) { replies_.Release(keys); }
    // Drops what the terminal holds in its input queue and what is held here.
    void Discard();
    // At the end, before the terminal echoes again: the replies that have
    // come by now to queries still owed are read and dropped, so that none
    // reaches the shell. Nothing is waited for.
    void DropLateReplies();

    const TerminalAnswers& Answers() const { return replies_.Answers(); }

private:
    void Take(std::string_view bytes, std::string& keys);

    int fd_;
    std::size_t waiting_;
    tcflag_t input_flags_;
    bool drained_ = false;
    TerminalReplies replies_;
    std::string typed_ahead_;
};

// Bytes that were waiting when the program took the terminal came through
// the input translation of the modes it found; the keys read them as the
// terminal sent them. With ICRNL the Enter key's carriage return became a
// line feed, and is one again (with INLCR too, the two were swapped). IGNCR
// dropped the carriage returns: nothing to give back.
void UndoInputTranslation(std::string& bytes, tcflag_t input_flags);

}  // namespace quorvex
