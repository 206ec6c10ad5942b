// Load-time hook: the core library is asked once for its enabled processor
// features.  Nothing in the library depends on the answer; every path is
// chosen by arguments alone.
#include "frame/frame.h"

namespace {
__attribute__((constructor)) void zeltOnLoad() { (void)zelGetEnabledCpuFeatures(); }
}  // namespace
