// A second workstation for the end-to-end tests of tubing statistics: run as
// a child process (a program has one set of service groups and one well
// module), it starts as the workstation does (the service groups with the
// packages loaded by class name, then the well module on a server) and is
// driven line by line on its standard input. Every answer ends with "end".
//   run <record>   ticks until the newest record is that of the simulator's record
//                  and the statistics' answers from the well database are in
//   writer         "1" while this workstation writes the statistics
//   hints          the texts of the hints shown, one a line
//   sums           the eight sums the statistics frame shows, hours
//   still          the longest time (ms) the main thread stood still while it
//                  ran since the last "still": a timer on it beats every 20 ms
//   quit           closes as the workstation does and ends
// Arguments: <home folder, whose XDG homes the test sets> <simulator port> <well server "127.0.0.1/port"> <start time in days>
#include "DataAccess.h"
#include "RegIniFile.h"
#include "WKConsts.h"
#include "WKDataStructures.h"
#include "WKHints.h"
#include "WKLocalDB.h"
#include "WKServices.h"
#include "dm_Service.h"
#include "dm_Wells.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>
#include <QVariantList>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

namespace {
void Answer(const QString& line) { std::cout << line.toStdString() << '\n'; }
void End() { std::cout << "end" << std::endl; }

TSensorDataStream* TimeStream() {
    return SecondaryServices ? SecondaryServices->Streams().GetStreamByID(QStringLiteral("Time1s.1001")) : nullptr;
}

// The time of the stream's newest record, 0 without one.
double Newest() {
    TSensorDataStream* s = TimeStream();
    if (!s || s->GetDataCount() == 0) return 0;
    return s->GetSensor(0)->GetValue(s->GetDataCount() - 1);
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::cerr << "usage: tubingstat_station <folder> <simulator port> <well server> <start>\n";
        return 2;
    }
    const TDateTime start = args[4].toDouble();
    InitWKConsts({}, QCoreApplication::applicationDirPath() + QStringLiteral("/Welvista2"));
    // The station's user database, made from the bundled one as the workstation makes it.
    try {
        PrepareUserLocalDatabase(WKLocalDatabasePath(), WKBundledLocalDatabasePath());
    } catch (const std::exception& e) {
        std::cerr << "no local database: " << e.what() << "\n";
        return 1;
    }
    std::optional<TdmService> module;
    module.emplace(WKLocalDatabasePath());
    TdmService::SetCurrent(&*module);
    {
        TRegIniFile reg(WKRegistryKey);
        reg.WriteString("TCPClient", "RemoteIP", "127.0.0.1");
        reg.WriteInteger("TCPClient", "Port", args[2].toInt());
    }
    TdmWells::SetRemoteComputerName(args[3]);

    // The workstation's order: the service groups, then the well module.
    SetServiceLoader({});
    PrimaryServices = std::make_unique<TPrimarySerivces>("Welvista", false);
    SecondaryServices = std::make_unique<TSecondaryServices>("Welvista", false);
    std::unique_ptr<TdmWells> wells = CreateWellsModule();
    if (!wells) {
        std::cerr << "the well database did not open\n";
        return 1;
    }
    wells->RegisterService();
    NotifyServices(seStartLogging, nullptr);
    Answer(QStringLiteral("ready"));
    End();

    // Only while it runs: between commands the station waits for the test.
    qint64 still = 0;
    bool running = false;
    QElapsedTimer sinceBeat;
    const auto beat = [&] {
        if (running) still = std::max(still, sinceBeat.restart());
    };
    QTimer beats;
    beats.setInterval(20);
    QObject::connect(&beats, &QTimer::timeout, beat);
    beats.start();

    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList words = QString::fromStdString(line).split(' ', Qt::SkipEmptyParts);
        if (words.isEmpty()) continue;
        const QString command = words[0];
        if (command == "run" && words.size() == 2) {
            const TDateTime until = start + (words[1].toDouble() - 0.25) / 86400.0;
            QDeadlineTimer limit(120000);
            QObject* service = SecondaryServices->GetService("TTubingStatService");
            const auto settled = [service] {
                bool done = true;
                return !service || (QMetaObject::invokeMethod(service, "Settled", Qt::DirectConnection, Q_RETURN_ARG(bool, done)) && done);
            };
            sinceBeat.restart();
            running = true;
            while ((Newest() < until || !settled()) && !limit.hasExpired()) {
                SecondaryServices->ProcessTimer();
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // The database's events of the last tick.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            beat();
            running = false;
            Answer(Newest() >= until ? QStringLiteral("ok") : QStringLiteral("failed"));
        } else if (command == "writer") {
            bool writer = false;
            if (QObject* service = SecondaryServices->GetService("TTubingStatService"))
                QMetaObject::invokeMethod(service, "Writer", Qt::DirectConnection, Q_RETURN_ARG(bool, writer));
            Answer(writer ? QStringLiteral("1") : QStringLiteral("0"));
        } else if (command == "sums") {
            QVariantList sums;
            if (QObject* service = SecondaryServices->GetService("TTubingStatService"))
                QMetaObject::invokeMethod(service, "ShownSums", Qt::DirectConnection, Q_RETURN_ARG(QVariantList, sums));
            QStringList texts;
            for (const QVariant& v : sums) texts << QString::number(v.toDouble(), 'g', 17);
            Answer(texts.join(' '));
        } else if (command == "still") {
            Answer(QString::number(std::exchange(still, 0)));
        } else if (command == "hints") {
            for (int i = 0; i < Hints().GetCount(); ++i) Answer(Hints().GetHint(i).Message.simplified());
        } else if (command == "quit") {
            FreeServicesAndNetwork();
            wells.reset();
            End();
            break;
        } else {
            Answer(QStringLiteral("unknown command"));
        }
        End();
    }
    TdmService::SetCurrent(nullptr);
    // As the test programs end: the Firebird client's threads end while the
    // process exits, and LeakSanitizer's exit check has been seen to crash
    // on them now and then.
    if (FirebirdWasUsed()) {
        ShutdownFirebird();
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}
