// Renders one frame of a generated scene with the library's ray-tracing and
// shading functions, the way an application would: triangle records and scene
// box, an SAH KD-tree, eye rays per block of the image, nearest hits, hit
// points and smooth normals, normals turned toward the viewer, shadow rays
// toward a light tested with the any-hit query, and one bounce of reflection
// rays traced with the one-origin-per-ray query.
//
// Usage: zelt_raytrace_frame [--width W] [--height H] [--block B]
//                            [--threads N] [--triangles T] [--out FILE]
// FILE ends in .png (when built with libpng) or .ppm.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame_scene.h"
#include "zelt.h"

#if defined(ZELT_EXAMPLE_HAVE_PNG)
#include <png.h>
#endif

namespace {

using frame_scene::Scene;

// Settings the command line can change. A threads value of 0 or below leaves the thread count to
// OpenMP, and triangles is a budget that makeScene approaches rather than an exact count.
struct Options {
    int width = 1024, height = 768, block = 16, threads = 0, triangles = 100000;
    std::string out = "zelt_frame.png";
};

// Aligned float / int arrays for whole-image ray data laid out block by block.
template <class T>
struct Array {
    T* p = nullptr;
    explicit Array(size_t n) {
        // aligned_alloc takes a size that is a multiple of the alignment, so the byte count is
        // rounded up to 64: 100 floats are 400 bytes and get 448.
        p = static_cast<T*>(std::aligned_alloc(64, ((n * sizeof(T)) + 63) & ~size_t(63)));
        std::memset(p, 0, n * sizeof(T));
    }
    ~Array() { std::free(p); }
    // The array owns its memory and frees it in the destructor, so a copy would free the same
    // block twice.
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
};

// Three arrays of equal length forming one vector per ray. at() copies no data: it returns
// pointers moved to a block's first element, so writes through the result land in these arrays,
// which must outlive it.
struct Planes {
    Array<float> x, y, z;
    explicit Planes(size_t n) : x(n), y(n), z(n) {}
    Planes3f at(size_t off) { return Planes3f{{x.p + off, y.p + off, z.p + off}}; }
};

// Base colours of the materials (0: ground, 1-5: spheres) and reflectivity.
const float kAlbedo[6][3] = {{0.75f, 0.75f, 0.7f}, {0.9f, 0.25f, 0.2f}, {0.2f, 0.7f, 0.3f},
                             {0.25f, 0.35f, 0.9f}, {0.9f, 0.8f, 0.2f}, {0.8f, 0.8f, 0.85f}};
// Indexed by the material number in the fourth word of a triangle. makeScene produces only 0 to 5,
// so a new material there needs a row in both tables.
const float kReflect[6] = {0.15f, 0.25f, 0.25f, 0.25f, 0.25f, 0.6f};

bool writeImage(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb) {
    // The test is case-sensitive and needs at least one character before the extension. Names that
    // fail it are written as PPM data, whatever their ending.
    bool png = path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
#if defined(ZELT_EXAMPLE_HAVE_PNG)
    if (png) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        png_structp ps = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop pi = png_create_info_struct(ps);
        // libpng reports errors by jumping back to this point, so it must be set before the
        // writing calls below. The branch then releases the structures and closes the file.
        if (setjmp(png_jmpbuf(ps))) {
            png_destroy_write_struct(&ps, &pi);
            std::fclose(f);
            return false;
        }
        png_init_io(ps, f);
        png_set_IHDR(ps, pi, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(ps, pi);
        for (int y = 0; y < h; ++y) png_write_row(ps, const_cast<png_bytep>(rgb.data() + size_t(y) * w * 3));
        png_write_end(ps, nullptr);
        png_destroy_write_struct(&ps, &pi);
        std::fclose(f);
        return true;
    }
#else
    // The default output name ends in .png, so a build without libpng needs --out with another
    // ending; otherwise main reports the failure after rendering.
    if (png) {
        std::fprintf(stderr, "built without libpng: write a .ppm file instead\n");
        return false;
    }
#endif
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // Binary PPM: a text header with size and largest sample value, then the raw RGB bytes, top
    // row first, just as rgb holds them.
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::fwrite(rgb.data(), 1, rgb.size(), f);
    std::fclose(f);
    return true;
}

// Seconds on a monotonic clock. Only differences between two calls mean anything.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Only negative statuses are failures; positive ones are warnings and pass, so callers can chain
// calls with && and stop at the first real error.
bool check(ZeltStatus st, const char* what) {
    if (st < 0) {
        std::fprintf(stderr, "%s failed with status %d\n", what, st);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // Options are read as name and value pairs. atoi turns text that is not a number into 0, which
    // the size test below rejects for width, height and block. Usage errors exit with 2, later
    // failures with 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i];
        const char* v = argv[i + 1];
        if (k == "--width") o.width = std::atoi(v);
        else if (k == "--height") o.height = std::atoi(v);
        else if (k == "--block") o.block = std::atoi(v);
        else if (k == "--threads") o.threads = std::atoi(v);
        else if (k == "--triangles") o.triangles = std::atoi(v);
        else if (k == "--out") o.out = v;
        else {
            std::fprintf(stderr, "unknown option %s\n", k.c_str());
            return 2;
        }
    }
    if (o.width < 1 || o.height < 1 || o.block < 1) return 2;
    if (o.threads > 0) omp_set_num_threads(o.threads);
    const int threads = o.threads > 0 ? o.threads : omp_get_max_threads();

    // Scene records, box and KD-tree.
    Scene scene = frame_scene::makeScene(o.triangles);
    const int32_t nt = scene.numTri();
    int32_t accelSize = 0;
    if (!check(zeltTriangleAccelGetSize(&accelSize), "zeltTriangleAccelGetSize")) return 1;
    std::vector<TriangleAccel> accel(nt);
    BoundBox box;
    if (!check(zeltTriangleAccelInit(accel.data(), scene.vert.data(), scene.tri.data(), nt), "zeltTriangleAccelInit") ||
        !check(zeltSetBoundBox_32f(scene.vert.data(), scene.numVert(), &box), "zeltSetBoundBox_32f"))
        return 1;
    std::vector<float> triNorm(size_t(nt) * 3);
    if (!check(zeltTriangleNormal_32f(scene.vert.data(), scene.tri.data(), triNorm.data(), nt), "zeltTriangleNormal_32f"))
        return 1;
    // SAH build with depth limited to 40 (the library allows 50), a middle split weight, a 1024
    // MiB budget and no clip box.
    KDTreeBuildParams params = {KDTREE_MODE_SAH, 40, 0.5f, 1024, nullptr};
    KDTreeNode* tree = nullptr;
    int32_t treeBytes = 0;
    double t0 = now();
    if (!check(zeltKDTreeBuildAlloc(&tree, scene.vert.data(), scene.tri.data(), scene.numVert(), nt, &treeBytes, &params),
               "zeltKDTreeBuildAlloc"))
        return 1;
    double buildTime = now() - t0;
    // The context only points at box, accel and tree, so all three must stay alive and in place
    // until the last query; the tree is released after shading.
    const RayTraceContext ctx = {&box, accel.data(), tree};

    // Camera and light.
    const frame_scene::Camera cam(o.width, o.height);
    const float* eye = cam.eye;
    const float* light = cam.light;
    const float* corner = cam.corner;
    const float* stepW = cam.stepW;
    const float* stepH = cam.stepH;

    // Whole-image ray data, block by block; each block's arrays start on a
    // 64-byte boundary when block x block is a multiple of 16.
    const int bx = (o.width + o.block - 1) / o.block, by = (o.height + o.block - 1) / o.block;
    const int blocks = bx * by;
    // Each block reserves a full block x block slot, even at the image edge, so block b starts at
    // b * per. A clipped block packs its rays at r * w + c with its own width w and leaves the
    // rest of the slot unused.
    const size_t per = size_t(o.block) * o.block;
    const size_t n = per * blocks;
    Planes dir(n), hitPt(n), norm(n), shadowDir(n), refl(n), reflNorm(n);
    Array<float> dist(n), hu(n), hv(n), dot(n), dotLight(n), lightDist(n), reflDist(n), rhu(n), rhv(n);
    Array<int32_t> trngl(n), mask(n), shadowTrngl(n), reflTrngl(n);
    std::vector<uint8_t> rgb(size_t(o.width) * o.height * 3);
    auto blockW = [&](int b) { return std::min(o.block, o.width - (b % bx) * o.block); };
    auto blockH = [&](int b) { return std::min(o.block, o.height - (b / bx) * o.block); };

    struct Stage { const char* name; double seconds; double rays; };
    std::vector<Stage> stages;
    bool ok = true;
    // Runs one stage over all blocks in parallel and records its time and ray count. Blocks write
    // only to their own slots, and the loop ends before the next stage starts, so a stage can read
    // what earlier ones stored. A failed block clears ok but does not stop the others; ok is
    // tested after the last stage.
    auto run = [&](const char* name, auto&& body, auto&& rays) {
        double s = now();
#pragma omp parallel for schedule(dynamic, 4) num_threads(threads)
        for (int b = 0; b < blocks; ++b)
            if (!body(b, b * per, blockW(b), blockH(b))) ok = false;
        double r = 0;
        for (int b = 0; b < blocks; ++b) r += rays(b, b * per, blockW(b) * blockH(b));
        stages.push_back({name, now() - s, r});
    };
    auto allRays = [](int, size_t, int len) { return double(len); };
    // Builds a counter of the rays whose word in m is 0 or more. It holds a reference and is
    // called after the stage body, so it sees the values the stage left.
    auto activeRays = [&](Array<int32_t>& m) {
        return [&m](int, size_t off, int len) {
            double k = 0;
            for (int i = 0; i < len; ++i) k += m.p[off + i] >= 0;
            return k;
        };
    };

    // 1. Eye rays and their nearest hits.
    run("eye rays", [&](int b, size_t off, int w, int h) {
        Planes3f d = dir.at(off);
        // The block's start is computed from the full block size, not the clipped w: with width
        // 1000, column 62 starts at 62 * 16 = 992, whereas its own width of 8 would give 496.
        return check(zeltCastEye_32f(corner, stepW, stepH, b % bx, b / bx, o.block, o.block, &d, w, h), "zeltCastEye_32f");
    }, allRays);
    run("nearest hits", [&](int, size_t off, int w, int h) {
        Planes3f d = dir.at(off);
        Planes2f uv = {{hu.p + off, hv.p + off}};
        // The distance is both input and output: it must hold the search limit before the query,
        // and only hits overwrite it.
        std::fill(dist.p + off, dist.p + off + w * h, 1e30f);
        return check(zeltIntersectEyeSO_32f(eye, &d, dist.p + off, &uv, trngl.p + off, &ctx, w, h), "zeltIntersectEyeSO_32f");
    }, allRays);
    // 2. Hit points, smooth normals turned toward the viewer, distance to the light.
    run("hit points and normals", [&](int, size_t off, int w, int h) {
        int len = w * h;
        Planes3f d = dir.at(off), p = hitPt.at(off), nm = norm.at(off);
        Planes2f uv = {{hu.p + off, hv.p + off}};
        // The order matters: the normals are interpolated first, then flipped where they point
        // along the ray, which leaves dot at 0 or below for the shadow stage. The factor 0.9999
        // keeps hit points slightly in front of the surface.
        return check(zeltHitPoint3DEpsS0_32f_M(eye, &d, dist.p + off, trngl.p + off, &p, len, 0.9999f), "zeltHitPoint3DEpsS0_32f_M") &&
               check(zeltSurfSmoothNormal_32f(scene.vertNorm.data(), scene.tri.data(), trngl.p + off, &uv, &nm, len, 4), "zeltSurfSmoothNormal_32f") &&
               check(zeltDotChangeNorm_32f_IM(&d, trngl.p + off, &nm, dot.p + off, len), "zeltDotChangeNorm_32f_IM") &&
               check(zeltDistAttenuationSO_32f_M(light, &p, trngl.p + off, lightDist.p + off, len), "zeltDistAttenuationSO_32f_M");
    }, activeRays(trngl));
    // 3. Shadow rays from the light toward the hit points, tested with the any-hit query.
    run("shadow rays", [&](int, size_t off, int w, int h) {
        int len = w * h;
        Planes3f p = hitPt.at(off), nm = norm.at(off), sd = shadowDir.at(off);
        // Both shadow calls rewrite the mask, so they work on a copy; trngl is still needed for
        // the reflections and the shading.
        std::memcpy(mask.p + off, trngl.p + off, sizeof(int32_t) * len);
        // A ray is lit when dot and (P - L) . n have the same sign: -0.8 and -5 give dotLight 5,
        // while -0.8 and +5 give 0 and mask -1. The directions keep their full length, so the
        // any-hit range 0 < t < 1 is exactly the segment from light to hit point.
        return check(zeltCastShadowSO_32f(light, dot.p + off, &nm, &p, mask.p + off, dotLight.p + off, &sd, len), "zeltCastShadowSO_32f") &&
               check(zeltIntersectAnySO_32f(light, &sd, shadowTrngl.p + off, mask.p + off, w, h, &ctx), "zeltIntersectAnySO_32f");
    }, activeRays(trngl));
    // 4. One bounce of reflection rays from the hit points.
    run("reflection rays", [&](int, size_t off, int w, int h) {
        int len = w * h;
        Planes3f d = dir.at(off), nm = norm.at(off), r = refl.at(off), p = hitPt.at(off), rn = reflNorm.at(off);
        Planes2f uv = {{rhu.p + off, rhv.p + off}};
        std::fill(reflDist.p + off, reflDist.p + off + len, 1e30f);
        // The reflected rays start at the hit points, one origin each. Eye rays that missed get
        // zero directions, and shading ignores their results because it tests trngl first.
        return check(zeltCastReflectionRay_32f(&d, trngl.p + off, &nm, &r, len), "zeltCastReflectionRay_32f") &&
               check(zeltIntersectMO_32f(&p, &r, reflDist.p + off, &uv, reflTrngl.p + off, &ctx, w, h), "zeltIntersectMO_32f") &&
               check(zeltSurfFlatNormal_32f(triNorm.data(), reflTrngl.p + off, &rn, len), "zeltSurfFlatNormal_32f");
    }, activeRays(trngl));
    if (!ok) return 1;

    // 5. Shade: ambient + diffuse for lit, unshadowed rays, plus the reflection.
    const float sky[3] = {0.55f, 0.7f, 0.95f};
    float lightLen = std::sqrt(light[0] * light[0] + light[1] * light[1] + light[2] * light[2]);
    const float toLight[3] = {light[0] / lightLen, light[1] / lightLen, light[2] / lightLen};
    long hitCount = 0, litCount = 0, shadowCount = 0;
    for (int b = 0; b < blocks; ++b) {
        size_t off = b * per;
        int w = blockW(b), h = blockH(b);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                // Converts from block order to image order. With 64 block columns of 16 pixels,
                // block 65, row 2, column 3 is element 65 * 256 + 2 * 16 + 3 = 16675 and pixel
                // (19, 18).
                size_t i = off + size_t(r) * w + c;
                int px = (b % bx) * o.block + c, py = (b / bx) * o.block + r;
                float col[3] = {sky[0], sky[1], sky[2]};
                int32_t t = trngl.p[i];
                if (t >= 0) {
                    ++hitCount;
                    int m = scene.tri[size_t(t) * 4 + 3];
                    float alb[3] = {kAlbedo[m][0], kAlbedo[m][1], kAlbedo[m][2]};
                    // Darkens every other 3 x 3 tile of the ground. floor keeps the tiles equal
                    // across zero: x = -1 falls in tile -1 and x = 1 in tile 0, where truncation
                    // would put both in tile 0.
                    if (m == 0 && ((int(std::floor(hitPt.x.p[i] / 3.0f)) + int(std::floor(hitPt.z.p[i] / 3.0f))) & 1))
                        for (float& a : alb) a *= 0.6f;
                    bool lit = dotLight.p[i] > 0.0f;
                    // The mask is -1 for unlit and for blocked rays alike, so dotLight must be
                    // tested first: a lit ray whose mask is negative can only have been blocked.
                    bool shadowed = lit && mask.p[i] < 0;
                    litCount += lit && !shadowed;
                    shadowCount += shadowed;
                    float diffuse = 0.0f;
                    if (lit && !shadowed) {
                        // The library stores distances of at least 1.0, so the division never
                        // meets zero; the min absorbs rounding that lifts the cosine above 1.
                        float dl = lightDist.p[i];
                        // dotLight is |(P - L) . n| and dl is |P - L|: their ratio is the cosine.
                        diffuse = 0.85f * std::min(1.0f, dotLight.p[i] / dl);
                    }
                    float refc[3] = {sky[0], sky[1], sky[2]};
                    int32_t rt = reflTrngl.p[i];
                    if (rt >= 0) {
                        int rm = scene.tri[size_t(rt) * 4 + 3];
                        // Flat normals are not turned toward the ray, so fabs lights both sides
                        // alike. toLight is one fixed direction from the scene's origin, and
                        // reflected surfaces get no shadow test.
                        float nd = std::fabs(reflNorm.x.p[i] * toLight[0] + reflNorm.y.p[i] * toLight[1] + reflNorm.z.p[i] * toLight[2]);
                        for (int k = 0; k < 3; ++k) refc[k] = kAlbedo[rm][k] * (0.2f + 0.8f * nd);
                    }
                    // Unlit and shadowed points keep the 0.12 ambient part. Ground red of 0.75
                    // under full diffuse light, reflecting the sky, gives 0.85 * 0.75 * 0.97 +
                    // 0.15 * 0.55 = 0.701, stored as 179.
                    for (int k = 0; k < 3; ++k)
                        col[k] = (1.0f - kReflect[m]) * alb[k] * (0.12f + diffuse) + kReflect[m] * refc[k];
                }
                for (int k = 0; k < 3; ++k)
                    rgb[(size_t(py) * o.width + px) * 3 + k] =
                        static_cast<uint8_t>(std::lround(255.0f * std::min(1.0f, std::max(0.0f, col[k]))));
            }
    }
    zeltKDTreeFree(tree);
    if (!writeImage(o.out, o.width, o.height, rgb)) {
        std::fprintf(stderr, "cannot write %s\n", o.out.c_str());
        return 1;
    }

    const LibVersion* v = zeltGetLibVersion();
    std::printf("%s %s: %d x %d pixels, blocks of %d x %d, %d threads\n", v->name, v->versionText, o.width, o.height,
                o.block, o.block, threads);
    std::printf("scene: %d triangles, %d vertices; KD-tree built in %.3f s, %d bytes\n", nt, scene.numVert(), buildTime,
                treeBytes);
    for (const Stage& s : stages)
        std::printf("%-24s %8.3f s  %10.2f Mrays/s\n", s.name, s.seconds, s.seconds > 0 ? s.rays / s.seconds * 1e-6 : 0.0);
    const double px = double(o.width) * o.height;
    // Shares of all pixels, not of the hits. Hits facing away from the light count in neither lit
    // nor shadow, so those two can add up to less than hit.
    std::printf("pixels: hit=%.4f lit=%.4f shadow=%.4f\n", hitCount / px, litCount / px, shadowCount / px);
    std::printf("picture: %s\n", o.out.c_str());
    return 0;
}
