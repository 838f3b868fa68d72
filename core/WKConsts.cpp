/*
 * Holds the core's start-up globals (switches, program folder, local database and ini paths,
 * registry settings) in one function-local state that is filled once. Each public getter goes
 * through Consts(), which on first use runs InitWKConsts with the process's own arguments, unless
 * the host or a test already called InitWKConsts directly. During initialization, GetHomePath and
 * DebugLog read the state directly, so they never wait on the initialization that is still
 * running.
 */
#include "WKConsts.h"

#include "CmdLine.h"
#include "DebugOutput.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <atomic>
#include <memory>
#include <mutex>

namespace {
// Written only by InitWKConsts; the getters return its fields, some by reference.
struct TWKConstsState {
    TWKAppModes Modes;
    bool Debug = false;
    QString AppPath;
    bool MainApplication = false;
    QString LocalDatabasePath;
    QString SoundsPath;
    QString IniFileName;
    std::unique_ptr<TRegIniFile> RegIniFile;
};

TWKConstsState& State() {
    static TWKConstsState s;
    return s;
}

std::once_flag InitOnce;
// Set as InitWKConsts begins, so an explicit earlier call makes the call_once lambda do nothing
// and keeps the first values.
std::atomic<bool> Initialized{false};

const TWKConstsState& Consts() {
    std::call_once(InitOnce, [] {
        if (!Initialized) InitWKConsts(ProgramArguments(), ProgramFileName());
    });
    return State();
}

// Example: "/opt/wk" becomes "/opt/wk/", and "/opt/wk/" is returned unchanged.
QString WithDelimiter(const QString& path) { return path.endsWith('/') ? path : path + '/'; }
}  // namespace

TWKAppModes ParseWKAppModes(const QStringList& args) {
    static const struct {
        const char* Switch;
        TWKAppMode Mode;
    } table[] = {{"DISABLENET", amNoNetwork}, {"NOBOOST", amNoBoost}, {"DEBUG", amDebug},
                 {"DEVMODE", amDevMode},      {"SERVMODE", amServMode}};
    // Each switch found in the arguments adds its mode; for example, DEBUG together with NOBOOST
    // gives {amNoBoost, amDebug}.
    TWKAppModes modes;
    for (const auto& t : table)
        if (FindCmdLineSwitch(args, QString::fromLatin1(t.Switch))) modes.Include(t.Mode);
    return modes;
}

QString GetHomePath() {
    const QString local = UserTessalinePath();
    if (local.isEmpty()) {
        DebugLog(QStringLiteral("GetHomePath failed, using local path"));
        // While initializing, WKAppPath would re-enter the std::call_once that is still running,
        // so the AppPath already stored is used instead.
        return (Initialized ? State().AppPath : WKAppPath()) + QStringLiteral("LocalDB/");
    }
    return local;
}

QString ChooseLocalDatabasePath(const QString& homePath) {
    // The user's own file, also before it exists: the start makes it from the
    // bundled one, which the program only reads.
    const QString path = homePath + WKLocalDatabaseName;
    if (!QFileInfo::exists(path)) DebugLog(QStringLiteral("WK.mdb path not found: ") + path);
    DebugLog(QStringLiteral("WK.mdb path = ") + path);
    return path;
}

void InitWKConsts(const QStringList& args, const QString& programFile) {
    // Must come first: GetHomePath and DebugLog below use it to read State() rather than Consts().
    Initialized = true;
    TWKConstsState& s = State();
    s.Modes = ParseWKAppModes(args);
    s.Debug = s.Modes.Contains(amDebug);
    SetDebugSwitch(s.Debug);
    const QFileInfo program(programFile);
    // Set before GetHomePath, whose fallback path is built from it.
    s.AppPath = WithDelimiter(program.absolutePath());
    s.MainApplication = program.fileName().contains(QStringLiteral("Boremont"), Qt::CaseSensitive);
    const QString home = GetHomePath();
    s.LocalDatabasePath = ChooseLocalDatabasePath(home);
    DebugLog(QStringLiteral("LocalDatabasePath: ") + s.LocalDatabasePath);
    // Only a program whose file name contains "Boremont" creates the home folder; other programs
    // just use the path.
    if (s.MainApplication) QDir().mkpath(home);
    s.SoundsPath = s.AppPath + QStringLiteral("Sounds/");
    s.IniFileName = home + QStringLiteral("Boremont.ini");
    s.RegIniFile = std::make_unique<TRegIniFile>(WKRegistryKey);
}

TWKAppModes WKAppModes() { return Consts().Modes; }
bool DebugMode() { return Consts().Debug; }
const QString& WKAppPath() { return Consts().AppPath; }
bool WKMainApplication() { return Consts().MainApplication; }
const QString& WKLocalDatabasePath() { return Consts().LocalDatabasePath; }
QString WKBundledLocalDatabasePath() { return WKAppPath() + QStringLiteral("LocalDB/") + WKLocalDatabaseName; }
const QString& WKSoundsPath() { return Consts().SoundsPath; }
const QString& WKIniFileName() { return Consts().IniFileName; }
TRegIniFile& WKRegIniFile() { return *Consts().RegIniFile; }

void DebugLog(const QString& text) {
    // During initialization the switches are already parsed when the first line is written.
    if (Initialized ? State().Debug : DebugMode()) OutputDebugString(text);
}
