// The statistics service and its module on the embedded well database: step
// accounting, the life of the running row, the exports and the hour texts.
#include "TubingStatSupport.h"

#include "WKHints.h"

#include <optional>

namespace {

constexpr double kSecond = 1.0 / 3600.0;  // hours

TEST(TubingStatHours, HoursToStrRoundsToWholeSecondsFirst) {
    const struct {
        double Hours;
        const char* Text;
    } cases[] = {{std::nan(""), ""},       {0, "0:00:00"},          {1.5, "1:30:00"},
                 {27.25, "27:15:00"},      {1.9999999, "2:00:00"},  {1 - 0.4 / 3600, "1:00:00"},
                 {1 - 0.6 / 3600, "0:59:59"}, {125.5 + 59.0 / 3600, "125:30:59"}};
    for (const auto& c : cases) EXPECT_EQ(TdmTubingStat::HoursToStr(c.Hours), QString::fromUtf8(c.Text)) << c.Hours;
}

class TubingStatService : public TubingStatFixture {};

TEST_F(TubingStatService, StepsGoToTheColumnsOfTheOperation) {
    // Sum indexes: 0 common, 1 circulation, 2 drilling, 3 slide, 4 rotary, 5 connection, 6 pulling out, 7 running in.
    const struct {
        const char* Name;
        double Op, Rotary, TopDrive;
        std::vector<int> Columns;
    } cases[] = {
        {"rotor drilling, top drive turning", 7, 0, 30, {0, 1, 2, 4}},
        {"drilling without usable speeds", 3, NaN, NaN, {0, 1, 2, 3}},
        {"drilling, rotary turning", 3, 60, 0, {0, 1, 2, 4}},
        {"circulation", 5, 60, 60, {0, 1}},
        {"connection", 4, NaN, NaN, {0, 5}},
        {"pulling out", 2, NaN, NaN, {0, 6}},
        {"running in", 1, NaN, NaN, {0, 7}},
        {"reaming", 6, NaN, NaN, {0}},
        {"unusable operation", NaN, 60, 60, {0}},
    };
    int element = 1;
    double at = 100;  // each case's rows start apart: start times identify rows
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Start();
        const TTubingSumTimings before = dmTubingStat()->FSumTimings;
        Add(at, element);
        Add(at + 1, element, c.Op, c.Rotary, c.TopDrive);
        at += 10;
        Tick();
        const TTubingStatItem& row = Service->RunningRow();
        const double times[] = {row.CommonTime,      row.MudCirculationTime, row.DrillTime,      row.SlideDrillTime,
                                row.RotaryDrillTime, row.ConnectionTime,     row.PullingOutTime, row.RunInTime};
        for (int k = 0; k < 8; ++k) {
            const bool want = std::find(c.Columns.begin(), c.Columns.end(), k) != c.Columns.end();
            EXPECT_NEAR(times[k], want ? kSecond : 0.0, 1e-9) << k;
            EXPECT_NEAR(dmTubingStat()->FSumTimings.Values[size_t(k)] - before.Values[size_t(k)], want ? kSecond : 0.0, 1e-9) << k;
        }
        element = element % 4 + 1;
        Service.reset();
    }
}

TEST_F(TubingStatService, AClockSteppedBackAddsNoTime) {
    Start();
    Add(100, 1);
    Add(101, 1);
    Add(40, 1);  // an hour's minute back: the server's clock was set right
    Add(41, 1);
    Add(42, 1);
    Tick();
    EXPECT_NEAR(Service->RunningRow().CommonTime, 3 * kSecond, 1e-9);
}

TEST_F(TubingStatService, RunningRowIsRewrittenEveryTenStepsAndClosedOnChange) {
    Start();
    Add(100.4, 2, 3, 60);  // opens the row of element 2 at whole second 100
    Tick();
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_NEAR(Stored()[0].Start, At(100), 1e-9);
    EXPECT_EQ(Stored()[0].Times[0], 0.0);
    EXPECT_EQ(Stored()[0].ItemNo, QVariant(2));
    EXPECT_EQ(Stored()[0].Model, "ТБПК-127");
    EXPECT_DOUBLE_EQ(Stored()[0].SumWeight.toDouble(), 600);

    Run(2, 101.4, 9, 3);  // nine steps: not written yet
    EXPECT_EQ(Stored()[0].Times[0], 0.0);
    Run(2, 110.4, 1, 3);  // the tenth
    EXPECT_NEAR(Stored()[0].Times[0], 10 * kSecond, 1e-9);
    EXPECT_NEAR(Stored()[0].Times[2], 10 * kSecond, 1e-9);

    Run(2, 113.4, 1, 3);  // a gap of 3 s adds nothing
    Run(2, 114.4, 2, 3);  // two more steps
    EXPECT_NEAR(Service->RunningRow().CommonTime, 12 * kSecond, 1e-9);

    Run(3, 116.4, 1, 4);  // another element: the running row closes with its final times
    auto rows = Stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[0].Times[0], 12 * kSecond, 1e-9);
    EXPECT_NEAR(rows[1].Start, At(116), 1e-9);
    EXPECT_EQ(rows[1].ItemNo, QVariant(3));

    Run(3, 117.4, 3, 4);
    Run(0, 120.4, 1);  // no element: a final write, then no running row
    rows = Stored();
    EXPECT_NEAR(rows[1].Times[0], 3 * kSecond, 1e-9);
    EXPECT_NEAR(rows[1].Times[5], 3 * kSecond, 1e-9);
    EXPECT_EQ(Service->RunningRow().ElementIndex, -1);
    EXPECT_EQ(Service->RunningRow().StartTime, 0.0);

    // The sums follow the steps and agree with the stored rows.
    dmTubingStat()->RecalcSumTimings();
    Settle();
    EXPECT_NEAR(dmTubingStat()->FSumTimings.SumCommonTime(), 15 * kSecond, 1e-9);
    EXPECT_EQ(dmTubingStat()->GetSumTiming(0), "0:00:15");
    EXPECT_EQ(dmTubingStat()->GetSumTiming(8), "");
}

// A tick that brings more records than its time allows takes what fits and
// leaves the rest to the next ticks; the statistics come out as from one
// tick, and a restart in between loses nothing.
TEST_F(TubingStatService, ATickStopsAtItsBudgetAndTheNextGoesOn) {
    qint64 now = 0;
    const auto start = [&] {
        Start();
        // Every look at the clock is a tenth of the budget later.
        Service->TickClock = [&now] { return now += TTubingStatService::kTickBudgetMs / 10; };
    };
    const auto history = [this] {
        for (int k = 0; k < 100; ++k) Add(1000 + k, k < 60 ? 1 : 2, 3);
        Tick();
    };
    start();
    history();
    EXPECT_TRUE(Service->Backlog());
    EXPECT_LT(Service->RunningRow().CommonTime, 59 * kSecond) << "the tick went past its budget";
    EXPECT_EQ(Service->RunningRow().ElementIndex, 0);

    // A tick without new records goes on with those left; then a restart,
    // and the server hands over the history again.
    Tick();
    Service.reset();
    start();
    history();
    for (int t = 0; t < 20 && Service->Backlog(); ++t) Tick();
    EXPECT_FALSE(Service->Backlog());
    Add(1100, 2, 3);
    Tick();
    const std::vector<TStoredRow> rows = Stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[0].Times[0], 59 * kSecond, 1e-9);
    EXPECT_NEAR(rows[1].Start, At(1060), 1e-9);
    EXPECT_NEAR(Service->RunningRow().CommonTime, 40 * kSecond, 1e-9);
}

// The program closed and started again; the server hands over its history
// once more. What the statistics took before is not taken again; the row that
// was running goes on, unless it had closed for good.
TEST_F(TubingStatService, ARestartGoesOnFromWhereTheStatisticsStopped) {
    // Records of the elements from second `from` on, one a second, in one tick.
    const auto records = [this](double from, const std::vector<std::pair<int, int>>& runs) {
        for (auto [element, count] : runs)
            for (int k = 0; k < count; ++k) Add(from++, element, 1);
        Tick();
    };
    const auto rowsFrom = [this](double seconds) {
        std::vector<TStoredRow> rows;
        for (const TStoredRow& r : Stored())
            if (r.Start >= At(seconds) - 1e-9) rows.push_back(r);
        return rows;
    };
    const auto restart = [this] {
        Service.reset();
        Start();
    };

    // Element 1 for twelve records: the row was written at its tenth step.
    Start();
    records(1000, {{1, 12}});
    restart();
    records(1000, {{1, 12 + 14}});
    auto rows = rowsFrom(1000);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0].Start, At(1000), 1e-9);
    // 25 steps in all: the close wrote the two steps after the tenth, so none is lost.
    EXPECT_NEAR(Service->RunningRow().CommonTime, 25 * kSecond, 1e-9);
    EXPECT_NEAR(Service->RunningRow().StartTime, At(1000), 1e-9);
    EXPECT_NEAR(rows[0].Times[7], rows[0].Times[0], 1e-9);
    EXPECT_GE(rows[0].Times[0], 20 * kSecond - 1e-9) << "written again at the tenth step after the restart";

    // Element 2 comes back after no element: its old row closed for good.
    records(2000, {{2, 5}, {0, 3}});
    restart();
    records(2000, {{2, 5}, {0, 3}, {2, 5}});
    rows = rowsFrom(2000);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[0].Times[0], 4 * kSecond, 1e-9);
    EXPECT_NEAR(rows[1].Start, At(2008), 1e-9);
    EXPECT_NEAR(Service->RunningRow().CommonTime, 4 * kSecond, 1e-9);
}

TEST_F(TubingStatService, SecondInsertInTheSameSecondIsRefusedAndTriedAgain) {
    Hints().ClearHints();
    Start();
    Add(200.1, 1);
    Add(200.6, 2);  // same whole second as the row of element 1: refused
    Tick();
    EXPECT_EQ(Stored().size(), 1u);
    EXPECT_EQ(Service->RunningRow().ElementIndex, -1);
    EXPECT_EQ(dmTubingStat()->dsTubingStat.RecordCount(), 1);  // the refused row left nothing behind
    Run(2, 201.1, 1);  // the next record of the element opens its row
    const auto rows = Stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[1].Start, At(201), 1e-9);
    EXPECT_EQ(Service->RunningRow().ElementIndex, 1);

    // Refused again later: told once, in the user's words, saying what happens.
    Add(300.1, 3);
    Add(300.6, 4);
    Tick();
    EXPECT_EQ(Stored().size(), 3u);
    ASSERT_EQ(Hints().GetCount(), 1);
    const QString told = Hints().GetHint(0).Message;
    EXPECT_TRUE(told.contains("будет записано в строку, открытую со следующей записью")) << told.toStdString();
    for (const char* engine : {"violation", "PRIMARY", "UNIQUE", "повторена"}) EXPECT_FALSE(told.contains(engine)) << engine;
    Hints().ClearHints();
}

// Another workstation takes the claim at the moment of a write: its update
// holds the claim row, and this write meets "update conflicts with
// concurrent update". That is no refusal: nothing is told, the row waits and
// the next write stores it whole; once the claim is taken the rows go to the
// taker, still untold.
TEST_F(TubingStatService, ALostClaimIsNotToldAsARefusal) {
    Hints().ClearHints();
    Start();
    Run(1, 500, 1, 1);  // claims the well and opens the row of element 1
    ASSERT_TRUE(Service->Writer());
    ASSERT_EQ(Stored().size(), 1u);
    TDataConnection other = OtherAttachment();
    const auto takeClaim = [&other] {
        other.Transaction();
        other.Exec("update TUBINGSTATWRITER set STATION = 'other', RENEWED = current_timestamp where WELLID = 1");
    };

    // The claim row held at the tenth step; the other gives up.
    takeClaim();
    Run(1, 501, 10, 1);
    EXPECT_EQ(dmTubingStat()->HeldRows(), 1);
    EXPECT_NEAR(Stored()[0].Times[0], 0.0, 1e-12);
    other.Rollback();
    Run(1, 511, 10, 1);
    EXPECT_EQ(dmTubingStat()->HeldRows(), 0);
    EXPECT_NEAR(Stored()[0].Times[0], 20 * kSecond, 1e-9) << "no step lost to the conflict";
    EXPECT_TRUE(Service->Writer());

    // Held again, and this time the other keeps the claim.
    takeClaim();
    Run(1, 521, 10, 1);
    other.Commit();
    Run(1, 531, 10, 1);
    Tick();
    EXPECT_FALSE(Service->Writer());
    EXPECT_EQ(dmTubingStat()->HeldRows(), 0);
    EXPECT_NEAR(Stored()[0].Times[0], 20 * kSecond, 1e-9) << "the taker's to write";

    QStringList told;
    for (int i = 0; i < Hints().GetCount(); ++i) told << Hints().GetHint(i).Message;
    EXPECT_TRUE(told.isEmpty()) << told.join("\n").toStdString();
}

TEST_F(TubingStatService, ElementsBeyondTheListGetOneRowOfTheirOwn) {
    Start();
    Run(7, 300, 12);  // element 7 of a list of 4
    const auto rows = Stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].ItemNo, QVariant(-1));
    EXPECT_EQ(rows[0].SubItemNo, QVariant(-1));
    EXPECT_EQ(rows[0].Model, TdmTubingStat::UnknownItemModel);
    EXPECT_NEAR(rows[0].Times[0], 10 * kSecond, 1e-9);
    EXPECT_EQ(Service->RunningRow().TubingIndex, -1);
    EXPECT_EQ(Service->RunningRow().ElementIndex, 6);
    // Never in the per-stand export.
    dmTubingStat()->CopyTubingsToClipboard();
    EXPECT_EQ(UI->ClipboardData.AsText().count("\r\n"), 1);
}

TEST_F(TubingStatService, NothingHappensWithoutElementsOrUsableSamples) {
    Start();
    dmJointcount()->FTubing.clear();
    Run(1, 400, 5);
    EXPECT_TRUE(Stored().empty());
    SetTubing(4);
    Add(405, NaN);
    Tick();
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(Service->RunningRow().ElementIndex, -1);
}

TEST_F(TubingStatService, DeletingTheRunningRowResetsIt) {
    Start();
    Run(1, 500, 4);
    TdmTubingStat& m = *dmTubingStat();
    m.dsTubingStat.Last();
    EXPECT_EQ(Answer([&](TdmTubingStat::TEditDone Done) { m.DeleteCurrRecord(std::move(Done)); }).first,
              TdmTubingStat::TEditResult::Done);
    EXPECT_EQ(Service->RunningRow().ElementIndex, -1);
    EXPECT_TRUE(Stored().empty());
    EXPECT_TRUE(m.dsTubingStat.IsEmpty());
    Run(1, 504, 1);  // the element's next record opens a new row
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_NEAR(Stored()[0].Start, At(504), 1e-9);
}

TEST_F(TubingStatService, RowsGoneOrOfAnotherRunAreNotRewritten) {
    Start();
    Run(1, 600, 3);
    // Another workstation removes the running row: the periodic write finds no row to rewrite.
    RunSql({"delete from TUBINGSTAT"});
    Run(1, 603, 10);
    EXPECT_TRUE(Stored().empty());

    // A new run: the running row closes, and the next one belongs to the new run.
    Service.reset();
    Start();
    Run(2, 700, 5);
    RunSql({"update RUNS set CLOSED = 1", "insert into RUNS (WELLID, RUNNO, CLOSED, KELLYLENGTH) values (1, 2, 0, 12)"});
    Wells->UpdateCurrentObjects();
    ASSERT_EQ(Wells->FCurrentRun, 2);
    Service->DBChanged("RUNS");
    EXPECT_EQ(Service->RunningRow().ElementIndex, -1);
    EXPECT_TRUE(dmTubingStat()->dsTubingStat.IsEmpty());
    Run(2, 705, 12);
    const auto rows = Stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].RunNo, 1);
    EXPECT_NEAR(rows[0].Times[0], 4 * kSecond, 1e-9);  // its final write before the run changed
    EXPECT_EQ(rows[1].RunNo, 2);
    EXPECT_NEAR(rows[1].Times[0], 10 * kSecond, 1e-9);
}

TEST_F(TubingStatService, SavingTheRunningRowReachesTheService) {
    Start();
    Run(1, 800, 3);
    Run(2, 803, 3);
    TdmTubingStat& m = *dmTubingStat();
    // The older row: the running row stays as it was.
    const auto done = TdmTubingStat::TEditResult::Done;
    m.dsTubingStat.First();
    EXPECT_EQ(ShownRow().ItemNo, 1);
    TTubingStatItem item = ShownRow().Item;
    item.CommonTime = 5;
    ASSERT_EQ(SaveCurrent(item).first, done);
    EXPECT_NEAR(Service->RunningRow().CommonTime, 2 * kSecond, 1e-9);
    // The running row: the service takes the saved times and start over.
    m.dsTubingStat.Last();
    item = ShownRow().Item;
    item.CommonTime = 1.5;
    item.StartTime = At(790);
    ASSERT_EQ(SaveCurrent(item).first, done);
    EXPECT_DOUBLE_EQ(Service->RunningRow().CommonTime, 1.5);
    EXPECT_NEAR(Service->RunningRow().StartTime, At(790), 1e-9);
    EXPECT_NEAR(m.FSumTimings.SumCommonTime(), 6.5, 1e-9);
    // Its next periodic write (the tenth step since the row opened) finds it under the new start time.
    Run(2, 806, 10);
    const auto rows = Stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[0].Start, At(790), 1e-9);
    EXPECT_NEAR(rows[0].Times[0], 1.5 + 8 * kSecond, 1e-9);
    // A save clashing with another row's start is refused and changes nothing.
    ASSERT_TRUE(m.dsTubingStat.Locate({"ITEMNO"}, {1}));
    item = ShownRow().Item;
    item.StartTime = At(790);
    EXPECT_EQ(SaveCurrent(item), TEditAnswer(TdmTubingStat::TEditResult::Clash,
                                             QStringLiteral("Запись с таким начальным временем уже существует")));
    EXPECT_EQ(Stored().size(), 2u);
    EXPECT_NEAR(Stored()[1].Start, At(800), 1e-9);
    EXPECT_EQ(m.dsTubingStat.State(), TDataSetState::dsBrowse);
}

// The user saves the running row while its element closes: the row's final
// write waits for the save's answer and carries the user's values on, so
// that the edit is not overwritten by the times counted before it.
TEST_F(TubingStatService, AnEditOfTheRunningRowIsNotOverwrittenByItsWrites) {
    Start();
    Run(1, 1000, 5);
    TdmTubingStat& m = *dmTubingStat();
    m.dsTubingStat.Last();
    TTubingStatItem item = ShownRow().Item;
    item.CommonTime = 2;
    item.DrillTime = 1;
    std::optional<TdmTubingStat::TEditResult> answer;
    ASSERT_TRUE(SaveCurrentLater(item, [&](TdmTubingStat::TEditResult Result, const QString&) { answer = Result; }));
    // Before the answer: element 1 goes on for three records, then element 2 begins.
    for (int k = 0; k < 3; ++k) Add(1005 + k, 1);
    Add(1008, 2);
    Service->Notify(sePoll, nullptr);
    Stream->ResetNewCount();
    EXPECT_FALSE(answer.has_value()) << "the save is answered on the main thread";
    Settle();
    ASSERT_EQ(answer, TdmTubingStat::TEditResult::Done);
    const auto rows = Stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].Times[0], 2.0);
    EXPECT_DOUBLE_EQ(rows[0].Times[2], 1.0);
    EXPECT_EQ(Service->RunningRow().ElementIndex, 1);
}

// The database is lost while a save is on its way, and its worker goes
// before the answer is handed back: the save is answered all the same, as
// lost, and no change of a row waits for it any more.
TEST_F(TubingStatService, ASaveCutOffByALostDatabaseIsAnswered) {
    Start();
    Run(1, 1100, 3);
    TdmTubingStat& m = *dmTubingStat();
    m.dsTubingStat.Last();
    TTubingStatItem item = ShownRow().Item;
    std::optional<TEditAnswer> answer;
    ASSERT_TRUE(SaveCurrentLater(item, [&](TdmTubingStat::TEditResult Result, const QString& Message) {
        answer = TEditAnswer{Result, Message};
    }));
    EXPECT_EQ(m.Editing(), 1);
    Wells->ConnectionLost(QStringLiteral("Error reading data from the connection"));
    ASSERT_TRUE(WaitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->first, TdmTubingStat::TEditResult::Lost);
    EXPECT_TRUE(answer->second.contains("неизвестно, сохранена ли запись")) << answer->second.toStdString();
    EXPECT_EQ(m.Editing(), 0);
    Hints().ClearHints();
}

TEST_F(TubingStatService, AssemblyRowsAreStoredWithoutNumbers) {
    TTubingItem bha;
    bha.ItemNo = 1;
    bha.Prefix = QStringLiteral("КНБК: ");
    bha.Name = QStringLiteral("Долото");
    bha.Depth = std::nan("");
    bha.SumWeight = std::nan("");
    dmJointcount()->FTubing.insert(dmJointcount()->FTubing.begin(), bha);
    Start();
    Run(1, 900, 2);
    const auto rows = Stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].ItemNo.isNull());
    EXPECT_TRUE(rows[0].SubItemNo.isNull());
    EXPECT_EQ(rows[0].IsBHA, 1);
    EXPECT_EQ(rows[0].Model, "Долото");
    TdmTubingStat& m = *dmTubingStat();
    m.dsTubingStat.First();
    EXPECT_EQ(m.dsTubingStat.FieldByName("VSL_ISBHA")->AsString(), "Да");
}

class TubingStatExport : public TubingStatFixture {
protected:
    // Rows of well 1 run 1: start second, item, sub-item (NULL: empty), BHA flag, model, common and drill hours.
    void Rows(const QStringList& values) {
        QStringList sql;
        int k = 0;
        for (const QString& v : values)
            sql << QStringLiteral("insert into TUBINGSTAT (WELLID, STARTTIME, RUNNO, ITEMNO, SUBITEMNO, ISBHA, ITEMMODEL, "
                                  "SUMWEIGHT, COMMONTIME, DRILLTIME) values (1, timestamp '2026-12-08 06:00:%1', 1, %2)")
                       .arg(k++, 2, 10, QLatin1Char('0'))
                       .arg(v);
        RunSql(sql);
    }
    QStringList Lines() {
        QStringList lines = UI->ClipboardData.AsText().split("\r\n");
        EXPECT_EQ(lines.takeLast(), "");  // every line ends with CR LF
        return lines;
    }
};

TEST_F(TubingStatExport, SumsPerStand) {
    const struct {
        const char* Name;
        QStringList Rows;
        QStringList Lines;  // stand, last model, summed common and drill hours
    } cases[] = {
        {"one stand of three parts",
         {"4, 1, 0, 'a', 1, 1, 0.5", "4, 2, 0, 'b', 1, 2, 0", "5, 0, 0, 'c', 1, 0.25, 0.25"},
         {"5\tc\t3.25\t0.75"}},
        {"an assembly row splits a stand",
         {"4, 1, 0, 'a', 1, 1, 0", "NULL, NULL, 1, 'bha', 0, 5, 5", "4, 2, 0, 'b', 1, 2, 0"},
         {"5\ta\t1\t0", "5\tb\t2\t0"}},
        {"unknown elements never appear",
         {"-1, -1, 0, 'x', 0, 3, 0", "1, 0, 0, 'p', 1, 1, 0", "-1, -1, 0, 'y', 0, 3, 0", "2, 0, 0, 'q', 1, 2, 0"},
         {"1\tp\t1\t0", "2\tq\t2\t0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        RunSql({"delete from TUBINGSTAT"});
        Rows(c.Rows);
        Start();
        dmTubingStat()->dsTubingStat.Last();
        dmTubingStat()->CopyTubingsToClipboard();
        QStringList lines = Lines();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.takeFirst(), "Начало\t№ рейса\t№ элемента\tТипоразмер\tОбщее время\tЦиркуляция\tБурение\t"
                                     "Бурение слайдом\tБурение ротором\tНаращивание\tПодъём\tСпуск");
        QStringList got;
        for (const QString& l : lines) {
            const QStringList v = l.split('\t');
            ASSERT_EQ(v.size(), 12);
            EXPECT_EQ(v[1], "1");
            got << QStringList{v[2], v[3], v[4], v[6]}.join('\t');
        }
        EXPECT_EQ(got, c.Lines);
        // The first row's start time opens each line; the current row stays.
        EXPECT_TRUE(lines.value(0).startsWith("08.12.2026 06:00:0"));
        EXPECT_EQ(dmTubingStat()->dsTubingStat.RecNo(), dmTubingStat()->dsTubingStat.RecordCount());
        Service.reset();
    }
}

TEST_F(TubingStatExport, RowsAsTheyAre) {
    Rows({"4, 1, 0, 'a', 1.5, 1.5, 0.5", "NULL, NULL, 1, 'bha', 0, 2, 0"});
    Start();
    TdmTubingStat& m = *dmTubingStat();
    m.dsTubingStat.First();
    m.CopyToClipboard(false);
    QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "Начало\tГлубина\t№ рейса\t№ элемента\t№ сегмента\tКНБК\tТипоразмер\tГлубина по свечам\t"
                        "Суммарный вес\tОбщее время\tЦиркуляция\tБурение\tБурение слайдом\tБурение ротором\t"
                        "Наращивание\tПодъём\tСпуск");
    // Plain values: times in hours, empty values empty.
    EXPECT_EQ(lines[1], "08.12.2026 06:00:00\t\t1\t4\t1\t\ta\t\t1.5\t1.5\t\t0.5\t\t\t\t\t");
    m.CopyToClipboard(true);
    lines = Lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2], "08.12.2026 06:00:01\t\t1\t\t\tДа\tbha\t\t0\t2\t\t0\t\t\t\t\t");
    EXPECT_EQ(m.dsTubingStat.RecNo(), 1);
}

TEST_F(TubingStatExport, WithoutWellDatabaseTheModuleIsEmpty) {
    Wells.reset();
    TdmTubingStat m;
    EXPECT_FALSE(m.dsTubingStat.Active());
    EXPECT_TRUE(m.dsTubingStat.IsEmpty());
    // No sums are known without the rows.
    for (double v : m.FSumTimings.Values) EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(m.GetSumTiming(0), "");
    TTubingStatItem item;
    item.StartTime = At(1);
    // Held for a database that may come.
    EXPECT_TRUE(m.AddStatToDB(item, true));
    EXPECT_EQ(m.HeldRows(), 1);
    // Nothing to change, told at once.
    for (const bool save : {false, true}) {
        bool told = false;
        const auto done = [&](TdmTubingStat::TEditResult Result, const QString&) {
            told = Result != TdmTubingStat::TEditResult::Done;
        };
        EXPECT_FALSE(save ? m.SaveCurrRecord(1, 0, false, "a", 0, 0, item, done) : m.DeleteCurrRecord(done));
        EXPECT_TRUE(told) << save;
    }
    m.CopyToClipboard(true);
    EXPECT_EQ(Lines().size(), 1);
}

TEST_F(TubingStatExport, TheModuleFollowsTheWellDatabaseWheneverItOpens) {
    Wells.reset();
    Hints().ClearHints();
    // What an earlier test's failed write told is forgotten, as after a good write.
    WellDatabaseWriteSucceeded(QStringLiteral("статистику по свечам"));
    TdmTubingStat m;
    TTubingStatItem item;
    item.TubingIndex = 0;
    item.StartTime = At(1);
    item.CommonTime = 0.5;
    // A row the module cannot store yet is held, and told once; the row's
    // later times join it.
    EXPECT_TRUE(m.AddStatToDB(item, true));
    item.CommonTime = 0.75;
    EXPECT_TRUE(m.AddStatToDB(item, false));
    ASSERT_EQ(Hints().GetCount(), 1);
    EXPECT_TRUE(Hints().GetHint(0).Message.contains("статистику по свечам")) << Hints().GetHint(0).Message.toStdString();
    EXPECT_EQ(m.HeldRows(), 1);

    // The well module made after the statistics module, as the workstation
    // does: the held row is written once, with its latest times, for the
    // current well and run.
    Wells = std::make_unique<TdmWells>();
    Settle();
    EXPECT_TRUE(m.dsTubingStat.Active());
    EXPECT_EQ(m.HeldRows(), 0);
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_DOUBLE_EQ(Stored()[0].Times[0], 0.75);
    EXPECT_EQ(Stored()[0].RunNo, 1);
    EXPECT_DOUBLE_EQ(m.FSumTimings.SumCommonTime(), 0.75);

    // Gone and back again: closed meanwhile, then the rows of the new connection.
    Wells.reset();
    EXPECT_FALSE(m.dsTubingStat.Active());
    Wells = std::make_unique<TdmWells>();
    Settle();
    ASSERT_TRUE(m.dsTubingStat.Active());
    EXPECT_EQ(m.dsTubingStat.RecordCount(), 1);
    item.StartTime = At(2);
    EXPECT_TRUE(m.AddStatToDB(item, true));
    Settle();
    EXPECT_EQ(Stored().size(), 2u);
    Hints().ClearHints();
}

}  // namespace
