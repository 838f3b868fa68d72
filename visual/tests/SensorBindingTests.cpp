// The binding every sensor-bound control shares: what it binds in the list it
// is given, how it follows the form's well, and when the newest value is
// current.
#include "VisualTestSupport.h"

#include "Messages.h"
#include "WKSensGrid.h"
#include "WKSensorBinding.h"
#include "WKSensorLabel.h"
#include "WKServices.h"
#include "WKUDF.h"

#include <cmath>
#include <memory>

namespace {
using SensorBinding = VisualTest;

// Two wells' acquisition streams ("SrcTime") and a depth stream, in a list of
// their own: no service group exists.
struct TStreams {
    // Tests TSensorBinding and the controls built on it against a private list that holds two
    // acquisition streams, one per well, and a depth stream, each carrying sensors 0 and 101.
    // TStreams hands that list out through Source(), a callback that bindings, labels and grids
    // take with SetStreamSource. The first test checks which array BindIn picks for each mix of
    // stream ID, GID, formula and well suffix. The second checks how ChangeWell and the
    // well-changed message rewrite the ID and when rebinding follows. The third checks what Newest
    // reports as records arrive and are marked stale.
    TWKStreamList List;
    // Members initialise in declaration order, so List exists before these Add calls run, and
    // Time1 is the list's first acquisition stream, which is the one an empty ID binds.
    TSensorDataStream& Time1 = Add("Time1s.W1", "SrcTime");
    TSensorDataStream& Time2 = Add("Time1s.W2", "SrcTime");
    TSensorDataStream& Depth = Add("Depth.W1", "Depth");

    TSensorDataStream& Add(const char* id, const char* dataClass) {
        auto s = std::make_unique<TSensorDataStream>(0, id, id, dataClass, 1000, true, 100);
        s->AddSensor(0);
        // Only GIDs 0 and 101 exist, so the GID 77 case below finds no sensor.
        s->AddSensor(101);
        // The list takes ownership; the returned reference stays valid while the list holds the
        // stream.
        return *List.Add(std::move(s));
    }
    TStreamSource Source() {
        // The lambda captures this, so a TStreams must outlive every binding or control given its
        // Source.
        return [this] { return &List; };
    }
};

TEST_F(SensorBinding, BindsInTheListItIsGiven) {
    // Without a service group, a binding can resolve only within the list passed to BindIn.
    ASSERT_FALSE(SecondaryServices);
    TStreams streams;
    struct TCase {
        const char* What;
        TSensorBindingRules Rules;
        const char* StreamID;
        int GID;
        const char* Formula;
        const char* Suffix;
        TSensorDataArray* Expected;  // null: a computed array of the depth stream when Formula is set
    };
    // For example, the bare name "Time1s" with suffix "W2" resolves to Time2's sensor 101, and a
    // formula without the Formulas rule is ignored and the plain stream ID binds.
    const TCase cases[] = {
        {"stream ID and GID", {}, "Time1s.W2", 101, "", "", streams.Time2.GetSensor(101)},
        {"a bare name with the grid's well", {}, "Time1s", 101, "", "W2", streams.Time2.GetSensor(101)},
        {"empty ID: the first acquisition stream", {}, "", 101, "", "", streams.Time1.GetSensor(101)},
        {"empty ID: the bar gauge binds nothing", {.EmptyIDFindsSource = false}, "", 101, "", "", nullptr},
        {"missing stream", {}, "Nowhere", 101, "", "", nullptr},
        {"stream without the GID", {}, "Depth.W1", 77, "", "", nullptr},
        {"a formula without the formula rule", {}, "Depth.W1", 101, "S101*2", "", streams.Depth.GetSensor(101)},
        {"a formula in the list's depth stream", {.Formulas = true}, "", 0, "S101*2", "", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TSensorBinding binding(c.Rules);
        binding.SetStreamID(QString::fromUtf8(c.StreamID));
        binding.SetGID(c.GID);
        binding.SetFormulaText(QString::fromUtf8(c.Formula));
        // The suffix is the grid's well, joined to a bare stream name to find that well's stream.
        binding.BindIn(&streams.List, false, QString::fromUtf8(c.Suffix));
        // A computed array is made during binding, so there is no pointer to expect; the test
        // checks its type, its formula, and that it sits in the depth stream even with an empty ID
        // and GID 0.
        if (c.Rules.Formulas) {
            const auto* udf = dynamic_cast<TUDFDataArray*>(binding.Array());
            ASSERT_TRUE(udf);
            EXPECT_EQ(udf->FormulaText(), "S101*2");
            EXPECT_EQ(binding.Stream(), &streams.Depth);
        } else {
            EXPECT_EQ(binding.Array(), c.Expected);
        }
        // Binding to a null list must drop the previous array, so every case ends unbound.
        binding.BindIn(nullptr);
        EXPECT_FALSE(binding.Bound()) << "no list: unbound";
    }

    // A grid with its own source: plain items and two items of one formula,
    // which share one computed array of that list.
    TSensGrid grid;
    // Items 1 and 2 carry the same formula and must end up sharing a single computed array.
    for (const char* formula : {"", "S101*2", "S101*2"}) {
        TSensorItem* item = grid.SensorList()->Add();
        item->SetStreamID("Time1s");
        item->SetGID(101);
        item->SetFormulaText(formula);
    }
    // Setting the source binds the items at once: the checks below come without BindData.
    grid.SetStreamSource(streams.Source());
    EXPECT_EQ(grid.SensorList()->Items(0)->YData(), streams.Time1.GetSensor(101));
    TSensorDataArray* shared = grid.SensorList()->Items(1)->YData();
    ASSERT_TRUE(dynamic_cast<TUDFDataArray*>(shared));
    EXPECT_EQ(shared->GetStream(), &streams.Depth);
    EXPECT_EQ(grid.SensorList()->Items(2)->YData(), shared);
}

TEST_F(SensorBinding, FollowsTheFormsWell) {
    TStreams streams;
    TSensorBinding binding;
    binding.SetStreamSource(streams.Source());
    binding.SetStreamID("Time1s.W1");
    binding.SetGID(101);
    binding.Bind();
    EXPECT_EQ(binding.Array(), streams.Time1.GetSensor(101));
    // The well suffix W1 is replaced by W2 and the array is dropped, so Bind must run again.
    binding.ChangeWell("W2");
    EXPECT_EQ(binding.StreamID(), "Time1s.W2");
    EXPECT_FALSE(binding.Bound()) << "the old well's array is not kept";
    binding.Bind();
    EXPECT_EQ(binding.Array(), streams.Time2.GetSensor(101));

    TSensorBinding bySource;
    // An empty ID stays empty rather than gaining a well suffix.
    bySource.ChangeWell("W2");
    EXPECT_EQ(bySource.StreamID(), QString()) << "an empty ID binds by the acquisition streams";

    // The message a form sends: the label binds the new well's stream at once,
    // the grid at the next binding.
    TWKSensorLabel label;
    label.Sensor()->SetStreamID("Time1s.W1");
    label.Sensor()->SetGID(101);
    label.SetStreamSource(streams.Source());
    label.BindData();
    // The label answers 0 and has already rebound to W2's stream when the call returns.
    EXPECT_EQ(SendWKMessage(&label, WM_WELLCHANGED, {}, QStringLiteral("W2")), 0);
    EXPECT_EQ(label.Sensor()->YData(), streams.Time2.GetSensor(101));

    TSensGrid grid;
    TSensorItem* item = grid.SensorList()->Add();
    item->SetStreamID("Time1s");
    item->SetGID(101);
    grid.SetStreamSource(streams.Source());
    EXPECT_EQ(item->YData(), streams.Time1.GetSensor(101)) << "a bare name: any well's stream";
    // The grid only takes note of the well; its item keeps Time1 until BindData runs.
    SendWKMessage(&grid, WM_WELLCHANGED, {}, QStringLiteral("W2"));
    EXPECT_EQ(item->YData(), streams.Time1.GetSensor(101));
    grid.BindData();
    EXPECT_EQ(item->YData(), streams.Time2.GetSensor(101));

    // A message with any other code must leave the callback uncalled and the message unhandled.
    TWKMessage other(WM_WELLCHANGED + 1, {}, QStringLiteral("W9"));
    bool called = false;
    EXPECT_FALSE(HandleWellChange(other, [&](const QString&) { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_FALSE(other.Handled);
}

TEST_F(SensorBinding, NewestIsCurrentOnlyWhenUsableAndLive) {
    TStreams streams;
    TSensorBinding binding;
    binding.SetStreamSource(streams.Source());
    binding.SetStreamID("Time1s.W1");
    binding.SetGID(101);
    EXPECT_FALSE(binding.Newest().Recorded()) << "unbound";
    binding.Bind();
    EXPECT_FALSE(binding.Newest().Recorded()) << "nothing recorded yet";

    TSensorDataStream& stream = streams.Time1;
    TSensorDataArray& array = *stream.GetSensor(101);
    // NaN stands for an empty sample, which is recorded but not usable.
    const double nan = std::nan("");
    struct TStep {
        const char* What;
        bool NewRecord;
        double Value;
        TSensorState State;
        int KeepNewest;  // < 0: nothing marked stale at this step
        bool Usable, Stale;
    };
    // Staleness traced: step two adds no record and MarkStale(0) makes the newest stale; step four
    // adds one and MarkStale(1) keeps it live; step five adds none and MarkStale(0) makes it stale
    // again.
    const TStep steps[] = {
        {"a normal value", true, 5, ssNormal, -1, true, false},
        {"the source lost: the same record", false, 5, ssNormal, 0, true, true},
        {"the first record after the loss", true, 6, ssNormal, -1, true, false},
        {"a catch-up keeps the newest live", true, 7, ssNormal, 1, true, false},
        {"one more kept back: the newest is stale", false, 7, ssNormal, 0, true, true},
        {"an error sample", true, 8, ssError, -1, false, false},
        {"an empty sample", true, nan, ssNormal, -1, false, false},
        {"a fixed value is usable", true, 9, ssFixed, -1, true, false},
        {"a computed value is usable", true, 10, ssCalculated, -1, true, false},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.What);
        if (s.NewRecord) {
            // Each record is added before its value is set, so Index must always equal the array's
            // last position.
            stream.AddRecord();
            array.SetLast(s.Value, s.State);
        }
        if (s.KeepNewest >= 0) stream.MarkStale(s.KeepNewest);
        const TNewestSample newest = binding.Newest();
        EXPECT_EQ(newest.Index, array.GetCount() - 1);
        EXPECT_EQ(newest.Usable(), s.Usable);
        EXPECT_EQ(newest.Stale, s.Stale);
        // Current holds exactly when the sample is usable and not stale.
        EXPECT_EQ(newest.Current(), s.Usable && !s.Stale);
        // Values are compared only for usable steps; the NaN step would never compare equal.
        if (s.Usable) {
            EXPECT_EQ(newest.Value, s.Value);
        }
    }
}

}  // namespace
