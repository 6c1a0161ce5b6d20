// SPDX-License-Identifier: MIT
// The layout reader: one statement a line ("object Name: Class", "Name = Value", "end").
#include "formkit/layout.h"

#include "formkit/errors.h"

#include <cctype>
#include <limits>

namespace formkit {

namespace {

// Turns layout text into a tree of objects with a single root. ParseLayout cuts the text at
// newlines and gives each line a LineReader of its own, whose cursor moves left to right over
// blanks and tokens. The first word decides whether the line opens an object, closes one or sets a
// property. Objects still open wait on a stack, and an "end" moves the innermost into its parent
// or makes it the root. The first fault throws ELayoutError, so a partial tree is never returned.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Reads one line's statement, left to right, reporting faults with the line's number.
class LineReader {
public:
    // The reader borrows both the line's text and the source name, so neither may go away while it
    // is in use.
    LineReader(std::string_view text, int line, const std::string& source) : s_(text), line_(line), source_(source) {}

    void SkipSpace()
    {
        // Counting '\r' as a blank lets lines that end in CR LF read like those that end in LF.
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r'))
            ++pos_;
    }
    bool AtEnd()
    {
        SkipSpace();
        return pos_ >= s_.size();
    }
    bool Accept(char c)
    {
        SkipSpace();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    void Expect(char c)
    {
        if (!Accept(c))
            Fail(std::string("expected '") + c + "' before", Rest());
    }
    // An identifier; with dotted, also Font.Height and the like.
    std::string Identifier(bool dotted, const char* what)
    {
        SkipSpace();
        const std::size_t start = pos_;
        if (pos_ < s_.size() && IsIdentStart(s_[pos_])) {
            // A dot is taken only when an identifier can start after it: "Font.Height" is one
            // name, but "Font." stops at "Font" and leaves the dot for the caller's next check to
            // refuse.
            while (pos_ < s_.size() && (IsIdentChar(s_[pos_]) || (dotted && s_[pos_] == '.' && pos_ + 1 < s_.size() && IsIdentStart(s_[pos_ + 1]))))
                ++pos_;
        }
        if (pos_ == start)
            Fail(std::string("expected ") + what + " at", Rest());
        return std::string(s_.substr(start, pos_ - start));
    }
    LayoutValue Value()
    {
        SkipSpace();
        LayoutValue v;
        if (pos_ >= s_.size())
            Fail("missing value after", "=");
        const char c = s_[pos_];
        if (c == '\'') {
            v.kind = LayoutValue::Kind::String;
            v.text = QuotedString();
        } else if (c == '[') {
            ++pos_;
            v.kind = LayoutValue::Kind::Set;
            // "[]" gives an empty set. After a comma another member is required, so "[a,]" fails
            // at the bracket.
            if (!Accept(']')) {
                do
                    v.items.push_back(Identifier(false, "a set member"));
                while (Accept(','));
                Expect(']');
            }
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            v.kind = LayoutValue::Kind::Integer;
            v.integer = Integer();
        } else {
            v.kind = LayoutValue::Kind::Identifier;
            v.text = Identifier(false, "a value");
        }
        return v;
    }
    void ExpectEnd()
    {
        if (!AtEnd())
            Fail("unexpected text", Rest());
    }
    // Being [[noreturn]], it lets callers go on as if the checked condition held, and end a
    // function without a return.
    [[noreturn]] void Fail(const std::string& what, const std::string& word) const
    {
        throw ELayoutError(source_, line_, word, what);
    }

private:
    std::string Rest()
    {
        SkipSpace();
        std::size_t end = pos_;
        while (end < s_.size() && s_[end] != ' ' && s_[end] != '\t' && s_[end] != '\r')
            ++end;
        return end == pos_ ? std::string("end of line") : std::string(s_.substr(pos_, end - pos_));
    }
    std::string QuotedString()
    {
        const std::size_t start = pos_;
        ++pos_;
        std::string out;
        for (;;) {
            // A string must close on its own line, since the reader sees no further.
            if (pos_ >= s_.size())
                Fail("unterminated string", std::string(s_.substr(start)));
            if (s_[pos_] == '\'') {
                // The doubled quote has to be tested before the closing one: 'it''s' yields it's,
                // and '''' yields a single quote.
                if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
                    out += '\'';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                return out;
            }
            out += s_[pos_++];
        }
    }
    std::int32_t Integer()
    {
        const std::size_t start = pos_;
        if (s_[pos_] == '-')
            ++pos_;
        const std::size_t digits = pos_;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_])))
            ++pos_;
        // Refuses a lone "-" and digits that run into a name. For "12px" the cursor goes back to
        // the start so that the message shows the whole word, not just "px".
        if (pos_ == digits || (pos_ < s_.size() && IsIdentChar(s_[pos_]))) {
            pos_ = start;
            Fail("not a number", Rest());
        }
        const std::string_view token = s_.substr(start, pos_ - start);
        std::int64_t v = 0;
        for (char c : token.substr(digits - start)) {
            v = v * 10 + (c - '0');
            // The limit here is 2147483648, one above the largest int32, so that -2147483648 can
            // still be read; the check after the sign is applied refuses the positive 2147483648.
            // Testing at each digit also keeps v far from overflowing 64 bits.
            if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
                Fail("number out of range", std::string(token));
        }
        if (digits != start)
            v = -v;
        if (v > std::numeric_limits<std::int32_t>::max())
            Fail("number out of range", std::string(token));
        return static_cast<std::int32_t>(v);
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    int line_;
    const std::string& source_;
};

}  // namespace

LayoutObject ParseLayout(std::string_view text, const std::string& source)
{
    std::vector<LayoutObject> open;  // the objects whose "end" is still to come
    LayoutObject root;
    bool haveRoot = false;
    int line = 0;
    std::size_t pos = 0;
    // With <=, empty text still counts as one line, and a final newline adds an empty last line to
    // the count. At the end of the text pos becomes size + 1, which stops the loop.
    while (pos <= text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = text.size();
        const std::string_view lineText = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++line;

        LineReader r(lineText, line, source);
        if (r.AtEnd())
            continue;
        if (lineText.find('\0') != std::string_view::npos)
            r.Fail("invalid character in", "line");
        const std::string word = r.Identifier(true, "a statement");
        if (word == "object") {
            // An empty stack after a root has been seen means the root is already closed.
            if (haveRoot && open.empty())
                r.Fail("second top-level object", word);
            LayoutObject obj;
            obj.line = line;
            obj.name = r.Identifier(false, "an object name");
            r.Expect(':');
            obj.className = r.Identifier(false, "a class name");
            r.ExpectEnd();
            open.push_back(std::move(obj));
            haveRoot = true;
        } else if (word == "end") {
            r.ExpectEnd();
            if (open.empty())
                r.Fail("'end' without an object for", word);
            // The object leaves the stack before it is attached, so that open.back() is then its
            // parent. Siblings close in the order they were written, and children keeps that
            // order.
            LayoutObject done = std::move(open.back());
            open.pop_back();
            if (open.empty())
                root = std::move(done);
            else
                open.back().children.push_back(std::move(done));
        } else {
            if (open.empty())
                r.Fail("property outside any object", word);
            r.Expect('=');
            LayoutProperty p{word, r.Value(), line};
            r.ExpectEnd();
            // Repeated names are not refused here; both entries are kept in the order written.
            open.back().properties.push_back(std::move(p));
        }
    }
    // Reports the innermost object left open, at the number of the last line.
    if (!open.empty())
        throw ELayoutError(source, line, open.back().name, "missing 'end' for object");
    if (!haveRoot)
        throw ELayoutError(source, line, "object", "no top-level");
    return root;
}

}  // namespace formkit
