#pragma once
// The main window's tests run in a program folder of their own (no Plugins)
// with a fresh settings home and scripted dialogs; the service groups get no
// rows unless a test gives them some.
#include "TestSupport.h"
#include "UIServices.h"
#include "WKConsts.h"
#include "WKServices.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>
#include <vector>

struct TWorkstationScope {
    TTempXdgHome Home;
    QTemporaryDir ProgramDir;
    std::shared_ptr<TScriptedUIServices> UI = std::make_shared<TScriptedUIServices>();
    std::shared_ptr<IUIServices> PreviousUI = SetUIServices(UI);
    TServiceLoader PreviousLoader;
    explicit TWorkstationScope(std::vector<TServiceRow> rows = {}) {
        InitWKConsts({QStringLiteral("Welvista2"), QStringLiteral("-DEBUG")}, ProgramDir.filePath("Welvista2"));
        PreviousLoader = SetServiceLoader({[rows] { return rows; }, nullptr, [](const QString&) { return false; }});
    }
    ~TWorkstationScope() {
        SetServiceLoader(PreviousLoader);
        SetUIServices(PreviousUI);
        InitWKConsts({}, QCoreApplication::applicationFilePath());
    }
};

