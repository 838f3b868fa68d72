#pragma once
// How long the main thread stood still: a timer on it beats every 20 ms, and
// the longest time between two beats is kept. The caller runs the main
// thread's events meanwhile (WaitForEvents, WaitUntil, its own event loop).
// Paused, it counts nothing: for a wait of the caller's own (an answer of
// another program), during which no beat can come.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

class TMainThreadWatch {
public:
    TMainThreadWatch() {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Beat(); });
        FTimer.start();
        FSince.start();
    }
    // The longest stillness so far (ms), the one under way included.
    qint64 Longest() {
        Beat();
        return FLongest;
    }
    // Forgets the stillness so far and counts from now.
    void Reset() {
        FLongest = 0;
        FSince.restart();
    }
    void Pause() {
        Beat();
        FPaused = true;
    }
    void Resume() {
        FSince.restart();
        FPaused = false;
    }
    bool Paused() const { return FPaused; }
    // Called with each stillness of at least atLeastMs when it ends.
    void OnStill(qint64 atLeastMs, std::function<void(qint64 ms)> told) {
        FTellFrom = atLeastMs;
        FTold = std::move(told);
    }

private:
    void Beat() {
        if (FPaused) return;
        const qint64 gap = FSince.restart();
        FLongest = std::max(FLongest, gap);
        if (FTold && gap >= FTellFrom) FTold(gap);
    }
    QTimer FTimer;
    QElapsedTimer FSince;
    qint64 FLongest = 0;
    bool FPaused = false;
    qint64 FTellFrom = 0;
    std::function<void(qint64)> FTold;
};
