/*
 * Helpers for the test programs. TTempXdgHome points the XDG config and data variables at a
 * temporary folder, and TAsOrdinaryUser drops a root process to nobody's IDs; each puts back what
 * it changed in its destructor, so it must outlive the work that relies on it. ProcessEventsUntil
 * runs the event loop until a condition holds. BinDir finds the programs that RunProgram starts
 * and waits for. FontResolvesAsMeasured checks which face a font family gets.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QEventLoop>
#include <QProcess>

#include <algorithm>
#include <cstdlib>
#include <grp.h>
#include <unistd.h>

// Whether each variable was set is stored apart from its value, so the destructor can remove a
// variable that was absent instead of setting it to empty. The folders are made before the
// variables name them.
TTempXdgHome::TTempXdgHome() {
    FHadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    FHadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    FOldConfig = qgetenv("XDG_CONFIG_HOME");
    FOldData = qgetenv("XDG_DATA_HOME");
    QDir().mkpath(ConfigHome());
    QDir().mkpath(DataHome());
    qputenv("XDG_CONFIG_HOME", ConfigHome().toLocal8Bit());
    qputenv("XDG_DATA_HOME", DataHome().toLocal8Bit());
}

// A variable that was unset before the object existed is removed again, not left pointing at the
// deleted temporary folder.
TTempXdgHome::~TTempXdgHome() {
    if (FHadConfig) qputenv("XDG_CONFIG_HOME", FOldConfig); else qunsetenv("XDG_CONFIG_HOME");
    if (FHadData) qputenv("XDG_DATA_HOME", FOldData); else qunsetenv("XDG_DATA_HOME");
}

TAsOrdinaryUser::TAsOrdinaryUser() {
    // Not root: FSwitched stays false, so the destructor changes nothing either.
    if (::geteuid() != 0) return;
    // Root's groups would still grant a folder's group rights.
    FGroups.resize(size_t(std::max(0, ::getgroups(0, nullptr))));
    // The first getgroups call gives the count. If the second call fails the saved list is empty,
    // so a later restore sets no supplementary groups.
    if (::getgroups(int(FGroups.size()), FGroups.data()) < 0) FGroups.clear();
    constexpr id_t Nobody = 65534;
    // Order matters: the groups and the gid can only be changed while the effective uid is still
    // root, so the uid is dropped last. The && chain stops at the first failure.
    FSwitched = ::setgroups(0, nullptr) == 0 && ::setegid(Nobody) == 0 && ::seteuid(Nobody) == 0;
    // A partial switch (for example groups cleared but the uid unchanged) is undone, so the
    // process is either fully nobody or as it was.
    if (!FSwitched) {
        // Without the rights to switch the process stays root, as it was.
        ::seteuid(0);
        ::setegid(0);
        ::setgroups(FGroups.size(), FGroups.data());
    }
}

TAsOrdinaryUser::~TAsOrdinaryUser() {
    if (!FSwitched) return;
    // Root is regained first, because setting the gid and groups needs it. If the process cannot
    // get its identity back it aborts rather than let later tests run as nobody.
    if (::seteuid(0) != 0 || ::setegid(0) != 0 || ::setgroups(FGroups.size(), FGroups.data()) != 0) std::abort();
}

// pred is checked before every pass, so a condition that already holds returns at once without
// running events. With rounds 0 there is just the final check.
bool ProcessEventsUntil(const std::function<bool()>& pred, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        if (pred()) return true;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return pred();
}

QString SourceDir() { return QStringLiteral(WK_SOURCE_DIR); }
QString BinDir() {
    // The build puts test programs beside the programs they run; one built
    // into a folder of its own finds them in the build's bin folder beside it.
    const QDir own = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    // Example: a test at build/tests/t gives own = build/tests, which is not "bin" and has ../bin
    // beside it, so the result is build/bin. A test inside build/bin returns its own folder.
    if (own.dirName() != QLatin1String("bin") && own.exists(QStringLiteral("../bin")))
        return QDir::cleanPath(own.absoluteFilePath(QStringLiteral("../bin")));
    return own.absolutePath();
}

TProgramRun RunProgram(const QString& name, const QStringList& args, const QByteArray& input,
                       const std::function<void(qint64, QProcess&)>& onStarted) {
    TProgramRun run;
    QProcess p;
    p.start(BinDir() + '/' + name, args);
    // If the child does not start, Err carries Qt's error text and Finished stays false, so
    // Succeeded() is false.
    if (!p.waitForStarted(60000)) {
        run.Err = p.errorString().toUtf8();
        return run;
    }
    if (!input.isEmpty()) p.write(input);
    // Standard input is closed even when there is no input, so a child that reads to end of input
    // does not wait forever.
    p.closeWriteChannel();
    if (onStarted) onStarted(p.processId(), p);
    run.Finished = p.waitForFinished(300000);
    // After a timeout the child is killed and reaped, so its status and output can still be read;
    // Finished stays false.
    if (!run.Finished) {
        p.kill();
        p.waitForFinished();
    }
    run.NormalExit = p.exitStatus() == QProcess::NormalExit;
    run.ExitCode = p.exitCode();
    run.Out = p.readAllStandardOutput();
    run.Err = p.readAllStandardError();
    return run;
}

::testing::AssertionResult FontResolvesAsMeasured(const QString& family) {
    struct TAccepted {
        const char* Family;
        QStringList Faces;
        const char* Package;
    };
    static const TAccepted accepted[] = {
        {"Arial", {"Arial", "Liberation Sans", "Arimo"}, "fonts-liberation2"},
        {"Times New Roman", {"Times New Roman", "Liberation Serif", "Tinos"}, "fonts-liberation2"},
        {"Courier New", {"Courier New", "Liberation Mono", "Cousine"}, "fonts-liberation2"},
        {"Tahoma", {"DejaVu Sans"}, "fonts-dejavu-core"},
        {"DejaVu Sans", {"DejaVu Sans"}, "fonts-dejavu-core"},
    };
    // Families compare case-insensitively. Only the table entry for the family is consulted, and
    // it decides success or failure on its own.
    for (const TAccepted& a : accepted) {
        if (family.compare(QLatin1String(a.Family), Qt::CaseInsensitive) != 0) continue;
        const QString face = QFontInfo(QFont(family)).family();
        if (a.Faces.contains(face, Qt::CaseInsensitive)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "text measured in \"" << family.toStdString() << "\" needs a face its figures hold for ("
               << a.Faces.join(QStringLiteral(", ")).toStdString() << "), but fontconfig gave \""
               << face.toStdString() << "\"; install " << a.Package
               << " (scripts/install-deps does) and check `fc-match '" << family.toStdString() << "'`";
    }
    // A family with no table entry always fails; no face is queried for it.
    return ::testing::AssertionFailure() << "no accepted face is known for the family \"" << family.toStdString()
                                         << "\"";
}
