/*
 * Tests the service bus: how primary and secondary service groups load from a row table or the
 * local database, the order in which events reach primary services, secondary services and
 * listeners, the secondary tick that copies streams under Ring0, how failing services and
 * listeners are isolated, how long a bus registration lasts, and the thread rules. Every recording
 * service and listener writes to one mutex-guarded journal with the sender, a detail decoded by
 * the typed hooks, and whether it ran on the main thread. Each test clears the journal, drives the
 * bus, then compares Trace() or journal entries. The ServicesBus fixture installs a scripted UI
 * and a loader fed from its Rows and Args, and TearDown frees the global groups and restores both.
 */
#include "CmdLine.h"
#include "DebugOutput.h"
#include "Exceptions.h"
#include "MainThread.h"
#include "TestSupport.h"
#include "UIServices.h"
#include "WKConsts.h"
#include "WKLocalDB.h"
#include "WKBusRegistration.h"
#include "WKServices.h"
#include "dm_Service.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

// ---------------------------------------------------------------------------
// A journal of every event the test services and listeners hear.

struct TEntry {
    // Short label such as "A", "M", "L1", or the probe's "Ring0 held"; Trace() prefixes each event
    // name with it.
    QString Who;
    TServiceEvent Event;
    // Kept only to compare by identity; the detail is decoded from it at record time, so later use
    // never reads through it.
    void* Sender;
    QString Detail;  // the group name of seGroupLoaded; stream IDs of a list sender
    // Taken on the thread that heard the event, so tests can check that poll events ran off the
    // main thread and that ThreadNotifyServices delivered on it.
    bool OnMain;
};

// Guards JournalEntries; the thread test also waits on JournalChanged under this mutex.
std::mutex JournalLock;
// Woken after every record; a waiter re-checks its predicate only then, so it relies on some event
// being recorded after the value it watches has changed.
std::condition_variable JournalChanged;
std::vector<TEntry> JournalEntries;

// The main-thread flag is read before the lock, and the notify comes after the lock is released,
// so woken waiters do not block at once on the mutex.
void Record(const QString& who, TServiceEvent e, void* sender, const QString& detail = {}) {
    const bool onMain = IsMainThread();
    {
        std::lock_guard lock(JournalLock);
        JournalEntries.push_back({who, e, sender, detail, onMain});
    }
    JournalChanged.notify_all();
}

// Returns a copy, so callers can walk it without holding the lock while other threads keep
// recording.
std::vector<TEntry> Journal() {
    std::lock_guard lock(JournalLock);
    return JournalEntries;
}

void ClearJournal() {
    std::lock_guard lock(JournalLock);
    JournalEntries.clear();
}

// "Who:seEvent" lines of the journal.
QStringList Trace() {
    QStringList out;
    // Builds lines such as "M:sePoll" in the order the events were recorded.
    for (const TEntry& e : Journal()) out << e.Who + ':' + ServiceEventName(e.Event);
    return out;
}

// What the typed hooks of an event receive, as the journal keeps it.
class TDetailReader : public TServiceEventHooks {
public:
    // Dispatches the raw event to the typed hooks; only the three hooks overridden here set
    // FDetail, so every other event reads as an empty detail.
    QString Read(TServiceEvent e, void* sender) {
        DispatchServiceEvent(e, sender);
        return FDetail;
    }
    void OnGroupLoaded(const QString& Group) override { FDetail = Group; }
    // A list with the one stream "Time1s.W1" yields "Time1s.W1"; two streams would be joined with
    // a comma.
    void OnCreateStreams(TWKStreamList& Streams) override { FDetail = StreamIDs(Streams); }
    void OnBindStreams(TWKStreamList& Streams) override { FDetail = StreamIDs(Streams); }

private:
    static QString StreamIDs(const TWKStreamList& list) {
        QStringList ids;
        for (int i = 0; i < list.Count(); ++i) ids << list.GetStreamByIndex(i)->ID();
        return ids.join(',');
    }
    QString FDetail;
};

void RecordEvent(const QString& who, TServiceEvent e, void* sender) {
    // A fresh reader per event, so a detail never carries over from an earlier event; the sender
    // must still be valid when this runs.
    Record(who, e, sender, TDetailReader().Read(e, sender));
}

}  // namespace

// Services that only record.
class TRecA : public TWKService {
    Q_OBJECT
public:
    using TWKService::TWKService;
    // Records only and does not forward to TWKService::Notify, so none of this service's own typed
    // hooks run.
    void Notify(TServiceEvent e, void* sender) override { RecordEvent("A", e, sender); }
};
class TRecB : public TWKService {
    Q_OBJECT
public:
    using TWKService::TWKService;
    void Notify(TServiceEvent e, void* sender) override { RecordEvent("B", e, sender); }
};
class TRecC : public TWKService {
    Q_OBJECT
public:
    using TWKService::TWKService;
    void Notify(TServiceEvent e, void* sender) override { RecordEvent("C", e, sender); }
};
// Used as the inactive row that a command-line switch turns on in the loading test.
class TRecD : public TWKService {
    Q_OBJECT
public:
    using TWKService::TWKService;
    void Notify(TServiceEvent e, void* sender) override { RecordEvent("D", e, sender); }
};
// A secondary service.
class TRecS : public TWKService {
    Q_OBJECT
public:
    using TWKService::TWKService;
    void Notify(TServiceEvent e, void* sender) override { RecordEvent("S", e, sender); }
};
// Raises on every event.
class TThrower : public TWKService {
    Q_OBJECT
public:
    using TWKService::TWKService;
    // Records before it throws, so the journal shows the event arrived; the bus is expected to log
    // the error and carry on with the next service.
    void Notify(TServiceEvent e, void* sender) override {
        RecordEvent("T", e, sender);
        throw Exception("boom");
    }
};
// Its constructor throws; the loader is expected to report "TCtorFails: constructor failed"
// through the UI and still load the other rows.
class TCtorFails : public TWKService {
    Q_OBJECT
public:
    explicit TCtorFails(QObject* owner = nullptr) : TWKService(owner) { throw Exception("constructor failed"); }
    void Notify(TServiceEvent, void*) override {}
};
// Registered by class name but not derived from TWKService, so the loader finds it and then
// rejects it as no service.
class TNotAService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};
// The acquisition side in small: creates its stream in the sender's list and
// appends one record (stamped 1, 2, ...) on every primary poll.
class TStreamMaker : public TWKService {
    Q_OBJECT
public:
    using TWKService::TWKService;
    // Forwards to the base after recording, so OnCreateStreams and OnPoll below are reached
    // through the event dispatch.
    void Notify(TServiceEvent e, void* sender) override {
        RecordEvent("M", e, sender);
        TWKService::Notify(e, sender);
    }
    // Reuses a stream with that ID if the list already has one, so repeated seCreateStreams
    // (CreateStreams, the network's OnDataChanged) do not add a duplicate. Sensor 0 carries the
    // stamp.
    void OnCreateStreams(TWKStreamList& list) override {
        FStream = list.GetStreamByID("Time1s.W1");
        if (!FStream) {
            FStream = list.Add(std::make_unique<TSensorDataStream>(0, "Time1s.W1", "t", "SrcTime", 1, true, 100));
            FStream->AddSensor(0);
            FStream->AddSensor(101);
        }
    }
    // Does nothing until logging has created the stream. Each pass appends one record and stamps
    // sensor 0 with 1, 2, 3, and so on; Polls grows last, so a reader that sees it grow knows the
    // record is in place.
    void OnPoll(TWKServices*) override {
        if (!FStream) return;
        FStream->AddRecord();
        FStream->GetSensor(0)->SetLast(++FStamp);
        Polls.fetch_add(1);
    }
    TSensorDataStream* FStream = nullptr;
    int FStamp = 0;
    // Static and shared by every instance; the poll thread writes it while the main thread reads
    // it, and the thread test resets it to 0 before starting.
    static inline std::atomic<int> Polls{0};
};
// Checks from another thread whether Ring0 is held while it is notified.
class TRing0Probe : public TWKService {
    Q_OBJECT
public:
    using TWKService::TWKService;
    // Acts only on seSettingsChange. The check runs on a separate async thread and is awaited, so
    // it shows whether any thread holds Ring0 while this notify runs, and not whether the
    // notifying thread itself could enter. The result becomes the journal label.
    void Notify(TServiceEvent e, void*) override {
        if (e != seSettingsChange) return;
        const bool free = std::async(std::launch::async, [] {
                              if (!Ring0().TryEnter()) return false;
                              Ring0().Leave();
                              return true;
                          }).get();
        Record(free ? "Ring0 free" : "Ring0 held", e, nullptr);
    }
};

// A primary service that wrongly waits for the main thread in a poll pass.
class TWaitsForMain : public TWKService {
    Q_OBJECT
public:
    using TWKService::TWKService;
    // On sePoll it calls ThreadNotifyServices, which waits for the main thread; inside a pass that
    // holds Ring0, this call is expected to fail at once with a logged error.
    void Notify(TServiceEvent e, void*) override {
        if (e == sePoll) ThreadNotifyServices(seAlert, nullptr);
    }
};

// Registration by name lets the loader map a row's ServiceClass to a class; TMissing and TUnknown
// are left unregistered on purpose.
WK_REGISTER_CLASS(TWaitsForMain)
WK_REGISTER_CLASS(TRecA)
WK_REGISTER_CLASS(TRecB)
WK_REGISTER_CLASS(TRecC)
WK_REGISTER_CLASS(TRecD)
WK_REGISTER_CLASS(TRecS)
WK_REGISTER_CLASS(TThrower)
WK_REGISTER_CLASS(TCtorFails)
WK_REGISTER_CLASS(TNotAService)
WK_REGISTER_CLASS(TStreamMaker)
WK_REGISTER_CLASS(TRing0Probe)

// A window or control listening on the bus.
class TListener : public QObject, public IWKNotification {
    Q_OBJECT
public:
    // Being an IWKNotification is what lets the notifier count it; a plain QObject passed to
    // AddNotification is not counted.
    explicit TListener(const QString& name) : FName(name) {}
    void Notify(TServiceEvent e, void* sender) override {
        RecordEvent(FName, e, sender);
        // Runs after recording, so a test can make a listener throw, remove another listener, or
        // re-enter the secondary tick during delivery.
        if (OnNotify) OnNotify(e);
    }
    QString FName;
    std::function<void(TServiceEvent)> OnNotify;
};

namespace {

// Records as "N" and throws while Fail is set; the tests expect it to hear each event before the
// services, and its failure to be logged without stopping them.
class TFakeNetwork : public IWKServicesNetwork {
public:
    void Notify(TServiceEvent e, void* sender) override {
        RecordEvent("N", e, sender);
        if (Fail) throw Exception("network down");
    }
    bool Fail = false;
};

// Description is left empty; group "G" and an active row are the defaults most cases use.
TServiceRow Row(int order, const QString& cls, bool primary, const QString& group = "G", bool active = true) {
    return {order, cls, primary, active, QString(), group};
}

class ServicesBus : public ::testing::Test {
protected:
    // SetUIServices returns the UI it replaces, and TearDown puts that back. The loader reads Rows
    // and Args through this only when a group is built, so a test sets them before constructing
    // the group.
    void SetUp() override {
        InitWKConsts({"-DEBUG"}, "/opt/wk/Welvista2");
        FPreviousUI = SetUIServices(UI);
        SetServiceLoader({[this] { return Rows; }, nullptr,
                          [this](const QString& name) { return FindCmdLineSwitch(Args, name); }});
        ClearJournal();
        Capture.Clear();
    }
    // The groups and the network are freed first, while the loader and UI they may use are still
    // installed; the constants are then re-initialised without the -DEBUG switch.
    void TearDown() override {
        FreeServicesAndNetwork();
        SetServiceLoader({});
        SetUIServices(FPreviousUI);
        InitWKConsts({}, "/opt/wk/Welvista2");
    }
    // Primary: the stream maker and A; secondary: S; plus a listener.
    void StartStandardGroups() {
        // Order decides position in a group, so TStreamMaker (1) comes before TRecA (2). The
        // journal is cleared afterwards so seGroupLoaded entries from loading stay out of the
        // traces.
        Rows = {Row(1, "TStreamMaker", true), Row(2, "TRecA", true), Row(1, "TRecS", false)};
        // The second argument is false here; the thread test passes true to run a real poll
        // thread, and for the secondary group true starts its 200 ms timer.
        PrimaryServices = std::make_unique<TPrimarySerivces>("G", false);
        SecondaryServices = std::make_unique<TSecondaryServices>("G", false);
        SecondaryServices->AddNotification(&Listener);
        ClearJournal();
    }
    // Null until logging has created the secondary group's copy of the stream.
    TSensorDataStream* SecondaryStream() { return SecondaryServices->Streams().GetStreamByID("Time1s.W1"); }

    TTempXdgHome Home;
    TDebugOutputCapture Capture;
    std::shared_ptr<TScriptedUIServices> UI = std::make_shared<TScriptedUIServices>();
    std::shared_ptr<IUIServices> FPreviousUI;
    std::vector<TServiceRow> Rows;
    QStringList Args;
    // Named "L", so its entries show up as "L:..." in the traces.
    TListener Listener{"L"};
};

// ---------------------------------------------------------------------------
// Loading

TEST_F(ServicesBus, LoadPicksTheGroupsRowsInOrder) {
    // Command-line arguments for one run and the classes expected to load, in load order.
    struct Case {
        QStringList Args;
        QStringList Services;
    };
    const Case cases[] = {
        {{}, {"TRecA", "TRecB", "TRecC"}},
        {{"/TRECD"}, {"TRecA", "TRecB", "TRecC", "TRecD"}},  // switch of an inactive row, any case
        {{"-trecd"}, {"TRecA", "TRecB", "TRecC", "TRecD"}},
        {{"TRecD"}, {"TRecA", "TRecB", "TRecC"}},  // not a switch
    };
    // Each case rebuilds the rows and clears messages, captured output and journal, so every
    // expectation covers that case alone. Expected order: TRecA (1), TRecB (2), TRecC (2, after
    // TRecB in table order), then TRecD (3) only when its switch is present. The "Other" row, the
    // secondary row and the three failing rows are left out.
    for (const Case& c : cases) {
        Args = c.Args;
        Rows = {Row(2, "TRecB", true),          Row(1, "TRecA", true),
                Row(2, "TRecC", true),          // equal Order: table order
                Row(0, "TRecA", true, "Other"), Row(0, "TRecS", false),
                Row(3, "TRecD", true, "G", false), Row(4, "TMissing", true),
                Row(5, "TCtorFails", true),     Row(6, "TNotAService", true)};
        UI->Messages.clear();
        Capture.Clear();
        ClearJournal();
        // Construction is where the loader is called and the group loads; it is destroyed at the
        // end of each case.
        TPrimarySerivces group("G", false);
        QStringList loaded;
        for (int i = 0; i < group.Count(); ++i) loaded << group.Service(i)->metaObject()->className();
        EXPECT_EQ(loaded, c.Services) << c.Args.join(' ').toStdString();
        EXPECT_TRUE(Capture.Contains("Failed to load. Metaclass not found: TMissing"));
        EXPECT_TRUE(Capture.Contains("Loaded service TRecB"));
        EXPECT_EQ(UI->Messages, QStringList({"TCtorFails: constructor failed",
                                             "TNotAService: Class TNotAService is not a service"}));
        // Every service hears seGroupLoaded with the group's name once the group is complete.
        const auto j = Journal();
        // One seGroupLoaded per loaded service; a case with the /TRECD switch expects four
        // entries.
        ASSERT_EQ(j.size(), static_cast<size_t>(c.Services.size()));
        for (const TEntry& e : j) {
            EXPECT_EQ(e.Event, seGroupLoaded);
            EXPECT_EQ(e.Detail, "G");
        }
    }
}

// With the loader emptied, the group reads its rows from the current TdmService database, built
// from the schema script plus these rows.
TEST_F(ServicesBus, RowsAndClassesComeFromTheLocalDatabase) {
    QTemporaryDir dir;
    QFile rows(dir.filePath("rows.sql"));
    ASSERT_TRUE(rows.open(QIODevice::WriteOnly));
    rows.write("INSERT INTO Services (\"Order\", ServiceClass, IsPrimary, IsActive, Description, ServiceGroup) VALUES\n"
               "(2, 'TRecB', 1, 1, '', 'G'), (1, 'TRecA', 1, 1, '', 'G'), (2, 'TRecC', 1, 1, '', 'G'),\n"
               "(3, 'TRecD', 1, 0, '', 'G'), (1, 'TRecS', 0, 1, '', 'G'), (9, 'TUnknown', 1, 1, '', 'G');\n");
    rows.close();
    BuildLocalDatabase(dir.filePath("WK.db"), {SourceDir() + "/config/local/10-schema.sql", rows.fileName()});
    TdmService dm(dir.filePath("WK.db"));
    TdmService::SetCurrent(&dm);
    // An empty loader makes the group fall back to the database that dm made current.
    SetServiceLoader({});
    {
        // Scoped so that the group is destroyed while dm is still current, before
        // SetCurrent(nullptr).
        TPrimarySerivces group("G", false);
        QStringList loaded;
        for (int i = 0; i < group.Count(); ++i) loaded << group.Service(i)->metaObject()->className();
        EXPECT_EQ(loaded, QStringList({"TRecA", "TRecB", "TRecC"}));
        // An unknown class is expected to log both the module lookup failure and the metaclass
        // failure.
        EXPECT_TRUE(Capture.Contains("WK: failed to locate class module TUnknown"));
        EXPECT_TRUE(Capture.Contains("Failed to load. Metaclass not found: TUnknown"));
    }
    TdmService::SetCurrent(nullptr);
}

// Lookup is by exact, case-sensitive class name and covers only this group's services; TRecS is a
// secondary row and so is not found.
TEST_F(ServicesBus, GetServiceByExactClassName) {
    Rows = {Row(1, "TRecA", true), Row(2, "TRecB", true)};
    TPrimarySerivces group("G", false);
    EXPECT_EQ(group.GetService("TRecB"), group.Service(1));
    EXPECT_EQ(group.GetService("trecb"), nullptr);
    EXPECT_EQ(group.GetService("TRecS"), nullptr);
}

// With one secondary row the group holds two services, and the notifier is the last of them.
// Passing true starts the 200 ms timer, while a group built with false leaves it stopped.
TEST_F(ServicesBus, NotifierIsTheLastSecondaryServiceAndRegistered) {
    Rows = {Row(1, "TRecS", false)};
    TSecondaryServices group("G", true);
    ASSERT_EQ(group.Count(), 2);
    EXPECT_EQ(group.Service(1), group.Notifier());
    ASSERT_NE(FindClass("TObjectNotifierService"), nullptr);
    EXPECT_TRUE(group.Timer()->isActive());
    EXPECT_EQ(group.Timer()->interval(), 200);
    EXPECT_FALSE(TSecondaryServices("G", false).Timer()->isActive());
}

// ---------------------------------------------------------------------------
// Order of events

TEST_F(ServicesBus, StartLoggingCreatesAndBindsBeforeTheFirstPoll) {
    StartStandardGroups();
    int marker = 0;
    // The marker lets the test check that seStartLogging passes the caller's sender through
    // unchanged.
    NotifyServices(seStartLogging, &marker);
    EXPECT_EQ(Trace(), QStringList({"M:seStartLogging", "A:seStartLogging", "M:seCreateStreams", "A:seCreateStreams",
                                    "M:seBindStreams", "A:seBindStreams",  // primary first
                                    "S:seStartLogging", "L:seStartLogging", "S:seCreateStreams", "L:seCreateStreams",
                                    "S:seBindStreams", "L:seBindStreams"}));  // listeners last
    // Entry 2 is M:seCreateStreams and entry 8 is S:seCreateStreams; each group hears it with its
    // own stream list as sender.
    const auto j = Journal();
    EXPECT_EQ(j[0].Sender, &marker);
    EXPECT_EQ(j[2].Sender, &PrimaryServices->Streams());
    EXPECT_EQ(j[8].Sender, &SecondaryServices->Streams());
    // The secondary services hear seCreateStreams with a copy of the primary streams already in place.
    EXPECT_EQ(j[8].Detail, "Time1s.W1");
    // The secondary list holds its own copy, a different object from the primary stream.
    EXPECT_NE(SecondaryStream(), PrimaryServices->Streams().GetStreamByID("Time1s.W1"));
    EXPECT_TRUE(PrimaryServices->Logging());
    EXPECT_TRUE(SecondaryServices->Logging());

    ClearJournal();
    // A primary pass sends sePoll with a null sender and sePostData with the primary group; the
    // secondary tick sends sePoll, sePostData and seIdle, each with the secondary group as sender
    // (entries 4 onward).
    PrimaryServices->PollPass();
    SecondaryServices->ProcessTimer();
    EXPECT_EQ(Trace(), QStringList({"M:sePoll", "A:sePoll", "M:sePostData", "A:sePostData", "S:sePoll", "L:sePoll",
                                    "S:sePostData", "L:sePostData", "S:seIdle", "L:seIdle"}));
    const auto k = Journal();
    EXPECT_EQ(k[0].Sender, nullptr);
    EXPECT_EQ(k[2].Sender, PrimaryServices.get());
    for (size_t i = 4; i < k.size(); ++i) EXPECT_EQ(k[i].Sender, SecondaryServices.get());
    ASSERT_NE(SecondaryStream(), nullptr);
    // One pass stamped 1, and the tick copied that one record, so one new record with Last 1.
    EXPECT_EQ(SecondaryStream()->NewCount(), 1);
    EXPECT_EQ(SecondaryStream()->GetSensor(0)->Last(), 1);
}

// Before seStartLogging, neither call reaches anyone. Once logging, BindStreams binds only, while
// CreateStreams also binds, so the listener hears each once.
TEST_F(ServicesBus, CreateAndBindStreamsOnlyWhileLogging) {
    StartStandardGroups();
    CreateStreams();
    BindStreams();
    EXPECT_TRUE(Trace().isEmpty());
    NotifyServices(seStartLogging, nullptr);
    ClearJournal();
    BindStreams();
    EXPECT_EQ(Trace(), QStringList({"M:seBindStreams", "A:seBindStreams", "S:seBindStreams", "L:seBindStreams"}));
    ClearJournal();
    CreateStreams();
    EXPECT_EQ(Trace().count("L:seCreateStreams"), 1);
    EXPECT_EQ(Trace().count("L:seBindStreams"), 1);
    // A nil sender for these two means the group's own list.
    ClearJournal();
    NotifyServices(seBindStreams, nullptr);
    for (const TEntry& e : Journal()) {
        // S and L belong to the secondary group, while M and A belong to the primary group.
        const void* own = e.Who == "S" || e.Who == "L" ? &SecondaryServices->Streams() : &PrimaryServices->Streams();
        EXPECT_EQ(e.Sender, own) << e.Who.toStdString();
    }
    // Stopped: the tick raises only seIdle again.
    NotifyServices(seStopLogging, nullptr);
    EXPECT_FALSE(PrimaryServices->Logging());
    ClearJournal();
    CreateStreams();
    SecondaryServices->ProcessTimer();
    EXPECT_EQ(Trace(), QStringList({"S:seIdle", "L:seIdle"}));
}

// ---------------------------------------------------------------------------
// The secondary tick

TEST_F(ServicesBus, TickTable) {
    // Before logging, the tick raises only seIdle, with the secondary group as sender.
    StartStandardGroups();
    // Logging off: only seIdle, with the group as sender.
    SecondaryServices->ProcessTimer();
    EXPECT_EQ(Trace(), QStringList({"S:seIdle", "L:seIdle"}));
    EXPECT_EQ(Journal()[0].Sender, SecondaryServices.get());

    NotifyServices(seStartLogging, nullptr);
    PrimaryServices->PollPass();
    ClearJournal();
    // A tick started while the previous one still runs raises nothing.
    Listener.OnNotify = [](TServiceEvent e) {
        if (e == sePoll) SecondaryServices->ProcessTimer();
    };
    SecondaryServices->ProcessTimer();
    // Cleared so that the later ticks run without re-entering.
    Listener.OnNotify = nullptr;
    EXPECT_EQ(Trace(), QStringList({"S:sePoll", "L:sePoll", "S:sePostData", "L:sePostData", "S:seIdle", "L:seIdle"}));
    EXPECT_EQ(SecondaryStream()->NewCount(), 1);

    // Ring0 busy (the poll thread inside a pass): the copy is skipped, the events still come.
    PrimaryServices->PollPass();
    PrimaryServices->PollPass();
    // held makes sure Ring0 is really taken before the tick, and release keeps it taken until the
    // tick has returned.
    std::promise<void> held, release;
    std::thread poller([&] {
        TCriticalSectionGuard guard(Ring0());
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    ClearJournal();
    SecondaryServices->ProcessTimer();
    release.set_value();
    poller.join();
    EXPECT_TRUE(Capture.Contains("Secondary copy from skipped"));
    EXPECT_EQ(Trace(), QStringList({"S:sePoll", "L:sePoll", "S:sePostData", "L:sePostData", "S:seIdle", "L:seIdle"}));
    // The copy was skipped, so nothing is new and the secondary stream still holds only stamp 1.
    EXPECT_EQ(SecondaryStream()->NewCount(), 0);
    EXPECT_EQ(SecondaryStream()->GetDataCount(), 1);

    // The backlog comes with the next tick that gets Ring0.
    PrimaryServices->PollPass();
    SecondaryServices->ProcessTimer();
    ASSERT_EQ(SecondaryStream()->NewCount(), 3);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(SecondaryStream()->GetSensor(0)->GetValue(i), i + 1);
}

// ---------------------------------------------------------------------------
// Isolation of failures

// A hook per event, each hearing only its own event with the sender read as that event's type.
class THookLog : public TServiceEventHooks {
public:
    // Dispatches as the bus would; each hook logs "Name:value", with the stream count for list
    // events and the group name, or "none" for a null group, for group events.
    void Hear(TServiceEvent e, void* sender) { DispatchServiceEvent(e, sender); }
    void OnCreateStreams(TWKStreamList& s) override { Log << "CreateStreams:" + Count(s); }
    void OnBindStreams(TWKStreamList& s) override { Log << "BindStreams:" + Count(s); }
    void OnIdle(TWKServices* g) override { Log << "Idle:" + Name(g); }
    void OnPoll(TWKServices* g) override { Log << "Poll:" + Name(g); }
    void OnPostData(TWKServices* g) override { Log << "PostData:" + Name(g); }
    void OnGroupLoaded(const QString& t) override { Log << "GroupLoaded:" + t; }
    void OnDBChange(const QString& t) override { Log << "DBChange:" + t; }
    void OnSettingsChange(const QString& t) override { Log << "SettingsChange:" + t; }
    void OnSetLocation(const QString& t) override { Log << "SetLocation:" + t; }
    void OnWellsChanged(const QString& t) override { Log << "WellsChanged:" + t; }
    void OnAlert(const QString& t) override { Log << "Alert:" + t; }
    QStringList Log;

private:
    static QString Count(const TWKStreamList& s) { return QString::number(s.Count()); }
    static QString Name(TWKServices* g) { return g ? g->ServiceGroup() : QStringLiteral("none"); }
};

TEST(ServiceEventHooks, EachEventReachesItsOwnHookTyped) {
    TWKServices group("G7");
    group.Streams().Add(std::make_unique<TSensorDataStream>(0, "Time1s.W1", "t", "SrcTime", 1, true, 100));
    QString text = "RUNS";
    // Each row gives an event, its sender, and the exact log the hooks should produce.
    const struct {
        TServiceEvent Event;
        void* Sender;
        QStringList Heard;
    } cases[] = {
        {seCreateStreams, &group.Streams(), {"CreateStreams:1"}},
        {seBindStreams, &group.Streams(), {"BindStreams:1"}},
        {seIdle, &group, {"Idle:G7"}},
        {sePoll, &group, {"Poll:G7"}},
        {sePostData, &group, {"PostData:G7"}},
        // A primary pass hands its services no group.
        {seIdle, nullptr, {"Idle:none"}},
        {sePoll, nullptr, {"Poll:none"}},
        {seGroupLoaded, &text, {"GroupLoaded:RUNS"}},
        {seDBChange, &text, {"DBChange:RUNS"}},
        {seSettingsChange, &text, {"SettingsChange:RUNS"}},
        {seSetLocation, &text, {"SetLocation:RUNS"}},
        {seWellsChanged, &text, {"WellsChanged:RUNS"}},
        {seAlert, &text, {"Alert:RUNS"}},
        // A value event without its value, and events that carry nothing, reach no hook.
        {seDBChange, nullptr, {}},
        {seBindStreams, nullptr, {}},
        {seStartLogging, &text, {}},
        {seNetworkChange, nullptr, {}},
    };
    // A fresh hook object per row, so the logs never accumulate across rows.
    for (const auto& c : cases) {
        THookLog hooks;
        hooks.Hear(c.Event, c.Sender);
        EXPECT_EQ(hooks.Log, c.Heard) << ServiceEventName(c.Event).toStdString();
    }
}

// TThrower leads both groups, so it throws twice. Every other service and the listener must still
// hear the event in order, and each failure is logged once.
TEST_F(ServicesBus, FailingServiceDoesNotStopTheOthers) {
    Rows = {Row(1, "TThrower", true), Row(2, "TRecA", true), Row(1, "TThrower", false), Row(2, "TRecS", false)};
    PrimaryServices = std::make_unique<TPrimarySerivces>("G", false);
    SecondaryServices = std::make_unique<TSecondaryServices>("G", false);
    SecondaryServices->AddNotification(&Listener);
    ClearJournal();
    Capture.Clear();
    NotifyServices(seSettingsChange, nullptr);
    EXPECT_EQ(Trace(), QStringList({"T:seSettingsChange", "A:seSettingsChange", "T:seSettingsChange",
                                    "S:seSettingsChange", "L:seSettingsChange"}));
    EXPECT_EQ(Capture.Count("Notify services error: TThrower boom"), 2);
}

// L1 throws, L2 removes L3 during delivery, "Gone" is deleted while still registered, and the
// plain QObject is never counted. Only L1, L2 and L4 are expected to hear.
TEST_F(ServicesBus, ListenersAreIsolatedAndMayLeaveDuringDelivery) {
    Rows = {};
    SecondaryServices = std::make_unique<TSecondaryServices>("G", false);
    TListener l1("L1"), l2("L2"), l3("L3"), l4("L4");
    l1.OnNotify = [](TServiceEvent) { throw Exception("listener failed"); };
    l2.OnNotify = [&](TServiceEvent) { SecondaryServices->RemoveNotification(&l3); };
    auto* gone = new TListener("Gone");
    QObject plain;
    for (QObject* o : std::initializer_list<QObject*>{&l1, &l2, &l3, gone, &l4, &plain})
        SecondaryServices->AddNotification(o);
    EXPECT_EQ(SecondaryServices->Notifier()->Count(), 5);  // a plain object is no listener
    // The notifier is expected to skip this freed listener rather than call it.
    delete gone;  // freed without removing itself
    NotifyServices(seAlert, nullptr);
    EXPECT_EQ(Trace(), QStringList({"L1:seAlert", "L2:seAlert", "L4:seAlert"}));
    EXPECT_TRUE(Capture.Contains("TObjectNotifierService.Notify: TListener listener failed"));

    // A listener added twice hears twice; one removal leaves one registration.
    l1.OnNotify = l2.OnNotify = nullptr;
    SecondaryServices->RemoveNotification(&l1);
    SecondaryServices->RemoveNotification(&l2);
    SecondaryServices->AddNotification(&l4);
    ClearJournal();
    NotifyServices(seAlert, nullptr);
    EXPECT_EQ(Trace(), QStringList({"L4:seAlert", "L4:seAlert"}));
    SecondaryServices->RemoveNotification(&l4);
    // L3 was already removed by L2's hook during the first delivery, so this removal changes
    // nothing.
    SecondaryServices->RemoveNotification(&l3);  // not registered: nothing
    ClearJournal();
    NotifyServices(seAlert, nullptr);
    EXPECT_EQ(Trace(), QStringList({"L4:seAlert"}));
}

// A listener's registration: taken only where a group exists, given back by
// its end, harmless after the group is gone, and never taken from a later
// group that the listener joined anew.
TEST_F(ServicesBus, BusRegistrationLastsAsLongAsItsOwner) {
    // Checks the registration's lifetime rules in sequence: no group means nothing to join, and a
    // registration scoped in a block is given back at the block's end.
    TListener listener("R");
    {
        TBusRegistration none(&listener);
        EXPECT_FALSE(none.Registered()) << "no secondary group: nothing to join";
    }
    Rows = {};
    SecondaryServices = std::make_unique<TSecondaryServices>("G", false);
    TObjectNotifierService& notifier = *SecondaryServices->Notifier();
    {
        TBusRegistration held(&listener);
        EXPECT_TRUE(held.Registered());
        EXPECT_EQ(notifier.Count(), 1);
        NotifyServices(seAlert, nullptr);
        EXPECT_EQ(Trace(), QStringList({"R:seAlert"}));
    }
    EXPECT_EQ(notifier.Count(), 0);

    // Later defers joining until Register(); a second Register() must not add a second
    // registration.
    TBusRegistration later(&listener, TBusRegistration::TWhen::Later);
    EXPECT_FALSE(later.Registered());
    later.Register();
    later.Register();
    EXPECT_EQ(notifier.Count(), 1) << "registered once";

    // Freeing the group leaves the registration unregistered without touching freed memory.
    SecondaryServices.reset();
    EXPECT_FALSE(later.Registered());
    SecondaryServices = std::make_unique<TSecondaryServices>("G", false);
    {
        TBusRegistration again(&listener);
        // Unregistering the stale registration must not take the listener out of the new group,
        // where "again" joined it.
        later.Unregister();  // the old group's place: the new group keeps the listener
        EXPECT_EQ(SecondaryServices->Notifier()->Count(), 1);
    }
    EXPECT_EQ(SecondaryServices->Notifier()->Count(), 0);
}

// ---------------------------------------------------------------------------
// The primary pass

TEST_F(ServicesBus, PollPassTable) {
    // TRing0Probe records only seSettingsChange, so the passes below show only the stream maker.
    Rows = {Row(1, "TStreamMaker", true), Row(2, "TRing0Probe", true)};
    PrimaryServices = std::make_unique<TPrimarySerivces>("G", false);
    ClearJournal();
    PrimaryServices->PollPass();
    // Before logging, a pass sends only seIdle, with a null sender.
    EXPECT_EQ(Trace(), QStringList({"M:seIdle"}));
    EXPECT_EQ(Journal()[0].Sender, nullptr);

    NotifyServices(seStartLogging, nullptr);
    TSensorDataStream* s = PrimaryServices->Streams().GetStreamByID("Time1s.W1");
    ASSERT_NE(s, nullptr);
    // Five extra records are added so that the pass can be seen resetting NewCount: 5 before,
    // reset at sePoll, then 1 from the stream maker.
    for (int k = 0; k < 5; ++k) s->AddRecord();
    ClearJournal();
    PrimaryServices->PollPass();
    EXPECT_EQ(Trace(), QStringList({"M:sePoll", "M:sePostData"}));
    EXPECT_EQ(Journal()[1].Sender, PrimaryServices.get());
    EXPECT_EQ(s->NewCount(), 1);  // reset at sePoll, then one record

    // Events from the main thread also reach the primary services under Ring0.
    ClearJournal();
    NotifyServices(seSettingsChange, nullptr);
    // A main-thread notify runs the primary services while Ring0 is held, which the probe sees
    // from its own thread.
    EXPECT_EQ(Trace(), QStringList({"M:seSettingsChange", "Ring0 held:seSettingsChange"}));
}

// Fails the pass at seIdle, which a pass sends when no logging is running.
class TFailingPrimary : public TPrimarySerivces {
public:
    TFailingPrimary() : TPrimarySerivces("G", false) {}
    void NotifyServices(TServiceEvent e, void* sender) override {
        if (e == seIdle) throw Exception("pass failed");
        TPrimarySerivces::NotifyServices(e, sender);
    }
};

TEST_F(ServicesBus, PollPassFailureIsLogged) {
    TFailingPrimary group;
    group.PollPass();
    EXPECT_TRUE(Capture.Contains("TPollThread.Execute: pass failed"));
    // The failed pass must have given Ring0 back.
    EXPECT_TRUE(Ring0().TryEnter());  // left again
    Ring0().Leave();
}

// ---------------------------------------------------------------------------
// The equipment tree

TEST_F(ServicesBus, NetworkHearsFirstAndTriggersStreamsAndChanges) {
    // ServicesNetwork takes ownership; net is kept only to drive its callbacks and flip Fail.
    auto* net = new TFakeNetwork;
    ServicesNetwork.reset(net);
    StartStandardGroups();
    // Building the groups is expected to set the network's two callbacks.
    ASSERT_TRUE(net->OnDataChanged);
    ASSERT_TRUE(net->OnChanged);
    NotifyServices(seStartLogging, nullptr);
    EXPECT_EQ(Trace().mid(0, 2), QStringList({"N:seStartLogging", "M:seStartLogging"}));

    ClearJournal();
    // A data change in the tree re-runs stream creation for both groups and binding, once each.
    net->OnDataChanged();  // the tree's data changed: streams again
    QStringList t = Trace();
    EXPECT_EQ(t.count("M:seCreateStreams"), 1);
    EXPECT_EQ(t.count("S:seCreateStreams"), 1);
    EXPECT_EQ(t.count("L:seBindStreams"), 1);
    ClearJournal();
    // A tree change reaches only the secondary group and its listeners, as seNetworkChange with a
    // null sender.
    net->OnChanged();
    EXPECT_EQ(Trace(), QStringList({"S:seNetworkChange", "L:seNetworkChange"}));
    EXPECT_EQ(Journal()[0].Sender, nullptr);

    // The network's failure is logged, and the services still hear the event.
    net->Fail = true;
    ClearJournal();
    NotifyServices(seAlert, nullptr);
    EXPECT_TRUE(Capture.Contains("WK: Notify network error: network down"));
    EXPECT_EQ(Trace().count("M:seAlert"), 1);

    // Freeing the secondary group clears OnChanged; FreeServicesAndNetwork then resets both
    // remaining globals.
    SecondaryServices.reset();
    EXPECT_FALSE(net->OnChanged);
    FreeServicesAndNetwork();
    EXPECT_FALSE(PrimaryServices);
    EXPECT_FALSE(ServicesNetwork);
}

// ---------------------------------------------------------------------------
// Threads (also run under ThreadSanitizer)

TEST_F(ServicesBus, PollThreadAndSecondaryTicksRunTogether) {
    Rows = {Row(1, "TStreamMaker", true), Row(1, "TRecS", false)};
    TStreamMaker::Polls = 0;
    // true starts a real poll thread, which keeps stamping records while the main thread ticks.
    PrimaryServices = std::make_unique<TPrimarySerivces>("G", true);
    SecondaryServices = std::make_unique<TSecondaryServices>("G", false);
    NotifyServices(seStartLogging, nullptr);
    // Tick on the main thread while the poll thread adds records; a tick that
    // meets a pass in progress skips the copy and a later one catches up.
    for (int round = 0; round < 12; ++round) {
        const int before = TStreamMaker::Polls;
        {
            std::unique_lock lock(JournalLock);
            ASSERT_TRUE(JournalChanged.wait_for(lock, std::chrono::seconds(60),
                                                [&] { return TStreamMaker::Polls > before; }));
        }
        SecondaryServices->ProcessTimer();
        TSensorDataStream* s = SecondaryStream();
        ASSERT_NE(s, nullptr);
        const int count = s->GetDataCount();
        if (count == 0) continue;
        TSensorDataArray* time = s->GetSensor(0);
        // Stamps must run on by one with no gap or repeat; for example, after seven records,
        // indices 0 to 6 hold 1 to 7, Last is 7, and so is TotalCount.
        for (int i = 0; i < count; ++i) ASSERT_EQ(time->GetValue(i), time->GetValue(0) + i);  // no loss, no duplicate
        EXPECT_EQ(time->Last(), s->TotalCount());
    }
    // Every sePoll and sePostData the stream maker heard came from the poll thread.
    for (const TEntry& e : Journal()) {
        if (e.Who == "M" && (e.Event == sePoll || e.Event == sePostData)) {
            EXPECT_FALSE(e.OnMain);
        }
    }

    // A worker raises an event: it runs in the main thread and the worker waits for it.
    ClearJournal();
    std::atomic<bool> done{false};
    int marker = 0;
    // ThreadNotifyServices blocks the worker until the main thread has run the event, so the main
    // thread must pump events until done is set.
    std::thread worker([&] {
        ThreadNotifyServices(seAlert, &marker);
        done = true;
    });
    ASSERT_TRUE(ProcessEventsUntil([&] { return done.load(); }, 1000000));
    worker.join();
    bool heard = false;
    for (const TEntry& e : Journal()) {
        if (e.Who != "S" || e.Event != seAlert) continue;
        heard = true;
        EXPECT_TRUE(e.OnMain);
        EXPECT_EQ(e.Sender, &marker);
    }
    EXPECT_TRUE(heard);
    // Must run before the test ends, since the poll thread still reads the global groups.
    FreeServicesAndNetwork();  // stops and awaits the poll thread
}

TEST_F(ServicesBus, MainThreadWaitsAndStreamCreationRefusedOffTheMainThread) {
    // TWaitsForMain is primary, so its forbidden wait happens inside a pass; TRecS only makes the
    // secondary group exist.
    Rows = {Row(1, "TStreamMaker", true), Row(2, "TWaitsForMain", true), Row(1, "TRecS", false)};
    PrimaryServices = std::make_unique<TPrimarySerivces>("G", false);
    SecondaryServices = std::make_unique<TSecondaryServices>("G", false);
    NotifyServices(seStartLogging, nullptr);
    ClearJournal();
    // A pass on another thread, as the poll thread runs it, while the main
    // thread waits for that thread: the forbidden call fails at once.
    std::thread poller([] { PrimaryServices->PollPass(); });
    poller.join();
    EXPECT_TRUE(Capture.Contains("Notify services error: TWaitsForMain ThreadNotifyServices(seAlert) from TWaitsForMain "
                                 "while it holds Ring0"))
        << Capture.Lines().join('\n').toStdString();
    // TWaitsForMain records nothing, so only the stream maker's entries show that the rest of the
    // pass went on.
    EXPECT_EQ(Trace(), QStringList({"M:sePoll", "M:sePostData"}));  // the rest of the pass went on
    EXPECT_TRUE(Ring0().TryEnter());
    Ring0().Leave();

    // Streams and the tree's change hooks belong to the main thread.
    QString failure;
    // CreateStreams must throw when called off the main thread; the message is captured here and
    // compared after the join.
    std::thread creator([&] {
        try {
            CreateStreams();
        } catch (const std::exception& e) {
            failure = ExceptionMessage(e);
        }
    });
    creator.join();
    EXPECT_EQ(failure, "CreateStreams: called outside the main thread");
}

}  // namespace

#include "WKServicesTests.moc"
