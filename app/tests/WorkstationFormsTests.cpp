// User forms (.wkf) opened in the workstation through its "open form"
// command: what the form names but cannot be made is told, as it is for
// desktops and form files.
#include "DataAccess.h"
#include "TestSupport.h"
#include "WKConsts.h"
#include "WorkstationScope.h"
#include "dm_Service.h"
#include "fm_WelvistaMain.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {
// Builds a form text in the .wkf object format: a 320x200 panel holding the label lbDepth and a
// child named gauge whose class is the given control name, so only the gauge's class differs
// between cases.
QByteArray FormWith(const QByteArray& control) {
    return "object WKForm: TWKPanel\r\n"
           "  Left = 0\r\n  Top = 0\r\n  Width = 320\r\n  Height = 200\r\n"
           "  object lbDepth: TWKLabel\r\n    Left = 8\r\n    Top = 8\r\n    Width = 120\r\n    Height = 16\r\n"
           "    Caption = 'Глубина'\r\n  end\r\n"
           "  object gauge: " + control + "\r\n    Left = 8\r\n    Top = 32\r\n    Width = 100\r\n    Height = 100\r\n  end\r\n"
           "end\r\n";
}

TEST(WorkstationForms, UserFormWithAnUnknownControlIsTold) {
    TWorkstationScope scope;
    // The user's own database, as the start makes it, with a package row
    // whose file is not in the program folder.
    InitWKConsts({QStringLiteral("Welvista2")}, BinDir() + QStringLiteral("/Welvista2"));
    ASSERT_TRUE(QDir().mkpath(GetHomePath()));
    ASSERT_TRUE(QFile::copy(BinDir() + QStringLiteral("/LocalDB/WK.db"), WKLocalDatabasePath()));
    // Makes the copied database readable and writable by its owner, so the service opened on it
    // can insert the row below.
    QFile::setPermissions(WKLocalDatabasePath(), QFile::ReadOwner | QFile::WriteOwner);
    // Kept in an optional built in place so the service lives to the end of the test; it is made
    // current next and unset at the test's end.
    std::optional<TdmService> local(std::in_place, WKLocalDatabasePath());
    TdmService::SetCurrent(&*local);
    // Maps TLostGauge to a package file that is absent from the program folder, which drives the
    // second case.
    local->dbService().Exec("INSERT INTO ClassModules (ClassName, ModuleName) VALUES ('TLostGauge', 'LostGauges.so')");

    struct TCase {
        const char* What;
        QByteArray Control;
        bool Opens;          // the form opens without the control
        const char* Told;    // what the message says of it
    };
    // TNewGauge has no row, so the form opens without it and the class is named; TLostGauge has a
    // row whose package cannot load, so nothing opens and the package file is named.
    const TCase cases[] = {
        {"a class no package provides (a user's database without its row)", "TNewGauge", true, "TNewGauge"},
        {"a class whose package is missing", "TLostGauge", false, "LostGauges.so"},
    };
    QTemporaryDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // The control's name in the file name gives each case its own file, which the message must
        // mention.
        const QString file = dir.filePath(QStringLiteral("Буровая-%1.wkf").arg(QString::fromLatin1(c.Control)));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(FormWith(c.Control));
        }
        TfmMain main;
        main.show();
        scope.UI->Messages.clear();
        scope.UI->OpenFileAnswers.push_back(file);
        // Recorded so the opened form can be found as the last new one and only this case's forms
        // are deleted.
        const QList<TBaseMDIForm*> before = main.MonitoringForms();
        QString error;
        // The failure may come as an exception or as a message; both are joined below so the
        // checks hold either way.
        try {
            main.CommandAction(TMainCommand::FormOpen)->trigger();
        } catch (const std::exception& e) {
            error = ExceptionMessage(e);
        }
        const QString told = (QStringList(error) + scope.UI->Messages).join('\n');
        EXPECT_TRUE(told.contains(file)) << told.toStdString();
        EXPECT_TRUE(told.contains(QString::fromLatin1(c.Told))) << told.toStdString();
        if (c.Opens) {
            ASSERT_EQ(scope.UI->Messages.size(), 1) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("прочитана не полностью"))) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("класс TNewGauge не найден"))) << told.toStdString();
            ASSERT_EQ(main.MonitoringForms().size(), before.size() + 1);
            TBaseMDIForm* opened = main.MonitoringForms().last();
            EXPECT_TRUE(opened->FindComponent("lbDepth")) << "the rest of the form is read";
            EXPECT_FALSE(opened->FindComponent("gauge"));
        } else {
            EXPECT_EQ(main.MonitoringForms(), before) << "a package that cannot load stops the reading";
        }
        // Deletes the forms this case opened before its main window goes out of scope.
        for (TBaseMDIForm* form : main.MonitoringForms())
            if (!before.contains(form)) delete form;
    }
    TdmService::SetCurrent(nullptr);
}
}  // namespace
