#include "SampleRing.h"

#include "Exceptions.h"

#include <QString>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

QString SystemError(const char* what) {
    return QStringLiteral("TSampleRing: %1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Closes the memory file once its pages are mapped: the mappings keep them.
struct TFileGuard {
    int Fd;
    ~TFileGuard() {
        if (Fd >= 0) ::close(Fd);
    }
};

}  // namespace

size_t TSampleRing::PageSize() {
    static const size_t page = [] {
        const long p = ::sysconf(_SC_PAGESIZE);
        return p > 0 ? size_t(p) : size_t(4096);
    }();
    return page;
}

TSampleRing::TSampleRing(size_t MinSlots, size_t StaggerBytes) {
    const size_t page = PageSize();
    if (StaggerBytes >= page || MinSlots == 0) throw Exception(QStringLiteral("TSampleRing: bad size"));
    // Whole pages of states (one byte a slot), hence of values as well.
    FSlots = (MinSlots + page - 1) / page * page;
    const size_t valueBytes = FSlots * sizeof(double), stateBytes = FSlots;
    FMappedBytes = 2 * (valueBytes + stateBytes);

    // The pages live in an anonymous memory file, which is sparse: a page
    // exists once it is written, and is not counted against the commit limit
    // before then.
    const TFileGuard file{::memfd_create("wk-samples", MFD_CLOEXEC)};
    if (file.Fd < 0) throw Exception(SystemError("memfd_create"));
    if (::ftruncate(file.Fd, off_t(valueBytes + stateBytes)) != 0) throw Exception(SystemError("ftruncate"));

    // One reservation for the four views, so that the two copies of each
    // block are neighbours; the views replace it piece by piece.
    void* base = ::mmap(nullptr, FMappedBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) throw Exception(SystemError("mmap"));
    FBase = static_cast<char*>(base);
    struct TView {
        size_t At, Length, Offset;
    };
    const TView views[] = {{0, valueBytes, 0},
                           {valueBytes, valueBytes, 0},
                           {2 * valueBytes, stateBytes, valueBytes},
                           {2 * valueBytes + stateBytes, stateBytes, valueBytes}};
    for (const TView& v : views) {
        if (::mmap(FBase + v.At, v.Length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, file.Fd,
                   off_t(v.Offset)) == MAP_FAILED) {
            const QString error = SystemError("mmap");
            ::munmap(FBase, FMappedBytes);
            throw Exception(error);
        }
    }
    FValues = reinterpret_cast<double*>(FBase + StaggerBytes);
    FStates = reinterpret_cast<uint8_t*>(FBase + 2 * valueBytes + StaggerBytes);
    // The stagger takes at most a page's slots off the end of the mirror.
    FReach = 2 * FSlots - page;
}

TSampleRing::~TSampleRing() {
    if (FBase) ::munmap(FBase, FMappedBytes);
}

size_t TSampleRing::BytesInUse() const {
    const size_t page = PageSize();
    // The first copy of each block: the mirror shows the same pages.
    auto resident = [page](char* at, size_t bytes) {
        std::vector<unsigned char> pages((bytes + page - 1) / page);
        if (::mincore(at, bytes, pages.data()) != 0) return size_t(0);
        size_t n = 0;
        for (unsigned char p : pages) n += p & 1;
        return n * page;
    };
    const size_t valueBytes = FSlots * sizeof(double);
    return resident(FBase, valueBytes) + resident(FBase + 2 * valueBytes, FSlots);
}
