#pragma once
// The setting of the live tests, the workstation's services against a
// simulator: a temporary home whose local configuration is made from the
// bundled one as the programs' start makes the user's, the acquisition
// simulator on loopback as the configured server, and the real service groups
// over that configuration, in the test program's own name.
#include "AcqSim.h"
#include "RegIniFile.h"
#include "TestSupport.h"
#include "WKConsts.h"
#include "WKLocalDB.h"
#include "WKServices.h"
#include "dm_Service.h"

#include <QCoreApplication>
#include <memory>
#include <utility>

struct TLiveServices {
    // The simulator's records begin at start and its clock stands at now;
    // the groups are created but logging is not started.
    TLiveServices(TDateTime start, TDateTime now) : TLiveServices(AcqSimDefaultConfig(start), now) {}
    // The same with a simulator of the given configuration.
    TLiveServices(TAcqSimConfig config, TDateTime now) {
        InitWKConsts({}, QCoreApplication::applicationFilePath());
        PrepareUserLocalDatabase(WKLocalDatabasePath(), WKBundledLocalDatabasePath());
        Module = std::make_unique<TdmService>(WKLocalDatabasePath());
        TdmService::SetCurrent(Module.get());
        Sim = std::make_unique<TAcqSim>(std::move(config));
        Sim->SetTime(now);
        Sim->Start();
        TRegIniFile reg(WKRegistryKey);
        reg.WriteString("TCPClient", "RemoteIP", "127.0.0.1");
        reg.WriteInteger("TCPClient", "Port", Sim->Port());
        TdmService& module = *Module;
        SetServiceLoader({[&module] { return ServiceRowsOf(module); },
                          [&module](const QString& name) { return module.GetMetaClass(name); }, nullptr});
        PrimaryServices = std::make_unique<TPrimarySerivces>("Welvista", false);
        SecondaryServices = std::make_unique<TSecondaryServices>("Welvista", false);
    }
    ~TLiveServices() {
        FreeServicesAndNetwork();
        SetServiceLoader({});
        TdmService::SetCurrent(nullptr);
    }
    TLiveServices(const TLiveServices&) = delete;
    TLiveServices& operator=(const TLiveServices&) = delete;

    TTempXdgHome Home;
    std::unique_ptr<TdmService> Module;
    std::unique_ptr<TAcqSim> Sim;
};
