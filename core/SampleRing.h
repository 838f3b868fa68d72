#pragma once
// The memory of a long sample window: a ring of values and states whose
// pages are mapped twice in a row, so that a window of up to a ring's length
// that starts anywhere in the first copy reads as one contiguous block. The
// window moves on without ever being copied, and the system takes memory
// page by page as samples are first written: a window that never fills costs
// what it holds, one that fills costs the ring and no more.
#include <cstddef>
#include <cstdint>

#pragma GCC visibility push(default)

class TSampleRing {
public:
    // A ring of at least MinSlots slots (whole pages of states), whose value
    // and state blocks start StaggerBytes (a multiple of 64 below a page)
    // into their mappings. Raises when the system cannot map it.
    TSampleRing(size_t MinSlots, size_t StaggerBytes);
    ~TSampleRing();
    TSampleRing(const TSampleRing&) = delete;
    TSampleRing& operator=(const TSampleRing&) = delete;

    // The ring's length: slot s and slot s + Slots() are the same sample.
    size_t Slots() const { return FSlots; }
    // Slots usable from Values() and States(): every slot below this is
    // addressable, the mirror included (at least Slots() + MinSlots' spare).
    size_t Reach() const { return FReach; }
    double* Values() const { return FValues; }
    uint8_t* States() const { return FStates; }
    // Memory the system holds for the ring now (the pages written so far).
    size_t BytesInUse() const;
    // The page size rings are made of.
    static size_t PageSize();

private:
    size_t FSlots = 0;
    size_t FReach = 0;
    size_t FMappedBytes = 0;
    char* FBase = nullptr;
    double* FValues = nullptr;
    uint8_t* FStates = nullptr;
};

#pragma GCC visibility pop
