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
 * block must not be moved or copied after zeltSHInit_32f. */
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

/* ---- Ray tracing: ray generation, hit points, normals ------------------- */

/* ---- Spherical harmonics ------------------------------------------------ */

/* ---- Volume resize ------------------------------------------------------ */

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZELT_H */
