// What a long stream window costs once the acquisition drain has filled it:
// records queued by the client, moved into the streams by the drain the
// service runs on every cycle, at most a cycle's worth at a time.
#include "QueueClient.h"
#include "WKTCPClientService.h"

#include <gtest/gtest.h>

namespace {

const TDateTime T0 = EncodeDate(2026, 12, 11);
constexpr double kTenth = 0.1 / 86400.0;

// A window of an hour of 10 Hz records, filled more than twice over: every
// array holds its window in capacity + 1024 slots, no more, and the window is
// the newest records.
TEST(Streams, FullWindowTakesCapacityPlus1024Slots) {
    constexpr int Capacity = 36000, Records = 80000;
    const TGIDArray gids = {101, 103, 1200, 1303};
    TWKStreamList list;
    TSensorDataStream* s =
        list.Add(std::make_unique<TSensorDataStream>(0, "Time10.1", "Time10", "SrcTime", 100, true, Capacity));
    s->AddSensor(0);
    for (int gid : gids) s->AddSensor(gid);
    TQueueClient client(T0, kTenth, 0);
    TDrainBuffers buffers;
    int drained = 0;
    for (int first = 0; first < Records; first += 10000) {
        ASSERT_TRUE(client.Queue("Time10.1", gids, first, 10000));
        for (int n; (n = DrainRecords(client, list, TWKTCPClientService::MaxRecordsPerTick, buffers)) > 0;)
            drained += n;
    }
    ASSERT_EQ(drained, Records);
    EXPECT_EQ(s->TotalCount(), Records);
    ASSERT_EQ(s->Count(), 1 + int(gids.size()));
    for (int k = 0; k < s->Count(); ++k) {
        TSensorDataArray& a = *s->GetSensorByIndex(k);
        SCOPED_TRACE(a.GetID());
        EXPECT_EQ(a.GetBufferSize(), Capacity + 1024);
        EXPECT_EQ(a.GetAllocatedSize(), Capacity + 1024);
        ASSERT_EQ(a.GetCount(), Capacity);
        const int oldest = Records - Capacity;
        const double* p = a.GetDataPointer();
        if (a.GetID() == 0) {
            EXPECT_NEAR(p[0], T0 + oldest * kTenth, 1e-9);
            EXPECT_NEAR(p[Capacity - 1], T0 + (Records - 1) * kTenth, 1e-9);
        } else {
            EXPECT_EQ(p[0], a.GetID() * 1000 + oldest);
            EXPECT_EQ(p[Capacity - 1], a.GetID() * 1000 + Records - 1);
            EXPECT_EQ(a.GetState(Capacity - 1), ssNormal);
        }
    }
}

}  // namespace
