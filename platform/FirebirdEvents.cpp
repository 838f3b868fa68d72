// Database events (Firebird POST_EVENT) of the well database's connections.
//
// The engine delivers on a thread of its own, by calling back with the
// event counts, once right after every subscription and then once for each
// wait queued again. Cancelling a subscription while the engine delivers to
// it has been seen to spoil the client's heap (it crashed later, in an
// unrelated call), and a subscription cancelled at once after it was made
// meets that first delivery. So cancelling waits for the first delivery and
// skips a wait already delivered; the callback reaches only a slot that
// lives until the client is shut down and does nothing once the slot is
// cancelled. Counting and queueing again happen on a thread of this unit
// (queueing waits for the server's answer, which on a slow link takes the
// better part of a second), under the slot's queue lock, which cancelling
// takes too; the names go to the main thread.
#include "DataAccess.h"
#include "DataAccessNames.h"
#include "DebugOutput.h"
#include "FirebirdClient.h"
#include "MainThread.h"

#include <ibase.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {
// The client counts at most this many events in one block.
constexpr int MaxEventsPerBlock = 15;
// How long closing a fresh subscription waits for the engine's first delivery.
constexpr std::chrono::milliseconds FirstDeliveryWait{2000};
// The first byte of an event parameter block.
constexpr ISC_UCHAR EventBlockVersion = 1;

struct TEventSlot {
    // Held while a wait is queued or cancelled: never both at once.
    std::mutex QueueMutex;
    std::mutex Mutex;
    std::condition_variable Arrived;
    std::atomic<bool> Cancelled{false};  // set where the connection closes, under Mutex
    bool Outstanding = false;  // queued and not yet delivered; under Mutex
    bool Primed = false;       // the first delivery was counted; under Mutex
    isc_db_handle Database = 0;
    ISC_LONG Id = 0;
    QStringList Names;
    std::function<void(const QString&)> OnEvent;
    std::vector<ISC_UCHAR> EventBlock, Result;  // Result is written by the callback
};

// Every slot made in this process: the active ones by token, and the
// cancelled ones, which a late delivery may still reach, until shutdown.
struct TEventSlots {
    std::mutex Mutex;
    std::map<quint64, std::shared_ptr<TEventSlot>> Active;
    std::vector<std::shared_ptr<TEventSlot>> Cancelled;
    quint64 LastToken = 0;
};

TEventSlots& Slots() {
    static TEventSlots all;
    return all;
}

void Deliver(const std::shared_ptr<TEventSlot>& slot);

// The thread that counts the deliveries and queues the waits again, one
// delivery after another.
class TDeliveryThread {
public:
    ~TDeliveryThread() {
        {
            std::lock_guard lock(FMutex);
            FStop = true;
        }
        FWake.notify_all();
        if (FThread.joinable()) FThread.join();
    }
    void Post(std::function<void()> work) {
        {
            std::lock_guard lock(FMutex);
            if (FStop) return;
            if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
            FQueue.push_back(std::move(work));
        }
        FWake.notify_all();
    }

private:
    void Run() {
        std::unique_lock lock(FMutex);
        while (!FStop) {
            if (FQueue.empty()) {
                FWake.wait(lock);
                continue;
            }
            std::function<void()> work = std::move(FQueue.front());
            FQueue.pop_front();
            lock.unlock();
            work();
            lock.lock();
        }
    }
    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FQueue;
    bool FStop = false;
    std::thread FThread;
};

TDeliveryThread& DeliveryThread() {
    static TDeliveryThread thread;
    return thread;
}

// The engine's thread.
void EventArrived(void* arg, ISC_USHORT length, const ISC_UCHAR* updated) {
    auto* slot = static_cast<TEventSlot*>(arg);
    std::shared_ptr<TEventSlot> alive;
    {
        std::lock_guard lock(slot->Mutex);
        slot->Outstanding = false;
        slot->Arrived.notify_all();
        if (slot->Cancelled || !updated) return;
        std::memcpy(slot->Result.data(), updated, std::min<size_t>(length, slot->Result.size()));
    }
    {
        std::lock_guard lock(Slots().Mutex);
        for (const auto& [token, s] : Slots().Active)
            if (s.get() == slot) alive = s;
    }
    if (alive) DeliveryThread().Post([alive] { Deliver(alive); });
}

bool Queue(TEventSlot& slot, QString& error) {
    {
        // Before the call: the delivery may come before the call returns.
        std::lock_guard lock(slot.Mutex);
        slot.Outstanding = true;
    }
    ISC_STATUS_ARRAY status{};
    if (!isc_que_events(status, &slot.Database, &slot.Id, short(slot.EventBlock.size()), slot.EventBlock.data(),
                        &EventArrived, &slot))
        return true;
    {
        std::lock_guard lock(slot.Mutex);
        slot.Outstanding = false;
    }
    error = FirebirdStatusText(status);
    return false;
}

// The delivery thread: which counts went up since the last delivery; the
// wait is queued again, and the main thread hears the names.
void Deliver(const std::shared_ptr<TEventSlot>& slot) {
    QStringList fired;
    std::lock_guard queueing(slot->QueueMutex);
    {
        std::lock_guard lock(slot->Mutex);
        if (slot->Cancelled) return;
        std::array<ISC_ULONG, 20> counts{};
        isc_event_counts(counts.data(), short(slot->EventBlock.size()), slot->EventBlock.data(), slot->Result.data());
        // The first delivery comes right after the subscription with the
        // engine's counts, which stand at 1 for an event never posted while
        // someone listened: a higher one is a post, perhaps one that came
        // just after the subscription, which must not be lost (one made
        // earlier is then reported once too often, and a window only reads
        // again). Later deliveries give the posts since the one before.
        const ISC_ULONG known = slot->Primed ? 0 : 1;
        slot->Primed = true;
        for (int i = 0; i < slot->Names.size(); ++i)
            if (counts[size_t(i)] > known) fired << slot->Names[i];
    }
    QString error;
    if (!Queue(*slot, error))
        OutputDebugString(QStringLiteral("FirebirdEvents.Deliver: events no longer queued: ") + error);
    if (fired.isEmpty()) return;
    QueueToMainThread([slot, fired] {
        for (const QString& name : fired) {
            if (slot->Cancelled) break;  // the connection closed, perhaps by a handler
            slot->OnEvent(name);
        }
    });
}

// The event parameter block as the client's isc_event_block builds it:
// a version byte, then each name with its length and a count of zero.
std::vector<ISC_UCHAR> EventBlock(const QStringList& names) {
    std::vector<ISC_UCHAR> block{EventBlockVersion};
    for (const QString& name : names) {
        const QByteArray bytes = name.toUtf8();
        block.push_back(ISC_UCHAR(bytes.size()));
        block.insert(block.end(), bytes.begin(), bytes.end());
        block.insert(block.end(), 4, 0);
    }
    return block;
}

quint64 Subscribe(const QSqlDatabase& database, const QStringList& names, std::function<void(const QString&)> onEvent,
                  QString& error) {
    const isc_db_handle handle = FirebirdHandle(database);
    if (!handle) {
        error = QStringLiteral("not a Firebird connection");
        return 0;
    }
    if (names.isEmpty() || names.size() > MaxEventsPerBlock) {
        error = QStringLiteral("from 1 to %1 event names, not %2").arg(MaxEventsPerBlock).arg(names.size());
        return 0;
    }
    for (const QString& name : names)
        if (name.isEmpty() || name.toUtf8().size() > 255) {
            error = QStringLiteral("event name \"%1\" is empty or too long").arg(name);
            return 0;
        }
    auto slot = std::make_shared<TEventSlot>();
    slot->Database = handle;
    slot->Names = names;
    slot->OnEvent = std::move(onEvent);
    slot->EventBlock = EventBlock(names);
    slot->Result = slot->EventBlock;
    quint64 token = 0;
    // The first delivery waits until the wait is queued.
    std::lock_guard queueing(slot->QueueMutex);
    {
        std::lock_guard lock(Slots().Mutex);
        token = ++Slots().LastToken;
        Slots().Active[token] = slot;
    }
    if (Queue(*slot, error)) return token;
    std::lock_guard lock(Slots().Mutex);
    Slots().Active.erase(token);
    Slots().Cancelled.push_back(slot);
    return 0;
}

void Cancel(quint64 token) {
    std::shared_ptr<TEventSlot> slot;
    {
        std::lock_guard lock(Slots().Mutex);
        const auto it = Slots().Active.find(token);
        if (it == Slots().Active.end()) return;
        slot = it->second;
        Slots().Active.erase(it);
        Slots().Cancelled.push_back(slot);
    }
    // The engine delivers right after every subscription, and cancelling
    // while it delivers has been seen to spoil the client's heap: a
    // subscription cancelled at once waits for that first delivery (briefly:
    // a lost connection delivers nothing). A delivered wait needs no cancel.
    std::lock_guard queueing(slot->QueueMutex);
    std::unique_lock lock(slot->Mutex);
    if (!slot->Primed) slot->Arrived.wait_for(lock, FirstDeliveryWait, [&slot] { return !slot->Outstanding; });
    slot->Cancelled = true;
    const bool outstanding = slot->Outstanding;
    lock.unlock();
    if (!outstanding) return;
    // A connection already lost cannot cancel; its detach ends the wait.
    ISC_STATUS_ARRAY status{};
    isc_cancel_events(status, &slot->Database, &slot->Id);
}

const bool EventHooksSet = [] {
    EventHooks() = {&Subscribe, &Cancel};
    return true;
}();
}  // namespace

void ForgetCancelledFirebirdEvents() {
    std::lock_guard lock(Slots().Mutex);
    Slots().Cancelled.clear();
}
