#pragma once
// Helpers of the acquisition tests.
#include "QStringPrinting.h"
#include "WK2TCPProtocol.h"
#include "WaitUntil.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <ostream>
#include <thread>

// Waits for a condition that threads of the test bring about, leaving the
// main thread's events queued; the long limit only ends a test that would
// otherwise hang.
inline bool WaitFor(const std::function<bool()>& pred, int seconds = 60) {
    return WaitUntil(pred, std::chrono::seconds(seconds), TWaitPolicy::Sleep);
}

// The most records a data query asks for, from the query's arguments.
inline int QueryLimit(const QString& args) { return ParseDataQuery(args).MaxRecords; }

// Moves every record queued in the client into got, by stream ID, in order.
template <class TClient, class TRecords>
void DrainByStream(TClient& client, TRecords& got) {
    typename TRecords::mapped_type::value_type item;
    while (client.GetSensorsData(item)) got[item.StreamID].push_back(std::move(item));
}
