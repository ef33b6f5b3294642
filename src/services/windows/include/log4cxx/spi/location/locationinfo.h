// locationinfo.h - the call location of a log record, for the Windows build.
//
// Apache log4cxx has no Windows (MinGW) package to build against, so the Windows build writes
// its records with a writer of its own (services/windows/HostLog.cpp). The component hands
// every record the location of its call in log4cxx's type; this header gives that type with
// log4cxx's shape (file path, short file name, function signature, line) and the same
// LOG4CXX_LOCATION macro, so the component's files are the same on both systems.
#ifndef FC_WINDOWS_LOG4CXX_LOCATIONINFO_H
#define FC_WINDOWS_LOG4CXX_LOCATIONINFO_H

#include <cstring>
#include <string>

namespace log4cxx {
namespace spi {

class LocationInfo {
  public:
    LocationInfo(const char *const fileName, const char *const shortFileName,
                 const char *const functionName, int lineNumber)
        : m_fileName(fileName),
          m_shortFileName(shortFileName),
          m_methodName(functionName),
          m_lineNumber(lineNumber) {}
    LocationInfo() = default;

    // The part of a path after its last separator ('\' or '/').
    static const char *calcShortFileName(const char *fileName) {
        const char *shortName = fileName;
        for (const char *c = fileName; *c != '\0'; ++c) {
            if (*c == '\\' || *c == '/') shortName = c + 1;
        }
        return shortName;
    }

    const char *getFileName() const { return m_fileName; }
    const char *getShortFileName() const { return m_shortFileName; }
    int getLineNumber() const { return m_lineNumber; }
    const std::string getMethodName() const { return m_methodName; }

  private:
    const char *m_fileName = "?";
    const char *m_shortFileName = "?";
    const char *m_methodName = "?";
    int m_lineNumber = -1;
};

}  // namespace spi
}  // namespace log4cxx

#define LOG4CXX_LOCATION                                                                    \
    ::log4cxx::spi::LocationInfo(__FILE__,                                                  \
                                 ::log4cxx::spi::LocationInfo::calcShortFileName(__FILE__), \
                                 __PRETTY_FUNCTION__, __LINE__)

#endif  // FC_WINDOWS_LOG4CXX_LOCATIONINFO_H
