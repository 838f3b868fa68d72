// Limit alarms through the real default configuration: the service groups load
// the acquisition client and the limit service by class name from their
// packages (this program links neither); the simulator on loopback sends
// depth falling below its lower limit and rotary speed rising above its upper
// limit; ticks driven by hand. The alarm datagram goes to a socket of this
// test on 127.0.0.1, whose port the temporary settings name.
#include "AcqSim.h"
#include "AcquisitionTestSupport.h"
#include "RegIniFile.h"
#include "UIServices.h"
#include "WKConsts.h"
#include "WKHints.h"
#include "WKServices.h"
#include "WellDatabaseSupport.h"
#include "dm_Service.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QSqlQuery>
#include <QUdpSocket>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {
const TDateTime kStart = EncodeDate(2026, 12, 9) + EncodeTime(3, 0, 0, 0);

// Depth (101) 60 m, from record 5 on 40 m; rotary speed (1200) 80, from record 8 on 150.
constexpr int kDepthFalls = 5;
constexpr int kSpeedRises = 8;
const QString kLow = QStringLiteral("Параметр Глубина < 50.00 (40.00)");
const QString kHigh = QStringLiteral("Параметр Обороты ротора > 120 (150)");

class TAlertListener : public QObject, public IWKNotification {
public:
    void OnAlert(const QString& Text) override { Alerts << Text; }
    QStringList Alerts;
};

QByteArray Utf16LE(const QString& s) {
    QByteArray data(s.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) qToLittleEndian<quint16>(s.at(i).unicode(), data.data() + 2 * i);
    return data;
}

// Depth 60, and 40 at the records of these crossings, five records each.
TAcqSimValueSource DepthFallsAt(std::vector<int64_t> Crossings) {
    return [Crossings](const QString&, uint16_t gid, int64_t k) {
        if (gid != 101) return gid == 1200 ? 80.0f : TAcqSim::Value(gid, k);
        for (int64_t c : Crossings)
            if (k >= c && k < c + 5) return 40.0f;
        return 60.0f;
    };
}

class RangeAlarmEndToEnd : public ::testing::Test {
protected:
    // The simulator's records start at SimStart with these values, and it
    // has made those up to SimSeconds when the program starts.
    void Start(const QString& program, TDateTime SimStart_ = kStart, TAcqSimValueSource Values = {},
               double SimSeconds = 0) {
        const QString dir = Home.DataHome() + "/Tessaline";
        QDir().mkpath(dir);
        ASSERT_TRUE(QFile::copy(BinDir() + "/LocalDB/WK.db", dir + "/WK.db"));
        QFile::setPermissions(dir + "/WK.db", QFile::ReadOwner | QFile::WriteOwner);
        InitWKConsts({}, BinDir() + "/" + program);
        ASSERT_EQ(WKLocalDatabasePath(), dir + "/WK.db");
        Module.emplace(dir + "/WK.db");
        TdmService::SetCurrent(&*Module);
        // Lower limit 50 on depth, upper 120 on rotary speed: sounds, log and broadcast on.
        Module->dbService().Exec("INSERT INTO Ranges VALUES (-1, 101, 1, 0, 50, NULL, 'Low', '', 0, 0, 60, 0, "
                                 "1, 0, 0, 0, 1, 0)");
        Module->dbService().Exec("INSERT INTO Ranges VALUES (-1, 1200, 0, 1, NULL, 120, '', 'High', 0, 0, 0, 60, "
                                 "0, 1, 0, 0, 0, 1)");

        ASSERT_TRUE(Receiver.bind(QHostAddress::LocalHost, 0));
        TRegIniFile reg(WKRegistryKey);
        reg.WriteString("UDP", "Address", "127.0.0.1");
        reg.WriteInteger("UDP", "Port", Receiver.localPort());

        Wells = std::make_unique<TdmWells>();
        PreviousUI = SetUIServices(UI);
        Hints().ClearHints();

        StartSim(SimStart_, std::move(Values), SimSeconds);
        StartServices();
    }
    // A new simulator in place of the old one.
    void StartSim(TDateTime SimStart_, TAcqSimValueSource Values, double SimSeconds) {
        SimStart = SimStart_;
        Sim = std::make_unique<TAcqSim>(AcqSimDefaultConfig(SimStart));
        Sim->SetValueSource(Values ? std::move(Values) : [](const QString&, uint16_t gid, int64_t k) {
            if (gid == 101) return k < kDepthFalls ? 60.0f : 40.0f;
            if (gid == 1200) return k < kSpeedRises ? 80.0f : 150.0f;
            return TAcqSim::Value(gid, k);
        });
        Sim->SetTime(SimStart + SimSeconds / 86400.0);
        Made = int64_t(SimSeconds);
        Sim->Start();
        TRegIniFile reg(WKRegistryKey);
        reg.WriteString("TCPClient", "RemoteIP", "127.0.0.1");
        reg.WriteInteger("TCPClient", "Port", Sim->Port());
    }
    // The program's services, as it creates them at its start.
    void StartServices() {
        SetServiceLoader({});
        PrimaryServices = std::make_unique<TPrimarySerivces>("Welvista", false);
        SecondaryServices = std::make_unique<TSecondaryServices>("Welvista", false);
        SecondaryServices->AddNotification(&Listener);
        NotifyServices(seStartLogging, nullptr);
    }
    void StopServices() {
        if (SecondaryServices) SecondaryServices->RemoveNotification(&Listener);
        FreeServicesAndNetwork();
    }
    void TearDown() override {
        StopServices();
        Sim.reset();
        Wells.reset();
        TdmService::SetCurrent(nullptr);
        Module.reset();
        if (PreviousUI) SetUIServices(PreviousUI);
        Hints().ClearHints();
        InitWKConsts({}, BinDir() + "/Welvista2");
    }

    // Records up to k arrive, tick by tick, as a rig makes them: a few
    // seconds at a time, so that each is current when it comes.
    bool RunTo(int64_t k) {
        for (int64_t j = std::min(Made, k);; j = std::min(j + 4, k)) {
            Made = std::max(Made, j);
            Sim->SetTime(SimStart + (double(j) + 0.5) / 86400.0);
            if (!WaitFor([&] {
                    SecondaryServices->ProcessTimer();
                    TSensorDataStream* s = SecondaryServices->Streams().GetStreamByID("Time1s.1001");
                    return s && s->TotalCount() >= j + 1;
                }))
                return false;
            if (j == k) return true;
        }
    }

    QStringList HintTexts() const {
        QStringList texts;
        for (int i = 0; i < Hints().GetCount(); ++i) {
            const TWKHint h = Hints().GetHint(i);
            if (h.HintClass == hcWarning && h.Caption == "Выход значения параметра из заданного диапазона")
                texts << h.Message;
        }
        return texts;
    }
    QStringList LogRows() const {
        QStringList rows;
        TDataConnection db = OtherAttachment();
        QSqlQuery q = db.Exec("select MESSAGETEXT from LOG order by RECORDTIME");
        // Only the alarms: the acquisition client logs its own messages too.
        while (q.next())
            if (q.value(0).toString().startsWith("Параметр ")) rows << q.value(0).toString();
        return rows;
    }

    TTempXdgHome Home;
    TDateTime SimStart = kStart;
    int64_t Made = 0;  // the simulator's newest record
    std::optional<TdmService> Module;
    std::unique_ptr<TdmWells> Wells;
    std::unique_ptr<TAcqSim> Sim;
    std::shared_ptr<TScriptedUIServices> UI = std::make_shared<TScriptedUIServices>();
    std::shared_ptr<IUIServices> PreviousUI;
    TAlertListener Listener;
    QUdpSocket Receiver;
};

class RangeAlarms : public RangeAlarmEndToEnd {};

TEST_F(RangeAlarmEndToEnd, AcquisitionProgramRaisesEveryKindOfAlarm) {
    ASSERT_NO_FATAL_FAILURE(Start("Boremont"));
    ASSERT_TRUE(SecondaryServices->GetService("TRangeAlarmService"));
    ASSERT_TRUE(SecondaryServices->GetService("TWKTCPClientService"));

    ASSERT_TRUE(RunTo(kDepthFalls - 1));
    EXPECT_TRUE(Listener.Alerts.isEmpty());
    ASSERT_TRUE(RunTo(kSpeedRises + 3));

    EXPECT_EQ(Listener.Alerts, QStringList({kLow, kHigh}));
    EXPECT_EQ(HintTexts(), QStringList({kLow, kHigh}));
    EXPECT_EQ(LogRows(), QStringList({kLow, kHigh}));
    EXPECT_TRUE(UI->Player.Played.contains(WKSoundsPath() + "Low.wav"));
    EXPECT_TRUE(UI->Player.Played.contains(WKSoundsPath() + "High.wav"));
    EXPECT_LT(UI->Player.Played.indexOf(WKSoundsPath() + "Low.wav"),
              UI->Player.Played.indexOf(WKSoundsPath() + "High.wav"));

    // One datagram per alarm: "MESSAGE=" and the text in UTF-16LE, no byte-order mark.
    for (const QString& text : {kLow, kHigh}) {
        ASSERT_TRUE(Receiver.hasPendingDatagrams() || Receiver.waitForReadyRead(60000)) << text.toStdString();
        const QNetworkDatagram d = Receiver.receiveDatagram();
        EXPECT_EQ(d.data(), Utf16LE("MESSAGE=" + text));
        EXPECT_EQ(d.senderAddress(), QHostAddress(QHostAddress::LocalHost));
    }
    EXPECT_FALSE(Receiver.hasPendingDatagrams());
}

TEST_F(RangeAlarmEndToEnd, AnotherProgramSendsNoDatagram) {
    ASSERT_NO_FATAL_FAILURE(Start("Welvista2"));
    ASSERT_TRUE(SecondaryServices->GetService("TRangeAlarmService"));
    ASSERT_TRUE(RunTo(kSpeedRises + 3));
    EXPECT_EQ(Listener.Alerts, QStringList({kLow, kHigh}));
    EXPECT_EQ(HintTexts(), QStringList({kLow, kHigh}));
    // The workstation writes no message log; loopback delivery is immediate, so nothing came.
    EXPECT_TRUE(LogRows().isEmpty());
    EXPECT_FALSE(Receiver.hasPendingDatagrams());
}

// The rig's records stamped by its own clock, the computer's clock 3 hours
// ahead of them (time zones set apart) and 5 minutes behind them: what the
// client fetches as history at a start raises no alarm, at the first start or
// after a restart, and a crossing that happens while the program runs alarms
// once. The computer's clock is the machine's own; the records are set
// against it.
TEST_F(RangeAlarms, AlarmsFollowTheRecordsClock) {
    const struct {
        const char* Name;
        double RecordsAhead;  // seconds: the records' clock minus the computer's
    } rows[] = {{"computer 3 h ahead", -3 * 3600.0}, {"computer 5 min behind", 5 * 60.0}};
    bool first = true;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // History holds a crossing at record 10; live crossings come at 60
        // and, after the restart, at 90.
        const TDateTime records = ::Now() + row.RecordsAhead / 86400.0;
        if (first) {
            ASSERT_NO_FATAL_FAILURE(Start("Welvista2", records, DepthFallsAt({10, 60, 90}), 50.5));
        } else {
            StopServices();
            StartSim(records, DepthFallsAt({10, 60, 90}), 50.5);
            ASSERT_NO_FATAL_FAILURE(StartServices());
        }
        first = false;
        Listener.Alerts.clear();
        Hints().ClearHints();
        ASSERT_TRUE(RunTo(50));
        EXPECT_TRUE(Listener.Alerts.isEmpty()) << Listener.Alerts.join('\n').toStdString();
        ASSERT_TRUE(RunTo(75));
        EXPECT_EQ(Listener.Alerts, QStringList{kLow});
        // A restart: the client fetches the whole history again, both earlier crossings in it.
        StopServices();
        ASSERT_NO_FATAL_FAILURE(StartServices());
        ASSERT_TRUE(RunTo(80));
        EXPECT_EQ(Listener.Alerts, QStringList{kLow});
        ASSERT_TRUE(RunTo(100));
        EXPECT_EQ(Listener.Alerts, QStringList({kLow, kLow}));
        EXPECT_EQ(HintTexts(), QStringList({kLow, kLow}));
    }
}
}  // namespace
