// One split of a run of destination planes over the threads of a parallel
// region, shared by the volume families that go parallel (resize, warp and
// remap, filter).
//
// The caller reads the core library's thread count once and passes it as
// threads: it is both the number of threads requested and the number of
// buffer slices, so a count that changes during the call cannot move a slice
// past the buffer.  Inside the region the master thread divides the planes by
// the number of threads the runtime really gave (q planes each, the last
// thread also the remainder r); after a barrier every thread runs
// body(t, n, firstPlane, planeCount) once, with t its number and n the
// region's size (planeCount may be 0 when there are more threads than
// planes).  Statuses are combined without a data race through reductions:
// the most negative error wins, otherwise the largest warning.
#ifndef ZELT_VOLUME_PLANE_SPLIT_H
#define ZELT_VOLUME_PLANE_SPLIT_H

#include <omp.h>

#include <cstdint>

#include "zelt.h"

// A run of planes given to one thread: planes first .. first + count - 1.
struct PlaneRun {
    int32_t first, count;
};

// Thread t of n over `planes` planes starting at firstPlane: q = planes / n
// each, the last thread q + planes % n.  The first plane is formed in 64 bits
// and cannot wrap for any plane count the callers accept.
inline PlaneRun localPlaneRun(int32_t firstPlane, int32_t planes, int32_t t, int32_t n) {
    const int32_t q = planes / n, r = planes % n;
    PlaneRun run;
    run.first = static_cast<int32_t>(static_cast<int64_t>(firstPlane) + static_cast<int64_t>(q) * t);
    run.count = t == n - 1 ? q + r : q;
    return run;
}

// Byte offset of thread t's slice in a buffer of sliceCount equal slices of
// totalBytes in all: floor(t * totalBytes / n), in 64 bits.
inline int64_t localSliceOffset(int64_t totalBytes, int32_t t, int32_t n) {
    return static_cast<int64_t>(t) * totalBytes / n;
}

template <class Body>
ZeltStatus localSplitPlanes(int32_t threads, int32_t firstPlane, int32_t planes, Body body) {
    int32_t n = 1;
    int32_t worstError = STATUS_OK, worstWarning = STATUS_OK;
#pragma omp parallel num_threads(threads) reduction(min : worstError) reduction(max : worstWarning)
    {
#pragma omp master
        n = omp_get_num_threads();
#pragma omp barrier
        const int32_t t = omp_get_thread_num();
        const PlaneRun run = localPlaneRun(firstPlane, planes, t, n);
        const ZeltStatus st = body(t, n, run.first, run.count);
        if (st < worstError) worstError = st;
        if (st > worstWarning) worstWarning = st;
    }
    return worstError != STATUS_OK ? worstError : worstWarning;
}

#endif
