/*
 * Runs an in-process COM-style object runtime on a POSIX host. Class registrations are kept as
 * sections of the ini-backed store named by ComClassesKey. CoGetClassObject and CoCreateInstance
 * look up a class's module file there, dlopen it once per process and call its exported
 * DllGetClassObject. Failure details travel beside HRESULTs in a per-thread record that
 * SetErrorInfo fills and GetErrorInfo consumes; OleCheck turns a failed code into an exception
 * using that record. On the module side, TComServer keeps the TComObjectFactory objects that add
 * themselves on construction, and answers class-object requests, unload queries and
 * self-registration from them. A thread must call CoInitialize before it can get class objects.
 */
#include "ComServer.h"

#include "PackageLoader.h"
#include "RegIniFile.h"
#include "SafeRead.h"

#include <QFileInfo>
#include <dlfcn.h>
#include <map>
#include <mutex>

namespace {
// The error record of the last failed call on this thread. Set tells "no error" apart from an
// error whose texts are empty.
struct TErrorInfo {
    bool Set = false;
    QString Source, Description;
};
thread_local TErrorInfo ThreadErrorInfo;
// The nesting depth of CoInitialize on this thread. Class lookups fail with CO_E_NOTINITIALIZED
// while it is zero.
thread_local int ThreadInitCount = 0;

// Braced, upper-case text. Every GUID written to the registration store or looked up in it goes
// through here, so lookups match what registration wrote.
QString GuidText(const TGUID& g) { return g.toString(QUuid::WithBraces).toUpper(); }
// Gives a backslash-joined section name such as CLSID\{…}, one section per class.
QString ClassSection(const TGUID& clsid) { return QStringLiteral("CLSID\\") + GuidText(clsid); }

const QString DefaultValue = QStringLiteral("Default");
const QString InprocServerValue = QStringLiteral("InprocServer32");
const QString ThreadingModelValue = QStringLiteral("ThreadingModel");
const QString ProgIDValue = QStringLiteral("ProgID");
const QString TypeLibValue = QStringLiteral("TypeLib");
const QString ClsidValue = QStringLiteral("CLSID");

// Modules stay loaded for the life of the process, as packages do.
std::mutex ModulesLock;
// Keyed by absolute path, so one module reached through different relative paths shares a single
// handle. Handles are never closed.
std::map<QString, void*> LoadedModules;

// Returns S_OK with handle set, or a CO_E_* code with the thread's error record filled. The checks
// run in this order: existence, file type, cache, module check, dlopen.
HRESULT LoadModule(const QString& file, void*& handle) {
    const QFileInfo fi(file);
    if (!fi.exists()) {
        SetErrorInfo(QStringLiteral("CoCreateInstance"), QStringLiteral("Module not found: ") + file);
        return CO_E_DLLNOTFOUND;
    }
    // The absolute path is both the cache key and the name given to dlopen.
    const QString path = fi.absoluteFilePath();
    // A pipe or device in the module's place would hold the loader forever.
    try {
        RefuseNonRegularFile(path);
    } catch (const EFileReadError& e) {
        SetErrorInfo(QStringLiteral("CoCreateInstance"), QStringLiteral("Can't load module %1: %2").arg(file, e.Reason()));
        return CO_E_ERRORINDLL;
    }
    // The lock is held across the module check and dlopen, so two threads loading the same module
    // cannot both open it or both insert it.
    std::lock_guard lock(ModulesLock);
    auto it = LoadedModules.find(path);
    if (it != LoadedModules.end()) {
        handle = it->second;
        return S_OK;
    }
    try {
        CheckModuleFile(path);
    } catch (const Exception& e) {
        SetErrorInfo(QStringLiteral("CoCreateInstance"), e.Message());
        return CO_E_ERRORINDLL;
    }
    // RTLD_NOW makes unresolved symbols fail here rather than at a first call. RTLD_LOCAL keeps
    // the module's symbols from resolving other modules' references.
    handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror can return null, in which case the reason is left empty.
        const char* err = dlerror();
        SetErrorInfo(QStringLiteral("CoCreateInstance"),
                     QStringLiteral("Can't load module %1: %2").arg(file, QString::fromLocal8Bit(err ? err : "")));
        return CO_E_ERRORINDLL;
    }
    LoadedModules.emplace(path, handle);
    return S_OK;
}

// F must be a function-pointer type. The module is loaded (or taken from the cache) first; a
// missing export is recorded with the export's name as the error source.
template <class F>
HRESULT ModuleExport(const QString& file, const char* name, F& fn) {
    void* handle = nullptr;
    if (const HRESULT hr = LoadModule(file, handle); Failed(hr)) return hr;
    fn = reinterpret_cast<F>(dlsym(handle, name));
    if (!fn) {
        SetErrorInfo(QString::fromLatin1(name), QStringLiteral("%1 does not export %2").arg(file, QString::fromLatin1(name)));
        return CO_E_ERRORINDLL;
    }
    return S_OK;
}
}  // namespace

// Codes not listed fall to the default and are shown as eight hex digits, with the whole text
// upper-cased. For example, 0x8007000E reads "ERROR 0X8007000E".
QString ComErrorText(HRESULT hr) {
    switch (hr) {
        case S_OK: return QStringLiteral("The operation completed successfully");
        case S_FALSE: return QStringLiteral("The operation completed with a false result");
        case E_NOTIMPL: return QStringLiteral("Not implemented");
        case E_NOINTERFACE: return QStringLiteral("Interface not supported");
        case E_POINTER: return QStringLiteral("Invalid pointer");
        case E_FAIL: return QStringLiteral("Unspecified error");
        case E_UNEXPECTED: return QStringLiteral("Catastrophic failure");
        case CLASS_E_NOAGGREGATION: return QStringLiteral("Class does not support aggregation");
        case CLASS_E_CLASSNOTAVAILABLE: return QStringLiteral("ClassFactory cannot supply requested class");
        case REGDB_E_CLASSNOTREG: return QStringLiteral("Class not registered");
        case CO_E_NOTINITIALIZED: return QStringLiteral("CoInitialize has not been called");
        case CO_E_DLLNOTFOUND: return QStringLiteral("DLL for class not found");
        case CO_E_ERRORINDLL: return QStringLiteral("Error in the DLL");
        case SELFREG_E_CLASS: return QStringLiteral("Error registering the classes");
        // The cast to quint32 keeps a negative HRESULT from printing with a minus sign.
        default: return QStringLiteral("Error 0x%1").arg(quint32(hr), 8, 16, QLatin1Char('0')).toUpper();
    }
}

void SetErrorInfo(const QString& source, const QString& description) {
    ThreadErrorInfo = {true, source, description};
}

void ClearErrorInfo() { ThreadErrorInfo = {}; }

// Reading consumes the record: a second call returns false until something sets it again.
bool GetErrorInfo(QString& source, QString& description) {
    if (!ThreadErrorInfo.Set) return false;
    source = ThreadErrorInfo.Source;
    description = ThreadErrorInfo.Description;
    ClearErrorInfo();
    return true;
}

// A recorded source and description win over the generic text for the code. Without a record, the
// exception carries only ComErrorText.
void OleCheck(HRESULT hr) {
    if (Succeeded(hr)) return;
    QString source, description;
    if (GetErrorInfo(source, description)) throw EOleException(description, hr, source);
    throw EOleSysError(ComErrorText(hr), hr);
}

// A null e stands for an exception that is not a std::exception. An EOleSysError carrying a
// failure code passes that code through; every other case becomes E_UNEXPECTED, with the message
// recorded either way.
HRESULT HandleSafeCallException(const QString& source, const std::exception* e) {
    if (!e) {
        SetErrorInfo(source, QStringLiteral("Unknown exception"));
        return E_UNEXPECTED;
    }
    SetErrorInfo(source, ExceptionMessage(*e));
    if (auto* sys = dynamic_cast<const EOleSysError*>(e); sys && Failed(sys->ErrorCode())) return sys->ErrorCode();
    return E_UNEXPECTED;
}

// The post-increment returns S_OK only on the step from 0 to 1; nested calls get S_FALSE.
HRESULT CoInitialize() { return ThreadInitCount++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
    // Extra calls are ignored, so the count never goes below zero.
    if (ThreadInitCount > 0) --ThreadInitCount;
}

HRESULT CoGetClassObject(const TGUID& clsid, const TGUID& iid, void** obj) {
    if (!obj) return E_POINTER;
    *obj = nullptr;
    // Cleared first, so a stale description from an earlier call cannot be attached to this call's
    // failure.
    ClearErrorInfo();
    if (ThreadInitCount == 0) return CO_E_NOTINITIALIZED;
    const QString module = ComClassModule(clsid);
    // An empty module file means no registration, because ComClassRegistration returns an empty
    // record when InprocServer32 is missing.
    if (module.isEmpty()) return REGDB_E_CLASSNOTREG;
    TDllGetClassObject getClassObject = nullptr;
    if (const HRESULT hr = ModuleExport(module, "DllGetClassObject", getClassObject); Failed(hr)) return hr;
    return getClassObject(clsid, iid, obj);
}

HRESULT CoCreateInstance(const TGUID& clsid, IUnknown* outer, const TGUID& iid, void** obj) {
    if (!obj) return E_POINTER;
    *obj = nullptr;
    TComPtr<IClassFactory> factory;
    // Goes through the class's factory. Failures from lookup or loading are returned unchanged,
    // leaving *obj null.
    if (const HRESULT hr = CoGetClassObject(clsid, IClassFactory::IID, factory.Receive()); Failed(hr)) return hr;
    return factory->CreateInstance(outer, iid, obj);
}

// The section is erased first, so values of an earlier registration that the new one leaves out
// (an old ProgID or TypeLib) do not linger. The ProgID section maps the name back to the CLSID,
// and all writes are made inside one Update.
void RegisterComClass(const TComClassRegistration& reg) {
    TRegIniFile ini(ComClassesKey);
    const QString section = ClassSection(reg.ClassID);
    ini.Update([&] {
        ini.EraseSection(section);
        ini.WriteString(section, DefaultValue, reg.Description);
        ini.WriteString(section, InprocServerValue, reg.ModuleFile);
        ini.WriteString(section, ThreadingModelValue, reg.ThreadingModel);
        if (!reg.ProgID.isEmpty()) ini.WriteString(section, ProgIDValue, reg.ProgID);
        if (!reg.TypeLib.isNull()) ini.WriteString(section, TypeLibValue, GuidText(reg.TypeLib));
        if (!reg.ProgID.isEmpty()) {
            ini.EraseSection(reg.ProgID);
            ini.WriteString(reg.ProgID, DefaultValue, reg.Description);
            ini.WriteString(reg.ProgID, ClsidValue, GuidText(reg.ClassID));
        }
    });
}

void UnregisterComClass(const TGUID& clsid, const QString& progID) {
    TRegIniFile ini(ComClassesKey);
    // Leaves the store untouched when neither the class section nor the ProgID section exists.
    if (!ini.SectionExists(ClassSection(clsid)) && (progID.isEmpty() || !ini.SectionExists(progID))) return;
    ini.Update([&] {
        ini.EraseSection(ClassSection(clsid));
        if (!progID.isEmpty()) ini.EraseSection(progID);
    });
}

// A registration counts only when InprocServer32 has text; otherwise a default record comes back.
// An absent TypeLib text parses to a null QUuid.
TComClassRegistration ComClassRegistration(const TGUID& clsid) {
    const TRegIniFile ini(ComClassesKey);
    const QString section = ClassSection(clsid);
    TComClassRegistration r;
    r.ModuleFile = ini.ReadString(section, InprocServerValue);
    if (r.ModuleFile.isEmpty()) return {};
    r.ClassID = clsid;
    r.Description = ini.ReadString(section, DefaultValue);
    r.ThreadingModel = ini.ReadString(section, ThreadingModelValue);
    r.ProgID = ini.ReadString(section, ProgIDValue);
    r.TypeLib = QUuid::fromString(ini.ReadString(section, TypeLibValue));
    return r;
}

QString ComClassModule(const TGUID& clsid) { return ComClassRegistration(clsid).ModuleFile; }

// Loads the module and lets its own DllRegisterServer write the registrations. The error record is
// cleared first, so only this call's failure can be reported.
HRESULT RegisterComServer(const QString& moduleFile) {
    ClearErrorInfo();
    TDllRegisterServer fn = nullptr;
    if (const HRESULT hr = ModuleExport(moduleFile, "DllRegisterServer", fn); Failed(hr)) return hr;
    return fn();
}

HRESULT UnregisterComServer(const QString& moduleFile) {
    ClearErrorInfo();
    TDllUnregisterServer fn = nullptr;
    if (const HRESULT hr = ModuleExport(moduleFile, "DllUnregisterServer", fn); Failed(hr)) return hr;
    return fn();
}

// dladdr finds the loaded object containing the address. The result is empty when the address lies
// in no loaded object or the object has no file name.
QString ModuleFileOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

// ---- TComObjectFactory ------------------------------------------------------

TComObjectFactory::TComObjectFactory(TComServer& server, TGUID classID, QString className, QString description,
                                     QString threadingModel, TCreator creator)
    : FServer(server),
      FClassID(classID),
      FClassName(std::move(className)),
      FDescription(std::move(description)),
      FThreadingModel(std::move(threadingModel)),
      FCreator(std::move(creator)) {
    // The server keeps only a raw pointer, so the factory must stay alive as long as the server
    // may use it.
    FServer.Add(*this);
}

HRESULT TComObjectFactory::QueryInterface(const TGUID& iid, void** obj) {
    if (!obj) return E_POINTER;
    // Only IUnknown and IClassFactory are answered, both with the same IClassFactory pointer.
    if (iid == IUnknown::IID || iid == IClassFactory::IID) {
        *obj = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

// The factory lives as long as its module; references to it are not counted.
uint32_t TComObjectFactory::AddRef() { return 2; }
// The constant counts mean Release never frees the factory.
uint32_t TComObjectFactory::Release() { return 1; }

HRESULT TComObjectFactory::CreateInstance(IUnknown* outer, const TGUID& iid, void** obj) {
    if (!obj) return E_POINTER;
    *obj = nullptr;
    // Aggregation is refused before the creator runs, so no object is made.
    if (outer) return CLASS_E_NOAGGREGATION;
    IUnknown* created = nullptr;
    // SafeCall turns an exception from the creator into an HRESULT, with the class name as the
    // error source.
    const HRESULT hr = SafeCall(FClassName, [&] { created = FCreator(); });
    if (Failed(hr)) return hr;
    const TComPtr<IUnknown> object = TComPtr<IUnknown>::Attach(created);
    // The caller receives whatever interface QueryInterface gives. When it fails, *obj stays null.
    return object->QueryInterface(iid, obj);
}

HRESULT TComObjectFactory::LockServer(bool lock) {
    FServer.Lock(lock);
    return S_OK;
}

// ---- TComServer -------------------------------------------------------------

TComServer::TComServer(QString serverName, TGUID typeLib, const void* moduleAddress)
    : FServerName(std::move(serverName)), FTypeLib(typeLib), FModuleAddress(moduleAddress) {}

// Factories are searched in the order they were added, so GetClassObject answers a duplicated
// class ID with the first one added.
void TComServer::Add(TComObjectFactory& factory) { FFactories.push_back(&factory); }

// Derived from an address inside the module, so it names the file the module was actually loaded
// from.
QString TComServer::ModuleFile() const { return ModuleFileOf(FModuleAddress); }

HRESULT TComServer::GetClassObject(const TGUID& clsid, const TGUID& iid, void** obj) {
    if (!obj) return E_POINTER;
    *obj = nullptr;
    for (TComObjectFactory* f : FFactories)
        if (f->ClassID() == clsid) return f->QueryInterface(iid, obj);
    return CLASS_E_CLASSNOTAVAILABLE;
}

// S_OK only when no objects are alive and LockServer holds no locks.
HRESULT TComServer::CanUnloadNow() const { return FObjects == 0 && FLocks == 0 ? S_OK : S_FALSE; }

// Writes one registration per factory, all pointing at this module's file and the server's type
// library. The ProgID is the server name, a dot, and the class name. An unknown module file fails
// the whole call with SELFREG_E_CLASS.
HRESULT TComServer::RegisterServer() {
    return SafeCall(FServerName + QStringLiteral(".DllRegisterServer"), [&] {
        const QString file = ModuleFile();
        if (file.isEmpty()) throw EOleSysError(QStringLiteral("The module's file is unknown"), SELFREG_E_CLASS);
        for (const TComObjectFactory* f : FFactories)
            RegisterComClass({f->ClassID(), FServerName + '.' + f->ClassName(), f->Description(), f->ThreadingModel(),
                              file, FTypeLib});
    });
}

HRESULT TComServer::UnregisterServer() {
    return SafeCall(FServerName + QStringLiteral(".DllUnregisterServer"), [&] {
        // Builds the same ProgIDs as RegisterServer, so it erases exactly the sections that
        // registration wrote.
        for (const TComObjectFactory* f : FFactories) UnregisterComClass(f->ClassID(), FServerName + '.' + f->ClassName());
    });
}
