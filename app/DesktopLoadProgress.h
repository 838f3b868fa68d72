#pragma once
// The progress of a desktop load that takes long: a desktop of many forms
// shows how far the load has come in a window that offers to stop it, and
// while it shows the program goes on handling its events (a stop signal
// among them). The load asks it after each form whether to go on.
#include <QElapsedTimer>
#include <QString>
#include <memory>

#pragma GCC visibility push(default)

class QProgressDialog;
class QWidget;

// Desktops of at least this many forms show the progress.
inline constexpr int FormsWithProgress = 20;

class TDesktopLoadProgress {
public:
    TDesktopLoadProgress(QWidget* owner, const QString& fileName, int count);
    ~TDesktopLoadProgress();
    TDesktopLoadProgress(const TDesktopLoadProgress&) = delete;
    TDesktopLoadProgress& operator=(const TDesktopLoadProgress&) = delete;

    // After each form: done forms of the count are read. True when the user
    // stopped the load.
    bool Stopped(int done);

private:
    std::unique_ptr<QProgressDialog> FDialog;
    QElapsedTimer FShown;
    bool FStopped = false;
};

#pragma GCC visibility pop
