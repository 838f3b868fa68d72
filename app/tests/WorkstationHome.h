#pragma once
// The program's settings and data in a temporary home, for tests that run the
// workstation in process or as a child: the local configuration, the
// simulator on loopback as acquisition server, the bundled desktop.
#include "AcqSim.h"
#include "DesktopFiles.h"
#include "RegIniFile.h"
#include "TestSupport.h"
#include "WKConsts.h"
#include "dm_Service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace {
const TDateTime kStart = EncodeDate(2026, 12, 10) + EncodeTime(6, 0, 0, 0);

class WorkstationHome {
public:
    WorkstationHome() : Sim(AcqSimDefaultConfig(kStart)) {
        InitWKConsts({QStringLiteral("Welvista2")}, BinDir() + QStringLiteral("/Welvista2"));
        const QString db = Home.DataHome() + QStringLiteral("/Tessaline/WK.db");
        QDir().mkpath(QFileInfo(db).absolutePath());
        Ready = QFile::copy(BinDir() + QStringLiteral("/LocalDB/WK.db"), db);
        Module.emplace(db);
        TdmService::SetCurrent(&*Module);
        Sim.SetTime(kStart + 30.5 / 86400);
        Sim.Start();
        TRegIniFile reg(WKRegistryKey);
        reg.WriteString("TCPClient", "RemoteIP", "127.0.0.1");
        reg.WriteInteger("TCPClient", "Port", Sim.Port());
        Desktop = DesktopsFolder() + DefaultDesktopName + DesktopExt;
        Ready = Ready && QFile::copy(SourceDir() + QStringLiteral("/config/desktops/default.sd2"), Desktop);
    }
    ~WorkstationHome() { TdmService::SetCurrent(nullptr); }

    TTempXdgHome Home;
    std::optional<TdmService> Module;
    TAcqSim Sim;
    QString Desktop;
    bool Ready = false;
};
}  // namespace
