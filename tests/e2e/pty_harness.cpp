/*
 * Runs a program either on a pseudo-terminal whose screen libvterm emulates, or on pipes with its
 * output captured. On the terminal, Pump takes the program's bytes from the master side into the
 * emulator, whose callbacks record bells, scrolled lines and cursor changes, and Answer sends the
 * emulator's replies back as input. There is no background reader: screen, raw output and exit
 * status move on only inside calls such as WaitUntil or PumpFor, so a test waits first and looks
 * afterwards. Both ways of running share ExecProgram in the child and StatusOf for the result.
 */
#include "e2e/pty_harness.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "dos/code_page_437.h"

namespace quorvex::test {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll() takes a negative timeout as leave to wait for ever.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The size of the code point picks the number of bytes: U+2588 is below 0x10000 and becomes the
// three bytes E2 96 88.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Also serves a non-blocking descriptor: while its buffer is full, it waits in steps of up to 100
// ms and tries again. On an error other than EINTR and EAGAIN the rest is dropped.
void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                struct pollfd wait {fd, POLLOUT, 0};
                ::poll(&wait, 1, 100);
                continue;
            }
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// In the child, between fork and exec: the environment, the folder, default
// signal actions, then the program.
[[noreturn]] void ExecProgram(const Program& program, bool terminal_defaults) {
    // These come before program.env is applied, so a test can still choose another TERM or set
    // NO_COLOR itself.
    if (terminal_defaults) {
        ::setenv("TERM", "xterm", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::unsetenv("NO_COLOR");
        // The terminal is the emulator here, not the one the tests were
        // started in: none of that one's variables say what this one takes.
        for (const char* name : {"COLORTERM", "XTERM_VERSION", "VTE_VERSION", "KITTY_WINDOW_ID", "ALACRITTY_WINDOW_ID",
                                 "ALACRITTY_LOG", "ALACRITTY_SOCKET", "MLTERM", "TMUX", "STY"})
            ::unsetenv(name);
    }
    // The drives are the test's own: none of the mapping of whoever runs the
    // tests (a SysOp's exported QUORVEX_DRIVE_C) reaches the program.
    for (char letter = 'A'; letter <= 'Z'; ++letter) ::unsetenv((std::string("QUORVEX_DRIVE_") + letter).c_str());
    // Removal goes first: a name in both unset and env ends up with the value from env.
    for (const auto& name : program.unset) ::unsetenv(name.c_str());
    for (const auto& [name, value] : program.env) ::setenv(name.c_str(), value.c_str(), 1);
    // 126 tells a folder that could not be entered from 127, a program that could not be executed.
    if (!program.cwd.empty() && ::chdir(program.cwd.c_str()) != 0) ::_exit(126);
    // Ignored signals stay ignored across exec. RunCaptured ignores SIGPIPE and RunShell SIGTTOU,
    // and without this loop the program would inherit that.
    for (int signo = 1; signo < NSIG; ++signo) ::signal(signo, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Last before exec, so that a hook that gives up root does so after the folder has been
    // entered.
    if (program.before_exec) program.before_exec();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.binary.c_str()));
    for (const auto& arg : program.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.binary.c_str(), argv.data());
    ::_exit(127);
}

// A death by signal fills in signal alone; exited and code keep their initial values.
ExitStatus StatusOf(int raw) {
    ExitStatus status;
    if (WIFEXITED(raw)) {
        status.exited = true;
        status.code = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        status.signal = WTERMSIG(raw);
    }
    return status;
}

}  // namespace

PtySession::PtySession(int rows, int columns) : rows_(rows), columns_(columns) {
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The test keeps the slave open too: the modes can still be read once the program has ended,
    // and reading the master then finds nothing instead of failing. Both ends are close-on-exec,
    // so the program has the terminal as descriptors 0 to 2 only, and the master is non-blocking
    // so that Pump can read until it is empty.
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps the pointer to this table, hence static; the entries count by position. The
    // lambdas bridge its types to the plain int and void pointers of the members.
    static const VTermScreenCallbacks callbacks = {
        nullptr,
        nullptr,
        nullptr,
        [](VTermProp prop, VTermValue* value, void* user) { return OnSetTermProp(prop, value, user); },
        OnBell,
        nullptr,
        [](int cols, const VTermScreenCell* cells, void* user) { return OnPushLine(cols, cells, user); },
        [](int cols, VTermScreenCell* cells, void* user) { return OnPopLine(cols, cells, user); },
    };
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // Consulted for sequences libvterm does not handle itself; of these, OSC strings alone are
    // looked at.
    static const VTermParserCallbacks fallbacks = {
        nullptr, nullptr, nullptr, nullptr, OnOsc, nullptr, nullptr,
    };
    vterm_screen_set_unrecognised_fallbacks(screen_, &fallbacks, this);
    // The hard reset comes after the callbacks are set, so that the cursor properties it
    // establishes reach OnSetTermProp.
    vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession() {
    // Reap sets child_ to -1, so a program already collected is not signalled again under a pid
    // that may belong to another process by now. One still running is killed and waited for, which
    // leaves no zombie when a test stops early.
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    if (vt_ != nullptr) vterm_free(vt_);
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

int PtySession::OnSetTermProp(int prop, void* value, void* user) {
    auto* self = static_cast<PtySession*>(user);
    auto* v = static_cast<VTermValue*>(value);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = v->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = v->number;
    if (prop == VTERM_PROP_CURSORBLINK) self->cursor_blinks_ = v->boolean != 0;
    return 1;
}

// The cursor colour, which libvterm leaves to its user: a query is answered
// after every answer before it, a colour is recorded, and the reset (OSC
// 112) is recorded as the colour the terminal started with.
int PtySession::OnOsc(const char* command, std::size_t length, void* user) {
    auto* self = static_cast<PtySession*>(user);
    const std::string_view text(command, length);
    if (text == "112" || text.starts_with("112;")) {
        // With "#102030" set by AnswerCursorColour, a reset is recorded as "#102030"; with nothing
        // set, as "default".
        self->cursor_colour_resets_++;
        self->cursor_colours_set_.push_back(self->cursor_colour_answer_.empty() ? "default"
                                                                               : self->cursor_colour_answer_);
        return 1;
    }
    // 0 tells libvterm that the sequence was not handled.
    if (!text.starts_with("12;")) return 0;
    const std::string_view colour = text.substr(3);
    if (colour == "?") {
        // With no colour set, the query gets no reply, as on a terminal that does not know it.
        if (self->cursor_colour_answer_.empty()) return 1;
        // libvterm queues its own replies in its own buffer; without emptying that first, this
        // reply would overtake them.
        self->CollectAnswers();
        self->answers_ += "\x1b]12;" + self->cursor_colour_answer_ + self->cursor_colour_terminator_;
    } else {
        self->cursor_colours_set_.emplace_back(colour);
    }
    return 1;
}

void PtySession::AnswerCursorColour(std::string colour, std::string terminator) {
    cursor_colour_answer_ = std::move(colour);
    cursor_colour_terminator_ = std::move(terminator);
}

int PtySession::OnBell(void* user) {
    ++static_cast<PtySession*>(user)->bells_;
    return 1;
}

int PtySession::OnPushLine(int cols, const void* cells, void* user) {
    auto* self = static_cast<PtySession*>(user);
    // Counts every push and is not lowered when OnPopLine takes a line back, whereas scrollback_
    // shrinks then.
    ++self->scrolled_off_;
    const auto* first = static_cast<const VTermScreenCell*>(cells);
    self->scrollback_.emplace_back(first, first + cols);
    return 1;
}

// A window that grows takes lines back from the scrollback at its top, as
// terminals do; the rows below move down.
int PtySession::OnPopLine(int cols, void* cells, void* user) {
    auto* self = static_cast<PtySession*>(user);
    if (self->scrollback_.empty()) return 0;
    auto* out = static_cast<VTermScreenCell*>(cells);
    const std::vector<VTermScreenCell>& line = self->scrollback_.back();
    for (int column = 0; column < cols; ++column) {
        if (static_cast<std::size_t>(column) < line.size()) {
            out[column] = line[static_cast<std::size_t>(column)];
        } else {
            // The window may be wider now than when the line was saved. The extra cells take the
            // last cell's colours and attributes but no character: a line saved at 80 columns and
            // taken back at 100 gets 20 blanks styled like column 80.
            out[column] = line.empty() ? VTermScreenCell{} : line.back();
            out[column].chars[0] = 0;
            out[column].width = 1;
        }
    }
    self->scrollback_.pop_back();
    return 1;
}

// Draws bytes without passing them through the terminal. raw_ is left alone, so WaitForOutput does
// not find them.
void PtySession::Feed(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    // Answers to anything fed by hand go nowhere.
    CollectAnswers();
    answers_.clear();
}

// Sends input and waits up to 5 seconds until at least as many bytes have come back as echo, the
// sign that the terminal has taken it. This needs echo to be on, and it counts bytes without
// comparing them. The echo is drawn but does not go into raw_.
void PtySession::TypeAhead(std::string_view bytes) {
    Send(bytes);
    const auto deadline = Clock::now() + std::chrono::milliseconds(5000);
    std::string echo;
    while (echo.size() < bytes.size() && MillisecondsLeft(deadline) > 0) {
        struct pollfd wait {master_, POLLIN, 0};
        if (::poll(&wait, 1, MillisecondsLeft(deadline)) <= 0) break;
        char buffer[256];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) continue;
        echo.append(buffer, static_cast<std::size_t>(n));
        vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
    }
}

void PtySession::PumpFor(int ms) {
    // Pump returns after the first batch of output, so it is called again until the time is used
    // up.
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (MillisecondsLeft(deadline) > 0) Pump(MillisecondsLeft(deadline));
}

// Colours are 0xRRGGBB: 0x102030 is red 0x10, green 0x20, blue 0x30. They are also kept here
// because CellAt reports them for cells in the default colours.
void PtySession::SetDefaultColours(std::uint32_t fg, std::uint32_t bg) {
    default_fg_ = fg;
    default_bg_ = bg;
    VTermColor vt_fg;
    VTermColor vt_bg;
    vterm_color_rgb(&vt_fg, (fg >> 16) & 0xFF, (fg >> 8) & 0xFF, fg & 0xFF);
    vterm_color_rgb(&vt_bg, (bg >> 16) & 0xFF, (bg >> 8) & 0xFF, bg & 0xFF);
    vterm_state_set_default_colors(vterm_obtain_state(vt_), &vt_fg, &vt_bg);
}

void PtySession::Start(const Program& program) {
    ::tcgetattr(slave_, &modes_before_);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // Only a session leader can take a controlling terminal, so setsid() must come before
    // TIOCSCTTY. With it the program is in the foreground and gets SIGINT from Ctrl-C and SIGWINCH
    // from Resize.
    if (pid == 0) {
        ::setsid();
        ::ioctl(slave_, TIOCSCTTY, 0);
        ::dup2(slave_, 0);
        ::dup2(slave_, 1);
        ::dup2(slave_, 2);
        ExecProgram(program, true);
    }
    child_ = pid;
    exit_ = {};
}

namespace {

// Global because a signal handler is given the signal number and no context; it is set before the
// handler is installed.
pid_t g_job = -1;  // in the shell process: its one job

// The shell's "fg", on SIGUSR1 from the test.
void ForegroundJob(int) {
    ::tcsetpgrp(0, g_job);
    ::kill(-g_job, SIGCONT);
}

// A shell with job control, as far as the tests need one: it runs the job,
// takes the terminal back when the job stops, gives it to the job again on
// SIGUSR1, and ends as the job ended.
[[noreturn]] void RunShell(const Program& program, int report_fd) {
    ::signal(SIGTTOU, SIG_IGN);  // a shell sets the foreground from anywhere
    // After the fork either process may run first, so both put the job into its own process group
    // and give it the terminal; the later one just repeats it.
    const pid_t job = ::fork();
    if (job < 0) ::_exit(127);
    // The job calls tcsetpgrp from the background, which would stop it if it had not inherited the
    // ignored SIGTTOU. ExecProgram then restores the default.
    if (job == 0) {
        ::setpgid(0, 0);
        ::tcsetpgrp(0, ::getpgrp());
        ::close(report_fd);
        ExecProgram(program, true);
    }
    ::setpgid(job, job);
    ::tcsetpgrp(0, job);
    g_job = job;
    // Without SA_RESTART, SIGUSR1 interrupts the waitpid below with EINTR and the loop waits
    // again. The job's pid is reported only after the handler stands, since a SIGUSR1 before that
    // would end the shell.
    struct sigaction fg {};
    fg.sa_handler = ForegroundJob;
    sigemptyset(&fg.sa_mask);
    ::sigaction(SIGUSR1, &fg, nullptr);
    (void)!::write(report_fd, &job, sizeof job);
    ::close(report_fd);
    for (;;) {
        int raw = 0;
        if (::waitpid(job, &raw, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            ::_exit(127);
        }
        if (WIFSTOPPED(raw)) {
            ::tcsetpgrp(0, ::getpgrp());
            continue;
        }
        // The shell ends the way the job did, so that the test's waitpid sees the same result as
        // for a program run directly: an exit code is passed on, and a fatal signal is raised
        // again with its default action. 128 plus the signal, such as 143 for SIGTERM, is left for
        // a signal that did not end the shell.
        if (WIFEXITED(raw)) ::_exit(WEXITSTATUS(raw));
        ::signal(WTERMSIG(raw), SIG_DFL);
        ::kill(::getpid(), WTERMSIG(raw));
        ::_exit(128 + WTERMSIG(raw));
    }
}

}  // namespace

// Afterwards child_ is the shell and job_ the program: Reap waits for the first, while Kill and
// WaitForStop deal with the second.
void PtySession::StartJob(const Program& program) {
    ::tcgetattr(slave_, &modes_before_);
    int report[2];
    if (::pipe(report) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(report[0]);
        ::setsid();
        ::ioctl(slave_, TIOCSCTTY, 0);
        ::dup2(slave_, 0);
        ::dup2(slave_, 1);
        ::dup2(slave_, 2);
        RunShell(program, report[1]);
    }
    ::close(report[1]);
    pid_t job = -1;
    // Waits until the shell has handed the terminal to the job. A shell that ends earlier makes
    // the read return 0, which works because the parent has closed its own write end just above.
    const bool reported = ::read(report[0], &job, sizeof job) == static_cast<ssize_t>(sizeof job);
    ::close(report[0]);
    if (!reported) throw std::runtime_error("the shell did not start the job");
    child_ = pid;
    job_ = job;
    exit_ = {};
}

// For sessions begun with StartJob, once WaitForStop has returned: the signal goes to the shell. A
// program run by Start gets it directly, and its default action is to end the process.
void PtySession::Foreground() {
    if (child_ > 0) ::kill(child_, SIGUSR1);
}

// Stopped, and the shell has taken the terminal back (so that a Foreground()
// that follows is not undone by it); then everything the job wrote before
// it stopped is taken in.
bool PtySession::WaitForStop(int timeout_ms) {
    const bool stopped = WaitUntil(
        [this] {
            std::ifstream stat("/proc/" + std::to_string(job_) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            // The file reads "pid (name) state ...", and the name may itself hold blanks and
            // parentheses, so the last ')' counts: in "42 (a) b) T 1" the state is two places
            // after it.
            const std::size_t end = text.rfind(')');
            return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'T' &&
                   ::tcgetpgrp(master_) != job_;
        },
        timeout_ms);
    Drain();
    return stopped;
}

// Bytes written to the master are typed input and pass the line discipline: 0x03 becomes SIGINT
// while ISIG is on.
void PtySession::Send(std::string_view bytes) { WriteAll(master_, bytes); }

void PtySession::Kill(int signal) {
    // The shell is spared, as it has to live on to report how the job ended.
    if (job_ > 0)
        ::kill(job_, signal);
    else if (child_ > 0)
        ::kill(child_, signal);
}

void PtySession::Resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    // May call OnPushLine or OnPopLine before it returns. The emulator and the kernel must be
    // given the same size, or the program would draw for another window than CellAt reads.
    vterm_set_size(vt_, rows, columns);
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The kernel tells the terminal's foreground process with SIGWINCH.
    ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::CollectAnswers() {
    char answer[256];
    for (;;) {
        const std::size_t n = vterm_output_read(vt_, answer, sizeof answer);
        if (n == 0) break;
        answers_.append(answer, n);
    }
}

// The bytes depend on the modes the program has set: the Up key is ESC [ A, or ESC O A in
// application cursor mode. They are returned and not sent.
std::string PtySession::KeySends(VTermKey key) {
    Feed("");  // whatever the emulator still had to say is not part of it
    vterm_keyboard_key(vt_, key, VTERM_MOD_NONE);
    std::string bytes;
    char block[64];
    for (std::size_t n; (n = vterm_output_read(vt_, block, sizeof block)) > 0;) bytes.append(block, n);
    return bytes;
}

// What the emulator has to say back (the answers to the program's queries)
// goes to the program as a terminal would send it.
void PtySession::Answer() {
    CollectAnswers();
    // Plays a terminal that leaves the style query (DECRQSS) unanswered: replies that begin with
    // ESC P 1 $ r are cut out and the others in the batch stay.
    if (ignore_style_query_) {
        for (std::size_t at = answers_.find("\x1bP1$r"); at != std::string::npos; at = answers_.find("\x1bP1$r")) {
            // The search starts behind the reply's own ESC P, and end + 2 takes in the two-byte
            // terminator: a reply at 3 with its terminator at 12 loses 11 bytes, 3 to 13. One
            // without a terminator is cut to the end.
            const std::size_t end = answers_.find("\x1b\\", at + 2);
            answers_.erase(at, end == std::string::npos ? std::string::npos : end + 2 - at);
        }
    }
    if (answers_.empty()) return;
    // Held answers wait for ReleaseAnswers or TakeHeldAnswers. Without a running program they are
    // dropped, or they would lie there as typed input.
    if (hold_answers_)
        held_ += answers_;
    else if (child_ > 0)
        WriteAll(master_, answers_);
    answers_.clear();
}

void PtySession::ReleaseAnswers() {
    hold_answers_ = false;
    if (child_ > 0) WriteAll(master_, held_);
    held_.clear();
}

std::string PtySession::TakeHeldAnswers() {
    // Draws what is still in the terminal, so that answers to queries just written are included.
    // The caller gets them in place of the program, and holding stays on.
    Drain();
    return std::exchange(held_, std::string());
}

// Reads what the program wrote within timeout_ms and draws it.
bool PtySession::Pump(int timeout_ms) {
    struct pollfd wait {master_, POLLIN, 0};
    // A timeout, an interrupted poll and a hang-up without data all count as nothing read.
    if (::poll(&wait, 1, timeout_ms) <= 0 || (wait.revents & POLLIN) == 0) return false;
    bool any = false;
    char buffer[4096];
    // Goes on until the terminal is empty, but answers after every block: a program that waits for
    // a reply before writing more would otherwise stall.
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        any = true;
        raw_.append(buffer, static_cast<std::size_t>(n));
        vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
        Answer();
    }
    return any;
}

// After the end: what is still on its way through the terminal.
void PtySession::Drain() {
    // 50 ms without output count as the end.
    while (Pump(50)) {
    }
}

void PtySession::Reap(bool wait) {
    if (child_ <= 0) return;
    int raw = 0;
    const pid_t done = ::waitpid(child_, &raw, wait ? 0 : WNOHANG);
    if (done == child_) {
        // Cleared before Drain, so that Answer does not write replies to a program that is gone.
        child_ = -1;
        exit_ = StatusOf(raw);
        Drain();
    }
}

// More than a look: at the end it also stores the exit status and draws the last output, so after
// false the screen is complete.
bool PtySession::Running() {
    Reap(false);
    return child_ > 0;
}

bool PtySession::WaitUntil(const std::function<bool()>& condition, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (condition()) return true;
        // Running() may just have drawn the program's last output, so the condition is tried once
        // more: text written right before the exit is still found.
        if (!Running() || MillisecondsLeft(deadline) == 0) return condition();
        // Slices of at most 20 ms, because a condition may come true without output, as the
        // stopped state in WaitForStop does.
        Pump(std::min(MillisecondsLeft(deadline), 20));
    }
}

bool PtySession::WaitForText(std::string_view text, int timeout_ms) {
    // Rows are joined by newlines, so text that wraps onto the next row does not match.
    return WaitUntil([&] { return ScreenText().find(text) != std::string::npos; }, timeout_ms);
}

bool PtySession::WaitForOutput(std::string_view bytes, int timeout_ms) {
    // Searches all of raw_, so bytes that arrived before this call count too.
    return WaitUntil([&] { return raw_.find(bytes) != std::string::npos; }, timeout_ms);
}

bool PtySession::WaitForCursor(int row, int column, int timeout_ms) {
    return WaitUntil([&] { return CursorRow() == row && CursorColumn() == column; }, timeout_ms);
}

bool PtySession::WaitForExit(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Running()) {
        if (MillisecondsLeft(deadline) == 0) return false;
        // Output must be taken in during the wait: a program blocked on a full terminal would
        // never come to its end.
        Pump(std::min(MillisecondsLeft(deadline), 20));
    }
    return true;
}

bool PtySession::PressUntilExit(std::string_view bytes, int timeout_ms, int interval_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Running()) {
        if (MillisecondsLeft(deadline) == 0) return false;
        Send(bytes);
        // The same bytes go out again after each interval, which helps when early input is
        // discarded. With a timeout of 1000 and an interval of 300 they are sent at about 0, 300,
        // 600 and 900 ms, and the last wait is cut to 100 ms.
        if (WaitForExit(std::min(MillisecondsLeft(deadline), interval_ms))) return true;
    }
    return true;
}

std::string PtySession::RowText(int row) const {
    std::string text;
    // An empty cell gives a blank, so a row is padded to the full width. A byte offset in the text
    // equals a column only while everything before it is ASCII.
    for (int column = 1; column <= columns_; ++column) text += CellAt(row, column).text;
    return text;
}

std::string PtySession::ScreenText() const {
    std::string text;
    for (int row = 1; row <= rows_; ++row) {
        text += RowText(row);
        text.push_back('\n');
    }
    return text;
}

ScreenCell PtySession::CellAt(int row, int column) const {
    VTermScreenCell cell{};
    // Rows and columns count from 1 here and from 0 in libvterm.
    VTermPos pos{row - 1, column - 1};
    vterm_screen_get_cell(screen_, pos, &cell);
    ScreenCell result;
    // A cell may hold a base character and its combining marks; a 0 ends the list unless it is
    // full.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) AppendUtf8(result.text, cell.chars[i]);
    if (result.text.empty()) result.text = " ";
    // Gives -1 for the default colour, 0 to 15 in the PC's numbering, and -2 for anything else.
    // The default is tested first, because libvterm flags it on top of an ordinary colour value.
    auto index = [](const VTermColor& colour, bool foreground) {
        if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
        if (VTERM_COLOR_IS_INDEXED(&colour)) {
            // ANSI orders red, green, blue; the PC blue, green, red.
            static constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
            const int ansi = colour.indexed.idx;
            if (ansi >= 16) return -2;
            // Bit 3 is brightness in both orders: ANSI 9, bright red, gives 8 | kPcColour[1] = 8 |
            // 4 = 12.
            return (ansi & 8) | kPcColour[ansi & 7];
        }
        return -2;  // a direct colour, which the program never sends
    };
    result.fg = index(cell.fg, true);
    result.bg = index(cell.bg, false);
    auto rgb = [this](VTermColor colour, bool foreground) -> std::uint32_t {
        if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
            return foreground ? default_fg_ : default_bg_;
        // Converts in place, which is why the lambda takes the colour by value.
        vterm_screen_convert_color_to_rgb(screen_, &colour);
        return (std::uint32_t{colour.rgb.red} << 16) | (std::uint32_t{colour.rgb.green} << 8) | colour.rgb.blue;
    };
    result.fg_rgb = rgb(cell.fg, true);
    result.bg_rgb = rgb(cell.bg, false);
    result.bold = cell.attrs.bold != 0;
    result.blink = cell.attrs.blink != 0;
    return result;
}

int PtySession::CursorRow() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int PtySession::CursorColumn() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

// In line mode the count holds whole lines only: it is taken with line mode
// off for the moment, then the modes are put back.
int PtySession::PendingInput() const {
    struct termios modes {};
    if (::tcgetattr(slave_, &modes) != 0) return -1;
    struct termios raw = modes;
    // With ICANON off, a half-typed "abc" counts as 3; in line mode it would be 0 until Enter.
    // TCSANOW matters on both changes, as TCSAFLUSH would throw away the very input being counted.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    ::tcsetattr(slave_, TCSANOW, &raw);
    int pending = 0;
    const int got = ::ioctl(slave_, FIONREAD, &pending);
    ::tcsetattr(slave_, TCSANOW, &modes);
    return got == 0 ? pending : -1;
}

struct termios PtySession::ModesNow() const {
    struct termios modes {};
    ::tcgetattr(slave_, &modes);
    return modes;
}

// The topmost match, counted from 1; 0 means that no row starts with the text.
int RowStartingWith(const PtySession& term, std::string_view text) {
    for (int row = 1; row <= term.Rows(); ++row)
        if (term.RowText(row).starts_with(text)) return row;
    return 0;
}

bool SameModes(const struct termios& a, const struct termios& b) {
    // Flags and control characters decide; c_line, the separate speed fields and any padding do
    // not take part.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

namespace {

// Runs a program with standard output and error captured, and standard input
// from input_file when it is open (input is then empty), else from a pipe
// fed the bytes of input.
PipeRun RunCaptured(const Program& program, int input_file, std::string_view input, int timeout_ms) {
    // A program that ends before reading all its input must not kill the test.
    ::signal(SIGPIPE, SIG_IGN);
    // With an input file in[1] stays -1, which switches off the feeding below.
    int in[2] = {input_file, -1};
    int out[2], err[2];
    // Close-on-exec removes the child's spare copies of the pipe ends. A copy of in[1] left in the
    // program would keep its own standard input from ever reaching its end.
    if ((input_file < 0 && ::pipe2(in, O_CLOEXEC) != 0) || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::setsid();  // no controlling terminal: nothing reaches a terminal
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ExecProgram(program, false);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);

    PipeRun run;
    std::size_t written = 0;
    int to_child = in[1];
    // With nothing to send, the program finds the end of its input at once.
    if (to_child >= 0 && input.empty()) {
        ::close(to_child);
        to_child = -1;
    }
    // A blocking write could deadlock: the program, stuck on its own full output pipe, would not
    // read, and this loop would not empty that pipe.
    if (to_child >= 0) ::fcntl(to_child, F_SETFL, O_NONBLOCK);
    int from_child[2] = {out[0], err[0]};
    std::string* sinks[2] = {&run.out, &run.err};
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // Ends when both outputs are at their end, which is not the same as the program's exit: a
    // child of its own that keeps them open prolongs the run, up to the deadline.
    while (from_child[0] >= 0 || from_child[1] >= 0) {
        const int left = MillisecondsLeft(deadline);
        if (left == 0) {
            // What was read so far is kept, and the kill lets the waitpid below return.
            run.timed_out = true;
            ::kill(pid, SIGKILL);
            break;
        }
        struct pollfd waits[3];
        int count = 0;
        for (int fd : from_child)
            if (fd >= 0) waits[count++] = {fd, POLLIN, 0};
        if (to_child >= 0) waits[count++] = {to_child, POLLOUT, 0};
        if (::poll(waits, static_cast<nfds_t>(count), left) < 0 && errno != EINTR) break;
        for (int i = 0; i < count; ++i) {
            if (waits[i].revents == 0) continue;
            if (waits[i].fd == to_child) {
                const ssize_t n = ::write(to_child, input.data() + written, input.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
                // Typically EPIPE, from a program that has closed its input: the rest counts as
                // written, so the pipe is closed and the output is still collected.
                if (n < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
                if (written == input.size()) {
                    ::close(to_child);
                    to_child = -1;
                }
                continue;
            }
            for (int k = 0; k < 2; ++k) {
                if (waits[i].fd != from_child[k]) continue;
                char buffer[4096];
                // A hang-up leads here as well: the remaining bytes are read first, then 0 closes
                // the descriptor, and -1 takes it out of the next poll.
                const ssize_t n = ::read(from_child[k], buffer, sizeof buffer);
                if (n > 0) {
                    sinks[k]->append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                    ::close(from_child[k]);
                    from_child[k] = -1;
                }
            }
        }
    }
    for (int fd : from_child)
        if (fd >= 0) ::close(fd);
    if (to_child >= 0) ::close(to_child);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    run.status = StatusOf(raw);
    return run;
}

}  // namespace

PipeRun RunWithPipes(const Program& program, std::string_view input, int timeout_ms) {
    return RunCaptured(program, -1, input, timeout_ms);
}

PipeRun RunWithInputFile(const Program& program, const std::string& input_file, int timeout_ms) {
    const int fd = ::open(input_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + input_file);
    // RunCaptured takes over fd and closes it in this process after the fork.
    return RunCaptured(program, fd, {}, timeout_ms);
}

bool IsReportLine(std::string_view line, std::string_view message) {
    const std::string head = std::string(message) + " in module QUORVEXB at address ";
    // 11 is the address of 9 characters and the "\r\n", so nothing else may stand on the line.
    if (line.size() != head.size() + 11 || !line.starts_with(head) || !line.ends_with("\r\n")) return false;
    const std::string_view address = line.substr(head.size(), 9);
    for (std::size_t i = 0; i < address.size(); ++i) {
        const char c = address[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        // Four hex digits, a colon and four more, in capitals: "0A1B:00FF" passes, "0a1b:00ff"
        // does not.
        if (i == 4 ? c != ':' : !hex) return false;
    }
    return true;
}

ScratchDir::ScratchDir() {
    // mkdtemp overwrites the six X with the name it made, so the string must be writable.
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvex-e2e-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // The overload with an error code is used because a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::Write(const std::string& name, std::string_view bytes) const {
    const std::filesystem::path file = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as empty, so a caller can poll for one not written yet;
// Exists tells the two cases apart.
std::string ScratchDir::Read(const std::string& name) const {
    std::ifstream stream(std::filesystem::path(path_) / name, std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

bool ScratchDir::Exists(const std::string& name) const {
    return std::filesystem::exists(std::filesystem::path(path_) / name);
}

std::string Cp437Text(std::string_view bytes) {
    std::string text;
    // char may be signed: the cast makes byte 0xDB 219 and not -37.
    for (char byte : bytes) text += Cp437Glyph(static_cast<std::uint8_t>(byte));
    return text;
}

}  // namespace quorvex::test
