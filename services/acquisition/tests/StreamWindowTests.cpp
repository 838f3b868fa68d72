// What a long stream window costs once the acquisition drain has filled it:
// records queued by the client, moved into the streams by the drain the
// service runs on every cycle, at most a cycle's worth at a time.
#include "QueueClient.h"
#include "WKTCPClientService.h"

#include <gtest/gtest.h>
#include <climits>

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

// A stream running for weeks takes more than 2^31 records. It gets there in
// one run of 2^31 - 3 empty records (the drain adds a run in one step, and a
// window of 100 makes it cheap), then takes the client's records past the
// limit: counts stay right, the newest records stay current, a reconnection
// still tells old records from new ones, and the secondary copy follows.
TEST(Streams, CountsPastTwoToTheThirtyFirst) {
    constexpr int Capacity = 100;
    constexpr int64_t TwoTo31 = int64_t(1) << 31;
    const TGIDArray gids = {101, 103};
    TWKStreamList list;
    TSensorDataStream* s =
        list.Add(std::make_unique<TSensorDataStream>(0, "Time10.1", "Time10", "SrcTime", 100, true, Capacity));
    s->AddSensor(0);
    for (int gid : gids) s->AddSensor(gid);
    TWKStreamList secondary;
    secondary.SyncronizeWith(list);
    TSensorDataStream* copy = secondary.GetStreamByExactID("Time10.1");
    ASSERT_TRUE(copy);

    s->AddRecords(INT_MAX - 2);
    ASSERT_EQ(s->TotalCount(), TwoTo31 - 3);
    secondary.CopyFrom(list);
    ASSERT_EQ(copy->TotalCount(), TwoTo31 - 3);
    TQueueClient client(T0, kTenth, 0);
    TDrainBuffers buffers;
    auto drain = [&](int first, int count) {
        s->ResetNewCount();
        ASSERT_TRUE(client.Queue("Time10.1", gids, first, count));
        ASSERT_EQ(DrainRecords(client, list, TWKTCPClientService::MaxRecordsPerTick, buffers), count);
        secondary.ResetNewCounters();
        secondary.CopyFrom(list);
    };
    // Ten records of the client, the limit among them.
    drain(0, 10);
    EXPECT_EQ(s->TotalCount(), TwoTo31 + 7);
    EXPECT_EQ(s->NewCount(), 10);
    EXPECT_EQ(copy->TotalCount(), TwoTo31 + 7);
    EXPECT_EQ(copy->NewCount(), 10) << "the copy takes exactly the records the source is ahead by";
    for (TSensorDataStream* st : {s, copy}) {
        ASSERT_EQ(st->GetDataCount(), Capacity);
        TSensorDataArray& depth = *st->GetSensor(101);
        EXPECT_EQ(depth.Last(), 101 * 1000 + 9);
        EXPECT_EQ(depth.GetValue(Capacity - 10), 101 * 1000 + 0);
        for (int i = 0; i < Capacity; ++i) ASSERT_FALSE(IsStaleSample(depth, i)) << i;
    }

    // The server is lost: what the stream holds is stale. Five records after
    // the reconnection are current; the boundary is where pipe counting
    // looks for records lost in between.
    s->MarkStale();
    for (int i = 0; i < Capacity; ++i) ASSERT_TRUE(s->IsStale(i)) << i;
    drain(10, 5);
    EXPECT_EQ(s->TotalCount(), TwoTo31 + 12);
    EXPECT_TRUE(s->IsStale(Capacity - 6));
    for (int i = Capacity - 5; i < Capacity; ++i) EXPECT_FALSE(s->IsStale(i)) << i;
    EXPECT_EQ(s->GetSensor(103)->Last(), 103 * 1000 + 14);
    // The client judged all but the newest two records behind the server.
    s->MarkStale(2);
    EXPECT_TRUE(s->IsStale(Capacity - 3));
    EXPECT_FALSE(s->IsStale(Capacity - 2));
    EXPECT_EQ(copy->TotalCount(), TwoTo31 + 12);
    EXPECT_EQ(copy->NewCount(), 5);

    // Past 2^32 as well, with a new-record counter that no reader could take whole.
    s->ResetNewCount();
    s->AddRecords(INT_MAX);
    EXPECT_EQ(s->TotalCount(), 2 * TwoTo31 + 11);
    EXPECT_FALSE(s->IsStale(Capacity - 1));
    s->AddRecords(INT_MAX);
    EXPECT_EQ(s->NewCount(), INT_MAX) << "as many as a reader can take";
    secondary.ResetNewCounters();
    secondary.CopyFrom(list);
    EXPECT_EQ(copy->TotalCount(), 3 * TwoTo31 + 10);
    EXPECT_EQ(copy->NewCount(), Capacity) << "only what the window still holds";
}

}  // namespace
