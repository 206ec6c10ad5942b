// Buffers placed against an inaccessible page, so that any read or write one
// element past their end (PageEnd) or one byte before their start
// (PageStart) faults at once.
#ifndef ZELT_TESTS_PAGE_GUARD_H
#define ZELT_TESTS_PAGE_GUARD_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace zelt_test {

// count elements of T that end exactly where an inaccessible page begins.
template <class T>
struct PageEnd {
    size_t page, bytes;
    uint8_t* base;
    T* data;
    explicit PageEnd(size_t count) {
        page = size_t(sysconf(_SC_PAGESIZE));
        bytes = (count * sizeof(T) + page - 1) / page * page + page;
        base = static_cast<uint8_t*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base + bytes - page, page, PROT_NONE);
        data = reinterpret_cast<T*>(base + bytes - page - count * sizeof(T));
    }
    ~PageEnd() { munmap(base, bytes); }
    PageEnd(const PageEnd&) = delete;
    PageEnd& operator=(const PageEnd&) = delete;
};

// count elements of T that start exactly where an inaccessible page ends.
template <class T>
struct PageStart {
    size_t page, bytes;
    uint8_t* base;
    T* data;
    explicit PageStart(size_t count) {
        page = size_t(sysconf(_SC_PAGESIZE));
        bytes = page + (count * sizeof(T) + page - 1) / page * page;
        base = static_cast<uint8_t*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base, page, PROT_NONE);
        data = reinterpret_cast<T*>(base + page);
    }
    ~PageStart() { munmap(base, bytes); }
    PageStart(const PageStart&) = delete;
    PageStart& operator=(const PageStart&) = delete;
};

}  // namespace zelt_test

#endif
