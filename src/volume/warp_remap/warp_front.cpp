// zeltWarpAffine_8u_C1PV, zeltWarpAffine_16u_C1PV, zeltWarpAffine_32f_C1PV and
// zeltWarpAffineGetBufSize: the checks, the coefficient screen, the depth-1
// hand-over, clipping and lowering, the inversion, the plane drivers and
// their tables, and the split of the destination planes over threads.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "plane/warp/warp.h"
#include "volume/plane_split.h"
#include "volume/warp_remap/warp_remap.h"
#include "zelcore.h"

namespace {

// The plane driver bound to one row kernel.  The start point of each plane
// and row is built up by addition from the point of voxel (0, y0, z0) of the
// driver's first plane; the row kernel adds the first inverse column per
// voxel.  Loops run in 64 bits so that a far side at INT32_MAX ends them.
template <class T, Warp3DRowKernel<T> Row>
void localWarpAffine3DPlanes(const T* const* pSrc, T* const* pDst, int32_t srcStep, int32_t dstStep,
                             VoxelBounds s, VoxelBounds d, const double* M) {
    // An empty plane range arises when a thread's run has no planes: first = 8 and count = 0 give
    // bounds 8 to 7.
    if (d.z0 > d.z1) return;
    // M holds three rows of four, the last of each row being the translation, and maps destination
    // to source. With M[1] = 0.5, M[3] = 10, M[2] = 2, y0 = 4 and z0 = 3, X starts at 2 + 10 + 6 =
    // 18.
    double X = (d.y0 * M[1] + M[3]) + d.z0 * M[2];
    double Y = (d.y0 * M[5] + M[7]) + d.z0 * M[6];
    double Z = (d.y0 * M[9] + M[11]) + d.z0 * M[10];
    // The share of the first column is the same for every row, so it is kept out of the running
    // sums, which stay at x = 0, and is added only when a row is handed over.
    const double dX = d.x0 * M[0], dY = d.x0 * M[4], dZ = d.x0 * M[8];
    for (int64_t z = d.z0; z <= d.z1; ++z) {
        // The rows advance copies, so that X, Y and Z still hold the plane's start when the next
        // plane is formed.
        double Xr = X, Yr = Y, Zr = Z;
        // z indexes pDst absolutely, so the array is not advanced for a thread's run as it is in
        // the remap. The row offset is formed in pointer width, since y0 times the step can pass
        // the int32 range: 50000 rows of 65536 bytes are 3276800000. A negative step also works,
        // through unsigned wraparound.
        T* row = reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(pDst[z]) +
                                      static_cast<uintptr_t>(static_cast<intptr_t>(d.y0) * dstStep));
        for (int64_t y = d.y0; y <= d.y1; ++y) {
            // row points at column 0 and the kernel gets d.x0 to d.x1 separately, while the start
            // point passed is already that of voxel d.x0. M[0], M[4] and M[8] are the change of
            // the source point per voxel along x.
            Row(pSrc, row, srcStep, s.x0, s.x1, s.y0, s.y1, s.z0, s.z1, d.x0, d.x1, Xr + dX, Yr + dY, Zr + dZ, M[0],
                M[4], M[8]);
            row = localAdvanceBytes(row, dstStep);
            Xr += M[1];
            Yr += M[5];
            Zr += M[9];
        }
        // The third column of M is the change of the source point from one plane to the next.
        X += M[2];
        Y += M[6];
        Z += M[10];
    }
}

// The coefficients c map source to destination, three rows of four with the translation last. The
// drivers walk the destination and need the opposite direction, so c is inverted once and all
// threads read the same inverse. As in the remap, the first failing check decides the status.
template <class T, class Depth1>
ZeltStatus warp3D(const Warp3DPlaneDriver<T>* table, Depth1 depth1, int elemShift, const T* const* pSrc,
                  VolumeSize srcVolume, int32_t srcStep, Cuboid srcVoi, T* const* pDst, int32_t dstStep,
                  Cuboid dstVoi, const double* c, int32_t interpolation) {
    if (pSrc == nullptr || pDst == nullptr || c == nullptr) return STATUS_NULL_POINTER;
    if (srcVolume.width < 1 || srcVolume.height < 1 || srcVolume.depth < 1) return STATUS_BAD_SIZE;
    if (localBadCuboid(srcVoi) || localBadCuboid(dstVoi)) return STATUS_BAD_SIZE;
    // The screen comes before the depth-1 branch, so a single-plane source must pass it too, z
    // coefficients included. It also precedes the mode check: with both wrong, the coefficient
    // status is returned.
    if (!localScreenAffine3D(c)) return STATUS_BAD_COEFFICIENTS;
    if (!localIsVolumeMode(interpolation)) return STATUS_BAD_INTERPOLATION;
    if (srcVolume.depth == 1) {
        // The first two rows without their z column.
        const double a[6] = {c[0], c[1], c[3], c[4], c[5], c[7]};
        // The single-plane driver gets the forward coefficients, not the inverse, along with
        // regions as passed and steps in bytes. It writes to pDst[0] whatever dstVoi.z is.
        return depth1(pSrc[0], ImageSize{srcVolume.width, srcVolume.height}, srcStep,
                      ImageRect{srcVoi.x, srcVoi.y, srcVoi.width, srcVoi.height}, pDst[0], dstStep,
                      ImageRect{dstVoi.x, dstVoi.y, dstVoi.width, dstVoi.height}, a, interpolation);
    }
    if (localOriginOutside(srcVolume, srcVoi)) return STATUS_WARN_REGION_OUTSIDE_VOLUME;
    const VoxelBounds srcBounds = localClippedBounds(srcVolume, srcVoi);
    // The destination region is not clipped, as no destination volume size is passed in. The
    // caller must provide pDst[z] for each z of the region, with storage for the region's rows and
    // columns.
    const VoxelBounds dstBounds =
        localVoxelBounds(dstVoi.x, dstVoi.y, dstVoi.z, dstVoi.width, dstVoi.height, dstVoi.depth);
    const int32_t mode = localLowerVolumeMode(interpolation, srcVolume.width, srcVolume.height, srcVolume.depth);
    double M[12];
    // Inversion follows the origin test, so a region outside the volume gives the warning even
    // when the matrix has no usable inverse.
    if (localInverseAffine3D(c, M) != STATUS_OK) return STATUS_BAD_COEFFICIENTS;
    const Warp3DPlaneDriver<T> driver = table[mode];
    const int32_t srcStepElems = srcStep >> elemShift;
    const int32_t threads = ownGetNumThreads();
    if (dstVoi.width >= kWarpRemapParallelMin && dstVoi.height >= kWarpRemapParallelMin &&
        dstVoi.depth >= kWarpRemapParallelMin && threads > 1) {
        // Counted from the bounds and not from dstVoi.depth, because the far side may have been
        // held at INT32_MAX: z0 = 2147483640 with depth 20 leaves 8 planes.
        const int32_t planes = dstBounds.z1 - dstBounds.z0 + 1;
        // The split starts at dstBounds.z0, so first is an absolute plane number that fits the
        // driver's use of pDst[z].
        return localSplitPlanes(threads, dstBounds.z0, planes, [&](int32_t, int32_t, int32_t first, int32_t count) {
            VoxelBounds own = dstBounds;
            own.z0 = first;
            // The sum can pass the int32 range before 1 is taken off: first = 2147483640 with
            // count = 8 reaches 2147483648, though the last plane is 2147483647.
            own.z1 = static_cast<int32_t>(int64_t(first) + count - 1);
            driver(pSrc, pDst, srcStepElems, dstStep, srcBounds, own, M);
            return STATUS_OK;
        });
    }
    driver(pSrc, pDst, srcStepElems, dstStep, srcBounds, dstBounds, M);
    return STATUS_OK;
}

}  // namespace

// A quick refusal of degenerate matrices, looking only at the nine linear coefficients. True means
// not refused here, which does not prove that an inverse exists; localInverseAffine3D still tests
// the determinant.
bool localScreenAffine3D(const double* c) {
    // A value that is not a number counts as above every threshold.
    auto atMost = [](double v, double t) { return std::fabs(v) <= t; };
    // Refuses only when all three diagonal entries are practically zero; one larger entry is
    // enough to go on.
    if (atMost(c[0], 1e-100) && atMost(c[5], 1e-100) && atMost(c[10], 1e-100)) return false;
    // The two products of each 2x2 minor of the second and third rows, the same minors that
    // localInverseAffine3D calls A, B and C.
    const double pairs[3][2] = {{c[5] * c[10], c[6] * c[9]}, {c[10] * c[4], c[6] * c[8]}, {c[9] * c[4], c[5] * c[8]}};
    for (const auto& pq : pairs) {
        const double p = pq[0], q = pq[1];
        // The difference is taken relative to p, so the test does not depend on the scale of the
        // matrix: p = 2 and q = 2.0000000001 give 5e-11, which counts as cancelled. When p is
        // practically zero the division would be meaningless and the size of q decides. A product
        // that is not a number makes r not a number, which ends in true.
        const double r = atMost(p, 1e-200) ? std::fabs(q) : std::fabs((p - q) / p);
        if (!atMost(r, 1e-10)) return true;
    }
    // All three minors cancel, so the determinant, which is a sum of their multiples, cancels as
    // well.
    return false;
}

// Inverts the map as adjugate over determinant, with the implied fourth row 0, 0, 0, 1. pInverse
// has the layout of c and is written only on success.
ZeltStatus localInverseAffine3D(const double* c, double* pInverse) {
    for (int k = 0; k < 12; ++k)
        if (!std::isfinite(c[k])) return STATUS_BAD_COEFFICIENTS;
    const double A = c[5] * c[10] - c[9] * c[6];
    const double B = c[10] * c[4] - c[6] * c[8];
    const double C = c[9] * c[4] - c[5] * c[8];
    const double det = (c[0] * A - c[1] * B) + c[2] * C;
    // The limit is absolute: a uniform scale of 0.001 has determinant 1e-9 and passes, one of
    // 0.0001 has 1e-12 and is refused. A determinant that is not a number fails both comparisons
    // and goes on, to be caught by the finite test on M.
    if (det > -1e-10 && det < 1e-10) return STATUS_BAD_COEFFICIENTS;
    const double s = 1.0 / det;
    // These six minors pair the translation column with another: e, f and g with the third column,
    // h, i and j with the second.
    const double e = c[6] * c[11] - c[10] * c[7];
    const double f = c[2] * c[11] - c[10] * c[3];
    const double g = c[2] * c[7] - c[6] * c[3];
    const double h = c[5] * c[11] - c[9] * c[7];
    const double i = c[1] * c[11] - c[9] * c[3];
    const double j = c[1] * c[7] - c[5] * c[3];
    double M[12];
    M[0] = s * A;
    M[1] = -s * (c[10] * c[1] - c[9] * c[2]);
    M[2] = s * (c[6] * c[1] - c[5] * c[2]);
    // The translation of the inverse is minus the inverse linear part applied to the translation
    // of c. For scales 2, 4, 5 and a shift of 10 along x, det is 40, M[0] is 20 / 40 = 0.5 and f
    // is -50, so M[3] = -200 / 40 = -5.
    M[3] = -s * ((c[1] * e - c[5] * f) + c[9] * g);
    M[4] = -s * B;
    M[5] = s * (c[10] * c[0] - c[8] * c[2]);
    M[6] = -s * (c[6] * c[0] - c[4] * c[2]);
    M[7] = s * ((c[0] * e - c[4] * f) + c[8] * g);
    M[8] = s * C;
    M[9] = -s * (c[9] * c[0] - c[8] * c[1]);
    M[10] = s * (c[5] * c[0] - c[4] * c[1]);
    M[11] = -s * ((c[0] * h - c[4] * i) + c[8] * j);
    // An inverse that overflows would map every voxel to a point that is not
    // a number: refuse it like a singular matrix.
    for (int k = 0; k < 12; ++k)
        if (!std::isfinite(M[k])) return STATUS_BAD_COEFFICIENTS;
    // Copying last keeps pInverse unchanged on failure and lets it be the same array as c.
    for (int k = 0; k < 12; ++k) pInverse[k] = M[k];
    return STATUS_OK;
}

// Laid out like the remap tables, by interpolation code. Entries 0 and 3 hold no driver, so
// neither code may get as far as the lookup in warp3D.
#define ZELT_WARP_TABLE(T, suffix)                                                                           \
    const Warp3DPlaneDriver<T> warp3DKernelTable_##suffix[8] = {                                            \
        nullptr, localWarpAffine3DPlanes<T, localWarpAffine3DRowNearest_##suffix>,                           \
        localWarpAffine3DPlanes<T, localWarpAffine3DRowLinear_##suffix>, nullptr,                            \
        localWarpAffine3DPlanes<T, localWarpAffine3DRowCubic_##suffix<4>>,                                   \
        localWarpAffine3DPlanes<T, localWarpAffine3DRowCubic_##suffix<5>>,                                   \
        localWarpAffine3DPlanes<T, localWarpAffine3DRowCubic_##suffix<6>>,                                   \
        localWarpAffine3DPlanes<T, localWarpAffine3DRowCubic_##suffix<7>>};

ZELT_WARP_TABLE(uint8_t, 8u)
ZELT_WARP_TABLE(uint16_t, 16u)
ZELT_WARP_TABLE(float, 32f)

// Depth-1 forwarders to the single-plane warp driver, each with the format
// code of its type in one channel (8u C1 0, 16u C1 16, 32f C1 8).
ZeltStatus localWarpAffine2D_8u_C1(const uint8_t* pSrc, ImageSize srcSize, int32_t srcStep, ImageRect srcRoi,
                                   uint8_t* pDst, int32_t dstStep, ImageRect dstRoi, const double* pCoeffs,
                                   int32_t interpolation) {
    // warp3D calls depth1 without a format code, so each forwarder supplies the one that belongs
    // to its pointer type.
    return localWarpAffine2D(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoi, 0, pCoeffs, interpolation);
}
ZeltStatus localWarpAffine2D_16u_C1(const uint16_t* pSrc, ImageSize srcSize, int32_t srcStep, ImageRect srcRoi,
                                    uint16_t* pDst, int32_t dstStep, ImageRect dstRoi, const double* pCoeffs,
                                    int32_t interpolation) {
    return localWarpAffine2D(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoi, 16, pCoeffs, interpolation);
}
ZeltStatus localWarpAffine2D_32f_C1(const float* pSrc, ImageSize srcSize, int32_t srcStep, ImageRect srcRoi,
                                    float* pDst, int32_t dstStep, ImageRect dstRoi, const double* pCoeffs,
                                    int32_t interpolation) {
    return localWarpAffine2D(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoi, 8, pCoeffs, interpolation);
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltWarpAffineGetBufSize(Cuboid srcVoi, Cuboid dstVoi, int32_t numChannels,
                                                                   int32_t interpolation, int32_t* pSize) {
    // On any error *pSize keeps its former value. The regions are checked but do not influence the
    // size.
    if (pSize == nullptr) return STATUS_NULL_POINTER;
    if (localBadCuboid(srcVoi) || localBadCuboid(dstVoi)) return STATUS_BAD_SIZE;
    if (numChannels != 1) return STATUS_BAD_CHANNEL_COUNT;
    if (!localIsVolumeMode(interpolation)) return STATUS_BAD_INTERPOLATION;
    *pSize = 0;
    // The size is zero for every accepted mode, in keeping with the warp functions below, which
    // leave their buffer argument unnamed and never read it.
    return STATUS_OK;
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltWarpAffine_8u_C1PV(const uint8_t* const* pSrc, VolumeSize srcVolume,
                                                                 int32_t srcStep, Cuboid srcVoi,
                                                                 uint8_t* const* pDst, int32_t dstStep,
                                                                 Cuboid dstVoi, const double* pCoeffs,
                                                                 int32_t interpolation, uint8_t* /*pBuffer*/) {
    // Table, forwarder and shift all have to belong to the same element type; shift 0 means that a
    // byte step is already an element step.
    return warp3D(warp3DKernelTable_8u, localWarpAffine2D_8u_C1, 0, pSrc, srcVolume, srcStep, srcVoi, pDst, dstStep,
                  dstVoi, pCoeffs, interpolation);
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltWarpAffine_16u_C1PV(const uint16_t* const* pSrc, VolumeSize srcVolume,
                                                                  int32_t srcStep, Cuboid srcVoi,
                                                                  uint16_t* const* pDst, int32_t dstStep,
                                                                  Cuboid dstVoi, const double* pCoeffs,
                                                                  int32_t interpolation, uint8_t* /*pBuffer*/) {
    return warp3D(warp3DKernelTable_16u, localWarpAffine2D_16u_C1, 1, pSrc, srcVolume, srcStep, srcVoi, pDst,
                  dstStep, dstVoi, pCoeffs, interpolation);
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltWarpAffine_32f_C1PV(const float* const* pSrc, VolumeSize srcVolume,
                                                                  int32_t srcStep, Cuboid srcVoi, float* const* pDst,
                                                                  int32_t dstStep, Cuboid dstVoi,
                                                                  const double* pCoeffs, int32_t interpolation,
                                                                  uint8_t* /*pBuffer*/) {
    return warp3D(warp3DKernelTable_32f, localWarpAffine2D_32f_C1, 2, pSrc, srcVolume, srcStep, srcVoi, pDst,
                  dstStep, dstVoi, pCoeffs, interpolation);
}
