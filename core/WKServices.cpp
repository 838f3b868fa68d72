/*
 * Builds service groups from configuration rows and drives events through them. Each group creates
 * its services by class name, in Order, through a replaceable loader, then delivers every event to
 * them in list order and logs each failure. The primary group is driven by a poll thread and holds
 * Ring0 for every delivery. The secondary group is driven by a main-thread QTimer, holds Ring1,
 * and copies the primary streams into its own list. The free functions route events to both
 * globals; wherever both locks are taken, Ring1 comes before Ring0.
 */
#include "WKServices.h"

#include "CmdLine.h"
#include "Exceptions.h"
#include "MainThread.h"
#include "UIServices.h"
#include "WKConsts.h"
#include "dm_Service.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <QSqlQuery>
#include <QVariant>
#include <pthread.h>

// The process-wide groups and equipment tree; FreeServicesAndNetwork resets them secondary first,
// then primary, then the tree, so each group clears its tree handler while the tree still exists.
std::unique_ptr<TPrimarySerivces> PrimaryServices;
std::unique_ptr<TSecondaryServices> SecondaryServices;
std::unique_ptr<IWKServicesNetwork> ServicesNetwork;

namespace {

// The service whose Notify runs on this thread now (innermost), so that a
// forbidden call can name it.
thread_local const TWKService* NotifiedService = nullptr;

// Stream creation and the tree's change hooks take Ring1, which only the main
// thread may take.
void RequireMainThread(const char* where) {
    // Throws rather than blocking, so a wrong-thread call surfaces as an exception naming the
    // caller in where.
    if (!IsMainThread())
        throw Exception(QStringLiteral("%1: called outside the main thread").arg(QLatin1String(where)));
}

// A function-local static is built on first use, so SetServiceLoader works even before any group
// exists; its members start empty, which selects the defaults below.
TServiceLoader& Loader() {
    static TServiceLoader loader;
    return loader;
}

// The Services rows of the local database, in table order.
std::vector<TServiceRow> LocalDatabaseRows() {
    // Without dmService the group loads no services, but Load still raises seGroupLoaded.
    if (dmService) return ServiceRowsOf(*dmService);
    DebugLog(QStringLiteral("TWKServices.Load: no local database"));
    return {};
}

std::vector<TServiceRow> LoaderRows() {
    const auto& rows = Loader().Rows;
    // An installed Rows function replaces the database read entirely; it is not merged with the
    // table.
    return rows ? rows() : LocalDatabaseRows();
}

const TClassInfo* LoaderMetaClass(const QString& name) {
    const auto& lookup = Loader().GetMetaClass;
    if (lookup) return lookup(name);
    // Lookup order is the installed function, then dmService's GetMetaClass, then the class
    // registry via ResolveClass.
    return dmService ? dmService->GetMetaClass(name) : ResolveClass(name);
}

bool LoaderHasSwitch(const QString& name) {
    const auto& hasSwitch = Loader().HasSwitch;
    return hasSwitch ? hasSwitch(name) : FindCmdLineSwitch(name);
}

// Rethrows the exception in flight, so it may only be called inside a catch handler; a bare throw
// with no active exception terminates the program.
QString CurrentExceptionMessage() {
    try {
        throw;
    } catch (const std::exception& e) {
        return ExceptionMessage(e);
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

// Qt reports the most derived class that declares Q_OBJECT, so GetService and the log messages use
// that name.
QString ClassNameOf(const QObject* o) { return QString::fromLatin1(o->metaObject()->className()); }

}  // namespace

// Columns are read by name through QVariant; a missing or null column reads as 0, empty or false,
// so a missing IsActive makes every row inactive.
std::vector<TServiceRow> ServiceRowsOf(const TdmService& Module) {
    std::vector<TServiceRow> rows;
    QSqlQuery q = Module.OpenTable(QStringLiteral("Services"));
    while (q.next()) {
        rows.push_back({q.value(QStringLiteral("Order")).toInt(), q.value(QStringLiteral("ServiceClass")).toString(),
                        q.value(QStringLiteral("IsPrimary")).toBool(), q.value(QStringLiteral("IsActive")).toBool(),
                        q.value(QStringLiteral("Description")).toString(),
                        q.value(QStringLiteral("ServiceGroup")).toString()});
    }
    return rows;
}

// The caller keeps the returned loader to restore it later; for example, a test installs fixed
// Rows, builds a group, then puts the old loader back.
TServiceLoader SetServiceLoader(TServiceLoader NewLoader) {
    TServiceLoader previous = std::move(Loader());
    Loader() = std::move(NewLoader);
    return previous;
}

IWKServicesNetwork::~IWKServicesNetwork() = default;
IWKNotification::~IWKNotification() = default;
TServiceEventHooks::~TServiceEventHooks() = default;

// Group-typed events are dispatched before the null check, so OnIdle and OnPoll can receive a null
// group.
void TServiceEventHooks::DispatchServiceEvent(TServiceEvent Event, void* Sender) {
    // The senders are those of the event column in WKMessages.h.
    const auto text = [Sender]() -> const QString& { return *static_cast<const QString*>(Sender); };
    const auto group = [Sender] { return static_cast<TWKServices*>(Sender); };
    switch (Event) {
        case seIdle: OnIdle(group()); return;
        case sePoll: OnPoll(group()); return;
        case sePostData: OnPostData(group()); return;
        default: break;
    }
    // Every hook below dereferences Sender, so a null sender calls no hook at all.
    if (!Sender) return;
    switch (Event) {
        case seCreateStreams: OnCreateStreams(*static_cast<TWKStreamList*>(Sender)); break;
        case seBindStreams: OnBindStreams(*static_cast<TWKStreamList*>(Sender)); break;
        // text() reinterprets Sender as a QString, so raisers of these events must pass a QString
        // address.
        case seGroupLoaded: OnGroupLoaded(text()); break;
        case seDBChange: OnDBChange(text()); break;
        case seSettingsChange: OnSettingsChange(text()); break;
        case seSetLocation: OnSetLocation(text()); break;
        case seWellsChanged: OnWellsChanged(text()); break;
        case seAlert: OnAlert(text()); break;
        default: break;
    }
}

// ---------------------------------------------------------------------------
// Services and the notifier

TWKService::TWKService(QObject* Owner) : QObject(Owner) {}
TWKService::~TWKService() = default;

TObjectNotifierService::TObjectNotifierService(QObject* Owner) : TWKService(Owner) {}
TObjectNotifierService::~TObjectNotifierService() = default;

WK_REGISTER_CLASS(TObjectNotifierService)

void TObjectNotifierService::Add(QObject* Item) {
    // Objects that do not implement IWKNotification are ignored without notice. Entries are shared
    // so that a snapshot taken in Notify still sees the Removed flag set here.
    auto* listener = dynamic_cast<IWKNotification*>(Item);
    if (!listener) return;
    FList.push_back(std::make_shared<TEntry>(TEntry{listener, Item}));
}

void TObjectNotifierService::Remove(QObject* Item) {
    auto* listener = dynamic_cast<IWKNotification*>(Item);
    if (!listener) return;
    // Only the first registration is removed; an object added twice stays registered once.
    auto it = std::find_if(FList.begin(), FList.end(), [&](const auto& e) { return e->Listener == listener; });
    if (it == FList.end()) return;
    (*it)->Removed = true;  // a delivery in progress passes over it
    FList.erase(it);
}

void TObjectNotifierService::Notify(TServiceEvent Event, void* Sender) {
    // Listeners freed without removing themselves are dropped.
    std::erase_if(FList, [](const auto& e) { return !e->Object; });
    // Delivery iterates a copy, so Add or Remove inside a listener cannot invalidate the loop; an
    // entry added during delivery is first notified on the next event.
    const auto snapshot = FList;
    for (const auto& entry : snapshot) {
        // Object is checked again because an earlier listener in this pass may have destroyed a
        // later one.
        if (entry->Removed || !entry->Object) continue;
        try {
            entry->Listener->Notify(Event, Sender);
        } catch (...) {
            DebugLog(QStringLiteral("TObjectNotifierService.Notify: ") +
                     (entry->Object ? ClassNameOf(entry->Object) : QStringLiteral("listener")) +
                     QLatin1Char(' ') + CurrentExceptionMessage());
        }
    }
}

// ---------------------------------------------------------------------------
// A service group

TWKServices::TWKServices(const QString& ServiceGroup) : FServiceGroup(ServiceGroup) {}

// The derived destructors already free the services themselves, so here the list is usually empty.
TWKServices::~TWKServices() { FreeServices(); }

void TWKServices::FreeServices() {
    // Last created, first freed: later services may use earlier ones.
    while (!FServices.empty()) FServices.pop_back();
}

// The group keeps ownership; the returned pointer is valid until FreeServices or Clear.
TWKService* TWKServices::Add(std::unique_ptr<TWKService> Service) {
    FServices.push_back(std::move(Service));
    return FServices.back().get();
}

void TWKServices::Clear() { FreeServices(); }

TWKService* TWKServices::GetService(const QString& ClassName) const {
    for (const auto& s : FServices)
        if (ClassNameOf(s.get()) == ClassName) return s.get();
    return nullptr;
}

// Load only appends, so calling it twice creates every matching service twice.
void TWKServices::Load(bool IsPrimary, const QString& ServiceGroup) {
    std::vector<TServiceRow> rows;
    try {
        rows = LoaderRows();
    } catch (...) {
        DebugLog(QStringLiteral("TWKServices.Load: ") + CurrentExceptionMessage());
    }
    // Rows of equal Order keep their table order.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.Order < b.Order; });
    for (const TServiceRow& row : rows) {
        if (row.IsPrimary != IsPrimary || row.ServiceGroup != ServiceGroup) continue;
        // A switch named after the class starts an inactive service for this run.
        if (!row.IsActive && !LoaderHasSwitch(row.ServiceClass)) continue;
        try {
            const TClassInfo* cls = LoaderMetaClass(row.ServiceClass);
            if (!cls) {
                DebugLog(QStringLiteral("Failed to load. Metaclass not found: ") + row.ServiceClass);
                continue;
            }
            // A class without a Create function yields null, which the cast below turns into the
            // "not a service" error.
            std::unique_ptr<QObject> object(cls->Create ? cls->Create(nullptr) : nullptr);
            auto* service = qobject_cast<TWKService*>(object.get());
            if (!service) throw Exception(QStringLiteral("Class %1 is not a service").arg(cls->Name));
            // Ownership is released only after the cast succeeds; a non-service object is deleted
            // by unique_ptr as the exception unwinds.
            object.release();
            Add(std::unique_ptr<TWKService>(service));
            DebugLog(QStringLiteral("Loaded service ") + cls->Name);
        } catch (...) {
            // Each failing row shows its own warning, and loading continues with the next row.
            MessageDlg(row.ServiceClass + QStringLiteral(": ") + CurrentExceptionMessage(), mtWarning, mbOK);
        }
    }
    QString group = ServiceGroup;
    NotifyServices(seGroupLoaded, &group);
}

void TWKServices::CreateStreams() {
    // With logging off this does nothing; seStartLogging creates the streams itself before turning
    // logging on.
    if (FLogging) NotifyServices(seCreateStreams, &FStreams);
}

void TWKServices::BindStreams() {
    if (FLogging) NotifyServices(seBindStreams, &FStreams);
}

void TWKServices::NotifyServices(TServiceEvent Event, void* Sender) {
    // Receivers of these two always get a stream list: nil means the group's own.
    if ((Event == seCreateStreams || Event == seBindStreams) && !Sender) Sender = &FStreams;
    // size() is reread on each pass, so a service appended during delivery is notified in the same
    // pass; the raw service pointer stays valid even if the vector reallocates.
    for (size_t i = 0; i < FServices.size(); ++i) {
        TWKService* service = FServices[i].get();
        // Saved and restored on both paths, so nested deliveries, such as the follow-ups below,
        // leave NotifiedService naming the innermost service.
        const TWKService* outer = std::exchange(NotifiedService, service);
        try {
            service->Notify(Event, Sender);
            NotifiedService = outer;
        } catch (...) {
            NotifiedService = outer;
            DebugLog(QStringLiteral("Notify services error: ") + ClassNameOf(service) + QLatin1Char(' ') +
                     CurrentExceptionMessage());
        }
    }
    // The follow-ups go through the virtual NotifyServices, so in the secondary group the nested
    // seCreateStreams first resyncs with the primary streams. Example for seStartLogging: services
    // hear it, then seCreateStreams runs, which triggers seBindStreams, and only then is logging
    // turned on.
    switch (Event) {
        case seCreateStreams:
            NotifyServices(seBindStreams, &FStreams);
            break;
        case seStartLogging: {
            DebugLog(QStringLiteral("WK: Event seStartLogging"));
            {
                // In the primary group the override already holds Ring0, so this is a nested
                // entry. Holding it keeps a poll pass from running between create and bind.
                TCriticalSectionGuard guard(Ring0());
                NotifyServices(seCreateStreams, &FStreams);
            }
            // Logging is set only after the streams exist, so no pass or tick works on a list that
            // is not yet bound.
            FLogging = true;
            break;
        }
        case seStopLogging:
            FLogging = false;
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// The primary group and its poll thread

TPollThread::TPollThread(TPrimarySerivces& Owner)
    : FOwner(Owner), FThread([this](std::stop_token stop) { Execute(stop); }) {}

TPollThread::~TPollThread() {
    // Stopping and joining here means no pass is running afterwards, so the owner may free its
    // services.
    FThread.request_stop();  // wakes the wait below
    FThread.join();
}

void TPollThread::Execute(std::stop_token Stop) {
    pthread_setname_np(pthread_self(), "TPollThread");
    while (!Stop.stop_requested()) {
        // The deadline is taken before the pass, so the period counts from the pass start. A 20 ms
        // pass waits 30 ms; a 70 ms pass finds the deadline already past and starts the next pass
        // at once.
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(PrimaryPollPeriod);
        FOwner.PollPass();
        std::unique_lock lock(FWaitLock);
        // The predicate is always false, so only the deadline or a stop request ends the wait;
        // condition_variable_any wakes on request_stop.
        FWake.wait_until(lock, Stop, due, [] { return false; });
    }
}

TPrimarySerivces::TPrimarySerivces(const QString& ServiceGroup, bool StartPolling) : TWKServices(ServiceGroup) {
    // The global CreateStreams throws when the tree calls this from any thread other than the main
    // thread.
    if (ServicesNetwork) ServicesNetwork->OnDataChanged = [] { ::CreateStreams(); };  // checks the thread
    Load(true, ServiceGroup);
    // Started only now that the group is complete.
    if (StartPolling) FPollThread = std::make_unique<TPollThread>(*this);
}

TPrimarySerivces::~TPrimarySerivces() {
    // The handler is cleared and the thread stopped before services are freed, so neither the tree
    // nor a pass can reach freed services.
    if (ServicesNetwork) ServicesNetwork->OnDataChanged = nullptr;
    FPollThread.reset();
    FreeServices();
}

void TPrimarySerivces::NotifyServices(TServiceEvent Event, void* Sender) {
    // Events raised from any thread are serialized with poll passes through Ring0; inside PollPass
    // this is a nested entry.
    TCriticalSectionGuard guard(Ring0());
    if (Event == sePoll) FStreams.ResetNewCounters();
    if (ServicesNetwork) {
        try {
            // A tree failure is logged, and the services still hear the event.
            ServicesNetwork->Notify(Event, Sender);
        } catch (...) {
            DebugLog(QStringLiteral("WK: Notify network error: ") + CurrentExceptionMessage());
        }
    }
    TWKServices::NotifyServices(Event, Sender);
}

void TPrimarySerivces::PollPass() {
    // Ring0 is held across both events, so no other delivery can slip in between sePoll and
    // sePostData.
    TCriticalSectionGuard guard(Ring0());
    try {
        if (FLogging) {
            // sePoll passes no group here, while the secondary tick passes itself.
            NotifyServices(sePoll, nullptr);
            NotifyServices(sePostData, this);
        } else {
            NotifyServices(seIdle, nullptr);
        }
    } catch (...) {
        // A failed pass is logged, and the thread keeps polling.
        DebugLog(QStringLiteral("TPollThread.Execute: ") + CurrentExceptionMessage());
    }
}

// ---------------------------------------------------------------------------
// The secondary group and its timer

TSecondaryServices::TSecondaryServices(const QString& ServiceGroup, bool StartTimer) : TWKServices(ServiceGroup) {
    if (ServicesNetwork)
        ServicesNetwork->OnChanged = [this] {
            RequireMainThread("TSecondaryServices.OnNetworkChange");
            NotifyServices(seNetworkChange, nullptr);
        };
    Load(false, ServiceGroup);
    // Always the last service: listeners hear every event after all services.
    FNotifier = static_cast<TObjectNotifierService*>(Add(std::make_unique<TObjectNotifierService>()));
    FTimer = std::make_unique<QTimer>();
    FTimer->setInterval(SecondaryPollPeriod);
    // The lambda has no context object; it stays safe because the destructor destroys the timer
    // before the services.
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] { ProcessTimer(); });
    if (StartTimer) FTimer->start();
}

TSecondaryServices::~TSecondaryServices() {
    if (ServicesNetwork) ServicesNetwork->OnChanged = nullptr;
    FTimer.reset();
    FreeServices();
}

void TSecondaryServices::NotifyServices(TServiceEvent Event, void* Sender) {
    // Only the main thread may take Ring1, which serializes this with ProcessTimer and
    // CreateStreams.
    TCriticalSectionGuard guard(Ring1());
    // Before any service hears of new streams, the own list is a fresh copy of the primary one.
    if (Event == seCreateStreams && PrimaryServices) FStreams.SyncronizeWith(PrimaryServices->Streams());
    TWKServices::NotifyServices(Event, Sender);
}

// A tick: a tick that finds the previous one still running (a listener pumped
// the event loop) returns at once. Otherwise, with logging on, the new primary
// records are copied when Ring0 is free at once (else the backlog waits for a
// later tick: the copy works from the total counters), and sePoll and
// sePostData follow; every such tick ends with seIdle, also with logging off.
void TSecondaryServices::ProcessTimer() {
    // A plain bool suffices because ticks run only in the main thread.
    if (FInTimer) return;
    FInTimer = true;
    {
        TCriticalSectionGuard guard(Ring1());
        if (FLogging) {
            try {
                FStreams.ResetNewCounters();
                if (PrimaryServices) {
                    // TryEnter keeps the main thread from ever blocking on a poll pass; Leave
                    // follows the caught copy, so Ring0 is always released.
                    if (Ring0().TryEnter()) {
                        try {
                            FStreams.CopyFrom(PrimaryServices->Streams());
                        } catch (...) {
                            DebugLog(QStringLiteral("Copy from primary exception: ") + CurrentExceptionMessage());
                        }
                        Ring0().Leave();
                    } else {
                        DebugLog(QStringLiteral("Secondary copy from skipped"));
                    }
                }
                NotifyServices(sePoll, this);
                NotifyServices(sePostData, this);
            } catch (...) {
                DebugLog(QStringLiteral("TSecondaryServices.ProcessTimer exception: ") + CurrentExceptionMessage());
            }
        }
        try {
            // seIdle is sent on every tick that gets past the reentry guard, whether or not the
            // logging branch failed.
            NotifyServices(seIdle, this);
        } catch (...) {
            DebugLog(QStringLiteral("TSecondaryServices.ProcessTimer exception: ") + CurrentExceptionMessage());
        }
    }
    FInTimer = false;
}

// ---------------------------------------------------------------------------
// Free functions

void NotifyServices(TServiceEvent Event, void* Sender) {
    // The primary group runs first, each group under its own lock, all in the caller's thread.
    if (PrimaryServices) PrimaryServices->NotifyServices(Event, Sender);
    if (SecondaryServices) SecondaryServices->NotifyServices(Event, Sender);
}

void CreateStreams() {
    // Ring1 before Ring0, as everywhere else on the main thread (only the main
    // thread may take Ring1).
    RequireMainThread("CreateStreams");
    TCriticalSectionGuard ring1(Ring1());
    TCriticalSectionGuard ring0(Ring0());
    DebugLog(QStringLiteral("WK: Creating streams"));
    // Each group skips its creation when its own logging is off.
    if (PrimaryServices) PrimaryServices->CreateStreams();
    if (SecondaryServices) SecondaryServices->CreateStreams();
}

void BindStreams() {
    if (PrimaryServices) PrimaryServices->BindStreams();
    if (SecondaryServices) SecondaryServices->BindStreams();
}

// Example: a primary service calling this inside PollPass throws an exception naming itself
// through NotifiedService, instead of deadlocking.
void ThreadNotifyServices(TServiceEvent Event, void* Sender) {
    // A thread holding Ring0 (a primary service in a poll pass) would wait for
    // the main thread while the main thread waits for Ring0: refuse instead.
    if (!IsMainThread() && Ring0().HeldByCurrentThread())
        throw Exception(QStringLiteral("ThreadNotifyServices(%1) from %2 while it holds Ring0: a primary service must "
                                       "not wait for the main thread during a poll pass")
                            .arg(ServiceEventName(Event),
                                 NotifiedService ? ClassNameOf(NotifiedService) : QStringLiteral("a thread")));
    // Only the Sender pointer is captured; its pointee must outlive the call, which holds because
    // the call returns only after the main thread has run it.
    SynchronizeWithMainThread([Event, Sender] { NotifyServices(Event, Sender); });
}

void FreeServicesAndNetwork() {
    // The secondary group goes first because its ticks copy from the primary group; the tree goes
    // last, after both groups have cleared their handlers on it.
    SecondaryServices.reset();
    PrimaryServices.reset();
    ServicesNetwork.reset();
}
