/*
 * Polls pred until it holds or the deadline passes, doing the policy's work between looks. A pred
 * that already holds returns true without waiting.
 */
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTest>
#include <thread>

bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds deadline, TWaitPolicy policy) {
    const QDeadlineTimer limit(deadline);
    while (!pred()) {
        // The deadline is checked only after a false look, so even a zero deadline looks at pred
        // once.
        if (limit.hasExpired()) return false;
        switch (policy) {
        case TWaitPolicy::RunEvents: QCoreApplication::processEvents(QEventLoop::AllEvents, 50); break;
        case TWaitPolicy::RunEventsAndDeletions: QTest::qWait(50); break;
        case TWaitPolicy::Sleep: std::this_thread::sleep_for(std::chrono::milliseconds(2)); break;
        }
    }
    return true;
}
