// The program's exception type: a message for the standard exception box.
#pragma once

#include <stdexcept>
#include <string>

namespace dormix {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    // A fixed text with one "%1" that stands for `argument` (a path, a name):
    // the message is the text with the argument in its place; the fixed text
    // alone is what a translation replaces (marked with
    // QT_TRANSLATE_NOOP("Exception", ...) where it is thrown).
    Exception(const char* format, const std::string& argument)
        : std::runtime_error(Fill(format, argument)), format_(format), argument_(argument) {}

    std::string Message() const { return what(); }
    // The fixed text and its argument; an empty format for a plain message.
    const std::string& Format() const { return format_; }
    const std::string& Argument() const { return argument_; }

private:
    static std::string Fill(std::string format, const std::string& argument) {
        if (const auto at = format.find("%1"); at != std::string::npos)
            format.replace(at, 2, argument);
        return format;
    }

    std::string format_;
    std::string argument_;
};

} // namespace dormix
