#pragma once
// How long the main thread stood still: a timer on it beats every 20 ms, and
// the longest time between two beats is kept. The test runs the main
// thread's events meanwhile (WaitForEvents, WaitUntil).
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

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

private:
    void Beat() { FLongest = std::max(FLongest, FSince.restart()); }
    QTimer FTimer;
    QElapsedTimer FSince;
    qint64 FLongest = 0;
};
