/*
 * Blocks pushed by the decoder are read from the front, either one record at a time as an item or
 * as runs that share the block. Each entry keeps the index of its first unread record; Consumed
 * advances it, keeps the record and byte totals, and drops a block once all its records are read.
 */
#include "WKTCPDataQueue.h"

#include <algorithm>
#include <limits>
#include <utility>

double TStreamDataItem::GetDataByGID(uint16_t GID) const {
    for (const auto& p : Pairs)
        if (p.GID == GID) return p.Value;
    return std::numeric_limits<double>::quiet_NaN();
}

// Room for Rows times and Rows values per GID, left unset because the decoder writes each row
// before committing it.
TRecordBlock::TRecordBlock(QString StreamID, TGIDArray GIDs, size_t Rows)
    : FStreamID(std::move(StreamID)),
      FGIDs(std::move(GIDs)),
      FRows(Rows),
      FData(std::make_unique_for_overwrite<double[]>((FGIDs.size() + 1) * Rows)) {}

void TWKTCPDataQueue::Push(std::shared_ptr<const TRecordBlock> Block) {
    // Null and empty blocks are not queued, so a queued block always has an unread record, which
    // Pop and Take rely on.
    if (!Block || Block->Count() == 0) return;
    FCount += Block->Count();
    FBytes += Block->Bytes();
    FBlocks.push_back({std::move(Block), 0});
}

void TWKTCPDataQueue::Consumed(size_t Records) {
    // The queue must not be empty, and Records must not exceed the front block's unread count.
    TEntry& front = FBlocks.front();
    front.First += Records;
    FCount -= Records;
    if (front.First < front.Block->Count()) return;
    const size_t bytes = front.Block->Bytes();
    // Clamped because byte sizes are only approximate, so the total cannot wrap below zero.
    FBytes = FBytes > bytes ? FBytes - bytes : 0;
    FBlocks.pop_front();
    if (FBlocks.empty()) {
        FBlocks.shrink_to_fit();
        FBytes = 0;
    }
}

bool TWKTCPDataQueue::Pop(TStreamDataItem& Item) {
    if (FBlocks.empty()) return false;
    const TRecordBlock& block = *FBlocks.front().Block;
    const size_t r = FBlocks.front().First;
    Item.StreamID = block.StreamID();
    Item.Time = block.Times()[r];
    const TGIDArray& gids = block.GIDs();
    Item.Pairs.resize(gids.size());
    for (size_t k = 0; k < gids.size(); ++k) Item.Pairs[k] = {gids[k], block.Column(k)[r]};
    Consumed(1);
    return true;
}

size_t TWKTCPDataQueue::Take(std::vector<TRecordRun>& Runs, size_t Max) {
    size_t taken = 0;
    while (taken < Max && !FBlocks.empty()) {
        const TEntry& front = FBlocks.front();
        // For example, Max 1025 with 1000 unread in the front block gives a run of 1000, then 25
        // from the next block.
        const size_t n = std::min(Max - taken, front.Block->Count() - front.First);
        Runs.push_back({front.Block, front.First, n});
        taken += n;
        Consumed(n);
    }
    return taken;
}
