// The form designer: builds user forms (.wkf) outside the workstation.
#include "ConvSys.h"
#include "DebugOutput.h"
#include "QtUIServices.h"
#include "RegIniFile.h"
#include "WKApplication.h"
#include "WKConsts.h"
#include "WKFormText.h"
#include "dm_Service.h"
#include "fm_DesignMain.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <pthread.h>
#include <thread>

namespace {
// SIGTERM and SIGINT close the designer as its "Выход" does, also while a
// message is open: they are blocked in every thread and taken by one waiting
// thread, which hands the close to the main thread.
class TStopSignals {
public:
    TStopSignals() {
        sigemptyset(&FSet);
        sigaddset(&FSet, SIGINT);
        sigaddset(&FSet, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &FSet, nullptr);
    }
    void Watch() {
        FThread = std::jthread([this] {
            for (;;) {
                int sig = 0;
                sigwait(&FSet, &sig);
                if (FEnding) return;
                QMetaObject::invokeMethod(qApp, [] {
                    QApplication::closeAllWindows();
                    // A modified form asks first; the user may keep it.
                    const QWidgetList windows = QApplication::topLevelWidgets();
                    if (std::none_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); }))
                        QCoreApplication::exit(0);
                }, Qt::QueuedConnection);
            }
        });
    }
    void Stop() {
        if (!FThread.joinable()) return;
        FEnding = true;
        pthread_kill(FThread.native_handle(), SIGTERM);
        FThread.join();
    }

private:
    sigset_t FSet;
    std::atomic<bool> FEnding{false};
    std::jthread FThread;
};

// "WKDsgn FILE" opens FILE: the first argument that is no switch. A path
// from the root starts with '/', as the old switches may; only the
// switches the programs know are taken for switches.
QString FormFileArgument(const QStringList& arguments) {
    static const QStringList switches{QStringLiteral("DISABLENET"), QStringLiteral("NOBOOST"), QStringLiteral("DEBUG"),
                                      QStringLiteral("DEVMODE"), QStringLiteral("SERVMODE")};
    for (const QString& a : arguments.mid(1)) {
        if (a.startsWith(QLatin1Char('-'))) continue;
        if (a.startsWith(QLatin1Char('/')) && switches.contains(a.mid(1), Qt::CaseInsensitive)) continue;
        return a;
    }
    return {};
}
}  // namespace

int main(int argc, char** argv) {
    TStopSignals stop;
    TWKApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("WKDsgn"));
    // No display name: the window system would append it to every window title.
    stop.Watch();
    InitWKConsts(app.arguments(), QApplication::applicationFilePath());
    InstallQtUIServices();
    InitWKControls();
    // Told before anything writes the settings, which leaves the lines out.
    const QString settingsErrors = TRegIniFile::FormatErrorsMessage({WKRegistryKey, ComClassesKey});
    if (!settingsErrors.isEmpty()) MessageDlg(settingsErrors, mtWarning, mbOK);
    try {
        CreateDmService();
        StartConvSys();
    } catch (const std::exception& e) {
        MessageDlg(ExceptionMessage(e), mtError, mbOK);
        stop.Stop();
        return 1;
    }
    int result = 0;
    {
        TfmDesignMain main;
        main.show();
        const QString file = FormFileArgument(app.arguments());
        QTimer::singleShot(0, &main, [&main, file] {
            if (!file.isEmpty()) {
                try {
                    main.OpenFile(file);
                    OutputDebugString(QStringLiteral("WKDsgn: opened ") + file);
                } catch (const std::exception& e) {
                    OutputDebugString(QStringLiteral("WKDsgn: not opened: ") + ExceptionMessage(e));
                    MessageDlg(ExceptionMessage(e), mtError, mbOK);
                }
            }
            // Written once the event loop runs: the designer is up and waits for the user.
            OutputDebugString(QApplication::activeModalWidget() ? QStringLiteral("WKDsgn: a modal window is open")
                                                                : QStringLiteral("WKDsgn: ready"));
        });
        result = QApplication::exec();
        stop.Stop();
    }
    FinalizeConvSys();
    return result;
}
