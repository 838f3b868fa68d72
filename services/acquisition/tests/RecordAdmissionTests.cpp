// The verdicts on the records of a data reply, worked out by hand for each
// reply of a table: record times and widths, the stream's last time, the
// clock and the room left in the queue.
#include "RecordAdmission.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {
const TDateTime T0 = EncodeDate(2026, 12, 8) + EncodeTime(22, 30, 15, 123);
// T0 and S seconds.
TDateTime S(double seconds) { return T0 + seconds / 86400.0; }
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
// Day numbers whose low 32 bits are zero: a record read from four bytes into
// such a time finds zero above the four bytes before it.
constexpr TDateTime kRound0 = 46000.5, kRound1 = 46000.53125;

// Records of Width values each, value k of every record k + 0.5.
QByteArray Reply(std::initializer_list<TDateTime> Times, size_t Width = 1) {
    QByteArray out;
    std::vector<float> values(Width);
    for (size_t k = 0; k < Width; ++k) values[k] = float(k) + 0.5f;
    for (const TDateTime t : Times) AppendRecord(out, t, values.data(), Width);
    return out;
}

// One letter a verdict: A accepted, O not after the last time, I no valid
// time, F ahead of the clock (future), R not looked at for want of room.
char Letter(TRecordVerdict v) {
    switch (v) {
        case TRecordVerdict::Accepted: return 'A';
        case TRecordVerdict::NotAfterLast: return 'O';
        case TRecordVerdict::Invalid: return 'I';
        case TRecordVerdict::Ahead: return 'F';
        case TRecordVerdict::NoRoom: return 'R';
    }
    return '?';
}

TEST(RecordAdmission, TableOfRepliesAndVerdicts) {
    // Records of width 1 at kRound0 and kRound1, values 0 and NaN, read at
    // width 0 (8 bytes): kRound0; then the value 0 below kRound1's zero low
    // half, which is 0.0; then kRound1's high half below the NaN, a NaN.
    QByteArray narrower;
    const float zero = 0, nan = kNaNf;
    AppendRecord(narrower, kRound0, &zero, 1);
    AppendRecord(narrower, kRound1, &nan, 1);
    // The same times with two values (0, NaN) read at width 0: each time,
    // then a NaN; as many records of width 2 as were accepted at width 0.
    QByteArray twice;
    const float pair[] = {0, kNaNf};
    AppendRecord(twice, kRound0, pair, 2);
    AppendRecord(twice, kRound1, pair, 2);

    const struct {
        const char* Name;
        QByteArray Payload;
        size_t Width;
        TDateTime Last, Now;
        size_t Room;
        // Hand-worked verdicts.
        const char* Verdicts;
        TDateTime NewLast;
        int OtherWidth;
        bool ClockAhead;
        TDateTime NewestEarlier;
    } rows[] = {
        {"rising records are all taken", Reply({S(1), S(2), S(3)}), 1, S(0), S(3600), 10, "AAA", S(3), -1, false, 0},
        {"a time equal to the last or older is passed over", Reply({S(0), S(-5), S(1)}), 1, S(0), S(3600), 10, "OOA",
         S(1), -1, false, S(0)},
        {"less than a millisecond after the last is too early", Reply({S(0.0005), S(0.002)}), 1, S(0), S(3600), 10,
         "OA", S(0.002), -1, false, S(0.0005)},
        {"NaN, infinity and a day before the calendar are no times",
         Reply({kNaN, std::numeric_limits<double>::infinity(), -1e7, S(1)}), 1, S(0), S(3600), 10, "IIIA", S(1), -1,
         false, 0},
        {"a stamp far beyond the last one is a single wrong stamp", Reply({S(1), S(700), S(2)}), 1, S(0), S(60), 10,
         "AFA", S(2), -1, false, 0},
        {"records going on past the clock: the server's clock is ahead", Reply({S(500), S(650), S(651)}), 1, S(0),
         S(0), 10, "AFF", S(500), -1, true, 0},
        {"a new stream that gets only records ahead", Reply({S(700), S(701)}), 1, 0, S(0), 10, "FF", 0, -1, true, 0},
        {"one record ahead alone tells nothing of the clock", Reply({S(700)}), 1, 0, S(0), 10, "F", 0, -1, false, 0},
        {"the room runs out mid-reply; refusals take none of it", Reply({S(1), S(0.5), S(2), S(3), S(4)}), 1, S(0),
         S(3600), 2, "AOARR", S(2), -1, false, S(0.5)},
        {"no room at all", Reply({S(1), S(2)}), 1, S(0), S(3600), 0, "RR", S(0), -1, false, 0},
        {"spare bytes after whole records", Reply({S(1), S(2)}) + QByteArray("\1\2\3\4\5"), 1, S(0), S(3600), 10, "AA",
         S(2), -1, false, 0},
        {"records of another width explain the whole reply", narrower, 0, 0, 46001, 10, "AOI", kRound0, 1, false, 0},
        {"another width must explain more records than were accepted", twice, 0, 0, 46001, 10, "AIAI", kRound1, -1,
         false, 0},
        {"a wider structure than the records: one record of another width", Reply({S(1)}, 1), 3, S(0), S(3600), 10, "",
         S(0), 1, false, 0},
    };
    TAdmission a;  // one result for every row, as the decoder keeps it
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        AdmitRecords({reinterpret_cast<const uint8_t*>(row.Payload.constData()), size_t(row.Payload.size()), row.Width,
                      row.Last, row.Now, row.Room},
                     a);
        std::string verdicts;
        for (const TRecordVerdict v : a.Verdicts) verdicts += Letter(v);
        EXPECT_EQ(verdicts, row.Verdicts);
        const std::string v = row.Verdicts;
        const auto count = [&](const char* letters) {
            return size_t(std::count_if(v.begin(), v.end(), [&](char c) { return std::strchr(letters, c) != nullptr; }));
        };
        EXPECT_EQ(a.Accepted, count("A"));
        EXPECT_EQ(a.Refused, count("OIF"));
        EXPECT_EQ(a.Earlier, count("O"));
        EXPECT_EQ(a.Ahead, count("F"));
        EXPECT_EQ(a.Examined, count("AOIF"));
        EXPECT_EQ(a.RoomRanOut(), count("R") > 0);
        EXPECT_EQ(a.Last, row.NewLast);
        EXPECT_EQ(a.OtherWidth, row.OtherWidth);
        EXPECT_EQ(a.ServerClockAhead(), row.ClockAhead);
        if (a.Earlier > 0) {
            EXPECT_EQ(a.NewestEarlier, row.NewestEarlier);
        }
    }
}

// What the decoder logs and tells of the refusals: the first refused time and
// the last time before it, the first record ahead and the newest of them.
TEST(RecordAdmission, RefusalsKeepTheirFirstAndNewest) {
    TAdmission a;
    const QByteArray payload = Reply({S(1), S(0.5), S(700), S(2), S(800), S(750)});
    AdmitRecords({reinterpret_cast<const uint8_t*>(payload.constData()), size_t(payload.size()), 1, S(0), S(0), 10}, a);
    EXPECT_EQ(a.FirstRefused, S(0.5));
    EXPECT_EQ(a.LastBeforeRefused, S(1));
    EXPECT_EQ(a.FirstAhead, S(700));
    EXPECT_EQ(a.BeforeAhead, S(1));
    EXPECT_EQ(a.NewestAhead, S(800));
    EXPECT_EQ(a.Last, S(2));
}
}  // namespace
