// Counting on a real stream: moves of the string with the block, then of the
// block alone; sensor corrections; too short a tally; the outputs of every
// record; the element channel's text.
#include "PipeCountSupport.h"

#include "DebugOutput.h"
#include "Formatting.h"
#include "RegIniFile.h"
#include "UIServices.h"
#include "WKConsts.h"
#include "WKHints.h"

#include <QSqlQuery>

namespace {
class PipeCountScan : public PipeCountFixture {
protected:
    // The rows of the message log, once the well module's worker has written what it was given.
    int LogRows() {
        EXPECT_TRUE(WaitUntil([this] { return Wells->LogJobs() == 0; }));
        return Wells->dbWells().Scalar("select count(*) from LOG").toInt();
    }
    void Store(int count, int well = 1, int run = 1) {
        WKRegIniFile().WriteInteger("TPipeCountService", "CurrentPipe", count);
        WKRegIniFile().WriteInteger("TPipeCountService", "CurrentPipeWell", well);
        WKRegIniFile().WriteInteger("TPipeCountService", "CurrentPipeRun", run);
    }
};

TEST_F(PipeCountScan, MovesCountElements) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> moves;
        int count;
        double pipeLength;
    };
    const std::vector<Case> cases{
        {"8.1 m down counts one", {{0, 8.1}}, 1, 8.1},
        {"7.9 m down counts none", {{0, 7.9}}, 0, 0},
        {"19 m down counts two", {{0, 19}}, 2, 19},
        {"60 m down counts 40 m of it", {{0, 60}}, 4, 60},
        {"down two, up one", {{0, 19}, {19, 9.5}}, 1, 9.5},
        {"up from the table counts nothing", {{0, 19}, {19, 0}, {0, -9.5}}, 0, 19},
        {"stand by stand", {{0, 9.5}, {9.5, 19}, {19, 28.5}}, 3, 9.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshHome();
        MakeRun();
        MakePipes(std::vector<double>(10, 9.5));
        TPipeCountService& s = Start();
        for (auto [from, to] : c.moves) Move(from, to);
        EXPECT_EQ(s.CurrentItem(), c.count);
        EXPECT_NEAR(s.PipeLength(), c.pipeLength, 1e-9);
        EXPECT_EQ(Out(120)->GetValue(Last()), c.count);
        EXPECT_NEAR(Out(121)->GetValue(Last()), c.pipeLength, 1e-9);
        EXPECT_EQ(WKRegIniFile().ReadInteger("TPipeCountService", "CurrentPipe"), c.count);
    }
}

TEST_F(PipeCountScan, BitAndBlockJumpingTogetherIsACorrection) {
    MakeRun();
    MakePipes(std::vector<double>(5, 9.5));
    InitWKConsts({"-DEBUG"}, BinDir() + "/Boremont");
    TDebugOutputCapture cap;
    TPipeCountService& s = Start();
    Add(500, 500, 20);
    Add(500, 500, 20);
    // Depth and block jump by 2 m between two records, the bit standing.
    Add(502, 500, 22);
    Tick();
    EXPECT_DOUBLE_EQ(s.CorrDelta(), 2);
    EXPECT_TRUE(cap.Contains("Jointcount: Bit position correction 2 " + TimeToStr(45000 + 2 / 86400.0)));
    EXPECT_EQ(s.CurrentItem(), 0);
    // The string then goes down 7.9 m: the bit reads 9.9, but 2 of it was the correction.
    Hole = 502;
    Move(2, 9.9);
    EXPECT_EQ(s.CurrentItem(), 0);
    Move(9.9, 17.8);
    EXPECT_EQ(s.CurrentItem(), 1) << "the correction ends with the next count";
    EXPECT_DOUBLE_EQ(s.CorrDelta(), 0);
}

// The server away while the string moves: the records after the gap hold
// other positions of bit and block. That jump is no sensor correction; the
// count is taken again from the bit position after the gap and the tally, and
// a hint asks to check it.
TEST_F(PipeCountScan, CountingGoesOnAfterAGapInTheRecords) {
    struct Case {
        const char* name;
        double shift;    // seconds the records after the gap lie later than their index says
        bool reconnect;  // the records before the gap were held when the server went away
    };
    const Case cases[] = {
        {"ten minutes without records", 600, false},
        {"a reconnection that lost one record", 1, true},
        {"the clock stepped back an hour", -3600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshHome();
        Shift = 0;
        MakeRun();
        MakePipes(std::vector<double>(10, 9.5));
        TPipeCountService& s = Start();
        for (double to : {9.5, 19.0, 28.5}) Move(to - 9.5, to);
        ASSERT_EQ(s.CurrentItem(), 3);
        // The string lifted 8 m, too little for a stand out; then the server goes away.
        Move(28.5, 20.5);
        ASSERT_EQ(s.CurrentItem(), 3);
        const double before = Stream->GetSensor(0)->GetValue(Last());
        Hints().ClearHints();
        if (c.reconnect) Stream->MarkStale();
        Shift = c.shift;
        // After the gap the bit stands at 40 m: four stands of 9.5 m below the
        // table. Then a stand in, another, one out.
        const std::pair<double, int> moves[] = {{49.5, 5}, {59, 6}, {49.5, 5}};
        double from = 40;
        for (auto [to, count] : moves) {
            Move(from, to);
            EXPECT_EQ(s.CurrentItem(), count) << "after the move to " << to;
            EXPECT_EQ(Out(120)->GetValue(Last()), count);
            from = to;
        }
        EXPECT_DOUBLE_EQ(s.CorrDelta(), 0);
        ASSERT_EQ(Hints().GetCount(), 1);
        const TWKHint hint = Hints().GetHint(0);
        EXPECT_EQ(hint.HintClass, hcWarning);
        EXPECT_EQ(hint.Caption, "Подсчёт элементов колонны");
        const double after = 45000 + (Last() - 3 * 8 + 1 + Shift) / 86400.0;
        EXPECT_EQ(hint.Message, QStringLiteral("Разрыв в данных между %1 и %2: колонна сдвинулась, число элементов в "
                                               "скважине определено по положению долота (40 м) и мере колонны: 4 "
                                               "(было 3), проверьте его")
                                    .arg(DateTimeToStr(before), DateTimeToStr(after)));
    }
    // Records that only come late (a stream of 1 s with a step of 5 s) are no
    // gap, nor is a reconnection after which the records go on without one missing.
    FreshHome();
    Shift = 0;
    MakeRun();
    MakePipes(std::vector<double>(10, 9.5));
    TPipeCountService& s = Start();
    Hints().ClearHints();
    Move(0, 9.5);
    Shift = 4;
    Move(9.5, 19);
    EXPECT_EQ(s.CurrentItem(), 2);
    Stream->MarkStale();
    Move(19, 28.5);
    EXPECT_EQ(s.CurrentItem(), 3);
    EXPECT_EQ(Hints().GetCount(), 0);
}

// Two stands in, then records stop; they come again with the string somewhere
// else. The count is what the crew would count below the table after the
// gap, and the next trips go up and down from there.
TEST_F(PipeCountScan, CountFollowsTheStringAfterAGapInWhichItMoved) {
    struct Case {
        const char* name;
        double bitAfter;  // where the bit stands after the gap, m
        int count;        // the count then
        const char* hint;
        std::vector<double> trip;  // bit positions of the next stands, in and out
        std::vector<int> counts;
    };
    const Case cases[] = {
        {"the string came out",
         0,
         0,
         "колонна сдвинулась, число элементов в скважине определено по положению долота (0 м) и мере колонны: 0 "
         "(было 2), проверьте его",
         {9.5, 19, 28.5, 19, 9.5, 0, 9.5},
         {1, 2, 3, 2, 1, 0, 1}},
        {"two stands more went in",
         38,
         4,
         "колонна сдвинулась, число элементов в скважине определено по положению долота (38 м) и мере колонны: 4 "
         "(было 2), проверьте его",
         {28.5, 19, 9.5, 0, 9.5},
         {3, 2, 1, 0, 1}},
        {"a stand hangs in the block, half of it in",
         23.75,
         2,
         "колонна сдвинулась, число элементов в скважине определено по положению долота (%1 м) и мере колонны: 2 "
         "(было 2), проверьте его",
         {28.5, 19, 9.5, 0},
         {3, 2, 1, 0}},
        {"the string stood",
         19,
         2,
         "подсчёт элементов колонны продолжен с положения после разрыва, проверьте число элементов в скважине "
         "(сейчас 2)",
         {28.5, 19, 9.5, 0},
         {3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshHome();
        Shift = 0;
        MakeRun();
        MakePipes(std::vector<double>(8, 9.5));
        TPipeCountService& s = Start();
        Move(0, 9.5);
        Move(9.5, 19);
        ASSERT_EQ(s.CurrentItem(), 2);
        const double before = Stream->GetSensor(0)->GetValue(Last());
        Hints().ClearHints();
        Shift = 900;
        Add(Hole, Hole - c.bitAfter, 20);
        Add(Hole, Hole - c.bitAfter, 20);
        Tick();
        EXPECT_EQ(s.CurrentItem(), c.count);
        EXPECT_EQ(Out(120)->GetValue(Last()), c.count);
        EXPECT_EQ(WKRegIniFile().ReadInteger("TPipeCountService", "CurrentPipe"), c.count) << "stored";
        ASSERT_EQ(Hints().GetCount(), 1);
        const double after = Stream->GetSensor(0)->GetValue(Last() - 1);
        QString hint = QString::fromUtf8(c.hint);
        if (hint.contains("%1")) hint = hint.arg(FormatFloat("0.##", c.bitAfter));
        EXPECT_EQ(Hints().GetHint(0).Message,
                  QStringLiteral("Разрыв в данных между %1 и %2: ").arg(DateTimeToStr(before), DateTimeToStr(after)) + hint);
        double from = c.bitAfter;
        for (size_t k = 0; k < c.trip.size(); ++k) {
            Move(from, c.trip[k]);
            EXPECT_EQ(s.CurrentItem(), c.counts[k]) << "after the move to " << c.trip[k];
            from = c.trip[k];
        }
        EXPECT_EQ(Hints().GetCount(), 1) << "one gap, one hint";
    }
}

// Bit and block jumping together with no gap in time (a server that restarted
// with another stretch of its history) is read as a correction. The count
// may then keep an offset, but every stand moved later is counted: up and
// down by one each, held only at 0 and at the tally's end.
TEST_F(PipeCountScan, EveryStandIsCountedAfterAJump) {
    struct Case {
        const char* name;
        std::vector<double> before;  // bit positions reached before the jump, from 0
        double jumpTo;               // where the records go on
        std::vector<double> trip;    // bit positions of the stands after it
        std::vector<int> counts;
    };
    const std::vector<double> cycle{9.5, 19, 28.5, 19, 9.5, 0};
    const auto then = [&cycle](std::vector<double> first) {
        for (int round = 0; round < 2; ++round) first.insert(first.end(), cycle.begin(), cycle.end());
        return first;
    };
    const auto twice = [](std::vector<int> first, const std::vector<int>& next) {
        for (int round = 0; round < 2; ++round) first.insert(first.end(), next.begin(), next.end());
        return first;
    };
    const Case cases[] = {
        {"to two stands in with none counted", {}, 19, then({28.5, 19, 9.5, 0}), twice({1, 0, 0, 0}, {1, 2, 3, 2, 1, 0})},
        {"to the string out with two counted", {9.5, 19}, 0, then({}), twice({}, {3, 4, 5, 4, 3, 2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshHome();
        Shift = 0;
        MakeRun();
        MakePipes(std::vector<double>(8, 9.5));
        TPipeCountService& s = Start();
        Add(Hole, Hole, 20);
        Add(Hole, Hole, 20);
        Tick();
        double from = 0;
        for (double to : c.before) {
            Move(from, to);
            from = to;
        }
        Hints().ClearHints();
        from = c.jumpTo;
        for (size_t k = 0; k < c.trip.size(); ++k) {
            Move(from, c.trip[k]);
            EXPECT_EQ(s.CurrentItem(), c.counts[k]) << "move " << k << " to " << c.trip[k];
            from = c.trip[k];
        }
        EXPECT_EQ(Hints().GetCount(), 0) << "no gap";
    }
}

TEST_F(PipeCountScan, TooFewElementsLogsOnceAndKeepsTheCount) {
    MakeRun();
    MakePipes({9.5, 9.5});
    TPipeCountService& s = Start();
    Move(0, 19);
    ASSERT_EQ(s.CurrentItem(), 2);
    const int before = LogRows();
    Move(19, 28.5);
    EXPECT_EQ(s.CurrentItem(), 2);
    ASSERT_EQ(LogRows(), before + 1);
    QSqlQuery q = Wells->dbWells().Exec("select MESSAGEID, MESSAGETEXT from LOG order by RECORDTIME desc");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2 * 65536 + 5 * 1048576 + 2);
    EXPECT_EQ(q.value(1).toString(), "Введено недостаточно элементов колонны для расчетов");
    // The reference moved on: the block moving again does not repeat the message.
    for (int k = 1; k <= 3; ++k) Add(500, 500 - 28.5, 20 - k);
    Tick();
    EXPECT_EQ(LogRows(), before + 1);
    EXPECT_EQ(s.CurrentItem(), 2);
}

TEST_F(PipeCountScan, StoredCountBelongsToItsWellAndRun) {
    struct Case {
        const char* name;
        int storedWell, storedRun, want;
    };
    const Case cases[] = {{"same run", 1, 1, 3}, {"other run", 1, 7, 0}, {"other well", 9, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshHome();
        MakeRun();
        MakePipes(std::vector<double>(5, 9.5));
        Store(3, c.storedWell, c.storedRun);
        EXPECT_EQ(Start().CurrentItem(), c.want);
    }
    // A new run while running: back to 0.
    RunSql({"insert into RUNS (WELLID, RUNNO, CLOSED) values (1, 2, 0)"});
    Wells->UpdateCurrentObjects();
    MakePipes(std::vector<double>(5, 9.5), 1, 2);
    QString runs = "RUNS";
    Service->Notify(seDBChange, &runs);
    ASSERT_TRUE(WaitForTally());
    EXPECT_EQ(Service->CurrentItem(), 0);
}

// The tally of a run is read on the well module's worker. While a new run's
// tally is on its way the old run's count is not shown as current (its
// records get no count) nor moved by the old tally; a reading of the same run
// keeps counting on the list it has.
TEST_F(PipeCountScan, NoCountIsShownWhileAnotherRunsTallyIsOnItsWay) {
    MakeRun();
    MakePipes(std::vector<double>(10, 9.5));
    TPipeCountService& s = Start();
    Move(0, 9.5);
    ASSERT_EQ(s.CurrentItem(), 1);
    QString runs = "RUNS";

    // The same run read again (its kelly length changed): the stand counts at once.
    s.Notify(seDBChange, &runs);
    ASSERT_TRUE(s.TallyReading());
    Move(9.5, 19);
    EXPECT_EQ(s.CurrentItem(), 2);
    EXPECT_EQ(Out(120)->GetValue(Last()), 2);
    ASSERT_TRUE(WaitForTally());

    // A new run: its records wait for its tally.
    RunSql({"insert into RUNS (WELLID, RUNNO, CLOSED) values (1, 2, 0)"});
    MakePipes(std::vector<double>(10, 9.5), 1, 2);
    Wells->UpdateCurrentObjects();
    s.Notify(seDBChange, &runs);
    ASSERT_TRUE(s.TallyReading());
    const int first = Last() + 1;
    Move(19, 28.5);
    for (int i = first; i <= Last(); ++i) {
        SCOPED_TRACE(i);
        for (int gid : {120, 110, 111, 204}) EXPECT_EQ(Out(gid)->GetState(i), ssEmpty) << gid;
    }
    EXPECT_EQ(s.CurrentItem(), 2) << "moved by the old run's tally";
    ASSERT_TRUE(WaitForTally());
    EXPECT_EQ(s.CurrentItem(), 0) << "the new run's count";
    Move(28.5, 38);
    EXPECT_EQ(s.CurrentItem(), 1);
    EXPECT_EQ(Out(120)->GetValue(Last()), 1);
}

// The workstation's start: the well database opens on a worker while the
// first records come. They get no count while the tally is on its way, and
// are counted with it once it has come, stand by stand as if it had been
// there from the start.
TEST_F(PipeCountScan, RecordsBeforeTheFirstTallyAreCountedWithIt) {
    MakeRun();
    MakePipes(std::vector<double>(10, 9.5));
    Wells.reset();
    Wells = std::make_unique<TdmWells>(TdmWells::TOpenLater{}, [](TdmWells::TConnectAnswer answer, const QString& error) {
        EXPECT_EQ(answer, TdmWells::TConnectAnswer::Opened) << error.toStdString();
    });
    ASSERT_TRUE(Wells->Opening());
    TPipeCountService& s = Start(false);
    Move(0, 9.5);
    const int firstStand = Last();
    Move(9.5, 19);
    EXPECT_TRUE(s.HoldsRecords());
    for (int i = 0; i <= Last(); ++i) EXPECT_EQ(Out(120)->GetState(i), ssEmpty) << i;

    ASSERT_TRUE(WaitUntil([&] { return !Wells->Opening() && !s.TallyReading(); }));
    ASSERT_TRUE(Wells->Connected());
    Tick();
    EXPECT_FALSE(s.HoldsRecords());
    EXPECT_EQ(s.CurrentItem(), 2);
    EXPECT_EQ(Out(120)->GetValue(0), 0);
    EXPECT_EQ(Out(120)->GetValue(firstStand), 1);
    EXPECT_EQ(Out(120)->GetValue(Last()), 2);
    for (int i = 1; i <= Last(); ++i) {
        ASSERT_TRUE(Out(120)->IsCorrectValue(i)) << i;
        EXPECT_GE(Out(120)->GetValue(i), Out(120)->GetValue(i - 1)) << i;
    }
    EXPECT_EQ(Out(110)->GetValue(Last()), 19) << "the bit position by the tally";
    Move(19, 28.5);
    EXPECT_EQ(s.CurrentItem(), 3);
}

TEST_F(PipeCountScan, StoredCountComesBackWithTheDatabase) {
    MakeRun();
    MakePipes(std::vector<double>(5, 9.5));
    Store(3, 1, 1);
    // The workstation's start with the database held elsewhere: no tally, count 0.
    Wells.reset();
    TPipeCountService& s = Start();
    EXPECT_TRUE(dmJointcount()->FTubing.empty());
    EXPECT_EQ(s.CurrentItem(), 0);
    // The database opened later: the tally, and the count stored for its run.
    Wells = std::make_unique<TdmWells>();
    ASSERT_TRUE(WaitForTally());
    EXPECT_EQ(dmJointcount()->FTubing.size(), 5u);
    EXPECT_EQ(s.CurrentItem(), 3);
}

// The workstation started while the well database could not be opened (the
// server not answering yet): no tally, so nothing is counted. Stands that went
// in or out meanwhile leave the stored count wrong when the database opens
// (in this run, or in the next one when the program closed before), and the
// crew is asked to check it; a string that stood still asks nothing.
TEST_F(PipeCountScan, StandsMovedWithoutTheDatabaseAskToCheckTheCount) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> moves;  // made while the database is away
        bool restart;                                  // closed and started again before the database opens
        int hints;
    };
    const Case cases[] = {
        {"a stand in", {{28.5, 38}}, false, 1},
        {"two stands out", {{28.5, 19}, {19, 9.5}}, false, 1},
        {"a stand in, then a restart", {{28.5, 38}}, true, 1},
        {"the string stood still", {}, false, 0},
        {"the string stood still, then a restart", {}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshHome();
        MakeRun();
        MakePipes(std::vector<double>(10, 9.5));
        Store(3);
        Wells.reset();
        InitAsWorkstation();
        auto sounds = std::make_shared<TScriptedUIServices>();
        const std::shared_ptr<IUIServices> previous = SetUIServices(sounds);
        TPipeCountService& s = Start();
        ASSERT_TRUE(dmJointcount()->FTubing.empty());
        Hints().ClearHints();
        Add(Hole, Hole - 28.5, 2);
        Tick();
        for (auto [from, to] : c.moves) Move(from, to);
        EXPECT_EQ(s.CurrentItem(), 0);
        EXPECT_EQ(Hints().GetCount(), 0);
        EXPECT_TRUE(sounds->Player.Played.isEmpty()) << "no warning of a short tally: there is none yet";
        SetUIServices(previous);
        EXPECT_EQ(WKRegIniFile().ReadInteger("TPipeCountService", "CurrentPipe"), 3);
        if (c.restart) {
            Service.reset();
            Start();
        }

        Wells = std::make_unique<TdmWells>();
        ASSERT_TRUE(WaitForTally());
        ASSERT_EQ(dmJointcount()->FTubing.size(), 10u);
        EXPECT_EQ(Service->CurrentItem(), 3);
        ASSERT_EQ(Hints().GetCount(), c.hints);
        EXPECT_EQ(LogRows(), 0);
        if (c.hints == 0) continue;
        const TWKHint hint = Hints().GetHint(0);
        EXPECT_EQ(hint.HintClass, hcWarning);
        EXPECT_EQ(hint.Caption, "Подсчёт элементов колонны");
        EXPECT_EQ(hint.Message, "Элементы колонны не подсчитывались, пока база данных скважин была недоступна: "
                                "проверьте число элементов в скважине (сейчас 3)");
        // Asked once: the next start with the database asks nothing.
        Hints().ClearHints();
        Service.reset();
        Start();
        EXPECT_EQ(Hints().GetCount(), 0);
    }
    InitAsAcquisitionProgram();
}

TEST_F(PipeCountScan, UpwardMoveFromBeyondTheListStartsAtItsEnd) {
    MakeRun();
    MakePipes(std::vector<double>(4, 9.5));
    Store(9);
    InitWKConsts({"-DEBUG"}, BinDir() + "/Boremont");
    TDebugOutputCapture cap;
    TPipeCountService& s = Start();
    ASSERT_EQ(s.CurrentItem(), 9);
    Move(38, 28.5);
    EXPECT_EQ(s.CurrentItem(), 3);
    EXPECT_TRUE(cap.Contains("count 9 beyond the 4 elements"));
}

TEST_F(PipeCountScan, OutputsOfEveryRecord) {
    MakeRun(12.5);
    RunSql({"insert into REF_CASINGITEMS values (1, 'ОТТМ-168', 28, 150, 168)",
            "insert into CASING (WELLID, CASINGTYPEID, RUNNO, PROJECTED) values (1, 1, 1, 0)",
            "insert into CASINGITEMS (WELLID, CASINGTYPEID, ITEMNO, ITEMLENGTH, ITEMMODEL, PROJECTED) "
            "values (1, 1, 1, 10, 'ОТТМ-168', 0)"});
    MakePipes({9.5, 9.5, 9.5});
    const double nan = std::nan("");
    struct Case {
        const char* name;
        int count;
        bool detached;
        double kelly;
        // Wanted: 110, 111, 204, 124, 126 (NaN: not written); error: 110, 111, 124, 204 in error.
        double bitByTubing, pipeNo, weight, delta, withKelly;
        bool error;
    };
    const double w2 = (28 * 10 + 30 * 9.5) / 1000;
    const Case cases[] = {
        {"nothing in", 0, false, 12.5, 0, 0, 0, nan, nan, false},
        {"two in", 2, false, 12.5, 19.5, 1, w2, 30 - 19.5, 19.5 + 12.5, false},
        {"casing detached", 2, true, 12.5, 9.5, 1, w2, 30 - 9.5, 19.5 + 12.5, false},
        {"no kelly", 2, false, 0, 19.5, 1, w2, 30 - 19.5, nan, false},
        {"beyond the list", 5, false, 12.5, nan, nan, nan, nan, nan, true},
        {"negative", -1, false, 12.5, nan, nan, nan, nan, nan, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSql({QStringLiteral("update RUNS set KELLYLENGTH = %1").arg(c.kelly)});
        Store(c.count);
        WKRegIniFile().WriteBool("TPipeCountService", "CasingDetached", c.detached);
        Start();
        Add(500, 470, 5);   // bit at 30 m
        Add(nan, 470, 5);   // not usable: outputs of the current element, 124 from the last scanned record
        Tick();
        for (int i : {0, 1}) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Out(120)->GetValue(i), c.count);
            EXPECT_EQ(Out(121)->GetValue(i), 0);
            EXPECT_EQ(Out(115)->GetState(i), i == 0 ? ssNormal : ssEmpty);
            const std::pair<int, double> checks[] = {
                {110, c.bitByTubing}, {111, c.pipeNo}, {204, c.weight}, {124, c.delta}, {126, c.withKelly}};
            for (auto [gid, want] : checks) {
                SCOPED_TRACE(gid);
                TSensorDataArray* a = Out(gid);
                if (c.error && gid != 126) {
                    EXPECT_EQ(a->GetState(i), ssError);
                } else if (std::isnan(want)) {
                    EXPECT_EQ(a->GetState(i), ssEmpty);
                } else {
                    EXPECT_EQ(a->GetState(i), ssCalculated);
                    EXPECT_NEAR(a->GetValue(i), want, 1e-9);
                }
            }
        }
        EXPECT_DOUBLE_EQ(Out(115)->GetValue(0), 30);
    }
}

TEST_F(PipeCountScan, ElementChannelText) {
    MakeRun();
    RunSql({"insert into REF_BHAITEMS values (67108864, 'Долото', '', 0.4, 150, 0, 215.9, NULL)",
            "insert into BOTTOMHOLEASSEMBLY values (1, 1, 1, 67108864, 1, 1, 0, 0.4, 'Долото', '')",
            "insert into BOTTOMHOLEASSEMBLY values (1, 1, 2, 0, 0, 2, 1, 4.5, 'СБТ-89', '')",
            "insert into BOTTOMHOLEASSEMBLY values (1, 1, 3, 0, 0, 2, 2, 4.5, 'СБТ-89', '')",
            "insert into BOTTOMHOLEASSEMBLY values (1, 1, 4, 0, 0, 3, 0, 9.5, 'СБТ-89', '')"});
    Start();
    TSensorDataArray* a = Out(120);
    ASSERT_EQ(a->ClassType().ClassName, std::string("TPipeDataArray"));
    const std::pair<double, const char*> cases[] = {
        {1, "КНБК: 1 Долото"}, {2, "1.1 СБТ-89"}, {2.6, "2 СБТ-89"}, {3, "2 СБТ-89"}, {4, "3 СБТ-89"},
        {0, "0"}, {5, "0"}, {-3, "0"}, {std::nan(""), ""}};
    for (auto [value, want] : cases) {
        Stream->AddRecord();
        a->SetValue(Last(), value);
        double shown = 0;
        EXPECT_EQ(a->AsString(Last(), 1, 0, 2, {}, shown), want) << value;
    }
}
}  // namespace
