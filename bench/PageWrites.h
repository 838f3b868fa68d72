#pragma once
// The database pages this process writes, by the page type in each page's
// first byte: the embedded engine runs in the process and writes whole pages
// with pwrite. The benchmark's program exports the write calls counted here
// (ENABLE_EXPORTS), so the engine's calls come through them.
#include <array>
#include <cstddef>

// The engine's page types.
enum class TPageType { Header = 1, PageInventory, TransactionInventory, Pointer, Data, IndexRoot, Index, Blob, Generator };

struct TPageWrites {
    std::array<double, 10> ByType{};  // indexed by TPageType, 0 unused

    double Of(TPageType type) const { return ByType[std::size_t(type)]; }
    double Total() const;
};

// Counts from now on the writes of whole pages of this size.
void CountPageWrites(int pageSize);
// The pages written since counting began.
TPageWrites PageWrites();
