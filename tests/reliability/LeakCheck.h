// LeakCheck.h - asks LeakSanitizer for a report in the middle of a test.
//
// In an AddressSanitizer build, leaks are normally reported only when the process ends, so a
// test that runs many cases cannot tell which one leaked. noLeakSoFar() runs the check now,
// prints the report of any leak found, and lets the test attribute it. Any thread.
#ifndef TESTS_RELIABILITY_LEAKCHECK_H
#define TESTS_RELIABILITY_LEAKCHECK_H

#if defined(__SANITIZE_ADDRESS__)
#define FC_RELIABILITY_HAVE_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FC_RELIABILITY_HAVE_LSAN 1
#endif
#endif

#ifdef FC_RELIABILITY_HAVE_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace fcrel {

// True when LeakSanitizer finds no unreachable allocation now; always true without it.
inline bool noLeakSoFar() {
#ifdef FC_RELIABILITY_HAVE_LSAN
    return __lsan_do_recoverable_leak_check() == 0;
#else
    return true;
#endif
}

// True in a build with AddressSanitizer (and so LeakSanitizer).
inline constexpr bool kLeakCheckActive =
#ifdef FC_RELIABILITY_HAVE_LSAN
    true;
#else
    false;
#endif

}  // namespace fcrel

#endif  // TESTS_RELIABILITY_LEAKCHECK_H
