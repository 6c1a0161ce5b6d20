// SPDX-License-Identifier: MIT
#include "json.h"

#include <cstdlib>

namespace wl {

// Parses by recursive descent over one string with a single cursor, at_, that every step moves
// forward. Document reads one value and then insists on the end of the text; Value chooses the
// kind from the first character and calls itself for members and elements, so nesting in the text
// becomes call depth. A failure throws from Fail with the cursor's offset, so a caller of Parse
// gets a whole tree or an exception.
class Json::Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    Json Document()
    {
        Json value = Value();
        Space();
        if (at_ != text_.size())
            Fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void Fail(const char* what)
    {
        throw std::runtime_error(std::string("JSON: ") + what + " at offset " + std::to_string(at_));
    }

    void Space()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\t' || text_[at_] == '\r'))
            ++at_;
    }

    bool Take(char c)
    {
        // The whitespace stays skipped even when the character does not match, so a Fail that
        // follows reports the offending character's offset.
        Space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    bool Word(const char* w)
    {
        const std::string word = w;
        // Near the end of the text compare sees only what is left, so "tru" is a mismatch and the
        // cursor stays put.
        if (text_.compare(at_, word.size(), word) != 0)
            return false;
        at_ += word.size();
        return true;
    }

    Json Value()
    {
        Space();
        Json v;
        if (at_ >= text_.size())
            Fail("no value");
        const char c = text_[at_];
        if (c == '{') {
            ++at_;
            v.kind_ = Kind::kObject;
            // The empty object has to be caught here, since the loop below demands a name first.
            if (Take('}'))
                return v;
            do {
                Space();
                std::string name = StringBody();
                if (!Take(':'))
                    Fail("no ':' after a member name");
                // A repeated name overwrites the earlier value.
                v.members_[name] = Value();
            } while (Take(','));
            if (!Take('}'))
                Fail("no '}'");
        } else if (c == '[') {
            ++at_;
            v.kind_ = Kind::kArray;
            if (Take(']'))
                return v;
            do
                v.items_.push_back(Value());
            while (Take(','));
            if (!Take(']'))
                Fail("no ']'");
        } else if (c == '"') {
            v.kind_ = Kind::kString;
            v.string_ = StringBody();
        } else if (Word("true")) {
            v.kind_ = Kind::kBool;
            // Bool() tests number_, so true is stored as 1, while false keeps the default 0.
            v.number_ = 1;
        } else if (Word("false")) {
            v.kind_ = Kind::kBool;
        } else if (Word("null")) {
            v.kind_ = Kind::kNull;
        } else {
            char* end = nullptr;
            v.number_ = std::strtod(text_.c_str() + at_, &end);
            if (end == text_.c_str() + at_)
                Fail("not a value");
            v.kind_ = Kind::kNumber;
            // strtod leaves end just past the number: for "12," starting at offset 5, the cursor
            // moves to 7.
            at_ = static_cast<std::size_t>(end - text_.c_str());
        }
        return v;
    }

    // A string at the cursor; escapes other than \uXXXX are kept as their character.
    std::string StringBody()
    {
        if (at_ >= text_.size() || text_[at_] != '"')
            Fail("no string");
        ++at_;
        std::string out;
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            if (c == '\\' && at_ < text_.size()) {
                c = text_[at_++];
                if (c == 'n')
                    c = '\n';
                else if (c == 't')
                    c = '\t';
                else if (c == 'u') {
                    at_ += 4;  // names and titles here are ASCII; the code point is not needed
                    c = '?';
                }
            }
            out += c;
        }
        if (at_ >= text_.size())
            Fail("unterminated string");
        ++at_;
        return out;
    }

    // Held by reference, so the text must outlive the reader; Parse uses it up within one
    // expression.
    const std::string& text_;
    std::size_t at_ = 0;
};

Json Json::Parse(const std::string& text) { return Reader(text).Document(); }

const Json& Json::operator[](const std::string& name) const
{
    // Static, so the returned reference stays valid and chained lookups through absent names end
    // in a null value.
    static const Json none;
    auto it = members_.find(name);
    return it == members_.end() ? none : it->second;
}

}  // namespace wl
