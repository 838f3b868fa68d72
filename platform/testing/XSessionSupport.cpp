/*
 * Runs an Xvfb server and an openbox window manager as child processes and reads window frames
 * from them with the xwininfo and xprop tools. TChildProcess owns one QProcess; when given a
 * display it points the child at it, and it ends the child with the object. TXSession starts the
 * server, learns its display number, starts the manager on that display and waits until the
 * manager has announced itself. Any failure leaves a SkipReason. FrameOf finds windows by title in
 * the tree xwininfo prints, and FrameOfWindow adds the frame extents to each window's geometry.
 */
#include "XSessionSupport.h"

#include "WaitUntil.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

TChildProcess::TChildProcess(const QString& program, const QStringList& args, const QString& display) {
    // Without a display the child inherits this process's environment unchanged.
    if (!display.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        FProcess.setProcessEnvironment(env);
    }
    FProcess.start(program, args);
    Started = FProcess.waitForStarted(30000);
}

// A child that is not running needs nothing. Otherwise it is asked to end first and killed only if
// it has not ended after 30 s.
TChildProcess::~TChildProcess() {
    if (FProcess.state() == QProcess::NotRunning) return;
    FProcess.terminate();
    if (!FProcess.waitForFinished(30000)) {
        FProcess.kill();
        FProcess.waitForFinished();
    }
}

bool WaitInEventLoop(const std::function<bool()>& done, int limitMs) {
    return WaitUntil(done, std::chrono::milliseconds(limitMs), TWaitPolicy::RunEventsAndDeletions);
}

TXSession::TXSession(QSize screen) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString wm = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    // All four tools are checked up front, because the manager wait and FrameOf depend on xprop
    // and xwininfo.
    if (xvfb.isEmpty() || wm.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty()) {
        SkipReason = QStringLiteral("no Xvfb, openbox, xwininfo or xprop here (scripts/install-deps installs them)");
        return;
    }
    // Only a local socket: the server listens on no network.
    FServer = std::make_unique<TChildProcess>(
        xvfb, QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                          QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")});
    QByteArray number;
    // With -displayfd 1 the server writes its chosen display number and a newline to standard
    // output. The reads are gathered until that newline, since the text may come in pieces. A read
    // that times out ends the loop.
    while (FServer->Started && !number.contains('\n') && FServer->Process().waitForReadyRead(30000))
        number += FServer->Process().readAllStandardOutput();
    if (!number.contains('\n')) {
        SkipReason = QStringLiteral("no X server could be started: ") +
                     QString::fromLocal8Bit(FServer->Process().readAllStandardError());
        return;
    }
    // Example: output "1\n" gives Display ":1".
    Display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    FManager = std::make_unique<TChildProcess>(wm, QStringList{}, Display);
    // The manager's readiness is read from the root window's _NET_SUPPORTING_WM_CHECK property,
    // which xprop reports as a window id once the property is set.
    const bool managed = FManager->Started && WaitInEventLoop([this] {
        return Output(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
            .contains(QLatin1String("window id"));
    });
    if (!managed) SkipReason = QStringLiteral("the window manager did not start");
}

TXSession::~TXSession() {
    // The manager is ended before the server, while its display still exists.
    FManager.reset();
    FServer.reset();
}

QString TXSession::Output(const QString& program, const QStringList& args) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), Display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    // A tool that hangs or exits with a nonzero code gives an empty string, which callers treat as
    // "no match".
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

QRect TXSession::FrameOf(const QString& title, bool exact) const {
    const QString tree = Output(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    // The pattern is anchored at line start: a hex id, then a quote and the escaped title. With
    // exact, a closing quote follows. Example: the title "Wells" matches "Wells journal" unless
    // exact is set.
    const QRegularExpression line(
        QStringLiteral(R"(^\s*(0x[0-9a-f]+) "%1%2)").arg(QRegularExpression::escape(title), exact ? QStringLiteral("\"") : QString()),
        QRegularExpression::MultilineOption);
    // Qt's hidden group leader may carry the same name: the framed one counts.
    for (QRegularExpressionMatchIterator it = line.globalMatch(tree); it.hasNext();) {
        // An unviewable or unframed window gives an empty rectangle, so the search moves on to the
        // next match.
        const QRect frame = FrameOfWindow(it.next().captured(1));
        if (!frame.isEmpty()) return frame;
    }
    return {};
}

QRect TXSession::FrameOfWindow(const QString& id) const {
    const QString info = Output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    const QString extents = Output(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
    auto number = [&info](const char* what) {
        const QRegularExpressionMatch n = QRegularExpression(QStringLiteral(R"(%1:\s*(-?\d+))").arg(QLatin1String(what))).match(info);
        return n.hasMatch() ? n.captured(1).toInt() : -1;
    };
    const QRegularExpressionMatch e = QRegularExpression(QStringLiteral(R"(= (\d+), (\d+), (\d+), (\d+))")).match(extents);
    // _NET_FRAME_EXTENTS lists left, right, top, bottom. A window without extents, or one that is
    // not viewable, gives an empty rectangle.
    if (!e.hasMatch() || !info.contains(QLatin1String("IsViewable"))) return {};
    const int left = e.captured(1).toInt(), right = e.captured(2).toInt(), top = e.captured(3).toInt(),
              bottom = e.captured(4).toInt();
    // Example: a client at (100, 80) sized 400x300 with extents 1, 1, 20, 1 gives a frame of (99,
    // 60, 402, 321).
    return QRect(number("Absolute upper-left X") - left, number("Absolute upper-left Y") - top,
                 number("Width") + left + right, number("Height") + top + bottom);
}
