// json_line_map.h - where a value of a JSON text starts, for error messages.
#ifndef USBCAMSDK_JSON_LINE_MAP_H
#define USBCAMSDK_JSON_LINE_MAP_H

#include <string>

namespace usbcam {

// Finds the line (1-based) on which the value at a path ("cameras[0].vid", "" for the root)
// starts, in a JSON text that a JSON parser has already accepted. Nothing is stored but the
// text: each lookup walks the text once, skipping what is not on the path, so time and memory
// stay linear in the text however it is nested. On text that is not valid JSON the answer is
// the line of whatever part of the path it could find. The text must outlive the map;
// immutable, so any thread may read it.
class JsonLineMap {
  public:
    explicit JsonLineMap(const std::string &text) : text_(text) {}

    // Line of the value at path, or of its nearest enclosing value that is found; 1 when
    // nothing is found.
    int lineOf(const std::string &path) const;

    // Path of a member key inside an object path, and of an element inside an array path.
    static std::string memberPath(const std::string &object, const std::string &key);
    static std::string elementPath(const std::string &array, std::size_t index);

  private:
    const std::string &text_;
};

}  // namespace usbcam

#endif
