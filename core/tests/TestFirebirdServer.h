#pragma once
// A private Firebird server on 127.0.0.1 for a test, run by
// scripts/test-firebird-server in a temporary folder of its own and stopped
// with the object (or by the script's watchdog when the test process dies).
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

inline bool FirebirdServerInstalled() {
    return QFile::exists("/usr/sbin/firebird") || !QStandardPaths::findExecutable("firebird").isEmpty();
}

class TTestFirebirdServer {
public:
    TTestFirebirdServer() = default;
    ~TTestFirebirdServer() { Stop(); }
    TTestFirebirdServer(const TTestFirebirdServer&) = delete;
    TTestFirebirdServer& operator=(const TTestFirebirdServer&) = delete;

    // Starts the server; a failure is a fatal failure of the test.
    void Start() {
        QProcess p;
        p.start(Script(), {"start", Root(), QString::number(getpid())});
        ASSERT_TRUE(p.waitForFinished(180000)) << "the server helper did not finish";
        FStarted = true;
        ASSERT_EQ(p.exitCode(), 0) << "A Firebird server is installed but could not be started:\n"
                                   << p.readAllStandardError().toStdString();
        FAddress = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        ASSERT_TRUE(FAddress.startsWith("127.0.0.1/")) << FAddress.toStdString();
    }
    // Stops the server and starts it again on the same port, as clients meet a server restart.
    void Restart() {
        QProcess p;
        p.start(Script(), {"restart", Root()});
        ASSERT_TRUE(p.waitForFinished(60000)) << "the server helper did not finish";
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    void Stop() {
        if (FStarted) QProcess::execute(Script(), {"stop", Root()});
        FStarted = false;
    }

    // "127.0.0.1/port", once started.
    QString Address() const { return FAddress; }
    quint16 Port() const { return quint16(FAddress.mid(FAddress.indexOf('/') + 1).toUInt()); }

private:
    static QString Script() { return SourceDir() + "/scripts/test-firebird-server"; }
    QString Root() const { return FRoot.path() + "/server"; }

    QTemporaryDir FRoot;
    QString FAddress;
    bool FStarted = false;
};
