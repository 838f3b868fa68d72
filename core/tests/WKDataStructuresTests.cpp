/*
 * Exercises the sensor sample containers: sliding-window arrays of (value, state) samples, streams
 * that keep several arrays record-aligned, lists of streams with ID look-up and synchronization,
 * stream-ID helper functions and interval reductions of one parameter. Array behaviour is checked
 * with targeted cases and also against a deque reference model under random operations. Stream and
 * list copying are checked across cleared sources, mismatched arrays, skipped copy ticks and
 * batches that cross the buffer's end. Helpers build streams from a GID list and append records
 * whose values encode the record stamp and array index, so any misalignment shows up as a wrong
 * number.
 */
#include "DebugOutput.h"
#include "Exceptions.h"
#include "Formatting.h"
#include "TestSupport.h"
#include "WKConsts.h"
#include "WKDataStructures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Compares doubles by bit pattern: EXPECT_EQ on two NaNs always fails, and a bitwise match also
// tells apart NaN encodings and the sign of zero.
uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

// DebugLog lines are written only with the DEBUG switch.
struct TDebugOn {
    // Members are built before the constructor body runs, so the temporary home and the capture
    // already exist when the constants are initialized with the debug switch.
    TTempXdgHome Home;
    // Collects the debug lines that tests look for with Contains and drop with Clear.
    TDebugOutputCapture Capture;
    TDebugOn() { InitWKConsts({"-DEBUG"}, "/opt/wk/Welvista2"); }
    // Re-initializes without switches so later tests in the same process do not log debug lines;
    // this runs before the members are destroyed.
    ~TDebugOn() { InitWKConsts({}, "/opt/wk/Welvista2"); }
};

// Arrays are added in the order of gids, so array index k matches the k-th GID, which
// AddStampedRecord relies on.
std::unique_ptr<TSensorDataStream> NewStream(const QString& id, int capacity, std::initializer_list<int> gids,
                                             const QString& dataClass = "SrcTime") {
    auto s = std::make_unique<TSensorDataStream>(0, id, "name " + id, dataClass, 1.0, true, capacity);
    for (int g : gids) s->AddSensor(g);
    return s;
}

// Appends a record whose every channel holds stamp * 10 + its array index.
void AddStampedRecord(TSensorDataStream& s, int stamp) {
    // AddRecord appends an empty sample to every array first; SetLast then fills that newest slot.
    // Example: stamp 3 in array index 1 gives 31.
    s.AddRecord();
    for (int k = 0; k < s.Count(); ++k) s.GetSensorByIndex(k)->SetLast(stamp * 10.0 + k);
}

// ---------------------------------------------------------------------------
// Arrays

TEST(SensorDataArray, WindowSlidesAndCompactsOnceEvery1024Records) {
    TSensorDataArray a(7, nullptr);
    a.SetCapacity(3);
    // The buffer is the capacity plus 1024 spare slots, here 1027, so the window can slide forward
    // without moving data.
    EXPECT_EQ(a.GetBufferSize(), 3 + 1024);
    for (int k = 0; k < 5; ++k) {
        a.AddEmpty();
        a.SetLast(k);
    }
    EXPECT_EQ(a.GetCount(), 3);
    // Five appends into a window of 3 drop the two oldest by advancing the start to 2; no data is
    // moved.
    EXPECT_EQ(a.GetStart(), 2);
    for (int k = 5; k < 5 + 1022; ++k) {
        a.AddEmpty();
        a.SetLast(k);
    }
    // After 1022 more appends the start is 2 + 1022 = 1024, and the window fills slots 1024..1026,
    // the last three of the 1027-slot buffer.
    EXPECT_EQ(a.GetStart(), 1024);
    a.AddEmpty();  // the 1023rd further call: past the buffer, back to slot 0
    // The next slot would be 1027, past the buffer, so the kept samples are moved to slot 0 and
    // the new one lands at slot 2.
    EXPECT_EQ(a.GetStart(), 0);
    EXPECT_EQ(a.GetLastIndex(), 2);
    a.SetLast(5 + 1022);
    const double* p = a.GetDataPointer();
    // The moved samples keep their order, and the data pointer points at the window's first slot,
    // so a raw read sees 1025, 1026 and the freshly set 1027 side by side.
    EXPECT_EQ(p[0], 1025);
    EXPECT_EQ(p[1], 1026);
    EXPECT_EQ(p[2], 1027);
}

TEST(SensorDataArray, SampleStatesLastAndUsability) {
    TSensorDataArray a(1, nullptr);
    a.SetCapacity(4);
    // An array with no samples still answers Last, with NaN.
    EXPECT_TRUE(std::isnan(a.Last()));
    a.AddEmpty();
    // AddEmpty writes one fixed NaN bit pattern together with ssEmpty, so empty samples can be
    // compared bitwise.
    EXPECT_EQ(Bits(a.GetValue(0)), 0xFFF8000000000000ull);
    EXPECT_EQ(a.GetState(0), ssEmpty);
    EXPECT_TRUE(std::isnan(a.Last()));

    a.SetLast(4.5, ssError);
    // Last hides a sample whose state is not usable, while GetLastReal still reports 4.5, the last
    // value written with a real-reading state.
    EXPECT_TRUE(std::isnan(a.Last()));
    EXPECT_FALSE(a.IsCorrectValue(0));
    EXPECT_EQ(a.GetLastReal(), 4.5);

    a.SetLast(NaN, ssNormal);  // normal state but NaN value: not usable
    EXPECT_FALSE(a.IsCorrectValue(0));

    a.SetLast(2.0);
    EXPECT_TRUE(a.IsCorrectValue(0));
    EXPECT_EQ(a.Last(), 2.0);

    a.SetLast(9.0, ssFixed);  // a fixed value is not a real reading
    EXPECT_EQ(a.GetLastReal(), 2.0);
    EXPECT_EQ(a.Last(), 9.0);

    a.SetValue(0, NaN);
    // SetValue takes the state from the value: NaN becomes ssEmpty and a number becomes ssNormal;
    // the empty write also sets the last real value to NaN.
    EXPECT_EQ(a.GetState(0), ssEmpty);
    EXPECT_TRUE(std::isnan(a.GetLastReal()));
    a.SetValue(0, 3.0);
    EXPECT_EQ(a.GetState(0), ssNormal);

    a.SetData(0, {8.0, ssWarning});
    EXPECT_EQ(a.GetData(0).Value, 8.0);
    EXPECT_EQ(a.GetData(0).State, ssWarning);
    // A warning sample counts as usable and updates the last real value; the fixed sample written
    // next does not, so GetLastReal stays 8.
    EXPECT_TRUE(a.IsCorrectValue(0));
    EXPECT_EQ(a.GetLastReal(), 8.0);
    a.SetData(0, {1.0, ssFixed});
    EXPECT_EQ(a.GetLastReal(), 8.0);

    // The static overload returns false for a null array instead of reading through it.
    EXPECT_FALSE(TSensorDataArray::IsCorrectValue(nullptr, 0));
    EXPECT_FALSE(a.IsCorrectValue(1));  // beyond the window
}

TEST(SensorDataArray, DeleteOldestInnerAndOutOfRange) {
    TSensorDataArray a(1, nullptr);
    a.SetCapacity(5);
    for (int k = 0; k < 5; ++k) {
        a.AddEmpty();
        a.SetLast(k);
    }
    // Indices 5 and -1 lie outside the 5-sample window and are ignored, leaving the count at 5.
    a.Delete(5);
    a.Delete(-1);
    EXPECT_EQ(a.GetCount(), 5);
    a.Delete(0);
    // After Delete(0) the window is 1, 2, 3, 4, so index 1 now holds 2; removing it leaves 1, 3, 4
    // contiguous.
    a.Delete(1);  // value 2
    ASSERT_EQ(a.GetCount(), 3);
    EXPECT_EQ(a.GetValue(0), 1);
    EXPECT_EQ(a.GetValue(1), 3);
    EXPECT_EQ(a.GetValue(2), 4);
    // SetLast still writes the newest sample, not a slot past the window.
    a.SetLast(40);
    EXPECT_EQ(a.GetValue(2), 40);
}

// The reference model: a deque of (value bits, state) limited to the capacity.
struct TRefArray {
    // A capacity of 0 makes Push drop every item at once, matching an array that holds nothing
    // until SetCapacity is called.
    int Capacity = 0;
    std::deque<std::pair<uint64_t, TSensorState>> Items;
    void Push(double v, TSensorState s) {
        Items.emplace_back(Bits(v), s);
        if (static_cast<int>(Items.size()) > Capacity) Items.pop_front();
    }
};

// Checks every sample three ways: through GetValue, through the raw data pointer and by state,
// plus the invariant that the window ends inside the buffer.
void ExpectSame(TSensorDataArray& a, const TRefArray& r, int step) {
    // An ASSERT inside a void helper returns only from the helper, so the caller checks
    // HasFatalFailure to stop the run.
    ASSERT_EQ(a.GetCount(), static_cast<int>(r.Items.size())) << "step " << step;
    ASSERT_EQ(a.GetCapacity(), r.Capacity);
    ASSERT_EQ(a.GetBufferSize(), r.Capacity + 1024);
    ASSERT_LE(a.GetStart() + a.GetCount(), a.GetBufferSize());
    const double* block = a.GetDataPointer();
    for (int i = 0; i < a.GetCount(); ++i) {
        ASSERT_EQ(Bits(a.GetValue(i)), r.Items[i].first) << "step " << step << " index " << i;
        ASSERT_EQ(Bits(block[i]), r.Items[i].first) << "step " << step << " index " << i;
        ASSERT_EQ(a.GetState(i), r.Items[i].second) << "step " << step << " index " << i;
    }
}

TEST(SensorDataArray, RandomOperationsMatchAPlainDeque) {
    // Each seed runs 20000 steps with this mix: 70% appends, 8% SetData, 6% Delete, 9% CopyFrom,
    // 3% SetCount, 2% Clear, 2% SetCapacity.
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 rnd(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rnd); };
        TSensorDataArray a(5, nullptr);
        TRefArray r;
        // A source array with known samples for CopyFrom.
        TSensorDataArray src(5, nullptr);
        // Eight known samples 1000..1007, every third one fixed, so CopyFrom must carry states as
        // well as values.
        src.SetCapacity(8);
        for (int k = 0; k < 8; ++k) {
            src.AddEmpty();
            src.SetLast(1000 + k, k % 3 == 0 ? ssFixed : ssNormal);
        }
        int value = 0, compactions = 0;
        for (int step = 0; step < 20000; ++step) {
            const int oldStart = a.GetStart();
            const int op = pick(0, 99);
            if (op < 70) {  // append a record, mostly filled
                a.AddEmpty();
                r.Push(EmptySampleValue(), ssEmpty);
                // With capacity 0 the appended record is gone at once, so there is no newest
                // sample to set; otherwise three appends in four are filled.
                if (r.Capacity > 0 && pick(0, 3) > 0) {
                    // The state is cast from 0..6 so every non-empty state in that range is stored
                    // and compared.
                    const auto st = static_cast<TSensorState>(pick(0, 6));
                    a.SetLast(++value, st);
                    r.Items.back() = {Bits(value), st};
                }
            } else if (op < 78) {
                if (!r.Items.empty()) {
                    const int i = pick(0, static_cast<int>(r.Items.size()) - 1);
                    a.SetData(i, {-1.0 * ++value, ssModified});
                    r.Items[i] = {Bits(-1.0 * value), ssModified};
                }
            } else if (op < 84) {
                // The range includes -1 and the current count, one invalid index at each end; the
                // array must ignore them and the model skips them too.
                const int i = pick(-1, static_cast<int>(r.Items.size()));
                a.Delete(i);
                if (i >= 0 && i < static_cast<int>(r.Items.size())) r.Items.erase(r.Items.begin() + i);
            } else if (op < 93) {
                const int start = pick(0, 7);
                // count is at most 8 - start, so the copy reads only source samples that exist;
                // pushing each into the model keeps just the newest capacity of them.
                const int count = pick(0, 8 - start);
                a.CopyFrom(src, start, count);
                for (int k = 0; k < count; ++k) r.Push(src.GetValue(start + k), src.GetState(start + k));
            } else if (op < 96) {
                const int n = pick(0, r.Capacity);
                // The model's trim and pad define SetCount: shrinking drops the newest samples and
                // growing appends empty ones.
                a.SetCount(n);
                while (static_cast<int>(r.Items.size()) > n) r.Items.pop_back();
                while (static_cast<int>(r.Items.size()) < n) r.Items.emplace_back(Bits(EmptySampleValue()), ssEmpty);
            } else if (op < 98) {
                a.Clear();
                r.Items.clear();
            } else {
                // Changing the capacity clears the data, in the model as in the array.
                r.Capacity = pick(0, 6);
                a.SetCapacity(r.Capacity);
                r.Items.clear();
            }
            // The window only ever moves back to slot 0, never part of the way.
            if (a.GetStart() < oldStart) {
                ASSERT_EQ(a.GetStart(), 0) << "step " << step;
                // Counts moves back to slot 0 so the end of the run can prove that the buffer's
                // end was reached.
                ++compactions;
            }
            ExpectSame(a, r, step);
            // Stops this seed at the first mismatch instead of reporting thousands of follow-on
            // failures.
            if (::testing::Test::HasFatalFailure()) return;
        }
        // With capacities of at most 6 and 1024 spare slots, a compaction needs more than a
        // thousand appends between clears; each seed must hit at least one.
        EXPECT_GT(compactions, 0) << "seed " << seed;
    }
}

TEST(SensorDataArray, CopyFromKeepsTheNewestWhenMoreThanTheCapacityArrives) {
    TSensorDataArray src(1, nullptr), dst(1, nullptr);
    src.SetCapacity(10);
    dst.SetCapacity(4);
    for (int k = 0; k < 10; ++k) {
        src.AddEmpty();
        src.SetLast(k);
    }
    dst.AddEmpty();
    dst.SetLast(-5);
    // Source samples 2..9 arrive into a window of 4 that holds -5; only the newest four, 6..9,
    // remain and -5 is pushed out.
    dst.CopyFrom(src, 2, 8);  // 8 samples into a window of 4
    ASSERT_EQ(dst.GetCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dst.GetValue(i), 6 + i);
    EXPECT_EQ(dst.GetLastReal(), 9);
    // Past the source's window nothing is read.
    dst.CopyFrom(src, 8, 5);
    EXPECT_EQ(dst.GetValue(3), 9);
    EXPECT_EQ(dst.GetValue(2), 8);
}

// ---------------------------------------------------------------------------
// Text of samples

TEST(SensorDataArray, AsStringFormatsConvertedValues) {
    TSensorDataArray a(1, nullptr);
    a.SetCapacity(10);
    struct Case {
        // A and B convert the raw value as A * raw + B; Shown is the converted value reported
        // through the out argument.
        double Raw, A, B;
        int Precision;
        QString Units, Text;
        double Shown;
    };
    const Case cases[] = {
        {12.345, 0, 0, 2, "m", "12.35 m", 12.345},        // factor 0 counts as 1
        {12.345, 2, 1, 1, "kN", "25.7 kN", 25.69},        // 2x + 1
        {3.0, 1, 0, 0, "", "3 ", 3.0},                    // the blank stays without units
        {123.456789, 1, 0, 4, "m", "123.4568 m", 123.456789},
        {1.23456789, 1, 0, 8, "", "1.23456800 ", 1.23456789},  // 7 significant digits
        {-0.004, 1, 0, 2, "", "0.00 ", -0.004},
        {98765432.1, 1, 0, 2, "", "9.876543E7 ", 98765432.1},  // more integer digits than 7
    };
    for (const Case& c : cases) {
        a.AddEmpty();
        a.SetLast(c.Raw);
        double shown = 0;
        EXPECT_EQ(a.AsString(a.GetCount() - 1, c.A, c.B, c.Precision, c.Units, shown), c.Text) << c.Raw;
        EXPECT_DOUBLE_EQ(shown, c.Shown) << c.Raw;
    }
    // i < 0: the last real value; an empty sample gives an empty text.
    a.AddEmpty();
    double shown = 0;
    // Index -1 uses the last real value: the newest sample is empty, so the text comes from
    // 98765432.1, still in exponent form.
    EXPECT_EQ(a.AsString(-1, 1, 0, 1, "m", shown), "9.876543E7 m");
    EXPECT_EQ(a.AsString(a.GetCount() - 1, 1, 0, 1, "m", shown), "");
    // Reading an empty sample gives an empty text and reports NaN as the shown value.
    EXPECT_TRUE(std::isnan(shown));
    EXPECT_EQ(a.AsString(a.GetCount() + 5, 1, 0, 1, "m", shown), "");  // never raises

    // Any object with A, B, Precision and Units members serves the descriptor overload; 0.5 * 10
    // with one decimal gives "5.0 t".
    struct TDescr {
        double A = 10, B = 0;
        int Precision = 1;
        QString Units = "t";
    } descr;
    a.SetLast(0.5);
    EXPECT_EQ(a.AsString(descr, shown), "5.0 t");
    TSensorDataArray empty(1, nullptr);
    // An array with no samples gives an empty text through the descriptor overload too.
    EXPECT_EQ(empty.AsString(descr, shown), "");
}

TEST(SensorDataArray, DateTimeAndOperationCodeTexts) {
    auto s = NewStream("Time1s.W1", 20, {0, 122});
    // GID 0 in this stream gets the date-time array class, whose text ignores the factors,
    // precision and units given in the call.
    EXPECT_EQ(&s->GetSensor(0)->ClassType(), &TSensorDateTimeArray::Class);
    auto* ops = s->CreateSensor<TOpCodesDataArray>(123);
    const double when = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);
    s->AddRecord();
    s->GetSensor(0)->SetLast(when);
    double v = 0;
    EXPECT_EQ(s->GetSensor(0)->AsString(0, 5, 5, 3, "x", v), "05.03.2024 14:07:09");
    // The shown value is the raw day-and-time number, unconverted.
    EXPECT_EQ(v, when);

    // Names indexed by operation code 0..7; index 0 is also the text for codes outside that range.
    const QStringList names = {"Операция неизвестна", "Спуск",       "Подъем",     "Бурение",
                               "Наращивание",         "Промывка",    "Проработка", "Бурение ротором"};
    for (int code = 0; code <= 7; ++code) {
        ops->SetLast(code);
        EXPECT_EQ(ops->AsString(0, 1, 0, 0, "", v), names[code]);
    }
    struct Case {
        double Value;
        int Name;
    };
    // Fractions are cut off (3.7 gives code 3, 7.99 gives 7); 8, 9, -1 and NaN all give the name
    // at index 0.
    for (const Case& c : {Case{3.7, 3}, Case{9, 0}, Case{NaN, 0}, Case{-1, 0}, Case{7.99, 7}, Case{8, 0}}) {
        ops->SetLast(c.Value);
        EXPECT_EQ(ops->AsString(0, 1, 0, 0, "", v), names[c.Name]) << c.Value;
    }
}

// ---------------------------------------------------------------------------
// Streams

TEST(SensorDataStream, ArraysAddedLateStartAlignedWithEmptySamples) {
    auto s = NewStream("Time1s.W1", 10, {0, 101});
    for (int k = 0; k < 3; ++k) AddStampedRecord(*s, k);
    TSensorDataArray* late = s->AddSensor(102);
    // The array added after three records is padded with three empty samples so its indices line
    // up with the rest.
    ASSERT_EQ(late->GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::isnan(late->GetValue(i)));
        EXPECT_EQ(late->GetState(i), ssEmpty);
    }
    // The next record goes to the same index in every array.
    AddStampedRecord(*s, 3);
    EXPECT_EQ(late->GetCount(), 4);
    // Stamp 3 in array index 2 gives 32, at the same index 3 as in array 0.
    EXPECT_EQ(late->GetValue(3), 32);
    EXPECT_EQ(s->GetSensor(0)->GetValue(3), 30);
}

TEST(SensorDataStream, RecordsHeldAtASourceLossAreStale) {
    auto s = NewStream("Time1s.W1", 4, {0, 101});
    for (int k = 0; k < 3; ++k) AddStampedRecord(*s, k);
    EXPECT_FALSE(s->IsStale(2));
    // Without an argument every record held so far is marked, in all arrays of the stream.
    s->MarkStale();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(s->IsStale(i)) << i;
    EXPECT_TRUE(IsStaleSample(*s->GetSensor(101), 2));
    // Newer records are not; the window slides past the capacity and the
    // stale ones keep their mark.
    AddStampedRecord(*s, 3);
    AddStampedRecord(*s, 4);
    ASSERT_EQ(s->GetDataCount(), 4);
    // The capacity is 4, so records 1..4 sit at indices 0..3; index 1 is record 2, which was
    // marked.
    EXPECT_TRUE(s->IsStale(1));   // record 2
    EXPECT_FALSE(s->IsStale(2));  // record 3
    EXPECT_FALSE(IsStaleSample(*s->GetSensor(101), 3));
    // A copy keeps the marks; cleared data has none.
    TSensorDataStream copy(*s);
    EXPECT_TRUE(copy.IsStale(1));
    EXPECT_FALSE(copy.IsStale(2));
    s->ClearData();
    AddStampedRecord(*s, 5);
    EXPECT_FALSE(s->IsStale(0));
    // All but the newest: a later mark that keeps more unmarks nothing.
    for (int k = 6; k < 9; ++k) AddStampedRecord(*s, k);
    // The argument is how many newest records stay unmarked: with 4 records, 1 leaves indices 0..2
    // marked.
    s->MarkStale(1);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(s->IsStale(i)) << i;
    EXPECT_FALSE(s->IsStale(3));
    s->MarkStale(3);
    // MarkStale(3) would mark only index 0, yet index 2 stays marked; a mark is never taken back.
    EXPECT_TRUE(s->IsStale(2));
    EXPECT_FALSE(s->IsStale(3));
    s->MarkStale(-1);
    // -1 marks the newest record as well.
    EXPECT_TRUE(s->IsStale(3));
}

TEST(SensorDataStream, AddSensorByClass) {
    auto s = NewStream("Time1s.W1", 10, {0, 101});
    // A GID that already has an array returns that array and adds nothing, so the count stays 2.
    EXPECT_EQ(s->AddSensor(101), s->GetSensor(101));
    EXPECT_EQ(s->Count(), 2);
    // An existing date-time array satisfies a request for the base class.
    EXPECT_EQ(s->AddSensor(0, TSensorDataArray::Class), s->GetSensor(0));
    try {
        // A different class for an existing GID is refused with an Exception carrying this
        // message.
        s->AddSensor<TOpCodesDataArray>(101);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "AddSensor: sensor class exists");
    }
    auto* ops = s->AddSensor<TOpCodesDataArray>(122);
    EXPECT_EQ(&ops->ClassType(), &TOpCodesDataArray::Class);
    EXPECT_EQ(s->AddSensor(122), ops);
    // Several arrays may share a GID; look-up finds the last one.
    auto* second = s->CreateSensor<TSensorDataArray>(101);
    EXPECT_EQ(s->GetSensor(101), second);
    EXPECT_EQ(s->GetSensor(555), nullptr);
    s->RemoveSensor(second);
    // After the second array is removed, the look-up falls back to the original at index 1.
    EXPECT_EQ(s->GetSensor(101), s->GetSensorByIndex(1));
}

TEST(SensorDataStream, CountersCopyCapacityAndSuffix) {
    TDebugOn debug;
    auto s = NewStream("Time1s.W1", 10, {0, 101, 122});
    // The stream constructor writes this creation line only when debug output is on.
    EXPECT_TRUE(debug.Capture.Contains("WK: Create stream: Time1s.W1 name Time1s.W1"));
    for (int k = 0; k < 12; ++k) AddStampedRecord(*s, k);
    // TotalCount counts every record ever added and NewCount those since the last reset, both 12,
    // while the window holds only the capacity of 10.
    EXPECT_EQ(s->TotalCount(), 12);
    EXPECT_EQ(s->NewCount(), 12);
    EXPECT_EQ(s->GetDataCount(), 10);
    EXPECT_EQ(s->MainDataArray(), s->GetSensor(0));
    EXPECT_EQ(s->GetSuffix(), "W1");
    EXPECT_EQ(NewStream("Depth", 1, {})->GetSuffix(), "");
    // The suffix is the text after the last point, and empty when there is no point.
    EXPECT_EQ(NewStream("Depth.A.B", 1, {})->GetSuffix(), "B");

    TSensorDataStream copy(*s);
    EXPECT_EQ(copy.ID(), s->ID());
    EXPECT_EQ(copy.Name(), s->Name());
    EXPECT_EQ(copy.DataClass(), "SrcTime");
    EXPECT_TRUE(copy.IsDateTime());
    EXPECT_EQ(copy.TotalCount(), 12);
    // A copy takes the total count but starts with no new records.
    EXPECT_EQ(copy.NewCount(), 0);
    ASSERT_EQ(copy.Count(), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(&copy.GetSensorByIndex(k)->ClassType(), &s->GetSensorByIndex(k)->ClassType());
        ASSERT_EQ(copy.GetSensorByIndex(k)->GetCount(), 10);
        // Records 0 and 1 have left the window, so index i holds record i + 2: (i + 2) * 10 + k.
        for (int i = 0; i < 10; ++i) EXPECT_EQ(copy.GetSensorByIndex(k)->GetValue(i), (i + 2) * 10.0 + k);
    }

    s->SetCapacity(10);  // same capacity: data kept
    EXPECT_EQ(s->GetDataCount(), 10);
    s->SetCapacity(4);
    // A different capacity clears every array and sets each to the new capacity.
    EXPECT_EQ(s->GetDataCount(), 0);
    EXPECT_EQ(s->GetSensor(101)->GetCapacity(), 4);
    copy.ClearData();
    // ClearData resets the total count together with the data.
    EXPECT_EQ(copy.TotalCount(), 0);
    EXPECT_EQ(copy.GetDataCount(), 0);
}

TEST(SensorDataStream, CopyFromTakesOnlyTheNewRecords) {
    auto src = NewStream("Time1s.W1", 1000, {0, 101});
    TSensorDataStream dst(*src);
    // GID -1 is an array the copy owns and the source lacks; CopyFrom keeps it aligned by padding
    // it with empty samples.
    auto* computed = dst.CreateSensor<TSensorDataArray>(-1);
    for (int k = 0; k < 5; ++k) AddStampedRecord(*src, k);
    dst.CopyFrom(*src);
    // A copy that brings records sets NewCount to their number, here 5.
    EXPECT_EQ(dst.NewCount(), 5);
    EXPECT_EQ(dst.TotalCount(), 5);
    ASSERT_EQ(dst.GetSensor(101)->GetCount(), 5);
    EXPECT_EQ(dst.GetSensor(101)->GetValue(4), 41);
    EXPECT_EQ(computed->GetCount(), 5);
    EXPECT_EQ(computed->GetState(4), ssEmpty);
    // Nothing new: nothing happens, the counters stay.
    dst.CopyFrom(*src);
    EXPECT_EQ(dst.NewCount(), 5);
    EXPECT_EQ(dst.GetDataCount(), 5);

    // 3000 records ahead with 1000 in the window: those 1000 are copied.
    for (int k = 5; k < 3005; ++k) AddStampedRecord(*src, k);
    dst.CopyFrom(*src);
    EXPECT_EQ(dst.NewCount(), 1000);
    EXPECT_EQ(dst.TotalCount(), 3005);
    ASSERT_EQ(dst.GetDataCount(), 1000);
    EXPECT_EQ(dst.GetSensor(0)->GetValue(0), 2005 * 10.0);
    EXPECT_EQ(dst.GetSensor(0)->GetValue(999), 3004 * 10.0);
    EXPECT_EQ(computed->GetCount(), 1000);
}

TEST(SensorDataStream, MismatchedStreamIsCopiedWholeWithALogLine) {
    TDebugOn debug;
    auto src = NewStream("Time1s.W1", 8, {0, 101, 122});
    // dst's arrays are GIDs 0 and 122 against the source's 0, 101 and 122, so the ordinary
    // record-by-record copy cannot be used.
    auto dst = NewStream("Time1s.W1", 8, {0, 122});  // 101 missing, 122 in its place
    auto* keep = dst->GetSensor(0);
    auto* computed = dst->CreateSensor<TSensorDataArray>(-1);
    for (int k = 0; k < 3; ++k) AddStampedRecord(*dst, k);
    for (int k = 0; k < 6; ++k) AddStampedRecord(*src, k);
    dst->CopyFrom(*src);
    EXPECT_TRUE(debug.Capture.Contains("TSensorDataStream.CopyFrom: Time1s.W1: arrays differ from the source"));
    ASSERT_EQ(dst->Count(), 4);
    for (int k = 0; k < 3; ++k) {
        // After the rebuild dst's first arrays follow the source's order and GIDs, and each holds
        // the whole source window of 6 records.
        EXPECT_EQ(dst->GetSensorByIndex(k)->GetID(), src->GetSensorByIndex(k)->GetID());
        ASSERT_EQ(dst->GetSensorByIndex(k)->GetCount(), 6);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(dst->GetSensorByIndex(k)->GetValue(i), i * 10.0 + k);
    }
    EXPECT_EQ(dst->GetSensor(0), keep);  // references stay valid where the array fits
    // The own computed array survives the rebuild, after the copied ones, padded to the same 6
    // records.
    EXPECT_EQ(dst->GetSensorByIndex(3), computed);
    EXPECT_EQ(computed->GetCount(), 6);
    EXPECT_EQ(dst->TotalCount(), 6);
    EXPECT_EQ(dst->NewCount(), 3);  // dst had taken 3 records before

    // From now on the ordinary copy goes on.
    AddStampedRecord(*src, 6);
    debug.Capture.Clear();
    dst->CopyFrom(*src);
    EXPECT_FALSE(debug.Capture.Contains("arrays differ"));
    EXPECT_EQ(dst->NewCount(), 1);
    // Stamp 6 in the array at index 2 (GID 122) gives 62.
    EXPECT_EQ(dst->GetSensor(122)->GetValue(6), 62);
}

TEST(SensorDataStream, ClearedSourceIsCopiedAgainFromItsStart) {
    auto src = NewStream("Time1s.W1", 100, {0, 101});
    TSensorDataStream dst(*src);
    for (int k = 0; k < 10; ++k) AddStampedRecord(*src, k);
    dst.CopyFrom(*src);
    ASSERT_EQ(dst.TotalCount(), 10);

    // Cleared, and fewer records than were copied: the copy resumes.
    src->ClearData();
    for (int k = 100; k < 103; ++k) AddStampedRecord(*src, k);
    dst.CopyFrom(*src);
    EXPECT_EQ(dst.NewCount(), 3);
    ASSERT_EQ(dst.GetDataCount(), 13);
    // Index 10 is the first record after the earlier 10, stamp 100, i.e. 1000.
    EXPECT_EQ(dst.GetSensor(0)->GetValue(10), 1000);
    EXPECT_EQ(dst.GetSensor(0)->GetValue(12), 1020);
    AddStampedRecord(*src, 103);
    dst.CopyFrom(*src);
    EXPECT_EQ(dst.NewCount(), 1);
    EXPECT_EQ(dst.GetSensor(0)->GetValue(13), 1030);

    // Cleared and refilled past the old total before the next copy: still every record once.
    src->ClearData();
    for (int k = 200; k < 220; ++k) AddStampedRecord(*src, k);
    dst.CopyFrom(*src);
    EXPECT_EQ(dst.NewCount(), 20);
    EXPECT_EQ(dst.GetSensor(0)->GetValue(14), 2000);
    EXPECT_EQ(dst.GetSensor(0)->GetValue(dst.GetDataCount() - 1), 2190);
}

// ---------------------------------------------------------------------------
// Stream lists

TEST(WKStreamList, LookUpByIDDataClassAndSensor) {
    TWKStreamList list;
    list.Add(NewStream("Time1s.W1", 5, {0, 101}));
    list.Add(NewStream("Time.W1", 5, {0, 102}, "Time"));
    list.Add(NewStream("Time.W2", 5, {0, 101, 103}, "Time"));
    list.Add(NewStream("Depth.W2", 5, {101}, "Depth"));
    struct Case {
        QString Search, Found;
    };
    const Case cases[] = {
        {"Time", "Time.W1"},       // bare name: any suffix, never "Time1s"
        {"Time1s", "Time1s.W1"},   //
        {"Time.W2", "Time.W2"},    // with a point: exactly
        {"Time.W", ""},            //
        {"Tim", ""},               // a name that only begins another one
        {"Depth.W2", "Depth.W2"},  //
        {"time", ""},              // letter case counts
    };
    for (const Case& c : cases) {
        TSensorDataStream* s = list.GetStreamByID(c.Search);
        EXPECT_EQ(s ? s->ID() : QString(), c.Found) << c.Search.toStdString();
    }
    // A bare stream of that name, added after a suffixed one, is found by its
    // own ID; the exact look-up never takes another stream.
    list.Add(NewStream("Time1s", 5, {0}));
    EXPECT_EQ(list.GetStreamByID("Time1s")->ID(), "Time1s");
    EXPECT_EQ(list.GetStreamByExactID("Time1s")->ID(), "Time1s");
    EXPECT_EQ(list.GetStreamByExactID("Time"), nullptr);
    EXPECT_EQ(list.GetStreamByExactID("Time.W2")->ID(), "Time.W2");
    // The first stream whose data class matches is returned.
    EXPECT_EQ(list.GetStreamByDataClass("Time")->ID(), "Time.W1");
    EXPECT_EQ(list.GetStreamByDataClass("BLDepth"), nullptr);

    // Time.W1 has no GID 101, so the search of Time streams goes on to Time.W2.
    EXPECT_EQ(list.FindSensor(101, "Time"), list.GetStreamByIndex(2)->GetSensor(101));
    // The third argument limits the search to that stream, which has no GID 101.
    EXPECT_EQ(list.FindSensor(101, "Time", "Time.W1"), nullptr);
    EXPECT_EQ(list.FindSensor(102, "Time", "Time.W1"), list.GetStreamByIndex(1)->GetSensor(102));
    EXPECT_EQ(list.FindSensor(101, "SrcTime"), list.GetStreamByIndex(0)->GetSensor(101));
    // The bare "Depth" does not select Depth.W2 here, though that stream has GID 101.
    EXPECT_EQ(list.FindSensor(101, "Depth", "Depth"), nullptr);
    // This look-up matches the data class and the suffix after the point; Time.W1 has no GID 103.
    EXPECT_EQ(list.FindSensorByIDClassSuffix(0, "Time", "W2"), list.GetStreamByIndex(2)->GetSensor(0));
    EXPECT_EQ(list.FindSensorByIDClassSuffix(103, "Time", "W1"), nullptr);
}

TEST(WKStreamList, SuffixRegistry) {
    TWKStreamList list;
    EXPECT_EQ(list.GetStreamSuffixes(), "");
    list.RegisterStreamSuffix("W1");
    list.RegisterStreamSuffix("W2");
    list.RegisterStreamSuffix("W1");
    // Duplicates are kept in order, each followed by CR LF.
    EXPECT_EQ(list.GetStreamSuffixes(), "W1\r\nW2\r\nW1\r\n");
    list.UnregisterStreamSuffix("W1");
    list.UnregisterStreamSuffix("W9");
    // Unregistering removes only the first matching entry; an unknown suffix changes nothing.
    EXPECT_EQ(list.GetStreamSuffixes(), "W2\r\nW1\r\n");
}

TEST(WKStreamList, SyncronizeWithReplacesCopiesAndKeepsOwnStreams) {
    TWKStreamList primary, secondary;
    auto* a = primary.Add(NewStream("A.W1", 5, {0, 101}));
    primary.Add(NewStream("B.W1", 5, {0}));
    AddStampedRecord(*a, 1);
    secondary.Add(NewStream("Own.W1", 5, {7}));
    secondary.Add(NewStream("A.W1", 5, {0}));
    // Streams that the primary lacks stay first; A.W1 is replaced by a copy of the primary's
    // stream and B.W1 is appended.
    secondary.SyncronizeWith(primary);
    ASSERT_EQ(secondary.Count(), 3);
    EXPECT_EQ(secondary.GetStreamByIndex(0)->ID(), "Own.W1");
    EXPECT_EQ(secondary.GetStreamByIndex(1)->ID(), "A.W1");
    EXPECT_EQ(secondary.GetStreamByIndex(2)->ID(), "B.W1");
    EXPECT_EQ(secondary.GetStreamByIndex(1)->Count(), 2);
    // The replaced stream takes the primary's arrays and data: stamp 1 in array index 1 gives 11.
    EXPECT_EQ(secondary.GetStreamByIndex(1)->GetSensor(101)->GetValue(0), 11);
    EXPECT_NE(secondary.GetStreamByIndex(1), a);  // a copy, never shared
    // TryEnter succeeds, so synchronization has released Ring0; Leave releases this test's own
    // entry.
    EXPECT_TRUE(Ring0().TryEnter());  // left again
    Ring0().Leave();

    // A suffixed stream listed before a bare one of the same name: two streams
    // in every copy, each with its own records.
    TWKStreamList server, copy;
    AddStampedRecord(*server.Add(NewStream("Time1s.1001", 5, {0})), 1);
    AddStampedRecord(*server.Add(NewStream("Time1s", 5, {0})), 2);
    // A second synchronization must not add a stream: the bare ID and the suffixed one stay two.
    copy.SyncronizeWith(server);
    copy.SyncronizeWith(server);
    ASSERT_EQ(copy.Count(), 2);
    AddStampedRecord(*server.GetStreamByExactID("Time1s"), 3);
    copy.ResetNewCounters();
    copy.CopyFrom(server);
    // The new record of the bare stream reaches only the bare copy, which has 2 records against
    // the suffixed copy's 1.
    EXPECT_EQ(copy.GetStreamByExactID("Time1s")->GetDataCount(), 2);
    EXPECT_EQ(copy.GetStreamByExactID("Time1s.1001")->GetDataCount(), 1);
}

TEST(WKStreamList, CopyFromGoesOnPastAMismatchedStream) {
    TDebugOn debug;
    TWKStreamList primary, secondary;
    primary.Add(NewStream("A.W1", 5, {0, 101}));
    primary.Add(NewStream("B.W1", 5, {0, 101}));
    // C.W1 is removed from the secondary below, so its record has nowhere to go and the list copy
    // skips it.
    primary.Add(NewStream("C.W1", 5, {0}));  // no counterpart: skipped
    secondary.SyncronizeWith(primary);
    secondary.Remove(secondary.GetStreamByID("C.W1"));
    // Removing GID 101 makes A.W1 a mismatched stream, so the copy rebuilds it with a log line.
    secondary.GetStreamByID("A.W1")->RemoveSensor(secondary.GetStreamByID("A.W1")->GetSensor(101));
    for (int s = 0; s < 3; ++s) AddStampedRecord(*primary.GetStreamByIndex(s), 4);
    secondary.ResetNewCounters();
    secondary.CopyFrom(primary);
    EXPECT_TRUE(debug.Capture.Contains("CopyFrom: A.W1: arrays differ"));
    for (const char* id : {"A.W1", "B.W1"}) {
        TSensorDataStream* s = secondary.GetStreamByID(id);
        EXPECT_EQ(s->NewCount(), 1) << id;
        ASSERT_EQ(s->Count(), 2) << id;
        // Both streams end up with array 101 and the new record, stamp 4 in array index 1, i.e.
        // 41.
        EXPECT_EQ(s->GetSensor(101)->GetValue(0), 41) << id;
    }
    // Copying a list adds no streams; C.W1 stays absent.
    EXPECT_EQ(secondary.Count(), 2);
}

// Poll passes add random numbers of records; the secondary copy is skipped at
// random (Ring0 busy). Every record that is still in the primary window when a
// copy runs arrives exactly once, in order, in every array.
TEST(WKStreamList, TicksWithSkippedCopiesLoseAndDuplicateNothing) {
    constexpr int Capacity = 40;
    std::mt19937 rnd(7);
    TWKStreamList primary, secondary;
    primary.Add(NewStream("Time1s.W1", Capacity, {0, 101, 122}));
    primary.Add(NewStream("Depth.W1", Capacity, {0, 101}, "Depth"));
    secondary.SyncronizeWith(primary);
    for (int s = 0; s < 2; ++s) secondary.GetStreamByIndex(s)->CreateSensor<TSensorDataArray>(-1);
    std::vector<int> stamp(2, 0), copied(2, 0);
    int lost = 0;
    for (int tick = 0; tick < 3000; ++tick) {
        for (int s = 0; s < 2; ++s) {
            const int n = std::uniform_int_distribution<int>(0, 20)(rnd);
            for (int k = 0; k < n; ++k) AddStampedRecord(*primary.GetStreamByIndex(s), stamp[s]++);
        }
        // About three ticks in ten skip the copy, so backlogs build up over several ticks.
        if (std::uniform_int_distribution<int>(0, 9)(rnd) < 3) continue;  // copy skipped this tick
        secondary.ResetNewCounters();
        secondary.CopyFrom(primary);
        for (int s = 0; s < 2; ++s) {
            TSensorDataStream& own = *secondary.GetStreamByIndex(s);
            // Only the window survives a backlog. Example: ticks of 20 and 15 skipped, then 10
            // more at the copy: 45 waiting, 40 copied and 5 counted as lost.
            const int expectedNew = std::min(stamp[s] - copied[s], Capacity);
            lost += stamp[s] - copied[s] - expectedNew;
            ASSERT_EQ(own.NewCount(), expectedNew) << "tick " << tick;
            // The whole window: consecutive stamps ending with the newest, in every array.
            const int count = own.GetDataCount();
            ASSERT_EQ(count, std::min(stamp[s], Capacity));
            for (int k = 0; k < own.Count(); ++k) ASSERT_EQ(own.GetSensorByIndex(k)->GetCount(), count);
            for (int i = 0; i < count; ++i) {
                // The window must end with the newest stamp, stamp - 1, and run back without gaps.
                const int expected = stamp[s] - count + i;
                ASSERT_EQ(own.GetSensor(0)->GetValue(i), expected * 10.0) << "tick " << tick;
                ASSERT_EQ(own.GetSensorByIndex(1)->GetValue(i), expected * 10.0 + 1) << "tick " << tick;
            }
            // Everything up to the newest stamp now counts as delivered, lost ones included.
            copied[s] = stamp[s];
        }
    }
    EXPECT_GT(lost, 0);  // the run did push some backlogs past the window
}

// Copies whose batches make the copy's window move back to slot 0, end right
// at the buffer's end or bring more than the window: after every tick each
// copied array holds exactly the source's window, through its data pointer
// too, and the own computed channel stays aligned and empty.
TEST(WKStreamList, CopiesAcrossTheBufferEndHoldTheSourceWindow) {
    struct Case {
        int Capacity;
        std::vector<int> Batches;  // records per tick, repeated
    };
    const Case cases[] = {
        {40, {1, 3, 17, 41, 90}},      // small window, 1024 spare slots
        {3000, {1025}},                // more than the spare: the copy compacts every tick
        {3000, {1023, 1, 1024, 2}},    // batches that end exactly at the buffer's end
        {3000, {4000, 1}},             // more than the window in one tick
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Capacity);
        TWKStreamList primary, secondary;
        TSensorDataStream& src = *primary.Add(NewStream("Time1s.W1", c.Capacity, {0, 101, 122}));
        secondary.SyncronizeWith(primary);
        TSensorDataStream& own = *secondary.GetStreamByIndex(0);
        auto* computed = own.CreateSensor<TSensorDataArray>(-1);
        int stamp = 0, compactions = 0;
        for (int tick = 0; tick < 60; ++tick) {
            const int n = c.Batches[size_t(tick) % c.Batches.size()];
            for (int k = 0; k < n; ++k, ++stamp) {
                AddStampedRecord(src, stamp);
                // Every seventh stamp makes array index 1's newest sample an error NaN, so states
                // and the last real value must be copied, not only values.
                if (stamp % 7 == 0) src.GetSensorByIndex(1)->SetLast(NaN, ssError);
            }
            // The start before the copy shows whether the copy moved the window back to slot 0.
            const int oldStart = own.GetSensorByIndex(1)->GetStart();
            secondary.ResetNewCounters();
            secondary.CopyFrom(primary);
            if (own.GetSensorByIndex(1)->GetStart() < oldStart) {
                ASSERT_EQ(own.GetSensorByIndex(1)->GetStart(), 0) << "tick " << tick;
                ++compactions;
            }
            // A batch larger than the window brings only its newest records: 4000 records give
            // 3000 new ones.
            ASSERT_EQ(own.NewCount(), std::min(n, c.Capacity)) << "tick " << tick;
            const int count = src.GetDataCount();
            for (int k = 0; k < src.Count(); ++k) {
                TSensorDataArray& from = *src.GetSensorByIndex(k);
                TSensorDataArray& to = *own.GetSensorByIndex(k);
                ASSERT_EQ(to.GetCount(), count) << "tick " << tick;
                ASSERT_LE(to.GetStart() + count, to.GetBufferSize());
                const double* p = to.GetDataPointer();
                for (int i = 0; i < count; ++i) {
                    // The raw pointer is compared bitwise so the NaN values written with ssError
                    // compare equal too.
                    ASSERT_EQ(Bits(p[i]), Bits(from.GetValue(i))) << "tick " << tick << " array " << k << " index " << i;
                    ASSERT_EQ(to.GetState(i), from.GetState(i)) << "tick " << tick << " array " << k << " index " << i;
                }
                ASSERT_EQ(Bits(to.GetLastReal()), Bits(from.GetLastReal()));
            }
            ASSERT_EQ(computed->GetCount(), count);
            // The own computed array grows with each copied record but its newest sample stays
            // empty.
            ASSERT_EQ(computed->GetState(count - 1), ssEmpty);
        }
        EXPECT_GT(compactions, 0);
    }
}

// ---------------------------------------------------------------------------
// Free functions

TEST(StreamIDs, ChangeStreamSuffix) {
    struct Case {
        QString ID, Suffix, Result;
    };
    const Case cases[] = {
        {"Time1s.W1", "W2", "Time1s.W2"}, {"Time1s.W1", "", "Time1s"}, {"Time1s", "W3", "Time1s.W3"},
        {"A.B.C", "D", "A.B.D"},          {"", "W", ".W"},
    };
    for (const Case& c : cases) {
        QString id = c.ID;
        ChangeStreamSuffix(id, c.Suffix);
        EXPECT_EQ(id, c.Result) << c.ID.toStdString();
    }
}

TEST(StreamIDs, WellInfoRoundTrip) {
    // Fields are comma-separated KEY=value pairs; a pair whose value has a space is quoted whole,
    // and a short ID of -1 with an empty well ID leaves both keys out.
    EXPECT_EQ(CombineWellInfo("12", "North", "Oil field", "3", -1, ""),
              "WELL=12,FIELD=North,PAD=3,\"OILFIELD=Oil field\"");
    // A short ID of 0 and a non-empty well ID are both written.
    EXPECT_EQ(CombineWellInfo("1", "", "", "", 0, "{A-1}"), "WELL=1,FIELD=,PAD=,OILFIELD=,SHORTID=0,WELLID={A-1}");
    // The quote and comma inside values must survive the round trip through SplitWellInfo.
    const QString info = CombineWellInfo("7\"a", "F,1", "O", "", 5, "id");
    QString w, f, o, p;
    SplitWellInfo(info, w, f, o, p);
    EXPECT_EQ(w, "7\"a");
    EXPECT_EQ(f, "F,1");
    EXPECT_EQ(o, "O");
    EXPECT_EQ(p, "");
    w = "old";
    SplitWellInfo("FIELD=x", w, f, o, p);
    // A key missing from the text resets its output to empty, overwriting "old".
    EXPECT_EQ(w, "");
    EXPECT_EQ(f, "x");
}

// ---------------------------------------------------------------------------
// Parameter reduction

class ParamReduction : public ::testing::Test {
protected:
    void SetUp() override {
        // The source stream is owned by the list; Source is a raw pointer into it, valid while
        // Streams lives.
        auto* src = Streams.Add(NewStream("Time1s.W1", 100, {0, 101}));
        Source = src;
    }
    // Appends records (time, value, state) to the source.
    void Add(double time, double value, TSensorState state = ssNormal) {
        // GID 0 carries the record time used for the interval check; GID 101 carries the reduced
        // value.
        Source->AddRecord();
        Source->GetSensor(0)->SetLast(time);
        Source->GetSensor(101)->SetLast(value, state);
    }
    TWKStreamList Streams;
    TSensorDataStream* Source = nullptr;
    // The result stream is owned by the fixture; CreateData adds its result array to it.
    TSensorDataStream Result{0, "Result.W1", "r", "Time", 60, true, 10};
};

TEST_F(ParamReduction, ReductionsOverAnInterval) {
    struct Case {
        char Type;
        double Expected;
    };
    // Values inside [10, 20): 5, -3, 8 ; 100 lies outside, the error sample is skipped.
    const Case cases[] = {{'-', 11}, {'/', 10.0 / 3}, {'<', -3}, {'=', 8}, {'>', 8}};
    for (const Case& c : cases) {
        Source->ClearData();
        Add(9, 100);
        Add(10, 5);
        Add(11, 50, ssError);
        Add(12, -3);
        Add(19.5, 8);
        Add(20, 100);
        TParamStreamConversion conv(101, 201, 0, true, c.Type);
        // CreateData finds the source arrays in the list and creates result array 201 in Result.
        conv.CreateData(Streams, Result);
        ASSERT_EQ(conv.Data(), Source->GetSensor(101));
        ASSERT_EQ(conv.MainData(), Source->GetSensor(0));
        // The interval is [10, 20): times 9 and 20 fall outside and the error sample at 11 is
        // skipped, leaving 3 samples.
        conv.CollectData(10, 20);
        EXPECT_EQ(conv.CollectedCount(), 3) << c.Type;
        Result.AddRecord();
        // The reduction is written into the newest Result record, which must be appended first;
        // the collected samples are then cleared.
        conv.AddResultData(60);
        TSensorDataArray* r = Result.GetSensor(201);
        EXPECT_NEAR(r->Last(), c.Expected, 1e-12) << c.Type;
        EXPECT_EQ(conv.CollectedCount(), 0);
    }
}

TEST_F(ParamReduction, OnlyNewRecordsAreCollected) {
    Add(1, 1);
    Add(2, 2);
    // After the reset only records added later count as new, so just the third one is collected.
    Source->ResetNewCount();
    Add(3, 30);
    TParamStreamConversion conv(101, 201, 0, true, '/');
    conv.CreateData(Streams, Result);
    conv.CollectData(0, 100);
    EXPECT_EQ(conv.CollectedCount(), 1);
}

TEST_F(ParamReduction, FixedSampleWinsAndEmptyIntervalIsAnError) {
    // The third argument is the save index and the fourth turns logging off, as the two getters
    // show.
    TParamStreamConversion conv(101, 201, 3, false, '>');
    EXPECT_EQ(conv.SaveIndex(), 3);
    EXPECT_FALSE(conv.IsLogging());
    conv.CreateData(Streams, Result);
    Add(1, 7);
    Add(2, 42, ssFixed);
    Add(3, 99);
    conv.CollectData(0, 10);
    // The fixed sample takes over the collection: the maximum would be 99, yet one sample is
    // collected and the result is the fixed 42.
    EXPECT_EQ(conv.CollectedCount(), 1);
    Result.AddRecord();
    conv.AddResultData(0);
    TSensorDataArray* r = Result.GetSensor(201);
    EXPECT_EQ(r->GetState(0), ssFixed);
    EXPECT_EQ(r->GetValue(0), 42);
    // The result's last real value follows the source's, 99, not the fixed 42.
    EXPECT_EQ(r->GetLastReal(), Source->GetSensor(101)->GetLastReal());

    // An interval without samples: an error sample holding the previous result.
    Source->ResetNewCount();
    Add(4, 5);
    conv.CollectData(0, 10);
    Result.AddRecord();
    conv.AddResultData(0);
    EXPECT_EQ(r->GetValue(1), 5);
    Source->ResetNewCount();
    conv.CollectData(0, 10);
    Result.AddRecord();
    conv.AddResultData(0);
    // With no new records the interval is empty: the result is an error sample that keeps the
    // previous value 5.
    EXPECT_EQ(r->GetState(2), ssError);
    EXPECT_EQ(r->GetValue(2), 5);
}

TEST_F(ParamReduction, MeanAngle) {
    struct Case {
        std::vector<double> Angles;
        double Expected;
    };
    const Case cases[] = {
        {{350, 10}, 0}, {{0, 90}, 45}, {{80, 100}, 90}, {{170, 190}, 180}, {{260, 280}, 270}, {{30}, 30}, {{300}, 300},
    };
    for (const Case& c : cases) {
        Source->ClearData();
        double t = 0;
        for (double a : c.Angles) Add(++t, a);
        TParamStreamConversion conv(101, 201, 0, true, '@');
        conv.CreateData(Streams, Result);
        conv.CollectData(0, 100);
        Result.AddRecord();
        conv.AddResultData(0);
        const double got = Result.GetSensor(201)->Last();
        // 0 and 360 are the same direction.
        EXPECT_NEAR(std::fmod(got + 360.0, 360.0), std::fmod(c.Expected, 360.0), 1e-9) << c.Angles[0];
    }
}

TEST_F(ParamReduction, WithoutSourceTheResultIsAPlainArray) {
    TParamStreamConversion conv(555, 201, 0, true, '/');
    conv.CreateData(Streams, Result);
    // No array in the list has GID 555, so there is no source array.
    EXPECT_EQ(conv.Data(), nullptr);
    ASSERT_NE(conv.ResData(), nullptr);
    EXPECT_EQ(&conv.ResData()->ClassType(), &TSensorDataArray::Class);
    conv.CollectData(0, 10);
    Result.AddRecord();
    conv.AddResultData(0);
    // With nothing to collect, the plain result array gets an error sample.
    EXPECT_EQ(conv.ResData()->GetState(0), ssError);
}

}  // namespace
