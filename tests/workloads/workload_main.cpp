// Runs every registered workload at several thread counts of the core
// library, fails when a workload's hash depends on the thread count, and
// writes one line "name hash" per workload (sorted by name) to --out.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "support/zelcore_double.h"
#include "workloads/workload.h"

namespace zelt_workload {
// Constructing the list on first call lets Register objects in other source files append to it
// during static initialization, whatever order those files initialize in. By the time main runs,
// the list is filled; main sorts a copy, runs each workload once per thread count with a fresh
// Hash, and compares the results.
std::vector<Workload>& registry() {
    static std::vector<Workload> r;
    return r;
}
}  // namespace zelt_workload

int main(int argc, char** argv) {
    const char* out = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--out") == 0) out = argv[i + 1];
    std::vector<zelt_workload::Workload> all = zelt_workload::registry();
    // Initialization order across source files is unspecified, so sorting keeps the output
    // comparable between builds.
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    // 1 must stay first: that run supplies the reference hash, and the mismatch message names it
    // as 1.
    const int32_t threadCounts[] = {1, 2, 3, 4, 7};
    int failures = 0;
    std::string text;
    for (const auto& w : all) {
        uint64_t first = 0;
        for (int32_t t : threadCounts) {
            zeltcore_double::reset();
            zeltcore_double::setNumThreads(t);
            zelt_workload::Hash h;
            w.run(h);
            for (const std::string& f : h.failures()) {
                std::printf("%s with %d threads: %s\n", w.name.c_str(), t, f.c_str());
                ++failures;
            }
            if (t == threadCounts[0]) {
                first = h.value();
            } else if (h.value() != first) {
                std::printf("%s: hash %016" PRIx64 " with %d threads, %016" PRIx64 " with 1\n", w.name.c_str(),
                            h.value(), t, first);
                ++failures;
            }
        }
        char line[256];
        // Space, 16 digits, newline and terminator take 19 bytes, so names up to 237 characters
        // fit.
        std::snprintf(line, sizeof line, "%s %016" PRIx64 "\n", w.name.c_str(), first);
        text += line;
    }
    zeltcore_double::reset();
    std::fputs(text.c_str(), stdout);
    if (out) {
        FILE* f = std::fopen(out, "w");
        // Buffered write errors may surface only in fclose, so its result counts too.
        if (!f || std::fputs(text.c_str(), f) < 0 || std::fclose(f) != 0) {
            std::printf("cannot write %s\n", out);
            return 2;
        }
    }
    std::printf("%zu workloads, %d failures\n", all.size(), failures);
    // An empty registry also fails.
    return failures == 0 && !all.empty() ? 0 : 1;
}
