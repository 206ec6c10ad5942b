// Placeholder for the surface-area build until it lands: refuses every call
// and writes nothing.
#include "raytrace/kdtree.h"

ZeltStatus localKDTreeBuildSAH(const float*, const int32_t*, int32_t, int32_t, KDTreeNode**, int32_t*, float,
                               uint32_t, uint64_t, const BoundBox*) {
    return STATUS_BUILD_INCONSISTENT;
}
