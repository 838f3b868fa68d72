#pragma once
// A virtual X server (Xvfb) under a window manager (openbox) for the tests
// where the frame a window manager puts around a window matters, and the
// programs of the build started on it. Where no X server can start, the
// session says why and the test skips.
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// A child process, ended (terminated, then killed) with the object. With a
// display it runs as an X client of that display.
class TChildProcess {
public:
    TChildProcess(const QString& program, const QStringList& args, const QString& display = {});
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;
    QProcess& Process() { return FProcess; }
    bool Started = false;

private:
    QProcess FProcess;
};

// Waits, running the event loop, until done() holds; false when it still
// does not after the generous limit, which only stops a broken X server from
// hanging a test.
bool WaitInEventLoop(const std::function<bool()>& done, int limitMs = 60000);

class TXSession {
public:
    // Starts the server with one screen of that size and the window manager.
    explicit TXSession(QSize screen);
    ~TXSession();
    TXSession(const TXSession&) = delete;
    TXSession& operator=(const TXSession&) = delete;

    // Empty when the session runs; else why it does not (the test skips).
    QString SkipReason;
    // ":N" of the running server.
    QString Display;

    // The frame the window manager put around the viewable top-level window
    // whose title starts with title (is title, when exact), as the X server
    // reports it; an empty rectangle while there is no such framed window.
    QRect FrameOf(const QString& title, bool exact = false) const;
    // What a command of the X tools prints on this display; empty when it fails.
    QString Output(const QString& program, const QStringList& args) const;

private:
    QRect FrameOfWindow(const QString& id) const;

    std::unique_ptr<TChildProcess> FServer, FManager;
};
