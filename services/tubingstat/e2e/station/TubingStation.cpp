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
//
// With --free first (then the first three arguments) it runs as a crew's
// workstation runs: the groups' own timers in real time, and a panel with the
// statistics frame and both journal grids shown. It tells on its standard
// output, each line stamped with the local time:
//   still <ms>              a stillness of the main thread of 0.5 s or more, when it ended
//   status <ms> <writer> <hints>  every 10 s: the longest stillness of those 10 s,
//                           "1" while it writes the statistics, the hints shown
//   writer <0|1>            when it takes or loses the claim
// and answers on its standard input:
//   records <file>          writes the time stream's records held (time in days,
//                           element or empty, operation, rotary speed) as CSV
//   hints                   "hint <time> <text>" for every hint shown
//   quit (or the input's end)  closes as the workstation does and ends
#include "DataAccess.h"
#include "MainThreadWatch.h"
#include "RegIniFile.h"
#include "WKConsts.h"
#include "WKDataStructures.h"
#include "WKFormText.h"
#include "WKHints.h"
#include "WKLocalDB.h"
#include "WKServices.h"
#include "dm_Service.h"
#include "dm_Wells.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QVariantList>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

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

QObject* StatisticsService() { return SecondaryServices ? SecondaryServices->GetService("TTubingStatService") : nullptr; }

bool IsWriter() {
    bool writer = false;
    if (QObject* service = StatisticsService())
        QMetaObject::invokeMethod(service, "Writer", Qt::DirectConnection, Q_RETURN_ARG(bool, writer));
    return writer;
}

// The workstation's start: the local database, the settings, the service
// groups (with their own timers when timed), then the well module, whose
// database opens on a worker while the services run. A station driven by a
// test is ready once it has opened (null when it did not); a timed one goes
// on as the workstation does, its module trying again by itself.
std::unique_ptr<TdmWells> StartWorkstation(std::optional<TdmService>& module, const QString& simulatorPort,
                                           const QString& wellServer, bool timed) {
    InitWKConsts({}, QCoreApplication::applicationDirPath() + QStringLiteral("/Welvista2"));
    // The station's user database, made from the bundled one as the workstation makes it.
    PrepareUserLocalDatabase(WKLocalDatabasePath(), WKBundledLocalDatabasePath());
    module.emplace(WKLocalDatabasePath());
    TdmService::SetCurrent(&*module);
    {
        TRegIniFile reg(WKRegistryKey);
        reg.WriteString("TCPClient", "RemoteIP", "127.0.0.1");
        reg.WriteInteger("TCPClient", "Port", simulatorPort.toInt());
    }
    TdmWells::SetRemoteComputerName(wellServer);
    SetServiceLoader({});
    PrimaryServices = std::make_unique<TPrimarySerivces>("Welvista", timed);
    SecondaryServices = std::make_unique<TSecondaryServices>("Welvista", timed);
    auto wells = std::make_unique<TdmWells>(TdmWells::TOpenLater{}, [](TdmWells::TConnectAnswer answer, const QString& error) {
        if (answer == TdmWells::TConnectAnswer::Failed) std::cerr << "the well database did not open: " << error.toStdString() << "\n";
    });
    wells->RegisterService();
    NotifyServices(seStartLogging, nullptr);
    if (timed) return wells;
    const QDeadlineTimer limit(120000);
    while (wells->Opening() && !limit.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return wells->Connected() ? std::move(wells) : nullptr;
}

// Driven record by record by a test.
int RunDriven(const TDateTime start, std::unique_ptr<TdmWells>& wells) {
    Answer(QStringLiteral("ready"));
    End();

    // Only while it runs: between commands the station waits for the test.
    TMainThreadWatch watch;
    watch.Pause();

    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList words = QString::fromStdString(line).split(' ', Qt::SkipEmptyParts);
        if (words.isEmpty()) continue;
        const QString command = words[0];
        if (command == "run" && words.size() == 2) {
            const TDateTime until = start + (words[1].toDouble() - 0.25) / 86400.0;
            QDeadlineTimer limit(120000);
            QObject* service = StatisticsService();
            const auto settled = [service] {
                bool done = true;
                return !service || (QMetaObject::invokeMethod(service, "Settled", Qt::DirectConnection, Q_RETURN_ARG(bool, done)) && done);
            };
            watch.Resume();
            while ((Newest() < until || !settled()) && !limit.hasExpired()) {
                SecondaryServices->ProcessTimer();
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // The database's events of the last tick.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            watch.Pause();
            Answer(Newest() >= until ? QStringLiteral("ok") : QStringLiteral("failed"));
        } else if (command == "writer") {
            Answer(IsWriter() ? QStringLiteral("1") : QStringLiteral("0"));
        } else if (command == "sums") {
            QVariantList sums;
            if (QObject* service = StatisticsService())
                QMetaObject::invokeMethod(service, "ShownSums", Qt::DirectConnection, Q_RETURN_ARG(QVariantList, sums));
            QStringList texts;
            for (const QVariant& v : sums) texts << QString::number(v.toDouble(), 'g', 17);
            Answer(texts.join(' '));
        } else if (command == "still") {
            Answer(QString::number(watch.Longest()));
            watch.Reset();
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
    return 0;
}

void Tell(const QString& line) {
    std::cout << QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")).toStdString() << ' '
              << line.toStdString() << std::endl;
}

const char* const StationPanel =
    "object fmStation: TWKPanel\r\n"
    "  Width = 1000\r\n"
    "  Height = 700\r\n"
    "  object Stat: TfrTubingStat\r\n"
    "    Width = 1000\r\n"
    "    Height = 300\r\n"
    "  end\r\n"
    "  object OpLog: TOpLogGrid\r\n"
    "    Top = 300\r\n"
    "    Width = 1000\r\n"
    "    Height = 200\r\n"
    "  end\r\n"
    "  object Messages: TMessageLogGrid\r\n"
    "    Top = 500\r\n"
    "    Width = 1000\r\n"
    "    Height = 200\r\n"
    "  end\r\n"
    "end\r\n";

bool WriteRecords(const QString& path) {
    QFile file(path);
    TSensorDataStream* s = TimeStream();
    if (!s || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QTextStream out(&file);
    TSensorDataArray* time = s->GetSensor(0);
    TSensorDataArray* element = s->GetSensor(120);
    TSensorDataArray* op = s->GetSensor(122);
    TSensorDataArray* rotary = s->GetSensor(1200);
    if (!time || !element || !op || !rotary) return false;
    for (int i = 0; i < s->GetDataCount(); ++i)
        out << QString::number(time->GetValue(i), 'f', 9) << ','
            << (element->IsCorrectValue(i) ? QString::number(element->GetValue(i)) : QString()) << ','
            << QString::number(op->GetValue(i)) << ',' << QString::number(rotary->GetValue(i)) << '\n';
    return true;
}

// As a crew's workstation runs, until its input ends or says "quit".
int RunFree(std::unique_ptr<TdmWells>& wells) {
    std::unique_ptr<TComponentBase> panel;
    try {
        panel.reset(StringToComponent(QString::fromLatin1(StationPanel), nullptr));
    } catch (const std::exception& e) {
        std::cerr << "the station's panel was not made: " << e.what() << "\n";
    }
    if (!panel) return 1;
    qobject_cast<QWidget*>(panel->Self())->show();

    TMainThreadWatch watch;
    watch.OnStill(500, [](qint64 ms) { Tell(QStringLiteral("still %1").arg(ms)); });
    bool writer = false;
    QTimer claim;
    claim.setInterval(1000);
    QObject::connect(&claim, &QTimer::timeout, [&writer] {
        if (IsWriter() == writer) return;
        writer = !writer;
        Tell(QStringLiteral("writer %1").arg(writer ? 1 : 0));
    });
    claim.start();
    QTimer status;
    status.setInterval(10000);
    QObject::connect(&status, &QTimer::timeout, [&] {
        Tell(QStringLiteral("status %1 %2 %3").arg(watch.Longest()).arg(writer ? 1 : 0).arg(Hints().GetCount()));
        watch.Reset();
    });
    status.start();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    const auto command = [](const QString& line) {
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        if (words.isEmpty()) return;
        if (words[0] == "records" && words.size() == 2) {
            Tell(WriteRecords(words[1]) ? QStringLiteral("records written") : QStringLiteral("records not written"));
        } else if (words[0] == "hints") {
            for (int i = 0; i < Hints().GetCount(); ++i) {
                const TWKHint hint = Hints().GetHint(i);
                Tell(QStringLiteral("hint %1 %2")
                         .arg(DateTimeToQDateTime(hint.DateTime).toString(QStringLiteral("HH:mm:ss")),
                              hint.Message.simplified()));
            }
        } else if (words[0] == "quit") {
            QCoreApplication::quit();
        } else {
            Tell(QStringLiteral("unknown command ") + line);
        }
    };
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            command(QString::fromUtf8(pending.left(end)).trimmed());
            pending.remove(0, end + 1);
        }
    });
    Tell(QStringLiteral("ready"));
    QCoreApplication::exec();

    // The workstation closes its forms, its services, then the well module.
    status.stop();
    claim.stop();
    panel.reset();
    FreeServicesAndNetwork();
    wells.reset();
    Tell(QStringLiteral("closed"));
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool crew = args.size() > 1 && args[1] == QStringLiteral("--free");
    if (crew) args.removeAt(1);
    if (args.size() < (crew ? 4 : 5)) {
        std::cerr << "usage: tubingstat_station <folder> <simulator port> <well server> <start>\n"
                     "       tubingstat_station --free <folder> <simulator port> <well server>\n";
        return 2;
    }
    std::optional<TdmService> module;
    std::unique_ptr<TdmWells> wells;
    try {
        wells = StartWorkstation(module, args[2], args[3], crew);
    } catch (const std::exception& e) {
        std::cerr << "the workstation did not start: " << e.what() << "\n";
        return 1;
    }
    if (!wells) {
        std::cerr << "the well database did not open\n";
        return 1;
    }
    const int status = crew ? RunFree(wells) : RunDriven(args[4].toDouble(), wells);
    TdmService::SetCurrent(nullptr);
    // As the test programs end: the Firebird client's threads end while the
    // process exits, and LeakSanitizer's exit check has been seen to crash
    // on them now and then.
    if (FirebirdWasUsed()) {
        ShutdownFirebird();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
