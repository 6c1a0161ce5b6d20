// SPDX-License-Identifier: MIT
// The exceptions the class library raises; each message is one line for the user.
#pragma once

#include <stdexcept>
#include <string>

namespace formkit {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The windowing system is out of reach or refused a request the program cannot do without.
class EPlatformError : public Exception {
public:
    using Exception::Exception;
};

// A layout description that does not parse or names something that does not exist.
class ELayoutError : public Exception {
public:
    ELayoutError(const std::string& source, int line, const std::string& word, const std::string& what)
        : Exception(source + ", line " + std::to_string(line) + ": " + what + " '" + word + "'"), line_(line), word_(word)
    {
    }
    int Line() const { return line_; }
    const std::string& Word() const { return word_; }

private:
    int line_;
    std::string word_;
};

}  // namespace formkit
