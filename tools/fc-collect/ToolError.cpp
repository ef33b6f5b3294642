// ToolError.cpp - failures of fc-collect and their one-line report.
#include "ToolError.h"

#include <FaceCollection/FaceCollection.h>

#include "HostSystem.h"

namespace fccollect {

ToolError::ToolError(const std::string &doing) : std::runtime_error(doing) {}

ToolError::ToolError(const std::string &doing, unsigned int code, std::string cause)
    : std::runtime_error(doing), code_(code), cause_(std::move(cause)) {}

ToolError libraryFailure(const std::string &doing, const std::string &cause) {
    return ToolError(doing, FaceCollection::FCGetLastError(), cause);
}

std::string failureLine(const ToolError &error) {
    std::string line = std::string("fc-collect: ") + error.what();
    // Tests whether a code is present, not its value, so code 0 is reported too. With code 19 and
    // no cause, "cannot open" becomes "fc-collect: cannot open: code 19, " and the library's text
    // for 19.
    if (error.code()) {
        line += ": code " + std::to_string(*error.code()) + ", " +
                (error.cause().empty() ? std::string(FaceCollection::FCErrorText(*error.code()))
                                       : error.cause());
    }
    return line;
}

// The space is added only with a non-empty when: SIGINT and "after 3 of 10 pictures" give
// "interrupted by SIGINT after 3 of 10 pictures".
Interrupted::Interrupted(int signal, const std::string &when)
    : std::runtime_error(std::string("interrupted by SIG") + signalName(signal) +
                         (when.empty() ? "" : " " + when)),
      signal_(signal) {}

}  // namespace fccollect
