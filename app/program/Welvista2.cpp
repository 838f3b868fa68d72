// The monitoring workstation.
#include "ConvSys.h"
#include "DLLMan.h"
#include "RegIniFile.h"
#include "WellDatabase.h"
#include "DebugOutput.h"
#include "QtUIServices.h"
#include "WKApplication.h"
#include "UIServices.h"
#include "WKConsts.h"
#include "dm_CommonRes.h"
#include "dm_Service.h"
#include "ScreenshotRun.h"
#include "fm_WelvistaMain.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <memory>
#include <cstdio>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {
// SIGTERM and SIGINT end the program as closing its main window does. They
// are blocked in every thread, before any thread starts, and read on the main
// loop instead: so no library's own handler (the embedded database engine
// installs one that shuts the engine down under the program) ever runs.
sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

// Programs started from this one get the signals as usual.
void UnblockStopSignals() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void BlockStopSignals() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    pthread_atfork(nullptr, nullptr, UnblockStopSignals);
}

// Ends the program when a stop signal arrives, as closing its window does.
// A stop may come at any time: while a start-up message waits for its OK,
// while a desktop loads, before the main loop runs. It is kept: from then on
// nobody is asked anything (messages go to the debug output), open dialogs
// are closed, a desktop load ends after its current form, and the window is
// closed from the main loop itself, or by main before that loop starts.
class TStopSignalWatch {
public:
    TStopSignalWatch() {
        const sigset_t set = StopSignals();
        FHandle = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
        if (FHandle < 0) {
            OutputDebugString(QStringLiteral("Welvista: stop signals not watched"));
            return;
        }
        FNotifier = std::make_unique<QSocketNotifier>(FHandle, QSocketNotifier::Read);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { SignalArrived(); });
        FTimer.setInterval(50);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Finish(); });
    }
    ~TStopSignalWatch() {
        FNotifier.reset();
        if (FHandle >= 0) ::close(FHandle);
    }
    TStopSignalWatch(const TStopSignalWatch&) = delete;
    TStopSignalWatch& operator=(const TStopSignalWatch&) = delete;

    bool StopAsked() const { return FStopAsked; }
    // The window a stop closes, while it exists.
    void Watch(TfmMain* window) {
        FWindow = window;
        if (FWindow && FStopAsked) FWindow->RequestStop();
    }
    // The main loop runs from now on: a stop closes the window from it.
    void MainLoopStarts() { FMainLoop = true; }

private:
    void SignalArrived() {
        signalfd_siginfo info{};
        while (read(FHandle, &info, sizeof info) == ssize_t(sizeof info)) {
        }
        if (FStopAsked) return;
        FStopAsked = true;
        OutputDebugString(QStringLiteral("Welvista: stop signal, closing"));
        // The services leave use, not memory: a message of theirs may be
        // waiting under this call.
        FFormerServices = SetUIServices(nullptr);
        if (FWindow) FWindow->RequestStop();
        // Dialogs opened later, and the main loop's turn, are met by the timer.
        if (!Finish()) FTimer.start();
    }

    // Closes what waits for the user; the window itself only straight from
    // the main loop, never from a dialog's or a load's loop under it.
    bool Finish() {
        CloseModalWindows();
        if (!FWindow || !FMainLoop || QThread::currentThread()->loopLevel() != 1 || FWindow->LoadingDesktop())
            return false;
        FTimer.stop();
        FWindow->close();
        QApplication::quit();
        return true;
    }

    static void CloseModalWindows() {
        // Each close takes one window off the stack; one that refuses is hidden.
        for (int i = 0; i < 100; ++i) {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            modal->close();
            if (QApplication::activeModalWidget() != modal) continue;
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            else modal->hide();
        }
    }

    TfmMain* FWindow = nullptr;
    int FHandle = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
    QTimer FTimer;
    std::shared_ptr<IUIServices> FFormerServices;
    bool FStopAsked = false;
    bool FMainLoop = false;
};

// Shown from the main loop: a failure of the box itself is only logged.
void TellStartWarning(const QString& text) {
    try {
        MessageDlg(text, mtWarning, mbOK);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Welvista2.TellStartWarning: ") + ExceptionMessage(e));
    }
}
}  // namespace

int main(int argc, char** argv) {
    BlockStopSignals();
    TWKApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Welvista"));
    // No display name: the window system would append it to every window title.
    // --screenshot FILE: a picture of the first live chart, then the end.
    QStringList args = app.arguments();
    QString screenshot;
    if (const int at = args.indexOf(QStringLiteral("--screenshot")); at >= 0) {
        if (at + 1 >= args.size()) {
            std::fprintf(stderr, "Welvista2: --screenshot needs a file name\n");
            return 2;
        }
        screenshot = args[at + 1];
        args.remove(at, 2);
        // Refused before anything starts: a picture in a format the name
        // does not say would mislead whoever opens it.
        if (ScreenshotFormat(screenshot).isEmpty()) {
            std::fprintf(stderr, "Welvista2: cannot write %s: pictures are written as %s (named by the suffix)\n",
                         qPrintable(screenshot), qPrintable(ScreenshotFormats()));
            return 2;
        }
    }
    InitWKConsts(args, QApplication::applicationFilePath());
    // A picture run asks nobody: without the Qt services messages go to the
    // debug output and dialogs are cancelled.
    if (screenshot.isEmpty()) InstallQtUIServices();
    TStopSignalWatch stopSignals;
    // Read before anything writes the settings, which leaves the lines out;
    // told once the services run (below).
    const QString settingsErrors = TRegIniFile::FormatErrorsMessage(
        {WKRegistryKey, ComClassesKey, WelvistaRegistryKey, Plotmere::PlotmereRegistryKey});
    try {
        CreateDmService();
        StartConvSys();
    } catch (const std::exception& e) {
        if (!settingsErrors.isEmpty()) MessageDlg(settingsErrors, mtWarning, mbOK);
        MessageDlg(ExceptionMessage(e), mtError, mbOK);
        return 1;
    }
    int result = 0;
    {
        TfmMain main;
        stopSignals.Watch(&main);
        OutputDebugString(QStringLiteral("Welvista: create resources"));
        dmCommonRes();
        OutputDebugString(QStringLiteral("Welvista: create resources done"));
        // Stopped while starting: the end a stop in the main loop gives (a
        // window never shown read no desktop and saves none).
        if (!stopSignals.StopAsked()) main.show();
        if (stopSignals.StopAsked()) {
            main.close();
        } else {
            stopSignals.MainLoopStarts();
            // A workstation restarted unattended monitors while a start-up
            // warning waits for its OK: the window showed, so the services run.
            if (!settingsErrors.isEmpty()) QTimer::singleShot(0, &main, [settingsErrors] { TellStartWarning(settingsErrors); });
            result = screenshot.isEmpty() ? QApplication::exec() : RunScreenshot(main, screenshot);
        }
        stopSignals.Watch(nullptr);
    }
    FinalizeConvSys();
    return result;
}
