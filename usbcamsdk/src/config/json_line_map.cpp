// json_line_map.cpp - a small JSON walker that notes the line of every value.
#include "config/json_line_map.h"

namespace usbcam {

JsonLineMap::JsonLineMap(const std::string &text) : text_(text) {
    skipWhitespace();
    if (pos_ < text_.size()) parseValue("");
}

int JsonLineMap::lineOf(const std::string &path) const {
    std::string probe = path;
    for (;;) {
        auto found = lines_.find(probe);
        if (found != lines_.end()) return found->second;
        if (probe.empty()) return 1;
        const std::size_t cut = probe.find_last_of(".[");
        probe.resize(cut == std::string::npos ? 0 : cut);
    }
}

std::string JsonLineMap::memberPath(const std::string &object, const std::string &key) {
    return object.empty() ? key : object + "." + key;
}

std::string JsonLineMap::elementPath(const std::string &array, std::size_t index) {
    return array + "[" + std::to_string(index) + "]";
}

void JsonLineMap::skipWhitespace() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c == '\n') {
            ++line_;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            return;
        }
        ++pos_;
    }
}

void JsonLineMap::parseValue(const std::string &path) {
    lines_[path] = line_;
    if (pos_ >= text_.size()) return;
    switch (text_[pos_]) {
        case '{':
            parseObject(path);
            break;
        case '[':
            parseArray(path);
            break;
        case '"':
            parseString();
            break;
        default:
            skipScalar();
            break;
    }
}

void JsonLineMap::parseObject(const std::string &path) {
    ++pos_;  // '{'
    skipWhitespace();
    while (pos_ < text_.size() && text_[pos_] != '}') {
        if (text_[pos_] != '"') return;
        const std::string key = parseString();
        skipWhitespace();
        if (pos_ >= text_.size() || text_[pos_] != ':') return;
        ++pos_;
        skipWhitespace();
        parseValue(memberPath(path, key));
        skipWhitespace();
        if (pos_ < text_.size() && text_[pos_] == ',') {
            ++pos_;
            skipWhitespace();
        }
    }
    if (pos_ < text_.size()) ++pos_;  // '}'
}

void JsonLineMap::parseArray(const std::string &path) {
    ++pos_;  // '['
    skipWhitespace();
    std::size_t index = 0;
    while (pos_ < text_.size() && text_[pos_] != ']') {
        const std::size_t before = pos_;
        parseValue(elementPath(path, index++));
        skipWhitespace();
        if (pos_ < text_.size() && text_[pos_] == ',') {
            ++pos_;
            skipWhitespace();
        } else if (pos_ == before) {
            return;
        }
    }
    if (pos_ < text_.size()) ++pos_;  // ']'
}

std::string JsonLineMap::parseString() {
    std::string out;
    ++pos_;  // opening quote
    while (pos_ < text_.size() && text_[pos_] != '"') {
        if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) {
            // Keys in our files are plain; keep the escaped character as written.
            ++pos_;
        }
        out += text_[pos_++];
    }
    if (pos_ < text_.size()) ++pos_;  // closing quote
    return out;
}

void JsonLineMap::skipScalar() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c == ',' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\r' || c == '\n')
            return;
        ++pos_;
    }
}

}  // namespace usbcam
