// The plug-in manager over the fixture plug-ins of tests/fixtures.
#include "ComServer.h"
#include "DLLMan.h"
#include "DebugOutput.h"
#include "PackageLoader.h"
#include "PluginTestSupport.h"
#include "RegIniFile.h"
#include "TestSupport.h"
#include "UIServices.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Plotmere;

namespace {

// The folder of one fixture set of plug-ins beside the program, e.g. Fixtures("basic") gives
// BinDir() + "/test-plugins/basic".
QString Fixtures(const QString& set) { return BinDir() + "/test-plugins/" + set; }

// Keeps, in captured order, the debug lines that the fixture plug-ins write (those starting "FIX
// ") which contain fragment; the empty default matches every such line.
QStringList FixLines(const TDebugOutputCapture& debug, const QString& fragment = {}) {
    QStringList lines;
    for (const QString& l : debug.Lines())
        if (l.startsWith("FIX ") && l.contains(fragment)) lines << l;
    return lines;
}

// Each test gets scripted UI services, so message boxes land in FUI->Messages instead of showing,
// and a capture of the debug output that lives as long as the test.
class PluginManager : public ::testing::Test {
protected:
    // The services in place before are kept and put back in TearDown; without that, later tests
    // would still talk to this fixture's scripted services.
    void SetUp() override { FOld = SetUIServices(FUI); }
    void TearDown() override { SetUIServices(FOld); }
    std::shared_ptr<TScriptedUIServices> FUI = std::make_shared<TScriptedUIServices>();
    std::shared_ptr<IUIServices> FOld;
    TDebugOutputCapture Debug;
};

// The basic set holds two sources and one system: the sources are described before the system, and
// the system then finds its own sources among those the manager already holds.
TEST_F(PluginManager, FolderLoadsDataSourcesFirstAndSystemsFindTheirs) {
    TPluginManager m;
    m.Activate(atPath, Fixtures("basic"));
    ASSERT_EQ(m.GetSrcCount(), 2);
    ASSERT_EQ(m.GetSysCount(), 1);
    EXPECT_EQ(m.GetRenderCount(), 1);
    EXPECT_EQ(m.GetDataSource(0)->Descr().SourceID, "FIXSRC");  // name order
    TSystemLibrary* fix = m.GetSystemByID("FIX");
    ASSERT_NE(fix, nullptr);
    ASSERT_EQ(fix->SourceCount(), 2);
    EXPECT_EQ(fix->GetSourceByID("FIXTIME"), m.GetSourceByID("FIXTIME"));
    EXPECT_EQ(fix->GetSourceByName("FIXSRC source"), m.GetSourceByID("FIXSRC"));
    // Both sources' GetDescription lines come before the system's, which shows the data sources
    // are loaded first.
    const QStringList described = FixLines(Debug, "GetDescription");
    EXPECT_EQ(described, (QStringList{"FIX FIXSRC GetDescription", "FIX FIXTIME GetDescription", "FIX FIX GetDescription"}));
    EXPECT_EQ(m.GetSysList(), (TSystemNameList{{"FIX system", fix}}));
    EXPECT_EQ(m.GetSetupSysCount(), 1);
    EXPECT_EQ(m.GetSysParamsList().size(), 1);
    EXPECT_EQ(m.GetSysParamsList("FIX").first().ID, "S1");
    EXPECT_TRUE(m.GetSysParamsList("NONE").isEmpty());
    EXPECT_EQ(m.GetSrcParamList("FIXSRC").first().ID, "P1");
    EXPECT_TRUE(m.GetSrcParamList("NONE").isEmpty());
    EXPECT_TRUE(FUI->Messages.isEmpty());
    // A second activation loads nothing more.
    m.Activate(atPath, Fixtures("second"));
    // The second set's LAS system stays absent once the manager has started.
    EXPECT_EQ(m.GetSystemByID("LAS"), nullptr);
    EXPECT_TRUE(m.Started());
}

// A group activation loads one named file from a folder relative to the program and does not start
// the manager; the system loaded after the start sees only FIXTIME, so it counts one source.
TEST_F(PluginManager, FoldersBesideTheProgram) {
    TPluginManager m;
    m.ActivatePluginGroup(1, "test-plugins/basic", "FixTime6");
    ASSERT_EQ(m.GetSrcCount(), 1);
    EXPECT_EQ(m.GetDataSource(0)->Descr().SourceID, "FIXTIME");
    EXPECT_FALSE(m.Started());
    m.Activate(atRelativePath, "test-plugins/second");
    EXPECT_NE(m.GetSystemByID("LAS"), nullptr);
    EXPECT_TRUE(m.Started());
    m.ActivatePluginGroup(0, "test-plugins/basic", "FixSys6");
    ASSERT_NE(m.GetSystemByID("FIX"), nullptr);
    EXPECT_EQ(m.GetSystemByID("FIX")->SourceCount(), 1);
}

// Registry activation reads every folder listed in the Plugins section of the settings under the
// temporary home; atNone loads nothing yet still leaves the manager started.
TEST_F(PluginManager, RegistryActivationLoadsEveryFolderOfPlugins) {
    TTempXdgHome home;
    TRegIniFile settings(PlotmereRegistryKey);
    settings.WriteString("Plugins", "1", Fixtures("basic"));
    settings.WriteString("Plugins", "2", Fixtures("second"));
    TPluginManager m;
    m.Activate(atRegistry, {});
    EXPECT_NE(m.GetSystemByID("FIX"), nullptr);
    EXPECT_NE(m.GetSystemByID("LAS"), nullptr);
    EXPECT_EQ(m.GetSrcCount(), 2);
    TPluginManager none;
    none.Activate(atNone, Fixtures("basic"));
    EXPECT_EQ(none.GetSysCount(), 0);
    EXPECT_TRUE(none.Started());
}

// The bad set yields three load errors, each prefixed with SLoadModuleError; only the GOOD system
// survives and no source loads.
TEST_F(PluginManager, FilesThatCannotLoadAreReportedAndSkipped) {
    TPluginManager m;
    m.Activate(atPath, Fixtures("bad"));
    EXPECT_EQ(m.GetSysCount(), 1);
    EXPECT_EQ(m.GetSystem(0)->Descr().SystemID, "GOOD");
    EXPECT_EQ(m.GetSrcCount(), 0);
    ASSERT_EQ(FUI->Messages.size(), 3);
    for (const QString& text : FUI->Messages) EXPECT_TRUE(text.startsWith(SLoadModuleError)) << text.toStdString();
    EXPECT_TRUE(FUI->Messages.join('\n').contains("NotALib6.sds не загружен: это не библиотека"));
    EXPECT_TRUE(FUI->Messages.join('\n').contains("fixture refuses to initialise"));
    EXPECT_TRUE(FUI->Messages.join('\n').contains("GetDescription"));
}

// With OnLoadError set, the same three errors reach the callback and no message box is shown.
TEST_F(PluginManager, LoadErrorsGoWhereTheOwnerSays) {
    // A program that tells them later, once it runs: no box now.
    TPluginManager m;
    QStringList told;
    m.OnLoadError = [&told](const QString& message) { told << message; };
    m.Activate(atPath, Fixtures("bad"));
    EXPECT_EQ(m.GetSysCount(), 1);
    EXPECT_TRUE(FUI->Messages.isEmpty());
    ASSERT_EQ(told.size(), 3);
    for (const QString& text : told) EXPECT_TRUE(text.startsWith(SLoadModuleError)) << text.toStdString();
    EXPECT_TRUE(told.join('\n').contains("NotALib6.sds не загружен: это не библиотека"));
}

// With reload true the system gets the ids of itself and all its sources (S1, P1, T1) with
// reload=1; FIXSRC is then asked only for its own P1 with reload=0, and FIXTIME is never asked.
TEST_F(PluginManager, LoadAsksSystemsThenTheirSourcesOfTheDocumentsClass) {
    TPluginManager m;
    m.Activate(atPath, Fixtures("basic"));
    TTestDocument doc;
    doc.Params = {{"FIX", {"S1"}}, {"FIXSRC", {"P1"}}, {"FIXTIME", {"T1"}}};
    doc.Groups = {"g1"};
    EXPECT_TRUE(m.Load(doc, true));
    EXPECT_EQ(FixLines(Debug, " Load "),
              (QStringList{"FIX FIX Load ids=S1,P1,T1 group=g1 env= reload=1", "FIX FIXSRC Load ids=P1 group=g1 env= reload=0"}));
    // The document's loading flag is raised before the loads and lowered after them.
    EXPECT_EQ(doc.LoadingChanges, (QList<bool>{true, false}));
    ASSERT_EQ(doc.Blocks().Count(), 2);
    EXPECT_EQ(doc.Blocks().GetBlock(0)->Name(), "blk-FIX");
    EXPECT_EQ(doc.Blocks().GetBlock(1)->GetDataSegment("P1")->GetAsDouble(2), 30.0);
    // Loading again replaces the blocks of that source and group.
    m.Load(doc);
    EXPECT_EQ(doc.Blocks().Count(), 2);
}

// With no parameters Load succeeds without calling any plug-in; with no groups as well it fails
// and shows SNoDataElements.
TEST_F(PluginManager, SystemWithoutParametersIsNotCalledNorAreItsSources) {
    TPluginManager m;
    m.Activate(atPath, Fixtures("basic"));
    TTestDocument doc;
    EXPECT_TRUE(m.Load(doc));
    EXPECT_TRUE(FixLines(Debug, " Load ").isEmpty());
    doc.Groups.clear();
    EXPECT_FALSE(m.Load(doc));
    EXPECT_EQ(FUI->Messages, QStringList{SNoDataElements});
}

// The range's name steers the fixture's Load: "false" makes it refuse, "throw" makes it raise;
// either way the earlier blocks stay, the very same objects.
TEST_F(PluginManager, FalseOrAnExceptionFromLoadLeavesTheBlocks) {
    TPluginManager m;
    m.Activate(atPath, Fixtures("basic"));
    TTestDocument doc;
    doc.Params = {{"FIX", {"S1"}}, {"FIXSRC", {"P1"}}};
    m.Load(doc);
    ASSERT_EQ(doc.Blocks().Count(), 2);
    TDataBlock* first = doc.Blocks().GetBlock(0);
    doc.Range().Name = "false";
    EXPECT_TRUE(m.Load(doc));
    EXPECT_EQ(doc.Blocks().Count(), 2);
    EXPECT_EQ(doc.Blocks().GetBlock(0), first);
    doc.Range().Name = "throw";
    try {
        m.Load(doc);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "fixture load failed");
    }
    // The loading flag is lowered even when Load raises.
    EXPECT_FALSE(doc.Loading);
    EXPECT_EQ(doc.Blocks().Count(), 2);
    EXPECT_EQ(doc.Blocks().GetBlock(0), first);
}

// Substituting the depth needs a system with ID LAS, which the basic set lacks, so Load raises
// SNoLASSystem and still lowers the loading flag.
TEST_F(PluginManager, DepthSubstitutionNeedsTheLASSystem) {
    TPluginManager m;
    m.Activate(atPath, Fixtures("basic"));
    TTestDocument doc;
    doc.MainIDSubst = true;
    doc.Params = {{"FIX", {"S1"}}};
    try {
        m.Load(doc);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), SNoLASSystem);
    }
    EXPECT_FALSE(doc.Loading);
}

// The LAS system loads the depth table first with no ids and environment __MDTVD__; FIX then loads
// with the document's own environment, which is put back afterwards.
TEST_F(PluginManager, DepthTableComesFirstAndTheEnvironmentIsRestored) {
    TTempXdgHome home;
    TRegIniFile settings(PlotmereRegistryKey);
    settings.WriteString("Plugins", "1", Fixtures("basic"));
    settings.WriteString("Plugins", "2", Fixtures("second"));
    TPluginManager m;
    m.Activate(atRegistry, {});
    TTestDocument doc;
    doc.MainIDSubst = true;
    doc.Blocks().MainIDSubst = true;
    doc.Params = {{"FIX", {"S1"}}};
    doc.Range().Environment = "mine";
    m.Load(doc);
    const QStringList loads = FixLines(Debug, " Load ");
    ASSERT_GE(loads.size(), 2);
    EXPECT_EQ(loads[0], "FIX LAS Load ids=nil group= env=__MDTVD__ reload=0");
    EXPECT_EQ(loads[1], "FIX FIX Load ids=S1 group= env=mine reload=0");
    EXPECT_EQ(doc.Range().Environment, "mine");
    ASSERT_NE(doc.Blocks().GetBlockByName(MDTVDName), nullptr);
    // Without a depth table the group is passed over.
    Debug.Clear();
    // The name "nomdtvd" makes the LAS fixture give no depth table, so only the LAS load runs.
    doc.Range().Name = "nomdtvd";
    m.Load(doc);
    EXPECT_EQ(FixLines(Debug, " Load "), QStringList{"FIX LAS Load ids=nil group= env=__MDTVD__ reload=0"});
    EXPECT_EQ(doc.Range().Environment, "mine");
}

// Run once with main-program options and once without, with the debug capture cleared each time.
TEST_F(PluginManager, SaveDataWritesThroughSourcesAndReturnsWhatNoneTook) {
    for (const bool mainProgram : {false, true}) {
        SCOPED_TRACE(mainProgram);
        Debug.Clear();
        TPluginManager m(mainProgram ? TPluginManagerOptions::MainProgram() : TPluginManagerOptions{});
        m.Activate(atPath, Fixtures("basic"));
        TTestDocument doc;
        doc.Range().RequestedStart = 5;
        doc.Range().RequestedStop = 7;
        doc.Params = {{"FIX", {"S1", "S0", "S1"}}, {"FIXSRC", {"P1"}}};
        m.Load(doc);
        // Main-program options sort the ids and drop the duplicate S1 (P1,S0,S1); otherwise they
        // pass in document order with duplicates (S1,S0,S1,P1).
        EXPECT_EQ(FixLines(Debug, " Load ").first(),
                  mainProgram ? "FIX FIX Load ids=P1,S0,S1 group= env= reload=0" : "FIX FIX Load ids=S1,S0,S1,P1 group= env= reload=0");
        TDataBlock* sys = doc.Blocks().GetBlockByID("FIX");
        TDataBlock* src = doc.Blocks().GetBlockByID("FIXSRC");
        TDataBlock* time = doc.Blocks().Add();
        time->SetSourceID("FIXTIME");
        TDataBlock* none = doc.Blocks().Add();
        for (TDataBlock* b : {sys, src, time, none}) b->SetChanged(true);
        none->SetChanged(false);
        // Only changed blocks are offered; FIXSRC's source takes its block, so the FIX system's
        // block and the FIXTIME block come back unsaved, and the unchanged block is left out.
        const QList<TDataBlock*> unsaved = m.SaveData(doc);
        EXPECT_EQ(unsaved, (QList<TDataBlock*>{sys, time}));
        EXPECT_EQ(FixLines(Debug, "SaveData"),
                  QStringList{mainProgram ? "FIX FIXSRC SaveData block=blk-FIXSRC start=5 stop=7 ids=nil group= env= reload=0"
                                          : "FIX FIXSRC SaveData block=blk-FIXSRC start=0 stop=100 ids=nil group= env= reload=0"});
        // Saving leaves every block's changed flag set, the saved one too.
        EXPECT_TRUE(sys->Changed() && src->Changed() && time->Changed());
        EXPECT_EQ(Debug.Count("TPluginManager.SaveData"), 2);
    }
}

}  // namespace

namespace {
// Plug-in files cut short, as a copy broken off leaves them: the system's
// loader would fault on them (SIGBUS), so they are checked first and named.
class PluginLoading : public PluginManager {
protected:
    // The first `bytes` bytes of file, written as name into the folder.
    static QString CutCopy(const QString& file, qint64 bytes, const QString& folder, const QString& name) {
        // An EXPECT rather than an ASSERT, so a failed open still returns the path; the QFile
        // destructors close both files on return, so the copy is complete before anything reads
        // it.
        QFile from(file);
        EXPECT_TRUE(from.open(QIODevice::ReadOnly)) << file.toStdString();
        const QString to = folder + '/' + name;
        QFile out(to);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        // A count of 0 reads nothing and leaves an empty file.
        out.write(from.read(bytes));
        return to;
    }
    static QString LasPlugin(const char* suffix) { return BinDir() + "/Plugins/LAS6." + suffix; }
};

// The folder holds the whole LAS6.sds and LAS6.ssl beside broken6.ssl, the first 3000 bytes of
// LAS6.sds.
TEST_F(PluginLoading, TruncatedPluginIsNamedAndSkipped) {
    QTemporaryDir folder;
    const qint64 whole = QFileInfo(LasPlugin("sds")).size();
    ASSERT_GT(whole, 3000);
    CutCopy(LasPlugin("sds"), whole, folder.path(), "LAS6.sds");
    CutCopy(LasPlugin("ssl"), QFileInfo(LasPlugin("ssl")).size(), folder.path(), "LAS6.ssl");
    const QString broken = CutCopy(LasPlugin("sds"), 3000, folder.path(), "broken6.ssl");

    // The folder loads without the broken file, which is named once.
    TPluginManager m;
    m.Activate(atPath, folder.path());
    EXPECT_NE(m.GetSystemByID("LAS"), nullptr) << "the whole plug-ins load";
    EXPECT_EQ(m.GetSysCount(), 1);
    ASSERT_EQ(FUI->Messages.size(), 1) << FUI->Messages.join('\n').toStdString();
    EXPECT_TRUE(FUI->Messages[0].startsWith(SLoadModuleError));
    EXPECT_TRUE(FUI->Messages[0].contains(QStringLiteral("Модуль %1 не загружен: файл повреждён или обрезан").arg(broken)))
        << FUI->Messages[0].toStdString();

    // Every cut the shared check refuses, whole copies pass.
    struct TCut {
        const char* What;
        qint64 Bytes;
        const char* Said;
    };
    // A file that ends inside the 64-byte ELF header is refused as not a library; one that ends at
    // or after the header, down to one byte short, is refused as damaged or truncated.
    const TCut cuts[] = {
        {"empty", 0, "это не библиотека"},
        {"inside the ELF header", 40, "это не библиотека"},
        {"after the header", 64, "файл повреждён или обрезан"},
        {"the first 3000 bytes", 3000, "файл повреждён или обрезан"},
        {"one byte short", whole - 1, "файл повреждён или обрезан"},
    };
    // Each cut overwrites the same cut.so, so the cases do not leave files behind for one another.
    for (const TCut& c : cuts) {
        SCOPED_TRACE(c.What);
        const QString file = CutCopy(LasPlugin("sds"), c.Bytes, folder.path(), "cut.so");
        try {
            CheckModuleFile(file);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Модуль %1 не загружен: %2").arg(file, c.Said)))
                << e.Message().toStdString();
        }
    }
    // The whole plug-in and the program's main library both pass the check.
    EXPECT_NO_THROW(CheckModuleFile(LasPlugin("sds")));
    EXPECT_NO_THROW(CheckModuleFile(BinDir() + "/libPlotmere2.so"));

    // A package of classes and an in-process server module go through the same check.
    const QString package = CutCopy(LasPlugin("sds"), 3000, folder.path(), "Cut.so");
    try {
        LoadPackage(package);
        ADD_FAILURE() << "a cut package loaded";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(package)) << e.Message().toStdString();
    }
    TTempXdgHome home;
    // A class registered with the cut file as its in-process server module, under the temporary
    // settings home.
    const TGUID clsid{0x1E2D3C4B, 0x0001, 0x0002, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
    RegisterComClass({clsid, "Cut.Module", "Cut", "Apartment", package, {}});
    CoInitialize();
    TComPtr<IUnknown> object;
    // Creating it fails with CO_E_ERRORINDLL, and the error info left behind names the cut file.
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, IUnknown::IID, object.Receive()), CO_E_ERRORINDLL);
    QString source, description;
    EXPECT_TRUE(GetErrorInfo(source, description));
    EXPECT_TRUE(description.contains(package)) << description.toStdString();
    CoUninitialize();
}
}  // namespace
