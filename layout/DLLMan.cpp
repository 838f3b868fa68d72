/*
 * Loads plug-in shared libraries of three kinds (systems, data sources and renderers) and sends
 * document loading and saving through them. TPackagePlugin opens a file with dlopen after checking
 * it and runs its optional initialise entry; a failure unloads the file again and throws.
 * Data-source and system libraries need a description entry, while their other entries may be
 * missing and are checked before each call. A system keeps raw pointers to the data sources that
 * were already loaded when it was built, so LoadFolder loads sources first. TPluginManager owns
 * every plug-in in vectors of unique_ptr, reads the plug-in folders once through Activate, and for
 * each document group runs every system's Load. SaveData hands each changed block to its data
 * source.
 */
#include "DLLMan.h"

#include "DebugOutput.h"
#include "PackageLoader.h"
#include "RegIniFile.h"
#include "SafeRead.h"
#include "UIServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

namespace Plotmere {

namespace {

// Restores a value when the scope ends, whatever happens.
template <typename T>
class TRestore {
public:
    // The old value is moved out before the new one is assigned, and the destructor moves it back.
    // The caller's value is therefore restored even when an exception leaves the scope.
    TRestore(T& ref, T value) : FRef(ref), FOld(std::move(ref)) { FRef = std::move(value); }
    ~TRestore() { FRef = std::move(FOld); }
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;

private:
    T& FRef;
    T FOld;
};

class TLoadingGuard {
public:
    // Loading stays flagged on the document only while the guard lives, so an exception during a
    // load still clears the flag.
    explicit TLoadingGuard(TDataDocument& d) : FDoc(d) { FDoc.SetLoading(true); }
    ~TLoadingGuard() { FDoc.SetLoading(false); }
    TLoadingGuard(const TLoadingGuard&) = delete;
    TLoadingGuard& operator=(const TLoadingGuard&) = delete;

private:
    TDataDocument& FDoc;
};

QString ProgramFolder() {
    // Without an application object there is no program path, so the current directory is used.
    // The trailing slash lets callers append a relative folder directly.
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return dir.endsWith('/') ? dir : dir + '/';
}

}  // namespace

// ---- plug-in files ----

TPackagePlugin::TPackagePlugin(const QString& path) : FFileName(path) {
    // The file is checked before dlopen runs, so files that are not regular files never reach the
    // loader. A read error is reported with the path and its reason, while other Exceptions keep
    // their own message.
    try {
        RefuseNonRegularFile(path);
        CheckModuleFile(path);
    } catch (const EFileReadError& e) {
        throw EPackageError(QStringLiteral("Не удается загрузить библиотеку %1. %2").arg(path, e.Reason()));
    } catch (const Exception& e) {
        throw EPackageError(e.Message());
    }
    // RTLD_NOW resolves every symbol when the file is opened, so unresolved symbols fail here and
    // not at a later call. RTLD_LOCAL keeps the file's symbols out of the global scope.
    FModule = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FModule) {
        const char* err = dlerror();
        throw EPackageError(QStringLiteral("Не удается загрузить библиотеку %1. %2").arg(path, QString::fromLocal8Bit(err ? err : "")));
    }
    if (auto init = Entry<TInitializeProc>(EntryInitialize)) {
        // The exception may live in the file's own code and data (its class,
        // its literal text): it is copied into one of ours before the file is
        // unloaded.
        QString message;
        try {
            init();
        } catch (const std::exception& e) {
            const QString text = ExceptionMessage(e);
            message = QString(text.constData(), text.size());
        } catch (...) {
            message = QStringLiteral("%1: initialisation failed").arg(path);
        }
        // A null message means the initialise call returned normally. Otherwise the file is
        // unloaded before the copied message is thrown.
        if (!message.isNull()) {
            Reject();
            throw EPackageError(message);
        }
    }
}

// Returns null once the file has been rejected or was never opened.
void* TPackagePlugin::Resolve(const char* name) const { return FModule ? dlsym(FModule, name) : nullptr; }

// Clearing the handle makes a second Reject do nothing.
void TPackagePlugin::Reject() {
    if (FModule) dlclose(FModule);
    FModule = nullptr;
}

TDataSourceLibrary::TDataSourceLibrary(const QString& path) : TPackagePlugin(path) {
    // Only the description entry is required. The save, parameter-list and load entries may be
    // null, and callers check them before using them.
    auto describe = Entry<TGetSourceDescriptionProc>(EntryGetDescription);
    if (!describe) {
        Reject();
        throw EPackageError(QStringLiteral("%1: no entry point \"%2\"").arg(path, QLatin1String(EntryGetDescription)));
    }
    FDescr = describe();
    FSaveData = Entry<TSaveDataProc>(EntrySaveData);
    FGetParamList = Entry<TGetParamListProc>(EntryGetParamList);
    FLoad = Entry<TLoadProc>(EntryLoad);
}

bool TDataSourceLibrary::Load(TDataDocument& document, TDataSelection& range) {
    QStringList ids;
    // Parameters are registered with the document even when the file has no load entry.
    document.RegisterParams(FDescr.SourceID, range.Group, ids);
    if (!FLoad) return false;
    TDataBlockList data;
    const bool ok = FLoad(range, &ids, data, false);
    // Only this source's blocks for the current group are replaced, and only after a successful
    // load. On failure the old blocks stay.
    if (ok) {
        document.Blocks().DeleteBlocks(FDescr.SourceID, range.Group);
        document.Blocks().AddBlocks(data);
    }
    return ok;
}

void TDataSourceLibrary::SaveData(double docStart, double docStop, TDataSelection& range, TDataBlock& block) {
    if (FSaveData) FSaveData(docStart, docStop, range, block);
}

TSystemLibrary::TSystemLibrary(const QString& path, TPluginManager& manager) : TPackagePlugin(path), FManager(manager) {
    auto describe = Entry<TGetSystemDescriptionProc>(EntryGetDescription);
    if (!describe) {
        Reject();
        throw EPackageError(QStringLiteral("%1: no entry point \"%2\"").arg(path, QLatin1String(EntryGetDescription)));
    }
    FDescr = describe();
    // Only data sources already held by the manager can be found here, which is why LoadFolder
    // loads sources before systems.
    for (int i = 0; i < manager.GetSrcCount(); ++i)
        if (manager.GetDataSource(i)->Descr().SystemID == FDescr.SystemID) FSources.push_back(manager.GetDataSource(i));
    FGetParamList = Entry<TGetParamListProc>(EntryGetParamList);
    FGetTableList = Entry<TGetTableListProc>(EntryGetTableList);
    FGetBuiltInIDs = Entry<TGetBuiltInIDsProc>(EntryGetBuiltInIDs);
    FImportParams = Entry<TImportParamsProc>(EntryImportParams);
    // The import-from-file entry is bound only when the manager's options ask for it, and it stays
    // null otherwise.
    if (manager.Options().BindImportParamsFromFile)
        FImportParamsFromFile = Entry<TImportParamsFromFileProc>(EntryImportParamsFromFile);
    FLoad = Entry<TLoadProc>(EntryLoad);
    FSetup = Entry<TSetupProc>(EntrySetup);
}

TDataSourceLibrary* TSystemLibrary::GetSourceByID(const QString& sourceID) const {
    for (TDataSourceLibrary* s : FSources)
        if (s->Descr().SourceID == sourceID) return s;
    return nullptr;
}

TDataSourceLibrary* TSystemLibrary::GetSourceByName(const QString& name) const {
    for (TDataSourceLibrary* s : FSources)
        if (s->Descr().Name == name) return s;
    return nullptr;
}

bool TSystemLibrary::Load(TDataDocument& document, TDataSelection& range, bool reload) {
    QStringList ids;
    document.RegisterParams(FDescr.SystemID, range.Group, ids);
    // The system's parameters and the parameters of each of its sources are gathered into one
    // list. They are sorted and made unique only when the manager option asks for it.
    for (TDataSourceLibrary* s : FSources) document.RegisterParams(s->Descr().SourceID, range.Group, ids);
    if (FManager.Options().SortedParams) {
        ids.sort();
        ids.removeDuplicates();
    }
    // An empty parameter list means nothing is requested, so the load entry is not called.
    if (ids.isEmpty() || !FLoad) return false;
    TDataBlockList data;
    const bool ok = FLoad(range, &ids, data, reload);
    if (ok) {
        document.Blocks().DeleteBlocks(FDescr.SystemID, range.Group);
        document.Blocks().AddBlocks(data);
        // After a successful load, each source whose data class matches the document's loads its
        // own blocks for the same range.
        for (TDataSourceLibrary* s : FSources)
            if (s->Descr().DataClass == document.DataClass()) s->Load(document, range);
    }
    return ok;
}

bool TSystemLibrary::LoadSys(TDataDocument& document, TDataSelection& range) {
    if (!FLoad) return false;
    // The caller's environment comes back afterwards, whatever happens.
    const TRestore<QString> environment(range.Environment, MDTVDName);
    TDataBlockList data;
    // With no parameter list passed, the whole system load runs under the MDTVDName environment,
    // and the blocks it returns are stored under that name.
    const bool ok = FLoad(range, nullptr, data, false);
    if (ok) {
        document.Blocks().DeleteBlocks(MDTVDName, range.Group);
        document.Blocks().AddBlocks(data);
    }
    return ok;
}

// ---- manager ----

TPluginManager::TPluginManager(TPluginManagerOptions options) : FOptions(options) {}

TPluginManager::~TPluginManager() {
    // Systems refer to the data sources: they go first.
    FSystemLibs.clear();
    // Renderers are released before data sources.
    FRenderLibs.clear();
    FSourceLibs.clear();
}

void TPluginManager::LoadFile(const QString& path, int kind) {
    try {
        // Kind 0 makes a system, kind 1 a data source and any other kind a renderer. The
        // ActivatePluginGroup suffixes use the same numbering.
        switch (kind) {
            case 0: FSystemLibs.push_back(std::make_unique<TSystemLibrary>(path, *this)); break;
            case 1: FSourceLibs.push_back(std::make_unique<TDataSourceLibrary>(path)); break;
            default: FRenderLibs.push_back(std::make_unique<TRenderLibrary>(path)); break;
        }
    } catch (const std::exception& e) {
        // A file that fails is logged and reported through OnLoadError or, if none is set, a
        // dialog. It is then skipped, so the remaining files still load.
        OutputDebugString(QStringLiteral("TPluginManager.LoadFile: %1: %2").arg(path, ExceptionMessage(e)));
        const QString message = SLoadModuleError + QLatin1Char('\n') + ExceptionMessage(e);
        if (OnLoadError) OnLoadError(message);
        else MessageDlg(message, mtCustom, mbOK);
    }
}

void TPluginManager::LoadFiles(const QString& folder, const QString& mask, int kind) {
    const QDir dir(folder);
    // Only files are listed, sorted by name, so plug-ins of one kind load in name order.
    for (const QString& name : dir.entryList({mask}, QDir::Files, QDir::Name)) LoadFile(dir.filePath(name), kind);
}

void TPluginManager::LoadFolder(const QString& folder) {
    // Data sources first, so that each system finds its own.
    LoadFiles(folder, SDSMask, 1);
    LoadFiles(folder, SSLMask, 0);
    LoadFiles(folder, SRLMask, 2);
}

void TPluginManager::Activate(TPluginActivationType type, const QString& path) {
    // Activation runs only once. FStarted is set even for atNone, so every later call returns at
    // once.
    if (FStarted) return;
    switch (type) {
        case atNone: break;
        case atPath: LoadFolder(path); break;
        case atRelativePath: LoadFolder(ProgramFolder() + path); break;
        case atRegistry: {
            // Each value in the Plugins section of the settings is a folder to load. An empty path
            // falls back to the program's own key.
            const TRegIniFile settings(path.isEmpty() ? PlotmereRegistryKey : path);
            for (const QString& name : settings.ReadSection(QStringLiteral("Plugins")))
                LoadFolder(settings.ReadString(QStringLiteral("Plugins"), name));
            break;
        }
    }
    FStarted = true;
}

// Loads the files of one kind named by name and the suffix of that kind from a folder under the
// program folder. This does not check or set FStarted.
void TPluginManager::ActivatePluginGroup(int kind, const QString& path, const QString& name) {
    static const char* suffixes[] = {".ssl", ".sds", ".srl"};
    if (kind < 0 || kind > 2) return;
    LoadFiles(ProgramFolder() + path, name + QLatin1String(suffixes[kind]), kind);
}

bool TPluginManager::Load(TDataDocument& document, bool reload) {
    QStringList groups;
    document.RegisterGroups(groups);
    // A document with no groups shows an information message and loads nothing.
    if (groups.isEmpty()) {
        MessageDlg(SNoDataElements, mtInformation, mbOK);
        return false;
    }
    const TLoadingGuard loading(document);
    TDataSelection& range = document.Range();
    for (const QString& group : groups) {
        // When MID substitution is on, the LAS system must be loaded and its LoadSys must succeed
        // first. A failed LoadSys skips every system for that group, and a missing LAS system
        // throws and stops the whole load.
        if (document.GetMIDSubst()) {
            TSystemLibrary* las = GetSystemByID(QStringLiteral("LAS"));
            if (!las) throw Exception(SNoLASSystem);
            range.Group = group;
            range.DataClass = document.DataClass();
            if (!las->LoadSys(document, range)) continue;
        }
        for (const auto& system : FSystemLibs) {
            // Group and data class are set again before every system, because all the systems
            // share the document's range.
            range.Group = group;
            range.DataClass = document.DataClass();
            system->Load(document, range, reload);
        }
    }
    // Returns true whenever there were groups, whatever each system's Load returned.
    return true;
}

QList<TDataBlock*> TPluginManager::SaveData(TDataDocument& document) {
    QList<TDataBlock*> unsaved;
    TDataBlockList& blocks = document.Blocks();
    // The option chooses between the requested selection and the document's full extent as the
    // range passed to every save.
    const double start = FOptions.SaveRangeFromSelection ? document.Range().RequestedStart : document.Min();
    const double stop = FOptions.SaveRangeFromSelection ? document.Range().RequestedStop : document.Max();
    for (int i = 0; i < blocks.Count(); ++i) {
        TDataBlock* block = blocks.GetBlock(i);
        if (!block->Changed()) continue;
        TDataSourceLibrary* source = block->SourceID().isEmpty() ? nullptr : GetSourceByID(block->SourceID());
        // Blocks with no source ID, with an unknown source, or whose source has no save entry are
        // logged and returned to the caller unsaved.
        if (!source || !source->HasSaveData()) {
            OutputDebugString(QStringLiteral("TPluginManager.SaveData: block \"%1\" of \"%2\" not saved: no data source takes it")
                                  .arg(block->Name(), block->SourceID()));
            unsaved.append(block);
            continue;
        }
        source->SaveData(start, stop, document.Range(), *block);
    }
    return unsaved;
}

TSystemNameList TPluginManager::GetSysList() const {
    TSystemNameList list;
    for (const auto& s : FSystemLibs) list.append({s->Descr().Name, s.get()});
    return list;
}

TSystemNameList TPluginManager::GetSysSetupList() const {
    TSystemNameList list;
    for (const auto& s : FSystemLibs)
        if (s->HasSetup()) list.append({s->Descr().Name, s.get()});
    return list;
}

// Builds the full setup list only to count it.
int TPluginManager::GetSetupSysCount() const { return int(GetSysSetupList().size()); }

// Joins the parameter lists of all systems in load order, duplicates included.
TParamDescrArray TPluginManager::GetSysParamsList() const {
    TParamDescrArray all;
    for (const auto& s : FSystemLibs) all += s->GetParamList();
    return all;
}

TParamDescrArray TPluginManager::GetSysParamsList(const QString& systemID) const {
    TParamDescrArray all;
    for (const auto& s : FSystemLibs)
        if (s->Descr().SystemID == systemID) all += s->GetParamList();
    return all;
}

TParamDescrArray TPluginManager::GetSrcParamList(const QString& sourceID) const {
    TDataSourceLibrary* s = GetSourceByID(sourceID);
    return s ? s->GetParamList() : TParamDescrArray();
}

// The first system with a matching ID wins.
TSystemLibrary* TPluginManager::GetSystemByID(const QString& systemID) const {
    for (const auto& s : FSystemLibs)
        if (s->Descr().SystemID == systemID) return s.get();
    return nullptr;
}

TDataSourceLibrary* TPluginManager::GetSourceByID(const QString& sourceID) const {
    for (const auto& s : FSourceLibs)
        if (s->Descr().SourceID == sourceID) return s.get();
    return nullptr;
}

// The manager is built on the first call and destroyed at program exit with default options. Its
// destructor releases systems before sources.
TPluginManager& PluginManager() {
    static TPluginManager manager;
    return manager;
}

namespace {
// Runs once while this file's statics are initialised, writing the line to the debug output.
const bool ManagerAnnounced = [] {
    DebugOutput(QStringLiteral("Welvista: plugin manager init"));
    return true;
}();
}  // namespace

}  // namespace Plotmere
