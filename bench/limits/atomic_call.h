// atomic_call.h - the limit of an export call: a function in a small shared library of its
// own, with the export's call shape (no arguments, an unsigned result), that returns an
// atomic load.
#ifndef FC_BENCH_ATOMIC_CALL_H
#define FC_BENCH_ATOMIC_CALL_H

#define FC_BENCH_LIMIT_API __attribute__((visibility("default")))

namespace fcbench {

FC_BENCH_LIMIT_API unsigned int atomicLoadCall();

}  // namespace fcbench

#endif  // FC_BENCH_ATOMIC_CALL_H
