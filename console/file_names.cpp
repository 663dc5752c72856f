#include "console/file_names.h"

#include <algorithm>
#include <optional>

#include "console/run_time_errors.h"
#include "dos/capitals.h"
#include "dos/device_names.h"

namespace quorvex {
namespace {

// The separator after "C:" is always at this index of the canonical name.
constexpr std::size_t kRootSeparator = 2;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsForbidden(char c) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) return true;
    switch (c) {
        case '"': case '+': case ',': case ':': case ';': case '<': case '=': case '>': case '[': case ']': case '|':
            return true;
        default:
            return false;
    }
}

bool IsBuiltInDevice(std::string_view name) {
    return name.size() >= 5 && name[4] == ':' && FindDosDevice(Capitals(name.substr(0, 4)), true) != nullptr;
}

// Builds the canonical name one byte at a time, in place (it is never longer
// than kMaxCanonicalName); every step that breaks a rule returns false and
// leaves the error in rule_.
class Builder {
public:
    // The drive, and for a name that does not start at the root the current
    // directory, which may alone be too long.
    bool Start(char drive, bool relative, std::string_view directory) {
        out_[0] = drive;
        out_[1] = ':';
        size_ = 2;
        if (relative) {
            if (directory.size() + 2 > kMaxCanonicalName - size_) return Fail(NameRule::TooLong);
            out_[size_++] = '\\';
            if (!directory.empty()) {
                std::copy(directory.begin(), directory.end(), out_ + size_);
                size_ += directory.size();
                out_[size_++] = '\\';
            }
        }
        StartComponent();
        return true;
    }

    bool Character(char c) {
        if (IsForbidden(c)) {
            byte_ = c;
            return Fail(NameRule::RefusedByte);
        }
        std::string_view component = Component();
        if (c == '.') {
            if (component == "..") return Fail(NameRule::AfterDotDot);  // a third dot after ".."
            if (component != "." && has_dot_) return Fail(dot_put_in_ ? NameRule::DotAfterNinth : NameRule::SecondDot);
            has_dot_ = true;
        } else {
            if (component == "..") return Fail(NameRule::AfterDotDot);
            if (!has_dot_ && characters_ == 8) {
                // The ninth character of a name without a dot starts the
                // extension.
                has_dot_ = true;
                dot_put_in_ = true;
                dots_put_in_.push_back(size_);
                if (!Push('.')) return false;
            }
            if (c == '*' || c == '?') has_wildcard_ = true;
        }
        ++characters_;
        return Push(c);
    }

    bool Separator(char c) {
        std::string_view component = Component();
        if (component == ".") {
            // Dropped with its separator: the one before it stays.
            Cut(component_start_);
        } else if (component == "..") {
            // Dropped with the component before it.
            std::size_t separator = component_start_ - 1;
            if (separator == kRootSeparator) return Fail(NameRule::AboveRoot);
            std::size_t previous = separator - 1;
            while (!IsSeparator(out_[previous])) --previous;  // the root's separator ends the search
            Cut(previous + 1);
        } else if (!Push(c)) {
            return false;
        }
        StartComponent();
        return true;
    }

    // A name ending in "." or ".." is finished as if a separator followed;
    // a wildcard in the last component is refused.
    bool Finish() {
        std::string_view component = Component();
        if ((component == "." || component == "..") && !Separator('\\')) return false;
        if (has_wildcard_) return Fail(NameRule::Wildcard);
        return true;
    }

    NameRule rule() const { return rule_; }
    char byte() const { return byte_; }
    CanonicalText take() const {
        CanonicalText name;
        (void)name.Assign({out_, size_});  // never longer than kMaxCanonicalName
        return name;
    }
    std::vector<std::size_t> take_dots() { return std::move(dots_put_in_); }

private:
    std::string_view Component() const { return {out_ + component_start_, size_ - component_start_}; }

    void StartComponent() {
        component_start_ = size_;
        characters_ = 0;
        has_dot_ = false;
        dot_put_in_ = false;
        has_wildcard_ = false;
    }

    // The name cut back to a length, with the dots put in what is cut away.
    void Cut(std::size_t length) {
        size_ = length;
        while (!dots_put_in_.empty() && dots_put_in_.back() >= length) dots_put_in_.pop_back();
    }

    bool Push(char c) {
        if (size_ == kMaxCanonicalName) return Fail(NameRule::TooLong);
        out_[size_++] = c;
        return true;
    }

    bool Fail(NameRule rule) {
        rule_ = rule;
        return false;
    }

    char out_[kMaxCanonicalName];
    std::size_t size_ = 0;
    std::size_t component_start_ = 0;
    std::size_t characters_ = 0;
    bool has_dot_ = false;
    bool dot_put_in_ = false;  // the dot of this component came before its ninth character
    bool has_wildcard_ = false;
    std::vector<std::size_t> dots_put_in_;
    NameRule rule_ = NameRule::None;
    char byte_ = 0;
};

}  // namespace

CanonicalName MakeCanonicalName(std::string_view name, char current_drive, DirectoryOfDrive directory_of) {
    if (IsBuiltInDevice(name)) return {error::kDeviceUnavailable, {}, NameRule::BuiltInDevice};

    char drive = current_drive;
    if (name.size() >= 2 && name[1] == ':') {
        drive = Capital(name[0]);
        name.remove_prefix(2);
    }
    const bool relative = name.empty() || !IsSeparator(name.front());
    std::optional<std::string> directory;
    if (relative) {
        directory = directory_of(drive);
        if (!directory) return {error::kDeviceUnavailable, {}, NameRule::NoCurrentDirectory, 0, drive, true};
    }

    Builder builder;
    bool good = builder.Start(drive, relative, directory ? std::string_view(*directory) : std::string_view());
    for (std::size_t i = 0; good && i < name.size(); ++i) {
        char c = Capital(name[i]);
        good = IsSeparator(c) ? builder.Separator(c) : builder.Character(c);
    }
    if (good) good = builder.Finish();
    if (!good) return {error::kBadFileName, {}, builder.rule(), builder.byte(), drive, relative};
    CanonicalName canonical{0, builder.take(), NameRule::None, 0, drive, relative};
    canonical.dots_put_in = builder.take_dots();
    return canonical;
}

std::string Backslashed(std::string_view name) {
    std::string text(name);
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

std::string SpellingBeforeDot(const CanonicalName& canonical, std::size_t upto) {
    const std::string_view name = canonical.name;
    const std::size_t dot = canonical.dots_put_in.at(upto);
    const std::size_t end = std::min(name.find_first_of("\\/", dot), name.size());
    std::string spelling;
    std::size_t next = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (next <= upto && i == canonical.dots_put_in[next]) {
            ++next;
            continue;
        }
        spelling.push_back(name[i]);
    }
    return spelling;
}

}  // namespace quorvex
