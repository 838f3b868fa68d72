/*
 * Counts the whole database pages this process writes, by the type in each page's first byte.
 * pwrite and pwrite64 here pass each call on to the next definition that dlsym finds, then tally
 * it. CountPageWrites zeroes the tallies and arms counting, PageWrites copies them out as doubles,
 * and Total sums them; relaxed atomics let writes from any thread count.
 */
#include "PageWrites.h"

#include <atomic>
#include <dlfcn.h>
#include <numeric>
#include <sys/types.h>
#include <unistd.h>

namespace {
std::atomic<int> CountedPageSize{0};
std::array<std::atomic<long>, 10> Counts{};

void Count(const void* buffer, size_t count, off_t offset, ssize_t written) {
    const int size = CountedPageSize.load(std::memory_order_relaxed);
    // Only a whole aligned page written in full counts: with size 8192, a write of 8192 bytes at
    // offset 16384 that returns 8192 is counted, while a short write or one at offset 100 is not.
    if (size <= 0 || count != size_t(size) || written != ssize_t(count) || offset % size != 0) return;
    const unsigned type = *static_cast<const unsigned char*>(buffer);
    // The first byte indexes Counts directly, so type 0 and values from 10 up are dropped.
    if (type > 0 && type < Counts.size()) Counts[type].fetch_add(1, std::memory_order_relaxed);
}

using TWrite = ssize_t (*)(int, const void*, size_t, off_t);

TWrite Next(const char* name) { return reinterpret_cast<TWrite>(dlsym(RTLD_NEXT, name)); }
}  // namespace

double TPageWrites::Total() const { return std::accumulate(ByType.begin(), ByType.end(), 0.0); }

void CountPageWrites(int pageSize) {
    for (auto& c : Counts) c = 0;
    CountedPageSize = pageSize;
}

TPageWrites PageWrites() {
    TPageWrites w;
    for (size_t i = 0; i < Counts.size(); ++i) w.ByType[i] = double(Counts[i].load());
    return w;
}

extern "C" __attribute__((visibility("default"))) ssize_t pwrite64(int fd, const void* buffer, size_t count,
                                                                    off_t offset) {
    static const TWrite next = Next("pwrite64");
    const ssize_t written = next(fd, buffer, count, offset);
    Count(buffer, count, offset, written);
    return written;
}

extern "C" __attribute__((visibility("default"))) ssize_t pwrite(int fd, const void* buffer, size_t count,
                                                                  off_t offset) {
    static const TWrite next = Next("pwrite");
    const ssize_t written = next(fd, buffer, count, offset);
    Count(buffer, count, offset, written);
    return written;
}
