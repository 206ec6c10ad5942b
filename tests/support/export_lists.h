// The exported names that the families' test lists declare
// (tests/<family>/exports_*.list, one name a line, # for comments).
#ifndef ZELT_TESTS_EXPORT_LISTS_H
#define ZELT_TESTS_EXPORT_LISTS_H

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace zelt_test {

inline std::set<std::string> listedExports() {
    std::set<std::string> names;
    for (auto& e : std::filesystem::recursive_directory_iterator(ZELT_SOURCE_DIR "/tests")) {
        const std::string fn = e.path().filename().string();
        if (fn.rfind("exports", 0) != 0 || e.path().extension() != ".list") continue;
        std::ifstream f(e.path());
        std::string line;
        while (std::getline(f, line))
            if (!line.empty() && line[0] != '#') names.insert(line);
    }
    return names;
}

}  // namespace zelt_test

#endif
