// json_line_map.h - where each value of a JSON text starts, for error messages.
#ifndef USBCAMSDK_JSON_LINE_MAP_H
#define USBCAMSDK_JSON_LINE_MAP_H

#include <string>
#include <unordered_map>

namespace usbcam {

// Maps the path of every value in a JSON text ("cameras[0].vid", "" for the root) to the
// line (1-based) on which the value starts. Built once from text that a JSON parser has
// already accepted; on text that is not valid JSON the map holds whatever it read before the
// first fault. Immutable after construction, so any thread may read it.
class JsonLineMap {
  public:
    explicit JsonLineMap(const std::string &text);

    // Line of the value at path, or of its nearest enclosing value that is known; 1 when
    // nothing is known.
    int lineOf(const std::string &path) const;

    // Path of a member key inside an object path, and of an element inside an array path.
    static std::string memberPath(const std::string &object, const std::string &key);
    static std::string elementPath(const std::string &array, std::size_t index);

  private:
    void parseValue(const std::string &path);
    void parseObject(const std::string &path);
    void parseArray(const std::string &path);
    std::string parseString();
    void skipWhitespace();
    void skipScalar();

    const std::string &text_;
    std::size_t pos_ = 0;
    int line_ = 1;
    std::unordered_map<std::string, int> lines_;
};

}  // namespace usbcam

#endif
