// The workstation's start as a new user meets it with a desktop or a module
// that is not what it should be: the program itself runs as a child process
// in a home of its own, its debug output read as it goes, and it is ended
// with a stop signal as a session's end or a service manager ends it.
#include "AcqSimTripping.h"
#include "ComServer.h"
#include "DataAccess.h"
#include "DesktopFiles.h"
#include "Mapex_TLB.h"
#include "TestSupport.h"
#include "WellDatabaseHolder.h"
#include "WellDatabase.h"
#include "WorkstationHome.h"
#include "fm_WelvistaMain.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/stat.h>

namespace {
QByteArray FileBytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteBytes(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool IsPipe(const QString& file) {
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// The program of the build, started with its debug output on.
class TWorkstationRun {
public:
    explicit TWorkstationRun(const QStringList& switches = {QStringLiteral("-DEBUG")}) {
        FProcess.start(BinDir() + QStringLiteral("/Welvista2"), switches);
        FStarted = FProcess.waitForStarted(60000);
    }
    ~TWorkstationRun() {
        if (FProcess.state() == QProcess::NotRunning) return;
        FProcess.kill();
        FProcess.waitForFinished();
    }
    TWorkstationRun(const TWorkstationRun&) = delete;
    TWorkstationRun& operator=(const TWorkstationRun&) = delete;

    // Waits until the debug output holds text (UTF-8); false when the
    // program ended or the generous limit passed first.
    bool WaitFor(const QString& text) { return FStarted && ReadUntil(FProcess, QProcess::StandardError, text.toUtf8(), Err); }
    // Waits until the debug output holds text after earlier (which it holds).
    bool WaitForAfter(const QString& earlier, const QString& text) {
        const qsizetype from = Err.indexOf(earlier.toUtf8());
        if (!FStarted || from < 0) return false;
        QDeadlineTimer limit(120000);
        FProcess.setReadChannel(QProcess::StandardError);
        while (Err.indexOf(text.toUtf8(), from) < 0) {
            if (limit.hasExpired() || FProcess.state() != QProcess::Running) return false;
            if (FProcess.waitForReadyRead(1000)) Err += FProcess.readAll();
        }
        return true;
    }
    // Sends the stop signal; true when the program then ended by itself.
    bool Stop() {
        if (!FStarted || ::kill(pid_t(FProcess.processId()), SIGTERM) != 0) return false;
        const bool ended = FProcess.waitForFinished(120000);
        Err += FProcess.readAllStandardError();
        return ended;
    }
    // Waits until the debug output holds text count times after earlier.
    bool WaitForTimesAfter(const QString& earlier, const QString& text, int count) {
        const qsizetype from = Err.indexOf(earlier.toUtf8());
        if (!FStarted || from < 0) return false;
        QDeadlineTimer limit(120000);
        FProcess.setReadChannel(QProcess::StandardError);
        while (Err.mid(from).count(text.toUtf8()) < count) {
            if (limit.hasExpired() || FProcess.state() != QProcess::Running) return false;
            if (FProcess.waitForReadyRead(1000)) Err += FProcess.readAll();
        }
        return true;
    }
    // Sends the stop signal and waits up to ms for the end; how long it took
    // (ms), or -1 when the program still runs.
    qint64 StopWithin(int ms) {
        if (!FStarted) return -1;
        QElapsedTimer took;
        took.start();
        if (::kill(pid_t(FProcess.processId()), SIGTERM) != 0) return -1;
        const bool ended = FProcess.waitForFinished(ms);
        Err += FProcess.readAllStandardError();
        return ended ? took.elapsed() : -1;
    }
    int ExitCode() const { return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1; }
    std::string Said() const { return Err.toStdString(); }

    QByteArray Err;

private:
    QProcess FProcess;
    bool FStarted = false;
};

QString DefaultDesktopFile() { return DesktopsFolder() + DefaultDesktopName + DesktopExt; }

QByteArray BundledDesktop() { return FileBytes(SourceDir() + QStringLiteral("/config/desktops/default.sd2")); }
}  // namespace

TEST(WorkstationStart, DesktopWithADamagedHeaderKeepsItsForms) {
    const QByteArray bundled = BundledDesktop();
    ASSERT_TRUE(bundled.startsWith("[Desktop]\r\nCount=2\r\n")) << bundled.left(40).constData();
    struct TCase {
        const char* What;
        QByteArray From, To;
        const char* Told;  // what the message says of the header
    };
    const TCase cases[] = {
        {"one damaged byte in the [Desktop] line", "[Desktop]", "[Desk\xF4op]", "заголовок [Desktop] не найден"},
        {"a count that is not a number", "Count=2", "Count=two", "Count=two не число"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TTempXdgHome home;
        const QString desktop = DefaultDesktopFile();
        const QByteArray damaged = QByteArray(bundled).replace(c.From, c.To);
        ASSERT_TRUE(WriteBytes(desktop, damaged));

        TWorkstationRun run;
        // Told as the start shows the forms, with the copy kept.
        ASSERT_TRUE(run.WaitFor(QStringLiteral("Исходный файл сохранён как"))) << run.Said();
        const QString told = QString::fromUtf8(run.Err);
        EXPECT_TRUE(told.contains(QStringLiteral("Набор форм %1 прочитан не полностью").arg(desktop))) << run.Said();
        EXPECT_TRUE(told.contains(QString::fromUtf8(c.Told))) << run.Said();
        EXPECT_TRUE(told.contains(QStringLiteral("прочитаны все формы, что есть в файле (2)"))) << run.Said();
        ASSERT_TRUE(run.Stop()) << run.Said();
        EXPECT_EQ(run.ExitCode(), 0) << run.Said();

        EXPECT_EQ(FileBytes(desktop + QStringLiteral(".bak")), damaged) << "the file as it was stays aside";
        // Saved at the end with the forms it was read with.
        const TDesktopContent saved = ReadDesktopFile(desktop);
        EXPECT_TRUE(saved.Problems.isEmpty()) << saved.Problems.join('\n').toStdString();
        ASSERT_EQ(saved.Forms.size(), 2);
        const QByteArray text = FileBytes(desktop);
        EXPECT_TRUE(text.contains("object TfmDigitalView")) << text.left(400).constData();
        EXPECT_TRUE(text.contains("object TfmRealtimeChart")) << text.left(400).constData();
    }
}

TEST(WorkstationStart, FifoInPlaceOfTheDesktopIsRefused) {
    {
        SCOPED_TRACE("the default desktop");
        TTempXdgHome home;
        const QString desktop = DefaultDesktopFile();
        ASSERT_EQ(::mkfifo(QFile::encodeName(desktop).constData(), 0600), 0);
        TWorkstationRun run;
        // The start goes on past the desktop and says what is in its place.
        ASSERT_TRUE(run.WaitFor(QStringLiteral("под этим именем не файл, а именованный канал"))) << run.Said();
        EXPECT_TRUE(QString::fromUtf8(run.Err).contains(QStringLiteral("Не удалось прочитать файл %1").arg(desktop)))
            << run.Said();
        ASSERT_TRUE(run.Stop()) << run.Said();
        EXPECT_EQ(run.ExitCode(), 0) << run.Said();
        EXPECT_TRUE(IsPipe(desktop)) << "nothing is saved over what is not a file";
        EXPECT_FALSE(QFileInfo::exists(desktop + QStringLiteral(".bak")));
    }
    {
        SCOPED_TRACE("the parameter catalogue's module in Classes.ini");
        TTempXdgHome home;
        ASSERT_TRUE(WriteBytes(DefaultDesktopFile(), BundledDesktop()));
        const QString module = home.DataHome() + QStringLiteral("/Mapex.so");
        ASSERT_EQ(::mkfifo(QFile::encodeName(module).constData(), 0600), 0);
        TComClassRegistration reg;
        reg.ClassID = CLASS_SensMap;
        reg.ModuleFile = module;
        reg.Description = QStringLiteral("SensMap");
        reg.ThreadingModel = QStringLiteral("Apartment");
        RegisterComClass(reg);
        TWorkstationRun run;
        // Refused with the file named and what to do; the user's registration stays.
        ASSERT_TRUE(run.WaitFor(QStringLiteral("wkregsvr"))) << run.Said();
        const QString told = QString::fromUtf8(run.Err);
        EXPECT_TRUE(told.contains(module)) << run.Said();
        EXPECT_TRUE(told.contains(QStringLiteral("именованный канал"))) << run.Said();
        ASSERT_TRUE(run.Stop()) << run.Said();
        EXPECT_NE(run.ExitCode(), -1) << "ended by itself, not by the signal";
        EXPECT_EQ(ComClassModule(CLASS_SensMap), module);
        EXPECT_EQ(FileBytes(DefaultDesktopFile()), BundledDesktop()) << "a start that failed saves no desktop";
    }
}

TEST(WorkstationStart, StopDuringAStartMessageEnds) {
    TTempXdgHome home;
    // A desktop one of whose forms cannot be read: the start shows a warning
    // and waits for its OK.
    const QString desktop = DefaultDesktopFile();
    const QByteArray damaged = QByteArray(BundledDesktop()).replace("object TfmDigitalView", "object TfmNoSuchView");
    ASSERT_TRUE(WriteBytes(desktop, damaged));
    TWorkstationRun run;
    // The warning's own words, written as it opens.
    ASSERT_TRUE(run.WaitFor(QStringLiteral("Исходный файл сохранён как"))) << run.Said();
    ASSERT_TRUE(QString::fromUtf8(run.Err).contains(QStringLiteral("Message: Набор форм %1 прочитан не полностью").arg(desktop)))
        << run.Said();
    EXPECT_TRUE(run.Err.contains("TfmNoSuchView")) << run.Said();
    // Nobody answers: the stop closes the warning, and the program ends as
    // closing its window ends it.
    ASSERT_TRUE(run.Stop()) << "still running after SIGTERM:\n" << run.Said();
    EXPECT_EQ(run.ExitCode(), 0) << run.Said();
    EXPECT_TRUE(run.Err.contains("Welvista: stop signal, closing")) << run.Said();
    EXPECT_EQ(FileBytes(desktop + QStringLiteral(".bak")), damaged);
    // The form that was read is saved at the end.
    const QByteArray text = FileBytes(desktop);
    EXPECT_TRUE(text.contains("object TfmRealtimeChart")) << text.left(400).constData();
}

TEST(WorkstationStart, StopDuringALongDesktopLoadKeepsTheDesktop) {
    TTempXdgHome home;
    // A thousand copies of the bundled desktop's digital view: a load that
    // takes a while, with its progress shown.
    const QByteArray bundled = BundledDesktop();
    const qsizetype from = bundled.indexOf("[0]\r\n") + 5, to = bundled.indexOf("[1]\r\n");
    ASSERT_TRUE(from > 5 && to > from);
    const QByteArray form = bundled.mid(from, to - from);
    const int count = 1000;
    QByteArray desktop = "[Desktop]\r\nCount=" + QByteArray::number(count) + "\r\nActivePage=0\r\n";
    for (int k = 0; k < count; ++k) desktop += "[" + QByteArray::number(k) + "]\r\n" + form;
    const QString file = DefaultDesktopFile();
    ASSERT_TRUE(WriteBytes(file, desktop));

    TWorkstationRun run;
    ASSERT_TRUE(run.WaitFor(QStringLiteral("Welvista: load desktops"))) << run.Said();
    ASSERT_TRUE(run.Stop()) << "still loading after SIGTERM:\n" << run.Said();
    EXPECT_EQ(run.ExitCode(), 0) << run.Said();
    const QString said = QString::fromUtf8(run.Err);
    EXPECT_TRUE(said.contains(QStringLiteral("чтение остановлено: прочитано форм "))) << run.Said();
    // Nothing of the cut-short load is saved over the desktop.
    EXPECT_TRUE(said.contains(QStringLiteral("%1 not saved, its reading was stopped").arg(file))) << run.Said();
    EXPECT_EQ(FileBytes(file), desktop);
}

TEST(WorkstationStart, StartUpWarningDoesNotHoldUpTheServices) {
    // A rig's workstation restarted unattended, its settings file with a
    // line someone typed by hand; the simulator on loopback is its server.
    WorkstationHome home;
    ASSERT_TRUE(home.Ready);
    const QString settings = TRegIniFile(WelvistaRegistryKey).FileName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).absolutePath()));
    ASSERT_TRUE(WriteBytes(settings, "stray line\n[MainForm]\nMDI=false\n"));

    TWorkstationRun run({QStringLiteral("-DEBUG"), QStringLiteral("-VERBOSE")});
    const QString warning = QStringLiteral("Message: В файлах настроек есть строки, которые не удалось прочитать");
    ASSERT_TRUE(run.WaitFor(warning)) << run.Said();
    EXPECT_TRUE(QString::fromUtf8(run.Err).contains(QStringLiteral("Файл настроек %1, строка 1: «stray line»").arg(settings)))
        << run.Said();
    // Nobody answers the warning: the records come in meanwhile.
    ASSERT_TRUE(run.WaitForAfter(warning, QStringLiteral("records taken"))) << run.Said();
    ASSERT_TRUE(run.Stop()) << run.Said();
    EXPECT_EQ(run.ExitCode(), 0) << run.Said();
}

// A rig's workstation whose run has been open for a month: 86,400 statistics
// rows of the current run before the trip the simulator serves. Stopped while
// it keeps the statistics, it ends within seconds, the running row written.
TEST(WorkstationStart, StopWithinSecondsWithAMonthOfRows) {
    constexpr int Rows = 86400;
    WorkstationHome home;
    ASSERT_TRUE(home.Ready);
    TAcqSimTripping trip;
    trip.Lengths = {9.5, 9.75, 9.25, 9.5, 9.5, 9.75};
    home.Sim.SetValueSource(trip.ValueSource());
    // The rig's records come ten times as fast as the clock runs.
    const TDateTime simStart = home.Sim.Time();
    home.Sim.SetClock([simStart, clock = std::make_shared<QElapsedTimer>()] {
        if (!clock->isValid()) clock->start();
        return simStart + double(clock->elapsed()) / 100.0 / 86400.0;
    });
    const QString file = EmbeddedWellDatabasePath();
    EnsureEmbeddedWellDatabase(file);
    {
        TDataConnection db = TDataConnection::OpenFirebird(file, WellDatabaseUser, WellDatabasePassword());
        db.Transaction();
        db.Exec(QStringLiteral("insert into WELLS values (1)"));
        db.Exec(QStringLiteral("insert into RUNS (WELLID, RUNNO, CLOSED, KELLYLENGTH) values (1, 1, 0, 12)"));
        db.Exec(QStringLiteral("insert into REF_BHAITEMS values (33554432, 'ТБПК-127', '', 9.5, 30, 108, 127, NULL)"));
        for (size_t i = 0; i < trip.Lengths.size(); ++i)
            db.Exec(QStringLiteral("insert into BOTTOMHOLEASSEMBLY values (1, 1, %1, 33554432, 0, %1, 0, %2, "
                                   "'ТБПК-127', '')")
                        .arg(i + 1)
                        .arg(trip.Lengths[i]));
        // Thirty seconds apart, the month before the trip.
        db.Exec(QStringLiteral("execute block (N integer = ?, T0 timestamp = ?) as\n"
                               "declare i integer = 0;\n"
                               "begin\n"
                               "  while (i < N) do begin\n"
                               "    insert into TUBINGSTAT (WELLID, STARTTIME, RUNNO, ITEMNO, SUBITEMNO, ISBHA, "
                               "ITEMMODEL, SUMWEIGHT, COMMONTIME)\n"
                               "      values (1, dateadd(-(:N - :i) * 30 second to :T0), 1, mod(:i, 300) + 1, 0, 0, "
                               "'ТБПК-127', 300, 0.01);\n"
                               "    i = i + 1;\n"
                               "  end\n"
                               "end"),
                {Rows, DateTimeToQDateTime(kStart - 1.0 / 24)});
        db.Commit();
    }

    // The desktop as the rig keeps it: the bundled forms and, shown, a form
    // with the statistics frame under its grid. Its file dates from the day
    // before, so that a save at the stop shows.
    const QByteArray bundled = BundledDesktop();
    const qsizetype first = bundled.indexOf("[0]\r\n") + 5, second = bundled.indexOf("[1]\r\n");
    ASSERT_TRUE(first > 5 && second > first);
    QByteArray statForm = bundled.mid(first, second - first);
    const QByteArray gridFills = "    Height = 500\r\n    Align = alClient\r\n";
    ASSERT_EQ(statForm.count(gridFills), 1);
    statForm.replace(gridFills, "    Height = 150\r\n    Align = alTop\r\n");
    ASSERT_TRUE(statForm.endsWith("\r\nend\r\n"));
    statForm.chop(5);
    statForm += "  object Stat: TfrTubingStat\r\n    Top = 150\r\n    Width = 800\r\n    Height = 254\r\n"
                "    Align = alClient\r\n  end\r\nend\r\n";
    QByteArray desktop = QByteArray(bundled).replace("Count=2\r\nActivePage=0\r\n", "Count=3\r\nActivePage=2\r\n");
    desktop += "[2]\r\n" + statForm;
    ASSERT_TRUE(WriteBytes(home.Desktop, desktop));
    const QDateTime dayBefore = QDateTime::currentDateTime().addDays(-1);
    {
        QFile f(home.Desktop);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(dayBefore, QFileDevice::FileModificationTime));
    }

    TWorkstationRun run({QStringLiteral("-DEBUG"), QStringLiteral("-VERBOSE")});
    const QString kept = QStringLiteral("the statistics of well 1 are kept here");
    ASSERT_TRUE(run.WaitFor(kept)) << run.Said();
    // Records come in for a while: rows of the trip are written meanwhile.
    ASSERT_TRUE(run.WaitForTimesAfter(kept, QStringLiteral("records taken"), 30)) << run.Said();
    const QDateTime stopped = QDateTime::currentDateTime();
    const qint64 took = run.StopWithin(5000);
    ASSERT_GE(took, 0) << "still running 5 s after SIGTERM:\n" << run.Said();
    EXPECT_EQ(run.ExitCode(), 0) << run.Said();

    // The desktop was saved at the stop, with its forms and the frame.
    EXPECT_GE(QFileInfo(home.Desktop).lastModified(), stopped.addSecs(-1)) << run.Said();
    const TDesktopContent saved = ReadDesktopFile(home.Desktop);
    EXPECT_TRUE(saved.Problems.isEmpty()) << saved.Problems.join('\n').toStdString();
    ASSERT_EQ(saved.Forms.size(), 3) << FileBytes(home.Desktop).left(400).constData();
    EXPECT_TRUE(saved.Forms[0].join('\n').startsWith("object TfmDigitalView"));
    EXPECT_TRUE(saved.Forms[1].join('\n').startsWith("object TfmRealtimeChart"));
    EXPECT_TRUE(saved.Forms[2].join('\n').contains("inline Stat: TfrTubingStat")) << FileBytes(home.Desktop).constData();

    TDataConnection db = TDataConnection::OpenFirebird(file, WellDatabaseUser, WellDatabasePassword());
    QSqlQuery mark = db.Exec(QStringLiteral("select STATTIME, RELEASED from TUBINGSTATWRITER where WELLID = 1"));
    ASSERT_TRUE(mark.next()) << run.Said();
    EXPECT_EQ(mark.value(1).toInt(), 1) << "the writer let the statistics go at its close";
    const double statTime = mark.value(0).toDouble();
    QSqlQuery rows = db.Exec(QStringLiteral("select count(*), max(STARTTIME), sum(COMMONTIME) from TUBINGSTAT "
                                            "where WELLID = 1 and STARTTIME >= ?"),
                             {DateTimeToQDateTime(kStart - 1.0 / 24)});
    ASSERT_TRUE(rows.next());
    ASSERT_GT(rows.value(0).toInt(), 0) << "no row of the trip:\n" << run.Said();
    // The newest row holds its steps up to where the statistics went at the stop.
    EXPECT_GT(rows.value(2).toDouble(), 0.0);
    EXPECT_GE(statTime, QDateTimeToDateTime(rows.value(1).toDateTime()) - 1e-8);
}
