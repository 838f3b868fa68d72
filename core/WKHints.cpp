/*
 * Keeps a list of hints that any thread may change, behind one critical section, and tells a
 * listener of each change through a broadcaster queued to the main thread. Each changing method
 * alters FItems under the guard, leaves it, and only then calls Changed. Changed copies the
 * broadcaster under the guard and queues one call per changed hint. The global list from Hints()
 * gets its broadcaster wired once, on first use.
 */
#include "WKHints.h"

#include "Exceptions.h"
#include "MainThread.h"
#include "Messages.h"
#include "WKConsts.h"

#include <algorithm>

namespace {

[[noreturn]] void RaiseIndexError(int index) {
    throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
}

}  // namespace

// The returned copy carries the stamped DateTime, which Remove and Update need later to find this
// same record.
TWKHint TWKHintList::AddHint(TWKHintClass HintClass, const QString& Caption, const QString& Message,
                             TWKHintEvent Event) {
    TWKHint hint;
    {
        TCriticalSectionGuard guard(FCSHint);
        hint.HintClass = HintClass;
        hint.DateTime = Now();
        hint.Event = std::move(Event);
        hint.Caption = Caption;
        hint.Message = Message;
        FItems.push_back(hint);
    }
    Changed(1);
    return hint;
}

// The hint is copied under the lock and its event runs on the copy, so an event that deletes or
// clears hints does not destroy the function while it runs.
void TWKHintList::CallEvent(int Index) {
    TWKHint hint;
    {
        TCriticalSectionGuard guard(FCSHint);
        if (Index >= 0 && Index < static_cast<int>(FItems.size())) hint = FItems[Index];
    }
    if (hint.Event) hint.Event(nullptr);
}

void TWKHintList::ClearHints() {
    int removed;
    {
        TCriticalSectionGuard guard(FCSHint);
        removed = static_cast<int>(FItems.size());
        FItems.clear();
    }
    // An empty list queues no broadcast, since removed is zero.
    Changed(removed);
}

void TWKHintList::Delete(int Index) {
    {
        TCriticalSectionGuard guard(FCSHint);
        if (Index < 0 || Index >= static_cast<int>(FItems.size())) RaiseIndexError(Index);
        FItems.erase(FItems.begin() + Index);
    }
    Changed(1);
}

namespace {
// Event and HintClass play no part, so two hints added in the same instant with the same texts
// match alike; find_if then takes the first in list order.
bool SameHint(const TWKHint& a, const TWKHint& b) {
    return a.DateTime == b.DateTime && a.Caption == b.Caption && a.Message == b.Message;
}
}  // namespace

bool TWKHintList::Remove(const TWKHint& Hint) {
    {
        TCriticalSectionGuard guard(FCSHint);
        const auto it = std::find_if(FItems.begin(), FItems.end(), [&](const TWKHint& h) { return SameHint(h, Hint); });
        if (it == FItems.end()) return false;
        FItems.erase(it);
    }
    Changed(1);
    return true;
}

bool TWKHintList::Update(TWKHint& Hint, const QString& Message) {
    {
        TCriticalSectionGuard guard(FCSHint);
        const auto it = std::find_if(FItems.begin(), FItems.end(), [&](const TWKHint& h) { return SameHint(h, Hint); });
        if (it == FItems.end()) return false;
        // An unchanged message counts as found but queues no broadcast.
        if (it->Message == Message) return true;
        it->Message = Message;
        // The caller's record takes the new message too, so a later Remove or Update with it still
        // matches.
        Hint.Message = Message;
    }
    Changed(1);
    return true;
}

int TWKHintList::GetCount() const {
    TCriticalSectionGuard guard(FCSHint);
    return static_cast<int>(FItems.size());
}

TWKHint TWKHintList::GetHint(int Index) const {
    TCriticalSectionGuard guard(FCSHint);
    if (Index < 0 || Index >= static_cast<int>(FItems.size())) RaiseIndexError(Index);
    return FItems[Index];
}

void TWKHintList::SetBroadcaster(TBroadcaster Broadcaster) {
    TCriticalSectionGuard guard(FCSHint);
    FBroadcaster = std::move(Broadcaster);
}

void TWKHintList::Changed(int changes) {
    TBroadcaster broadcaster;
    {
        TCriticalSectionGuard guard(FCSHint);
        broadcaster = FBroadcaster;
    }
    if (!broadcaster) return;
    // Queued, never sent: a thread that holds Ring0 while adding a hint must
    // not wait for the main thread.
    for (int k = 0; k < changes; ++k) {
        // Each queued call holds its own copy of the broadcaster, so a later SetBroadcaster does
        // not alter calls already queued; an exception from it is logged rather than escaping into
        // the main thread's queue.
        QueueToMainThread([broadcaster] {
            try {
                broadcaster();
            } catch (const std::exception& e) {
                DebugLog(QStringLiteral("TWKHintList.Broadcast: ") + ExceptionMessage(e));
            }
        });
    }
}

TWKHintList& Hints() {
    static TWKHintList list;
    // The global list tells the main window's controls, so that hint panels show the newest hint.
    static const bool wired = [] {
        list.SetBroadcaster([] {
            if (QObject* window = MainWindow()) BroadcastWKMessage(window, WM_HINTSCHANGED);
        });
        return true;
    }();
    (void)wired;
    return list;
}

TWKHint AddHint(TWKHintClass HintClass, const QString& Caption, const QString& Message, TWKHintEvent Event) {
    return Hints().AddHint(HintClass, Caption, Message, std::move(Event));
}
