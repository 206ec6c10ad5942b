// The constant version record.
#include "frame/frame.h"

namespace {
// The leading numbers recur in the version string, so change both together.
constexpr LibVersion kVersion = {
    7, 1, 0, 36264, {'q', '4', '\0', '\0'},
    "zelVR AVX (q4)", "7.1.0 (r36264)", "Jul 23 2012"};
}  // namespace

// The record has static storage, so callers must not free it.
extern "C" ZELT_API const LibVersion* ZELT_CALL zeltGetLibVersion(void) { return &kVersion; }
