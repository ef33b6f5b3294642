// BenchEnvironment.h - the private places every benchmark program works in.
//
// A BenchEnvironment made at the start of main gives the process a temporary component data
// directory (FC_DATA_DIR), hot-plug control directory (USBCAMSIM_CONTROL_DIR) and output
// directory, switches real cameras off (USBCAMSDK_V4L2=0) and ignores a devices file and a
// log4cxx configuration of the user. They lie under $FC_BENCH_TMP (default /tmp). Everything
// is removed when it is destroyed. Main thread
// only; the paths stay valid for the life of the object.
#ifndef FC_BENCH_BENCHENVIRONMENT_H
#define FC_BENCH_BENCHENVIRONMENT_H

#include <string>

namespace fcbench {

class BenchEnvironment {
  public:
    BenchEnvironment();
    ~BenchEnvironment();
    BenchEnvironment(const BenchEnvironment &) = delete;
    BenchEnvironment &operator=(const BenchEnvironment &) = delete;

    const std::string &dataDir() const { return m_dataDir; }  // ends with '/'
    const std::string &outDir() const { return m_outDir; }    // no trailing '/'

  private:
    std::string m_base;
    std::string m_dataDir;
    std::string m_outDir;
};

// The one environment of this program (made by fcbench::main).
const BenchEnvironment &environment();

// Resident set size of this process in bytes, from /proc/self/statm.
long residentBytes();

// An environment variable as a number, or fallback when it is not set.
long numberFromEnvironment(const char *name, long fallback);

}  // namespace fcbench

#endif  // FC_BENCH_BENCHENVIRONMENT_H
