/*
 * zelt: optimised kernels for ray tracing, spherical harmonics and volume
 * resampling.
 *
 * Plain C interface.  Every export returns a 32-bit signed status (0 is
 * success, negative values are errors with nothing written, positive values
 * are warnings), except zeltGetLibVersion and zeltKDTreeFree.  The caller owns
 * every array, record, volume and work buffer for the length of a call; the
 * library keeps no state between calls, reads no files and no environment.
 *
 * On 32-bit x86 the exports use the standard-call convention (the callee
 * removes its arguments); on x86-64 they use the platform's only convention.
 */
#ifndef ZELT_H
#define ZELT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Linkage                                                                  */
/* ------------------------------------------------------------------------ */

#if defined(__i386__)
#define ZELT_CALL __attribute__((stdcall))
#else
#define ZELT_CALL
#endif

#if defined(ZELT_BUILDING_LIBRARY)
#define ZELT_API __attribute__((visibility("default")))
#else
#define ZELT_API
#endif

/* Compile-time checks of the record layouts, also in C99. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define ZELT_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define ZELT_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define ZELT_CONCAT_(a, b) a##b
#define ZELT_CONCAT(a, b) ZELT_CONCAT_(a, b)
#define ZELT_STATIC_ASSERT(cond, msg) \
    typedef char ZELT_CONCAT(zelt_layout_check_, __LINE__)[(cond) ? 1 : -1]
#endif

/* ------------------------------------------------------------------------ */
/* Status values                                                            */
/* ------------------------------------------------------------------------ */

typedef int32_t ZeltStatus;

enum {
    STATUS_OK = 0,
    STATUS_WARN_EMPTY_OR_ZERO = 1,          /* a +0.0 divisor was met, or the destination box is empty */
    STATUS_WARN_REGION_OUTSIDE_IMAGE = 29,
    STATUS_WARN_NO_OVERLAP = 30,
    STATUS_WARN_REGION_OUTSIDE_VOLUME = 40,
    STATUS_BUILD_INCONSISTENT = -2,
    STATUS_NO_MEMORY = -4,
    STATUS_BAD_MODE = -5,
    STATUS_BAD_SIZE = -6,
    STATUS_OUT_OF_RANGE = -7,
    STATUS_NULL_POINTER = -8,
    STATUS_BUILD_MEMORY_EXHAUSTED = -9,
    STATUS_BAD_PARAMETER = -11,
    STATUS_BAD_STEP = -14,
    STATUS_BAD_INTERPOLATION = -22,
    STATUS_BAD_SCALE_FACTOR = -23,
    STATUS_BAD_CHANNEL_COUNT = -53,
    STATUS_BAD_COEFFICIENTS = -56,
    STATUS_REGION_TOO_SMALL = -57
};

/* ------------------------------------------------------------------------ */
/* Interpolation codes                                                      */
/* ------------------------------------------------------------------------ */

typedef int32_t InterpolationMode;

enum {
    INTERP_NEAREST = 1,
    INTERP_LINEAR = 2,
    INTERP_CUBIC_LAGRANGE = 4,
    INTERP_CUBIC_BSPLINE = 5,
    INTERP_CATMULL_ROM = 6,
    INTERP_CUBIC_BC = 7,        /* B = 1/2, C = 3/10 */
    INTERP_LANCZOS3 = 16        /* single-plane remap engine only */
};
#define INTERP_SMOOTH_EDGE ((int32_t)0x80000000u) /* edge-smoothing flag, single-plane engines */

/* ------------------------------------------------------------------------ */
/* Version record                                                           */
/* ------------------------------------------------------------------------ */

typedef struct LibVersion {
    int32_t major;            /* 7 */
    int32_t minor;            /* 1 */
    int32_t patch;            /* 0 */
    int32_t revision;         /* build revision, also in versionText after the "r" */
    char cpuCode[4];          /* processor-variant code, NUL padded (the characters lie in the record) */
    const char* name;         /* library name; the code in its parentheses equals cpuCode */
    const char* versionText;  /* "major.minor.patch (rrevision)" */
    const char* buildDate;    /* build date text */
} LibVersion;

/* ------------------------------------------------------------------------ */
/* Shared records                                                           */
/* ------------------------------------------------------------------------ */

/* Size of a volume, in voxels; passed by value as three argument words. */
typedef struct VolumeSize {
    int32_t width;
    int32_t height;
    int32_t depth;
} VolumeSize;

/* Region of a volume, in voxels; passed by value as six argument words. */
typedef struct Cuboid {
    int32_t x;
    int32_t y;
    int32_t z;
    int32_t width;
    int32_t height;
    int32_t depth;
} Cuboid;

/* A voxel position (the filter's anchor); passed by value. */
typedef struct Point3D {
    int32_t x;
    int32_t y;
    int32_t z;
} Point3D;

/* Size of a plane, in pixels; passed by value as two argument words. */
typedef struct ImageSize {
    int32_t width;
    int32_t height;
} ImageSize;

/* Region of a plane, in pixels; passed by value as four argument words. */
typedef struct ImageRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
} ImageRect;

/* Affine maps from source to destination, row-major, last column the translation. */
typedef double AffineCoeffs3D[3][4];
typedef double AffineCoeffs2D[2][3];

/* Three float32 planes: element i is (plane[0][i], plane[1][i], plane[2][i]). */
typedef struct Planes3f {
    float* plane[3];
} Planes3f;

/* Two float32 planes of barycentric hit coordinates: plane 0 holds u (the
 * weight of vertex A = i0), plane 1 holds v (the weight of vertex B = i1);
 * vertex C = i2 weighs 1 - u - v. */
typedef struct Planes2f {
    float* plane[2];
} Planes2f;

/* ------------------------------------------------------------------------ */
/* Ray-tracing records                                                      */
/* ------------------------------------------------------------------------ */

/* Per-triangle intersection record: ten 32-bit words.  k is the dominant
 * axis of the normal N = (A - C) x (B - C), u and v the two other axes in
 * ascending order, s = -1 when k is y and +1 otherwise. */
typedef struct TriangleAccel {
    int32_t axes;   /* k in bits 4-5, u in bits 2-3, v in bits 0-1; bit 31: perpendicular to axis k; 0: degenerate */
    float nu;       /* N[u] / N[k] (0 when perpendicular) */
    float ck;       /* C[k] */
    float nv;       /* N[v] / N[k] (0 when perpendicular) */
    float cu;       /* C[u] */
    float cv;       /* C[v] */
    float e2u;      /* s * (B - C)[u] / N[k] */
    float e2v;      /* s * (B - C)[v] / N[k] */
    float e1u;      /* s * (A - C)[u] / N[k] */
    float e1v;      /* s * (A - C)[v] / N[k] */
} TriangleAccel;

/* Axis-aligned box: the scene box of the intersection functions and the
 * optional clip box of the KD-tree build. */
typedef struct BoundBox {
    float minX, minY, minZ;
    float maxX, maxY, maxZ;
} BoundBox;

/* One node of a KD-tree block: two 32-bit words.  Bit 31 of word0 clear:
 * interior node (word0 = offset to the child pair OR axis, word1 = split
 * coordinate as float32 bits).  Bit 31 of word0 set: a leaf; bit 31 of word1
 * then tells packed leaves of one to three indices (set) from general leaves
 * (clear: word1 = count, word0 = node offset minus list offset). */
typedef struct KDTreeNode {
    uint32_t word0;
    uint32_t word1;
} KDTreeNode;

/* What the intersection functions read; filled and owned by the caller. */
typedef struct RayTraceContext {
    const BoundBox* pBound;          /* scene box (not read by zeltIntersectAnySO_32f) */
    const TriangleAccel* pAccel;     /* one record per triangle, in triangle order */
    const KDTreeNode* pRootNode;     /* KD-tree block from zeltKDTreeBuildAlloc */
} RayTraceContext;

/* KD-tree build modes (plain identifiers; nothing else selects a mode). */
#define KDTREE_MODE_SIMPLE 0x499D3DC2u  /* one leaf holding every triangle */
#define KDTREE_MODE_SAH    0x2D07705Bu  /* surface-area heuristic */

typedef struct KDTreeBuildParams {
    uint32_t mode;               /* KDTREE_MODE_SIMPLE or KDTREE_MODE_SAH */
    uint32_t maxDepth;           /* largest depth, at most 50; the root has depth 0 */
    float alpha;                 /* split weight in [0, 1]: 0 splits least, 1 most */
    uint32_t memLimitMB;         /* budget of the SAH build [MiB], at least 32 */
    const BoundBox* pClipBox;    /* optional box the triangles are clipped to (SAH), or null */
} KDTreeBuildParams;

/* ------------------------------------------------------------------------ */
/* Spherical-harmonic records                                               */
/* ------------------------------------------------------------------------ */

typedef uint32_t SHMethod;
enum {
    SH_METHOD_DIRECT = 0,        /* closed-form polynomials, bands 0 to 15, no tables */
    SH_METHOD_RECURRENCE = 1     /* three-term recurrences over the state's factor tables */
};

/* Header of a spherical-harmonic state block of the size zeltSHGetSize_32f
 * reports.  The factor pointers are absolute addresses inside the block: the
 * block must not be moved or copied after zeltSHInit_32f.  For the
 * recurrence, table A (T = (maxBand + 1)(maxBand + 2) / 2 floats) starts at
 * the header size rounded up to 16 bytes from the block's start and table B
 * at the next multiple of 16 bytes after table A; the rest is zero. */
typedef struct SHState {
    uint32_t maxBand;            /* largest band the evaluation and transforms accept */
    uint32_t method;             /* an SHMethod code */
    float* pFactorA;             /* factor table A inside the block (recurrence), or null */
    float* pFactorB;             /* factor table B inside the block (recurrence), or null */
} SHState;

/* ------------------------------------------------------------------------ */
/* Record layouts, per target                                               */
/* ------------------------------------------------------------------------ */

#define ZELT_OFFSETOF(type, field) offsetof(type, field)

ZELT_STATIC_ASSERT(sizeof(VolumeSize) == 12, "VolumeSize is three int32");
ZELT_STATIC_ASSERT(sizeof(Cuboid) == 24, "Cuboid is six int32");
ZELT_STATIC_ASSERT(sizeof(Point3D) == 12, "Point3D is three int32");
ZELT_STATIC_ASSERT(sizeof(ImageSize) == 8, "ImageSize is two int32");
ZELT_STATIC_ASSERT(sizeof(ImageRect) == 16, "ImageRect is four int32");
ZELT_STATIC_ASSERT(sizeof(AffineCoeffs3D) == 96, "AffineCoeffs3D is double[3][4]");
ZELT_STATIC_ASSERT(sizeof(AffineCoeffs2D) == 48, "AffineCoeffs2D is double[2][3]");
ZELT_STATIC_ASSERT(sizeof(TriangleAccel) == 40, "TriangleAccel is ten 32-bit words");
ZELT_STATIC_ASSERT(ZELT_OFFSETOF(TriangleAccel, e1v) == 36, "TriangleAccel word 9");
ZELT_STATIC_ASSERT(sizeof(BoundBox) == 24, "BoundBox is six float32");
ZELT_STATIC_ASSERT(sizeof(KDTreeNode) == 8, "KDTreeNode is two 32-bit words");
ZELT_STATIC_ASSERT(ZELT_OFFSETOF(KDTreeBuildParams, memLimitMB) == 12, "KDTreeBuildParams field 4");
ZELT_STATIC_ASSERT(ZELT_OFFSETOF(LibVersion, cpuCode) == 16, "LibVersion cpuCode");
#if defined(__i386__)
ZELT_STATIC_ASSERT(sizeof(LibVersion) == 32, "LibVersion on 32-bit x86");
ZELT_STATIC_ASSERT(ZELT_OFFSETOF(LibVersion, name) == 20, "LibVersion name on 32-bit x86");
ZELT_STATIC_ASSERT(sizeof(Planes3f) == 12, "Planes3f on 32-bit x86");
ZELT_STATIC_ASSERT(sizeof(Planes2f) == 8, "Planes2f on 32-bit x86");
ZELT_STATIC_ASSERT(sizeof(RayTraceContext) == 12, "RayTraceContext on 32-bit x86");
ZELT_STATIC_ASSERT(sizeof(KDTreeBuildParams) == 20, "KDTreeBuildParams on 32-bit x86");
ZELT_STATIC_ASSERT(ZELT_OFFSETOF(KDTreeBuildParams, pClipBox) == 16, "KDTreeBuildParams pClipBox on 32-bit x86");
ZELT_STATIC_ASSERT(sizeof(SHState) == 16, "SHState on 32-bit x86");
#elif defined(__x86_64__)
ZELT_STATIC_ASSERT(sizeof(LibVersion) == 48, "LibVersion on x86-64");
ZELT_STATIC_ASSERT(ZELT_OFFSETOF(LibVersion, name) == 24, "LibVersion name on x86-64");
ZELT_STATIC_ASSERT(sizeof(Planes3f) == 24, "Planes3f on x86-64");
ZELT_STATIC_ASSERT(sizeof(Planes2f) == 16, "Planes2f on x86-64");
ZELT_STATIC_ASSERT(sizeof(RayTraceContext) == 24, "RayTraceContext on x86-64");
ZELT_STATIC_ASSERT(sizeof(KDTreeBuildParams) == 24, "KDTreeBuildParams on x86-64");
ZELT_STATIC_ASSERT(ZELT_OFFSETOF(KDTreeBuildParams, pClipBox) == 16, "KDTreeBuildParams pClipBox on x86-64");
ZELT_STATIC_ASSERT(sizeof(SHState) == 24, "SHState on x86-64");
#endif

/* ======================================================================== */
/* Exports                                                                  */
/* ======================================================================== */

/* ---- Library frame ------------------------------------------------------ */

/* Returns the address of the library's constant version record (never null,
 * the same on every call).  The caller must neither modify nor release it. */
ZELT_API const LibVersion* ZELT_CALL zeltGetLibVersion(void);

/* ---- Masked per-ray vector primitives ----------------------------------- */

/* Per-ray arithmetic over blocks of len rays, each with an int32 mask word
 * (the triangle-index mask: 0 or more for a ray that hit, negative for an
 * inactive ray).  Every pointer is tested for null in argument order
 * (STATUS_NULL_POINTER, nothing touched); the plane pointers inside a
 * Planes3f are not tested and must each point to len floats.  len below 1
 * returns STATUS_OK and touches nothing.  No element at or beyond len is
 * read or written.  The caller owns every array.
 *
 * Complement masking (zeltDiv_32f_C1IM, zeltDot_32f_P3C1M,
 * zeltMul_32f_C1P3IM): the value stored for ray i is bits(result) AND NOT
 * bits(pMask[i]).  A mask word of 0 keeps the result; -1 stores +0.0; any
 * other word clears exactly its set bits in the result, so an active ray
 * whose word is a triangle index loses those low mantissa bits (under index
 * 5 the float just above 1.0 becomes 1.0), and 0x80000000 clears only the
 * sign.  zeltDot_32f_P3C1M and zeltMul_32f_C1P3IM store +0.0 in a block of
 * 8 rays from element 8k whose eight words are all negative, without
 * reading its sources; zeltDiv_32f_C1IM does so only in the one block of 8
 * that follows its blocks of 16.  The last len mod 8 rays are always
 * computed. */

/* pSrcDst[i] = pSrcDst[i] / pSrc[i] through the processor's reciprocal
 * estimate and one refinement step (within about two units in the last
 * place of the true quotient; the last bits follow the processor's
 * estimate), with complement masking.
 *   pSrc     divisors, len floats
 *   pMask    len mask words
 *   pSrcDst  dividends in, quotients out, len floats
 * A divisor of +0.0 or -0.0 gives an infinity with the sign of the quotient,
 * or the NaN 0x7FBFFFFF for a zero or NaN dividend.  A divisor whose
 * magnitude is below 2^-126 (denormal) or at least 2^125 (infinities too)
 * gives the correctly rounded quotient, and so does every element whose
 * operands are not NaN but whose refined quotient would not be finite: a
 * quotient beyond the float range is an infinity, and an infinite dividend
 * over a finite non-zero divisor gives an infinity with the sign of the
 * quotient.  Returns STATUS_WARN_EMPTY_OR_ZERO
 * when a zero divisor was met (results are written; the divisors of a block
 * of 8 stored as +0.0 do not count), else STATUS_OK. */
ZELT_API ZeltStatus ZELT_CALL zeltDiv_32f_C1IM(const float* pSrc, const int32_t* pMask, float* pSrcDst,
                                               int32_t len);

/* pDst[i] = (x0*y0 + x1*y1) + x2*y2 with x from pSrc1 and y from pSrc2
 * (element i of each plane), with complement masking.
 *   pSrc1, pSrc2  three planes of len floats each
 *   pMask         len mask words
 *   pDst          out: len floats
 * Returns STATUS_OK. */
ZELT_API ZeltStatus ZELT_CALL zeltDot_32f_P3C1M(const Planes3f* pSrc1, const Planes3f* pSrc2,
                                                const int32_t* pMask, float* pDst, int32_t len);

/* plane c [i] = plane c [i] * pSrc[i] for the three planes of pSrcDst, with
 * complement masking.
 *   pSrc     len factors
 *   pMask    len mask words
 *   pSrcDst  three planes of len floats, read and rewritten
 * Returns STATUS_OK. */
ZELT_API ZeltStatus ZELT_CALL zeltMul_32f_C1P3IM(const float* pSrc, const int32_t* pMask,
                                                 const Planes3f* pSrcDst, int32_t len);

/* Sign-tested masks (the four functions below): ray i is active when
 * pMask[i] >= 0.  zeltAddMulMul_32f_AC1P3IM, zeltDistAttenuationSO_32f_M and
 * zeltDotChangeNorm_32f_IM run a 4-lane kernel when len is a multiple of 4
 * and the arrays each names start on 16-byte boundaries, and otherwise a
 * general path that treats single elements up to the 32-byte boundary of a
 * reference array and then blocks of 16.  The paths may differ in the last
 * bits of a result, and in the cases each function names; the choice
 * depends on the addresses and len alone. */

/* pSrcDst[i] = (pSrcDst[i] * pSrc[i]) * 1.0 for an active ray, and
 * (pSrcDst[i] * pSrc[i]) * 0.0 for an inactive one (+0.0 or -0.0 by the
 * sign of the product, NaN when it is infinite or NaN).
 *   pSrc     len factors
 *   pMask    len mask words
 *   pSrcDst  len floats, read and rewritten
 * Returns STATUS_OK. */
ZELT_API ZeltStatus ZELT_CALL zeltMul_32f_C1IM(const float* pSrc, const int32_t* pMask, float* pSrcDst,
                                               int32_t len);

/* For an active ray and each plane c: plane c of pSrcDst [i] +=
 * pCoef[c] * (plane c of pSrc3)[i] * pSrc[i]; an inactive ray is left
 * unchanged, except that inside a block of 16 with an active ray an
 * inactive -0.0 becomes +0.0.  The 4-lane kernel (pSrc, pMask and the planes
 * of pSrcDst 16-byte aligned) multiplies (b * s) * k, the general path
 * (reference pSrc) (k * b) * s.
 *   pCoef    three factors, one per plane
 *   pSrc     len factors
 *   pSrc3    three planes of len floats
 *   pMask    len mask words
 *   pSrcDst  three planes of len accumulators, read and rewritten
 * Returns STATUS_OK. */
ZELT_API ZeltStatus ZELT_CALL zeltAddMulMul_32f_AC1P3IM(const float* pCoef, const float* pSrc,
                                                        const Planes3f* pSrc3, const int32_t* pMask,
                                                        const Planes3f* pSrcDst, int32_t len);

/* pDst[i] = the distance from the light at pOrigin to point i, or 1.0 when
 * it is below 1.0; 1.0 for an inactive ray.  Single elements of the general
 * path (reference pDst) and the 4-lane kernel (pDst, pMask and the planes
 * of pPoint 16-byte aligned) take the correctly rounded square root; blocks
 * of 16 refine the processor's reciprocal-square-root estimate once (within
 * a few units in the last place, and NaN for an infinite distance).  A NaN
 * coordinate gives NaN on the general path and 1.0 in the 4-lane kernel.
 *   pOrigin  light position x, y, z
 *   pPoint   three planes of len coordinates (x, y, z)
 *   pMask    len mask words
 *   pDst     out: len floats
 * Returns STATUS_OK. */
ZELT_API ZeltStatus ZELT_CALL zeltDistAttenuationSO_32f_M(const float* pOrigin, const Planes3f* pPoint,
                                                          const int32_t* pMask, float* pDst, int32_t len);

/* Turns normals against the ray direction.  For an active ray,
 * dot = (n0*d0 + n1*d1) + n2*d2; when dot > 0.0 the normal is negated in
 * place and -dot stored, otherwise the normal is left unchanged and dot
 * stored.  An inactive ray stores +0.0 and keeps its normal.  Every path
 * gives the same results (general-path reference: plane 2 of pNorm).
 *   pDir     three planes of len ray directions
 *   pMask    len mask words
 *   pNorm    three planes of len normals, read and rewritten
 *   pDot     out: len floats
 * Returns STATUS_OK. */
ZELT_API ZeltStatus ZELT_CALL zeltDotChangeNorm_32f_IM(const Planes3f* pDir, const int32_t* pMask,
                                                       const Planes3f* pNorm, float* pDot, int32_t len);

/* ---- Ray tracing: scene records ----------------------------------------- */

/* Stores in *pSize the byte size of one TriangleAccel record (40).
 * Returns STATUS_NULL_POINTER when pSize is null, else STATUS_OK. */
ZELT_API ZeltStatus ZELT_CALL zeltTriangleAccelGetSize(int32_t* pSize);

/* Fills the intersection records of triangles 0 .. numTrngl-1.
 *   pAccel       out: numTrngl records (numTrngl x 40 bytes), owned by the caller
 *   pVert        vertex array, three float32 (x, y, z) per vertex
 *   pTrnglIndex  four int32 per triangle: vertex numbers i0, i1, i2 (A, B, C)
 *                and a fourth word that is not read; the numbers are not
 *                checked and must be valid vertices
 *   numTrngl     number of triangles; below 1 writes nothing
 * A degenerate triangle gets an all-zero record.  Returns STATUS_NULL_POINTER
 * (pAccel, pVert, pTrnglIndex, in that order), else STATUS_OK. */
ZELT_API ZeltStatus ZELT_CALL zeltTriangleAccelInit(TriangleAccel* pAccel, const float* pVert,
                                                    const int32_t* pTrnglIndex, int32_t numTrngl);

/* Stores the box of vertices 0 .. numVert-1, widened on every side by
 * 0.0001 x the largest absolute bound (at least FLT_MIN).  NaN coordinates
 * are ignored.  numVert below 1 gives the empty box (every minimum above its
 * maximum).
 *   pVert   vertex array, three float32 per vertex
 *   numVert number of vertices
 *   pBound  out: the box, owned by the caller
 * Returns STATUS_NULL_POINTER (pVert, pBound, in that order), else STATUS_OK. */
ZELT_API ZeltStatus ZELT_CALL zeltSetBoundBox_32f(const float* pVert, int32_t numVert, BoundBox* pBound);

/* ---- Ray tracing: KD-tree ----------------------------------------------- */

/* Working memory of KDTREE_MODE_SAH beyond what it charges against
 * memLimitMB (not charged, all released before the call returns): the
 * sorted position lists carried from a node to its children, at most
 * ZELT_KDTREE_SAH_EXTRA_BYTES_PER_TRIANGLE bytes per triangle plus
 * ZELT_KDTREE_SAH_EXTRA_FIXED_BYTES; and when the core library allows
 * several threads and there are at least 4096 triangles, the subtrees left
 * to the threads, at most ZELT_KDTREE_SAH_THREAD_BYTES_PER_TRIANGLE bytes
 * per triangle plus ZELT_KDTREE_SAH_THREAD_FIXED_BYTES, and on each thread
 * (at most 64) ZELT_KDTREE_SAH_PER_THREAD_BYTES plus its share of the
 * tree's nodes and leaf lists (which a build on one thread keeps in its
 * charged chunks).  The charges, the statuses at every budget and the tree
 * do not depend on the number of threads.  When any of this memory cannot
 * be allocated the build returns STATUS_NO_MEMORY and leaves nothing
 * allocated. */
#define ZELT_KDTREE_SAH_EXTRA_BYTES_PER_TRIANGLE 204
#define ZELT_KDTREE_SAH_EXTRA_FIXED_BYTES 67108864
#define ZELT_KDTREE_SAH_THREAD_BYTES_PER_TRIANGLE 348
#define ZELT_KDTREE_SAH_THREAD_FIXED_BYTES 1441792
#define ZELT_KDTREE_SAH_PER_THREAD_BYTES 13631488

/* Builds a KD-tree over a triangle mesh as one block of 8-byte nodes and
 * index lists (relative offsets only, so the block may be moved).
 *   ppTree       receives the block address; the caller owns the block and
 *                releases it with zeltKDTreeFree
 *   pVert        vertices, three float32 (x, y, z) each
 *   pTrnglIndex  triangles, four int32 each: i0, i1, i2 and an unread word
 *   numVert      number of vertices (>= 0)
 *   numTrngl     number of triangles (>= 0)
 *   pSizeBytes   receives the block size [bytes]
 *   pParams      build parameters (mode KDTREE_MODE_SIMPLE or KDTREE_MODE_SAH)
 * Returns STATUS_OK with both outputs written, or STATUS_NULL_POINTER,
 * STATUS_BAD_SIZE, STATUS_BAD_PARAMETER, STATUS_BAD_MODE, STATUS_NO_MEMORY or
 * a build status with neither output written. */
ZELT_API ZeltStatus ZELT_CALL zeltKDTreeBuildAlloc(KDTreeNode** ppTree, const float* pVert,
                                                  const int32_t* pTrnglIndex, int32_t numVert,
                                                  int32_t numTrngl, int32_t* pSizeBytes,
                                                  const KDTreeBuildParams* pParams);

/* Releases a block from zeltKDTreeBuildAlloc; null is a no-op.  No result. */
ZELT_API void ZELT_CALL zeltKDTreeFree(KDTreeNode* pTree);

/* ---- Ray tracing: intersection queries ---------------------------------- */

/* Two paths answer each query.  A block whose width and height are multiples
 * of 4 and whose per-ray arrays (each plane included; not the shared origin)
 * are all 16-byte aligned is traced in SIMD packets over 4 x 4 tiles; any
 * other block ray by ray.  The tile paths form t, u and v from the
 * processor's reciprocal estimate refined by one Newton step (from a
 * magnitude of 2^60 on, the exact quotient, so that directions of any finite
 * size are traced alike), which can fall an ulp short of the exact quotient:
 * a hit whose exact t equals pDist (zeltIntersectAnySO_32f: a blocker at the
 * segment end t = 1) may be taken there, while the per-ray path never takes
 * it; t, u and v may differ between the paths in the last bits. */

/* Nearest hit of every ray of a width x height block, all rays from one
 * origin.  Ray (c, r) is element r * width + c of every per-ray array.
 *   pOrigin   the shared origin, three float32
 *   pDir      ray directions, one element per ray (not normalised; t counts
 *             direction lengths)
 *   pDist     in: largest distance t per ray; out: t of the hit (hits only)
 *   pHit      out: barycentric u (weight of i0) and v (weight of i1) of the hit
 *             (hits only)
 *   pTrngl    out: index of the hit triangle, or -1
 *   pContext  scene box, intersection records and KD-tree, only read
 *   width, height  block size [rays]; below 1 writes nothing
 * Returns STATUS_NULL_POINTER (arguments in order, then pBound, pAccel,
 * pRootNode of the context), else STATUS_OK.  The caller owns every array. */
ZELT_API ZeltStatus ZELT_CALL zeltIntersectEyeSO_32f(const float* pOrigin, const Planes3f* pDir, float* pDist,
                                                    const Planes2f* pHit, int32_t* pTrngl,
                                                    const RayTraceContext* pContext, int32_t width,
                                                    int32_t height);

/* As zeltIntersectEyeSO_32f with one origin per ray (pOrigin: three planes,
 * one element per ray).  Grazing hits (|den| < 1.1920929e-6) and hits within
 * 1e-5 of pDist are not accepted. */
ZELT_API ZeltStatus ZELT_CALL zeltIntersectMO_32f(const Planes3f* pOrigin, const Planes3f* pDir, float* pDist,
                                                 const Planes2f* pHit, int32_t* pTrngl,
                                                 const RayTraceContext* pContext, int32_t width, int32_t height);

/* Shadow test: for every active ray (pMask >= 0), whether a triangle lies at
 * 0 < t < 1 from the shared origin along the direction.
 *   pOrigin   the shared origin (the light), three float32
 *   pDir      ray directions (end point minus origin)
 *   pTrngl    out: index of the blocking triangle, or -1 (every ray)
 *   pMask     in: activity (< 0 inactive); out: -1 for blocked rays
 *   width, height  block size [rays]; below 1 writes nothing
 *   pContext  intersection records and KD-tree (pBound is not read)
 * Returns STATUS_NULL_POINTER (arguments in order, then pAccel, pRootNode),
 * else STATUS_OK. */
ZELT_API ZeltStatus ZELT_CALL zeltIntersectAnySO_32f(const float* pOrigin, const Planes3f* pDir, int32_t* pTrngl,
                                                    int32_t* pMask, int32_t width, int32_t height,
                                                    const RayTraceContext* pContext);

/* Up to numLayers successive hits along each ray from one origin.  Every
 * output holds numLayers blocks of width x height elements, layer L at
 * elements L * width * height onwards.
 *   pDist     in: layer 0 holds the largest distance per ray; out: the
 *             distance of each layer's hit from pOrigin
 *   pHit      out: barycentric u and v of each layer's hit
 *   pTrngl    out: index of each layer's hit; -1 in layers without a hit
 *   numLayers number of layers; below 1 writes nothing
 * After a ray's last hit, the next layer holds pTrngl = -1 and pDist =
 * FLT_MAX; later layers keep their distance and barycentric entries.  Other
 * arguments and the result as zeltIntersectEyeSO_32f. */
ZELT_API ZeltStatus ZELT_CALL zeltIntersectMultipleSO_32f(const float* pOrigin, const Planes3f* pDir,
                                                         float* pDist, const Planes2f* pHit, int32_t* pTrngl,
                                                         int32_t width, int32_t height, int32_t numLayers,
                                                         const RayTraceContext* pContext);

/* ---- Ray tracing: ray generation, hit points, normals ------------------- */

/* Eye-ray directions of one block of the image plane (not normalised).
 *   pCornerDir  direction through image element (0, 0), three float32
 *   pStepW      direction change from one image column to the next
 *   pStepH      direction change from one image row to the next
 *   blockX, blockY, blockWidth, blockHeight  the block starts at image column
 *               blockX * blockWidth and row blockY * blockHeight
 *   pDir        out: width x height directions, ray (c, r) at r * width + c
 *   width, height  rays written per row and rows; below 1 writes nothing
 * Row bases are running sums of pStepH.  Returns STATUS_NULL_POINTER
 * (pCornerDir, pStepW, pStepH, pDir), else STATUS_OK. */
ZELT_API ZeltStatus ZELT_CALL zeltCastEye_32f(const float* pCornerDir, const float* pStepW, const float* pStepH,
                                              int32_t blockX, int32_t blockY, int32_t blockWidth,
                                              int32_t blockHeight, const Planes3f* pDir, int32_t width,
                                              int32_t height);

/* Reflects each active ray's direction d about its normal n (not
 * normalised): r = d - 2 (d . n) n.  Rays with pMask < 0 get (+0, +0, +0).
 * The dot product is summed x + y first, then z, when len is a multiple of 4,
 * and y + z first, then x, otherwise.  pReflect may equal pIncident.
 *   len  rays; below 1 writes nothing
 * Returns STATUS_NULL_POINTER (pIncident, pMask, pNorm, pReflect), else
 * STATUS_OK. */
ZELT_API ZeltStatus ZELT_CALL zeltCastReflectionRay_32f(const Planes3f* pIncident, const int32_t* pMask,
                                                        const Planes3f* pNorm, const Planes3f* pReflect,
                                                        int32_t len);

/* Shadow rays from the light pOrigin to the hit points P with normals n.
 * With s = P - L and c = s . n (taken as 0 when |c| < pi/1800), a ray is lit
 * when pMask >= 0 and pDotRay * c > 0: then pDotLight = |c|, pShadowDir = s
 * and the mask is kept.  Otherwise pDotLight = 0, pShadowDir = (0, 0, 0)
 * and the mask becomes -1, except that in the last len mod 8 rays an already
 * negative mask keeps its value.
 *   pDotRay  per ray, its sign tells the viewer's side of the surface
 *   pMask    in and out, one int32 per ray
 *   len      rays; below 1 writes nothing
 * Returns STATUS_NULL_POINTER (pOrigin, pDotRay, pNorm, pHitPoint, pMask,
 * pShadowDir, pDotLight), else STATUS_OK. */
ZELT_API ZeltStatus ZELT_CALL zeltCastShadowSO_32f(const float* pOrigin, const float* pDotRay,
                                                   const Planes3f* pNorm, const Planes3f* pHitPoint,
                                                   int32_t* pMask, float* pDotLight,
                                                   const Planes3f* pShadowDir, int32_t len);

/* Hit points of rays from one origin: ((dir * dist) * eps) + origin per
 * component for rays with pMask >= 0, (+0, +0, +0) for the others.
 *   pOrigin   the shared origin, three float32
 *   pDir      ray directions;  pDist  ray parameter t of each hit (not read
 *             for masked rays)
 *   pHitPoint out, one element per ray;  len  rays, below 1 writes nothing
 *   eps       factor on the distance (just below 1: in front of the surface)
 * Returns STATUS_NULL_POINTER (pDist, pMask, pDir, pHitPoint, pOrigin), else
 * STATUS_OK. */
ZELT_API ZeltStatus ZELT_CALL zeltHitPoint3DEpsS0_32f_M(const float* pOrigin, const Planes3f* pDir,
                                                        const float* pDist, const int32_t* pMask,
                                                        const Planes3f* pHitPoint, int32_t len, float eps);

/* As zeltHitPoint3DEpsS0_32f_M with one origin per ray (pOrigin: three
 * planes, one element per ray). */
ZELT_API ZeltStatus ZELT_CALL zeltHitPoint3DEpsM0_32f_M(const Planes3f* pOrigin, const Planes3f* pDir,
                                                        const float* pDist, const int32_t* pMask,
                                                        const Planes3f* pHitPoint, int32_t len, float eps);

/* Unit normal of every triangle, in double precision, rounded once to
 * float32; (+0, +0, +0) when the squared length of (A - C) x (B - C) is below
 * DBL_EPSILON.  Runs in parallel with the core library's thread count.
 *   pVert        vertex array, three float32 per vertex
 *   pTrnglIndex  four int32 per triangle (i0, i1, i2, unused)
 *   pTrnglNorm   out: three float32 per triangle
 *   numTrngl     triangles; below 1 writes nothing
 * Returns STATUS_NULL_POINTER (pVert, pTrnglIndex, pTrnglNorm), else
 * STATUS_OK. */
ZELT_API ZeltStatus ZELT_CALL zeltTriangleNormal_32f(const float* pVert, const int32_t* pTrnglIndex,
                                                     float* pTrnglNorm, int32_t numTrngl);

/* Flat shading: each ray with pTrngl >= 0 gets the normal of that triangle
 * from pTrnglNorm (three float32 per triangle, copied bit for bit); rays
 * with pTrngl < 0 get (+0, +0, +0).
 *   len  rays; below 1 writes nothing
 * Returns STATUS_NULL_POINTER (pTrnglNorm, pTrngl, pNorm), else STATUS_OK. */
ZELT_API ZeltStatus ZELT_CALL zeltSurfFlatNormal_32f(const float* pTrnglNorm, const int32_t* pTrngl,
                                                     const Planes3f* pNorm, int32_t len);

/* Smooth shading: each ray with pTrngl = t >= 0 gets the normalised blend
 * u N0 + v N1 + (1 - u - v) N2 of the vertex normals numbered
 * pNormIndex[t * normIndexStride + 0, 1, 2], with u, v from pHit; rays with
 * pTrngl < 0 get (+0, +0, +0).  When len is a multiple of 4 and every array
 * and plane is 16-byte aligned, the normalisation uses the processor's
 * reciprocal-square-root estimate with one Newton step (results may differ
 * in the last bits from the other path, and blends of squared length at most
 * FLT_EPSILON give signed zeros); otherwise a square root and divisions
 * (blends of squared length below FLT_EPSILON give +0).
 *   pVertNorm        three float32 per normal
 *   normIndexStride  int32 elements from one triangle's normal numbers to the
 *                    next (4 lets the triangle index array serve)
 *   len              rays; below 1 writes nothing
 * Returns STATUS_NULL_POINTER (pVertNorm, pNormIndex, pTrngl, pHit, pNorm),
 * else STATUS_OK. */
ZELT_API ZeltStatus ZELT_CALL zeltSurfSmoothNormal_32f(const float* pVertNorm, const int32_t* pNormIndex,
                                                       const int32_t* pTrngl, const Planes2f* pHit,
                                                       const Planes3f* pNorm, int32_t len,
                                                       int32_t normIndexStride);

/* ---- Spherical harmonics ------------------------------------------------ */

/* Directions are three float32 arrays pX, pY, pZ of len elements, meant to
 * be unit vectors (used as given, not normalised).  The basis of bands 0 to
 * band holds K = (band + 1)^2 values, the value of band l and order m
 * (-l <= m <= l) at index l*l + l + m: real spherical harmonics with the
 * Condon-Shortley sign, negative orders the sine-type functions. */

/* Size of a state block.
 *   maxBand  largest band the state will serve (at most 15 for
 *            SH_METHOD_DIRECT)
 *   method   SH_METHOD_DIRECT or SH_METHOD_RECURRENCE
 *   pSize    receives the size [bytes]
 * Returns STATUS_NULL_POINTER, STATUS_BAD_SIZE (direct method above band 15,
 * or a size beyond the int32 range: recurrence maxBand above 23168) or
 * STATUS_OUT_OF_RANGE (unknown method); nothing is written then. */
ZELT_API ZeltStatus ZELT_CALL zeltSHGetSize_32f(uint32_t maxBand, SHMethod method, int32_t* pSize);

/* Initialises a state block of at least the size zeltSHGetSize_32f reports
 * (any start address): clears it and, for the recurrence, fills its factor
 * tables.  The caller owns the block; it must not be moved or copied
 * afterwards.  Statuses as for zeltSHGetSize_32f (pState null:
 * STATUS_NULL_POINTER); nothing is written on failure. */
ZELT_API ZeltStatus ZELT_CALL zeltSHInit_32f(SHState* pState, uint32_t maxBand, SHMethod method);

/* Evaluates the basis of bands 0 to band for each direction.
 *   pDst    len * K float32, direction i from index i * K
 *   band    at most the state's maxBand and at most 15
 *   pState  an initialised state (read only)
 * Returns STATUS_NULL_POINTER, STATUS_BAD_SIZE (len 0) or STATUS_OUT_OF_RANGE
 * (band too large, unknown method); len below 0 gives STATUS_OK with
 * nothing written. */
ZELT_API ZeltStatus ZELT_CALL zeltSH_32f(const float* pX, const float* pY, const float* pZ, int32_t len,
                                         float* pDst, uint32_t band, const SHState* pState);

/* Evaluates the 2 band + 1 values of one band (at most 15) for each direction
 * in closed form, without a state; direction i from index i * (2 band + 1)
 * of pDst, orders -band to band.  Returns STATUS_NULL_POINTER, then
 * STATUS_OUT_OF_RANGE (band above 15), then STATUS_BAD_SIZE (len 0); len
 * below 0 gives STATUS_OK with nothing written. */
ZELT_API ZeltStatus ZELT_CALL zeltSHBand_32f(const float* pX, const float* pY, const float* pZ, int32_t len,
                                             float* pDst, uint32_t band);

/* Forward transforms: add, for every direction in order, sample times basis
 * into the K coefficients of each channel (no weighting, no clearing: the
 * caller clears or accumulates).
 *   pSrc           C1I: len samples; C3P3I: 3 * len interleaved samples;
 *                  P3I: three planes of len samples
 *   pSrcDstCoeffs  C1I: K coefficients; C3P3I, P3I: three planes of K
 *                  coefficients (read and updated)
 *   band           at most the state's maxBand and at most 15
 * Returns STATUS_NULL_POINTER (also for a null plane), STATUS_BAD_SIZE
 * (len 0) or STATUS_OUT_OF_RANGE (band too large, or a state whose method is
 * unknown); len below 0 gives STATUS_OK.  Nothing is written on failure. */
ZELT_API ZeltStatus ZELT_CALL zeltSHTFwd_32f_C1I(const float* pX, const float* pY, const float* pZ,
                                                 const float* pSrc, int32_t len, float* pSrcDstCoeffs,
                                                 uint32_t band, const SHState* pState);
ZELT_API ZeltStatus ZELT_CALL zeltSHTFwd_32f_C3P3I(const float* pX, const float* pY, const float* pZ,
                                                   const float* pSrc, int32_t len, const Planes3f* pSrcDstCoeffs,
                                                   uint32_t band, const SHState* pState);
ZELT_API ZeltStatus ZELT_CALL zeltSHTFwd_32f_P3I(const float* pX, const float* pY, const float* pZ,
                                                 const Planes3f* pSrc, int32_t len, const Planes3f* pSrcDstCoeffs,
                                                 uint32_t band, const SHState* pState);

/* Inverse transforms: each output value is the float32 dot product of the
 * direction's basis with the K coefficients of its channel (the last bits
 * depend on the coefficients' address modulo 16).  Outputs are overwritten,
 * never read.
 *   pCoeffs  C1: K coefficients; P3, P3C3: three planes of K coefficients
 *   pDst     C1: len values; P3: three planes of len values; P3C3: 3 * len
 *            interleaved values
 * Statuses as for the forward transforms. */
ZELT_API ZeltStatus ZELT_CALL zeltSHTInv_32f_C1(const float* pCoeffs, uint32_t band, const float* pX,
                                                const float* pY, const float* pZ, float* pDst, int32_t len,
                                                const SHState* pState);
ZELT_API ZeltStatus ZELT_CALL zeltSHTInv_32f_P3(const Planes3f* pCoeffs, uint32_t band, const float* pX,
                                                const float* pY, const float* pZ, const Planes3f* pDst,
                                                int32_t len, const SHState* pState);
ZELT_API ZeltStatus ZELT_CALL zeltSHTInv_32f_P3C3(const Planes3f* pCoeffs, uint32_t band, const float* pX,
                                                  const float* pY, const float* pZ, float* pDst, int32_t len,
                                                  const SHState* pState);

/* ---- Volume resize ------------------------------------------------------ */

/* Resize of a box region of a volume: along each axis a source position u
 * (voxel i covers [i, i+1)) maps to u * factor + shift in the destination.
 * The function writes every voxel of the destination box (the image of the
 * clipped srcVoi, rounded to whole voxels and cut to dstVoi) and no other.
 * Arguments shared by the six functions:
 *   pSrc          planar forms: array of srcVolume.depth read-only plane
 *                 pointers; contiguous forms: source voxel (0, 0, 0)
 *   srcVolume     size of the whole source volume [voxels]; interpolation
 *                 may read any of its voxels, also outside srcVoi
 *   srcStep       bytes from one source row to the next (any sign)
 *   srcPlaneStep  contiguous forms: bytes from one source plane to the next
 *   srcVoi        source region that is resized [voxels]
 *   pDst          planar forms: array of destination plane pointers;
 *                 contiguous forms: destination voxel (0, 0, 0)
 *   dstStep, dstPlaneStep  the same for the destination [bytes]
 *   dstVoi        destination region that may be written [voxels]
 *   xFactor..zFactor  scale factors, finite and above 0
 *   xShift..zShift    shifts [destination voxels], added after scaling
 *   interpolation INTERP_NEAREST, INTERP_LINEAR or one of the cubic codes
 *   pBuffer       work buffer of at least the size zeltResizeGetBufSize
 *                 reports for srcVoi, dstVoi and interpolation; any alignment
 * Steps that are not whole elements are rounded towards minus infinity.
 * Volumes and planes may start at any byte address (elements need not lie on
 * a multiple of their size).
 * Returns STATUS_OK, or the first failure in this order: STATUS_NULL_POINTER
 * (pSrc, pDst, pBuffer), STATUS_BAD_SIZE, STATUS_BAD_SCALE_FACTOR,
 * STATUS_BAD_INTERPOLATION, then STATUS_BAD_SIZE for a dstVoi whose work
 * buffer exceeds the int32 range (one slice; for zeltResize_32f_C1V going
 * parallel, the slices of all threads), which zeltResizeGetBufSize refuses
 * too; or a warning with nothing written:
 * STATUS_WARN_REGION_OUTSIDE_VOLUME (srcVoi's origin outside the volume),
 * STATUS_WARN_EMPTY_OR_ZERO (empty destination box).  The caller owns every
 * array, volume and the work buffer.  zeltResize_32f_C1V may run on several
 * threads. */
ZELT_API ZeltStatus ZELT_CALL zeltResize_8u_C1PV(const uint8_t* const* pSrc, VolumeSize srcVolume, int32_t srcStep,
                                                 Cuboid srcVoi, uint8_t* const* pDst, int32_t dstStep, Cuboid dstVoi,
                                                 double xFactor, double yFactor, double zFactor, double xShift,
                                                 double yShift, double zShift, int32_t interpolation,
                                                 uint8_t* pBuffer);
ZELT_API ZeltStatus ZELT_CALL zeltResize_16u_C1PV(const uint16_t* const* pSrc, VolumeSize srcVolume, int32_t srcStep,
                                                  Cuboid srcVoi, uint16_t* const* pDst, int32_t dstStep,
                                                  Cuboid dstVoi, double xFactor, double yFactor, double zFactor,
                                                  double xShift, double yShift, double zShift, int32_t interpolation,
                                                  uint8_t* pBuffer);
ZELT_API ZeltStatus ZELT_CALL zeltResize_32f_C1PV(const float* const* pSrc, VolumeSize srcVolume, int32_t srcStep,
                                                  Cuboid srcVoi, float* const* pDst, int32_t dstStep, Cuboid dstVoi,
                                                  double xFactor, double yFactor, double zFactor, double xShift,
                                                  double yShift, double zShift, int32_t interpolation,
                                                  uint8_t* pBuffer);
ZELT_API ZeltStatus ZELT_CALL zeltResize_8u_C1V(const uint8_t* pSrc, VolumeSize srcVolume, int32_t srcStep,
                                                int32_t srcPlaneStep, Cuboid srcVoi, uint8_t* pDst, int32_t dstStep,
                                                int32_t dstPlaneStep, Cuboid dstVoi, double xFactor, double yFactor,
                                                double zFactor, double xShift, double yShift, double zShift,
                                                int32_t interpolation, uint8_t* pBuffer);
ZELT_API ZeltStatus ZELT_CALL zeltResize_16u_C1V(const uint16_t* pSrc, VolumeSize srcVolume, int32_t srcStep,
                                                 int32_t srcPlaneStep, Cuboid srcVoi, uint16_t* pDst, int32_t dstStep,
                                                 int32_t dstPlaneStep, Cuboid dstVoi, double xFactor, double yFactor,
                                                 double zFactor, double xShift, double yShift, double zShift,
                                                 int32_t interpolation, uint8_t* pBuffer);
/* zeltResize_32f_C1V: a box of at least 16 voxels along every axis is split
 * into runs of destination planes, one per thread of the core library's
 * thread count, each resized in its own slice of pBuffer; query the buffer
 * under the same thread count.  The result does not depend on the number of
 * threads. */
ZELT_API ZeltStatus ZELT_CALL zeltResize_32f_C1V(const float* pSrc, VolumeSize srcVolume, int32_t srcStep,
                                                 int32_t srcPlaneStep, Cuboid srcVoi, float* pDst, int32_t dstStep,
                                                 int32_t dstPlaneStep, Cuboid dstVoi, double xFactor, double yFactor,
                                                 double zFactor, double xShift, double yShift, double zShift,
                                                 int32_t interpolation, uint8_t* pBuffer);

/* Work-buffer size of a resize into dstVoi with the given interpolation:
 * *pSize receives the bytes (one slice per thread the library may use).
 *   srcVoi       source region (only checked), dstVoi destination region
 *   numChannels  must be 1
 * Returns STATUS_OK, or STATUS_NULL_POINTER, STATUS_BAD_SIZE (a bad region,
 * or a size beyond the int32 range), STATUS_BAD_CHANNEL_COUNT,
 * STATUS_BAD_INTERPOLATION, in this order; *pSize is written only on
 * success.  The thread count must be the same at query and resize time. */
ZELT_API ZeltStatus ZELT_CALL zeltResizeGetBufSize(Cuboid srcVoi, Cuboid dstVoi, int32_t numChannels,
                                                   int32_t interpolation, int32_t* pSize);

/* Destination box of a resize of srcVoi with the given factors and shifts,
 * bounded below by 0 (no source volume, no destination region): written to
 * *pDstCuboid (owned by the caller).  Returns STATUS_OK, or
 * STATUS_NULL_POINTER, STATUS_BAD_SIZE, STATUS_BAD_SCALE_FACTOR,
 * STATUS_BAD_INTERPOLATION in this order, or STATUS_WARN_EMPTY_OR_ZERO for an
 * empty box; *pDstCuboid is written only on success. */
ZELT_API ZeltStatus ZELT_CALL zeltGetResizeCuboid(Cuboid srcVoi, Cuboid* pDstCuboid, double xFactor, double yFactor,
                                                  double zFactor, double xShift, double yShift, double zShift,
                                                  int32_t interpolation);

/* ---- Volume affine warp and remap --------------------------------------- */

/* Remap of a planar volume through three coordinate maps: destination voxel
 * (x, y, z) takes the source value at the point (sx, sy, sz) read from
 * element x of row y of plane z of pxMap, pyMap and pzMap (absolute source
 * positions in voxels, voxel centres at integers), when that point lies inside
 * the source region clipped to the volume; otherwise the voxel keeps its value.
 * Every voxel of dstVolume is visited.
 *   pSrc          srcVolume.depth read-only source plane pointers
 *   srcVolume     size of the whole source volume [voxels]
 *   srcStep       bytes from one source row to the next (any sign)
 *   srcVoi        source region samples are taken from; its far sides are
 *                 cut back to the volume
 *   pxMap, pyMap, pzMap  dstVolume.depth plane pointers each (float32)
 *   mapStep       bytes from one map row to the next, all three maps
 *   pDst          dstVolume.depth destination plane pointers
 *   dstStep       bytes from one destination row to the next
 *   interpolation INTERP_NEAREST (ties to even), INTERP_LINEAR or a cubic code;
 *                 the code is lowered to INTERP_LINEAR for a volume narrower
 *                 than 4 voxels and to INTERP_NEAREST for one narrower than 2.
 *                 The cubic codes weigh 4 x 4 x 4 voxels through tables of
 *                 their kernels sampled at every 1/100 of a voxel.
 * A point with a NaN coordinate is outside for INTERP_NEAREST and
 * INTERP_LINEAR; the cubic codes take it in and store 0.  Returns STATUS_OK, or the first
 * failure in this order, nothing written: STATUS_NULL_POINTER (pSrc, pDst,
 * pxMap, pyMap, pzMap), STATUS_BAD_SIZE, STATUS_BAD_INTERPOLATION; a source
 * of depth 1 goes to the single-plane remap engine with plane 0 of the
 * source, the x and y maps and the destination, and returns its status (it
 * also refuses a zero srcStep or mapStep with STATUS_BAD_STEP, the codes 5
 * and 7 with STATUS_BAD_INTERPOLATION, and gives
 * STATUS_WARN_REGION_OUTSIDE_IMAGE for an origin outside the plane; there
 * the codes 1, 2, 4 and 6 interpolate); otherwise STATUS_WARN_REGION_OUTSIDE_VOLUME when the
 * region's origin lies outside the volume.  Destinations of at least 16
 * voxels on every axis are split over the library's threads by planes; the
 * result does not depend on the number of threads. */
ZELT_API ZeltStatus ZELT_CALL zeltRemap_8u_C1PV(const uint8_t* const* pSrc, VolumeSize srcVolume, int32_t srcStep,
                                                Cuboid srcVoi, const float* const* pxMap, const float* const* pyMap,
                                                const float* const* pzMap, int32_t mapStep, uint8_t* const* pDst,
                                                int32_t dstStep, VolumeSize dstVolume, int32_t interpolation);
ZELT_API ZeltStatus ZELT_CALL zeltRemap_16u_C1PV(const uint16_t* const* pSrc, VolumeSize srcVolume, int32_t srcStep,
                                                 Cuboid srcVoi, const float* const* pxMap, const float* const* pyMap,
                                                 const float* const* pzMap, int32_t mapStep, uint16_t* const* pDst,
                                                 int32_t dstStep, VolumeSize dstVolume, int32_t interpolation);
ZELT_API ZeltStatus ZELT_CALL zeltRemap_32f_C1PV(const float* const* pSrc, VolumeSize srcVolume, int32_t srcStep,
                                                 Cuboid srcVoi, const float* const* pxMap, const float* const* pyMap,
                                                 const float* const* pzMap, int32_t mapStep, float* const* pDst,
                                                 int32_t dstStep, VolumeSize dstVolume, int32_t interpolation);

/* Affine warp of a planar volume: every voxel (x, y, z) of dstVoi is mapped
 * back through the inverse of the source-to-destination matrix and, when the
 * point lies inside the source region clipped to the volume, receives the
 * value interpolated there; other voxels keep their values.  The destination
 * is neither sized nor clipped: pDst needs an entry for every plane of dstVoi.
 *   pSrc, srcVolume, srcStep, srcVoi  as for the remap
 *   pDst, dstStep  destination plane pointers (absolute z), row step [bytes]
 *   dstVoi        destination region to fill
 *   pCoeffs       12 doubles, an AffineCoeffs3D (source to destination)
 *   interpolation as for the remap
 *   pBuffer       never read; may be null (zeltWarpAffineGetBufSize gives 0)
 * Returns STATUS_OK, or the first failure in this order, nothing written:
 * STATUS_NULL_POINTER (pSrc, pDst, pCoeffs), STATUS_BAD_SIZE,
 * STATUS_BAD_COEFFICIENTS (the matrix screen: the three diagonal elements
 * all negligible, or rows 1 and 2 degenerate), STATUS_BAD_INTERPOLATION; a
 * source of depth 1 goes to the single-plane warp engine with plane 0 of both
 * volumes and the 2x3 matrix of the first two rows without their z column
 * (x' = c0 x + c1 y + c3, y' = c4 x + c5 y + c7), and returns its status (it
 * refuses the codes 5 and 7, and for now 4 and 6 on sources of at least 4
 * x 4 pixels, whose single-plane rows are not built yet, with
 * STATUS_BAD_INTERPOLATION, gives
 * STATUS_NO_MEMORY when its working memory cannot be had and
 * STATUS_WARN_REGION_OUTSIDE_IMAGE or STATUS_WARN_NO_OVERLAP as warnings);
 * otherwise STATUS_WARN_REGION_OUTSIDE_VOLUME, and
 * STATUS_BAD_COEFFICIENTS when the determinant lies in (-1e-10, 1e-10) or a
 * coefficient or inverse element is not finite.  Destination regions of at
 * least 16 voxels on every axis are split over the library's threads by
 * planes; each thread starts from a point computed for its own first plane,
 * so the last bits of a point may differ between thread counts unless the
 * inverse is exact in double. */
ZELT_API ZeltStatus ZELT_CALL zeltWarpAffine_8u_C1PV(const uint8_t* const* pSrc, VolumeSize srcVolume,
                                                     int32_t srcStep, Cuboid srcVoi, uint8_t* const* pDst,
                                                     int32_t dstStep, Cuboid dstVoi, const double* pCoeffs,
                                                     int32_t interpolation, uint8_t* pBuffer);
ZELT_API ZeltStatus ZELT_CALL zeltWarpAffine_16u_C1PV(const uint16_t* const* pSrc, VolumeSize srcVolume,
                                                      int32_t srcStep, Cuboid srcVoi, uint16_t* const* pDst,
                                                      int32_t dstStep, Cuboid dstVoi, const double* pCoeffs,
                                                      int32_t interpolation, uint8_t* pBuffer);
ZELT_API ZeltStatus ZELT_CALL zeltWarpAffine_32f_C1PV(const float* const* pSrc, VolumeSize srcVolume,
                                                      int32_t srcStep, Cuboid srcVoi, float* const* pDst,
                                                      int32_t dstStep, Cuboid dstVoi, const double* pCoeffs,
                                                      int32_t interpolation, uint8_t* pBuffer);

/* Work-buffer size of the volume warp: writes 0 to *pSize.  Returns STATUS_OK,
 * or STATUS_NULL_POINTER, STATUS_BAD_SIZE (a negative origin or an extent
 * below 1 in srcVoi or dstVoi), STATUS_BAD_CHANNEL_COUNT (numChannels not 1),
 * STATUS_BAD_INTERPOLATION, in this order; *pSize is written only on
 * success. */
ZELT_API ZeltStatus ZELT_CALL zeltWarpAffineGetBufSize(Cuboid srcVoi, Cuboid dstVoi, int32_t numChannels,
                                                       int32_t interpolation, int32_t* pSize);

/* ---- Volume filter ------------------------------------------------------ */

/* 3-D convolution of a planar int16 volume with an int32 kernel:
 *   dst(x, y, z) = round(sum over i, j, k of K(i, j, k) *
 *                  src(x + ax - i, y + ay - j, z + az - k) / divisor),
 * saturated to int16 (ties to even; see below for the width of the sums).
 *   pSrc          array of source plane pointers; entries before 0 and from
 *                 d on, and rows and columns around each plane, are read as
 *                 margins wherever the kernel reaches (no border handling)
 *   srcStep       bytes from one source row to the next (any sign; odd steps
 *                 are rounded down to whole elements)
 *   pDst, dstStep the d destination planes and their row step [bytes]
 *   dstVolume     w, h, d of the destination; every voxel is written
 *   pKernel       kw * kh * kd coefficients, x fastest:
 *                 K(i, j, k) = pKernel[(k * kh + j) * kw + i]
 *   kernelVolume  kw, kh, kd; anchor (ax, ay, az): the kernel element over
 *                 the destination voxel (may lie outside the kernel)
 *   divisor       any value but 0; a power of two divides by a rounding
 *                 shift, any other value but 1 through its single-precision
 *                 reciprocal (or an exact division on the 64-bit path)
 *   pBuffer       work buffer of the size zeltFilterGetBufSize reports for
 *                 the same sizes under the same thread count
 * The sums are exact: 32-bit ones for 3x3x3, 5x5x5 and kernels of at least
 * 3 along every axis at w >= 16 with coefficients in [-32767, 32766] whose
 * magnitudes add up to at most 65535, 64-bit ones otherwise; except that
 * 3x3x3 and 5x5x5 kernels with a coefficient outside that range or a sum
 * above 98301, or at w < 16, add exact row sums in single precision.
 * Returns STATUS_OK, or the first failure in this order, with nothing
 * written: STATUS_NULL_POINTER (pSrc, pDst, pKernel, then pBuffer),
 * STATUS_BAD_SIZE (a size below 1, divisor 0, a buffer size beyond the
 * int32 range).  Volumes of at least 16 along every axis run on the core
 * library's thread count, one slab of planes and buffer slice per thread. */
ZELT_API ZeltStatus ZELT_CALL zeltFilter_16s_C1PV(const int16_t* const* pSrc, int32_t srcStep, int16_t* const* pDst,
                                                  int32_t dstStep, VolumeSize dstVolume, const int32_t* pKernel,
                                                  VolumeSize kernelVolume, Point3D anchor, int32_t divisor,
                                                  uint8_t* pBuffer);

/* Work-buffer size of zeltFilter_16s_C1PV: *pSize receives the bytes (one
 * slice per thread the library may use).  numChannels must be 1.  Returns
 * STATUS_OK, or STATUS_NULL_POINTER, STATUS_BAD_SIZE (a size below 1 or a
 * result beyond the int32 range), STATUS_BAD_CHANNEL_COUNT in this order;
 * *pSize is written only on success. */
ZELT_API ZeltStatus ZELT_CALL zeltFilterGetBufSize(VolumeSize dstVolume, VolumeSize kernelVolume, int32_t numChannels,
                                                   int32_t* pSize);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZELT_H */
