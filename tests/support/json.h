// SPDX-License-Identifier: MIT
// A small JSON reader for what the compositor's IPC answers (sway's tree of windows):
// objects, arrays, strings, numbers, true, false and null, into a tree of values.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace wl {

class Json {
public:
    enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

    // Throws std::runtime_error naming the offset where the text stops being JSON.
    static Json Parse(const std::string& text);

    Kind Type() const { return kind_; }
    bool Bool() const { return kind_ == Kind::kBool && number_ != 0; }
    double Number() const { return number_; }
    int Int() const { return static_cast<int>(number_); }
    const std::string& String() const { return string_; }
    const std::vector<Json>& Items() const { return items_; }
    // The member of that name; a null value when there is none.
    const Json& operator[](const std::string& name) const;

private:
    class Reader;
    Kind kind_ = Kind::kNull;
    double number_ = 0;
    std::string string_;
    std::vector<Json> items_;
    std::map<std::string, Json> members_;
};

}  // namespace wl
