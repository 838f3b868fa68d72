#pragma once
// The one wait of the tests for what another thread, a child process or the
// event loop brings about: no fixed sleep decides a result, a deadline only
// ends a test that would otherwise hang.
#include <chrono>
#include <functional>

// What the waiting thread does between two looks at the condition.
enum class TWaitPolicy {
    // Runs the main thread's pending events (for up to 50 ms): what comes
    // through them, queued signals, timers, database events, is waited for.
    RunEvents,
    // As QTest::qWait does: runs the events, deletes what was deleted later,
    // and sleeps a little; for windows of a real window system.
    RunEventsAndDeletions,
    // Sleeps 2 ms and leaves the main thread's events queued: for the work
    // of other threads while the test alone drives the main thread (its
    // timers and queued calls do not run meanwhile).
    Sleep,
};

// Looks at pred until it holds or the deadline passes; true when it holds.
bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds deadline = std::chrono::seconds(60),
               TWaitPolicy policy = TWaitPolicy::RunEvents);
