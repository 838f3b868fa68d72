// A long window from its first record to well past full: its samples never
// move to other memory, whether records come one by one, in blocks or by
// copy into a second list, and the window reads whole and right throughout.
#include "WKDataStructures.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Record r holds r * 4 + k in the stream's array k.
double Expected(int record, int array) { return record * 4.0 + array; }

// The window of every array is the newest records, oldest first, through
// both the data pointer and the sample accessors.
void ExpectWindow(TSensorDataStream& s, int total, const char* which, int step) {
    const int count = std::min(total, s.GetCapacity());
    ASSERT_EQ(s.GetDataCount(), count) << which << " step " << step;
    const int first = total - count;
    for (int k = 0; k < s.Count(); ++k) {
        TSensorDataArray& a = *s.GetSensorByIndex(k);
        ASSERT_EQ(a.GetCount(), count);
        const double* p = a.GetDataPointer();
        const TSensorState* states = a.GetStatePointer();
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(p[i], Expected(first + i, k)) << which << " step " << step << " array " << k << " index " << i;
            ASSERT_EQ(states[i], ssNormal) << which << " step " << step << " array " << k << " index " << i;
        }
        ASSERT_EQ(a.GetValue(count - 1), Expected(total - 1, k));
        ASSERT_EQ(a.Last(), Expected(total - 1, k));
    }
}

// Where each array keeps its samples: slot 0 of its storage.
std::vector<const double*> Storage(TSensorDataStream& s) {
    std::vector<const double*> at;
    for (int k = 0; k < s.Count(); ++k) {
        TSensorDataArray& a = *s.GetSensorByIndex(k);
        at.push_back(a.GetDataPointer() - a.GetStart());
    }
    return at;
}

TEST(Streams, GrowthToALongWindowNeverCopiesItWhole) {
    constexpr int Capacity = 200000, Records = 1000000;
    TWKStreamList primary, secondary;
    TSensorDataStream& src =
        *primary.Add(std::make_unique<TSensorDataStream>(0, "Time10.W1", "Time10", "SrcTime", 100, true, Capacity));
    for (int gid : {0, 101, 1200}) src.AddSensor(gid);
    secondary.SyncronizeWith(primary);
    TSensorDataStream& own = *secondary.GetStreamByIndex(0);
    // A declared window costs nothing before records come.
    for (TSensorDataStream* s : {&src, &own})
        for (int k = 0; k < s->Count(); ++k) EXPECT_LE(s->GetSensorByIndex(k)->GetBytesInUse(), 9u);

    std::mt19937 rnd(11);
    std::vector<double> values;
    std::vector<const double*> srcAt, ownAt;
    int srcWraps = 0, ownWraps = 0;  // how often each window went back to the start of its storage
    int total = 0, step = 0, nextCheck = 0;
    while (total < Records) {
        ++step;
        // One by one, as the simulator's slow streams come, or in blocks of
        // up to a drain's worth, as a fast stream's history does.
        const bool single = step % 3 == 0;
        const int n = single ? 1 : std::uniform_int_distribution<int>(1, 3000)(rnd);
        const int oldStart = src.GetSensorByIndex(1)->GetStart();
        if (single) {
            src.AddRecord();
            for (int k = 0; k < src.Count(); ++k) src.GetSensorByIndex(k)->SetLast(Expected(total, k));
        } else {
            src.AddRecords(n);
            values.resize(size_t(n));
            for (int k = 0; k < src.Count(); ++k) {
                for (int r = 0; r < n; ++r) values[size_t(r)] = Expected(total + r, k);
                src.GetSensorByIndex(k)->SetLastValues(values.data(), n, true);
            }
        }
        total += n;
        const int ownStart = own.GetSensorByIndex(1)->GetStart();
        secondary.ResetNewCounters();
        secondary.CopyFrom(primary);
        srcWraps += src.GetSensorByIndex(1)->GetStart() < oldStart;
        ownWraps += own.GetSensorByIndex(1)->GetStart() < ownStart;
        ASSERT_EQ(own.TotalCount(), total);

        // From the first record on, each array's samples stay where they are.
        if (srcAt.empty()) {
            srcAt = Storage(src);
            ownAt = Storage(own);
        }
        ASSERT_EQ(Storage(src), srcAt) << "step " << step << ", record " << total;
        ASSERT_EQ(Storage(own), ownAt) << "step " << step << ", record " << total;
        // The whole window, in both lists, now and then and wherever the
        // window has just gone back to the start of its storage.
        if (total >= nextCheck || src.GetSensorByIndex(1)->GetStart() < oldStart) {
            ExpectWindow(src, total, "primary", step);
            ExpectWindow(own, total, "copy", step);
            if (HasFatalFailure()) return;
            nextCheck = total + 47000;
        }
    }
    // Five windows' worth went through: the windows went round their storage.
    EXPECT_GE(srcWraps, 2);
    EXPECT_GE(ownWraps, 2);
    ExpectWindow(src, total, "primary", step);
    ExpectWindow(own, total, "copy", step);
    // A full window takes its layout, capacity + 1024 slots of a value and a
    // state, to within whole pages.
    const double layout = (Capacity + 1024) * 9.0;
    for (TSensorDataStream* s : {&src, &own})
        for (int k = 0; k < s->Count(); ++k) {
            const double bytes = double(s->GetSensorByIndex(k)->GetBytesInUse());
            EXPECT_GE(bytes, Capacity * 9.0);
            EXPECT_LE(bytes, 1.12 * layout);
        }

    // A new window gives the memory back.
    src.SetCapacity(100);
    EXPECT_LE(src.GetSensorByIndex(1)->GetBytesInUse(), 9u);
}

}  // namespace
