// PurgeTree.h - the tree that the purge and its limit both remove.
#ifndef FC_BENCH_PURGETREE_H
#define FC_BENCH_PURGETREE_H

#include <string>

namespace fcbench {

// Makes root (removing what was there) holding files small picture files: a tenth of them at
// the top, the rest in subdirectories of 100 files each.
void makePurgeTree(const std::string &root, int files);

}  // namespace fcbench

#endif  // FC_BENCH_PURGETREE_H
