// json_line_map.cpp - a JSON walker that follows one path and counts lines on its way.
#include "config/json_line_map.h"

#include <cstdlib>
#include <vector>

namespace usbcam {

namespace {

// One step of a path: a member key, or an element index.
struct Step {
    bool isIndex = false;
    std::string key;
    std::size_t index = 0;
};

// "cameras[0].modes[2].width" -> cameras, [0], modes, [2], width.
std::vector<Step> stepsOf(const std::string &path) {
    std::vector<Step> steps;
    std::size_t at = 0;
    while (at < path.size()) {
        if (path[at] == '[') {
            const std::size_t close = path.find(']', at);
            if (close == std::string::npos) break;
            Step step;
            step.isIndex = true;
            step.index = std::strtoul(path.substr(at + 1, close - at - 1).c_str(), nullptr, 10);
            steps.push_back(step);
            at = close + 1;
        } else {
            if (path[at] == '.') ++at;
            const std::size_t end = path.find_first_of(".[", at);
            Step step;
            step.key = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
            steps.push_back(step);
            at = end == std::string::npos ? path.size() : end;
        }
    }
    return steps;
}

// A cursor over the text that counts the lines it passes.
class Cursor {
  public:
    explicit Cursor(const std::string &text) : text_(text) {}

    int line() const { return line_; }
    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    void advance() {
        if (text_[pos_] == '\n') ++line_;
        ++pos_;
    }

    void skipWhitespace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n'))
            advance();
    }

    // Reads a string at the cursor (which is at its opening quote), escapes kept as written.
    std::string readString() {
        std::string out;
        advance();
        while (!atEnd() && peek() != '"') {
            if (peek() == '\\') {
                advance();
                if (atEnd()) break;
            }
            out += peek();
            advance();
        }
        if (!atEnd()) advance();
        return out;
    }

    // Skips the value at the cursor, nested or not, without recursion.
    void skipValue() {
        std::size_t depth = 0;
        do {
            if (atEnd()) return;
            const char c = peek();
            if (c == '"') {
                readString();
            } else if (c == '{' || c == '[') {
                ++depth;
                advance();
            } else if (c == '}' || c == ']') {
                if (depth > 0) --depth;
                advance();
            } else if (depth > 0) {
                advance();  // ',', ':', whitespace or a scalar inside the value
            } else {
                while (!atEnd() && peek() != ',' && peek() != '}' && peek() != ']' &&
                       peek() != ' ' && peek() != '\t' && peek() != '\r' && peek() != '\n')
                    advance();
            }
        } while (depth > 0);
    }

    // Moves to the value of member key in the object at the cursor; false when absent.
    bool enterMember(const std::string &key) {
        if (peek() != '{') return false;
        advance();
        for (;;) {
            skipWhitespace();
            if (peek() != '"') return false;
            const std::string name = readString();
            skipWhitespace();
            if (peek() != ':') return false;
            advance();
            skipWhitespace();
            if (name == key) return true;
            skipValue();
            skipWhitespace();
            if (peek() != ',') return false;
            advance();
        }
    }

    // Moves to element index of the array at the cursor; false when absent.
    bool enterElement(std::size_t index) {
        if (peek() != '[') return false;
        advance();
        for (std::size_t i = 0;; ++i) {
            skipWhitespace();
            if (atEnd() || peek() == ']') return false;
            if (i == index) return true;
            skipValue();
            skipWhitespace();
            if (peek() != ',') return false;
            advance();
        }
    }

  private:
    const std::string &text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

}  // namespace

int JsonLineMap::lineOf(const std::string &path) const {
    Cursor cursor(text_);
    cursor.skipWhitespace();
    if (cursor.atEnd()) return 1;
    int line = cursor.line();
    for (const Step &step : stepsOf(path)) {
        if (!(step.isIndex ? cursor.enterElement(step.index) : cursor.enterMember(step.key))) break;
        line = cursor.line();
    }
    return line;
}

std::string JsonLineMap::memberPath(const std::string &object, const std::string &key) {
    return object.empty() ? key : object + "." + key;
}

std::string JsonLineMap::elementPath(const std::string &array, std::size_t index) {
    return array + "[" + std::to_string(index) + "]";
}

}  // namespace usbcam
