// The LAS plug-ins as the plug-in manager calls them: loaded from the build's
// Plugins folder, the folder of LAS files named by a temporary settings home.
#include "DataStructures.h"
#include "DebugOutput.h"
#include "Logsheaf10.h"
#include "PluginInterface.h"
#include "QtUIServices.h"
#include "RegIniFile.h"
#include "TestSupport.h"
#include "UIServices.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <future>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Plotmere;

namespace {

using TRows = std::vector<std::vector<double>>;

const QString SSkippedFilesText = QStringLiteral("Файлы LAS пропущены или прочитаны не полностью:");

// A folder of LAS files, the data source plug-in and scripted message boxes.
struct TLasFolder {
    TLasFolder() {
        TRegIniFile("Software\\Korva\\Plotmere").WriteString("LAS", "Folder", Dir.path());
        if (!Source.load()) throw std::runtime_error(Source.errorString().toStdString());
        GetParamList = reinterpret_cast<TGetParamListProc>(Source.resolve(EntryGetParamList));
        LoadProc = reinterpret_cast<TLoadProc>(Source.resolve(EntryLoad));
    }
    ~TLasFolder() { SetUIServices(PreviousUI); }

    QString Path(const QString& name) const { return Dir.filePath(name); }
    void Write(const QString& name, const QByteArray& bytes) const {
        QFile f(Path(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    // A depth log of the curves through the table; -9999 is empty.
    void WriteLas(const QString& name, const QStringList& curves, const TRows& rows) const {
        TLogsheaf t;
        t.SetFileName(Path(name));
        for (const QString& c : curves) t.LASFieldDefs()->Add(c, c == "DEPT" ? "M" : "API", c + " curve");
        t.CreateTable();
        t.Open();
        for (const auto& row : rows) {
            t.Append();
            for (size_t i = 0; i < row.size(); ++i) t.Fields(int(i))->SetAsFloat(row[i]);
            t.Post();
        }
        t.Close();
    }
    bool Load(const QStringList& ids, TDataBlockList& data) const {
        TDataSelection range;
        range.Group = "G";
        return LoadProc(range, &ids, data, false);
    }
    // The ID and path of every offered curve.
    QStringList Offered() const {
        QStringList list;
        for (const TParamDescr& d : GetParamList()) list << d.Path + " " + d.ID;
        return list;
    }

    TTempXdgHome Home;
    QTemporaryDir Dir;
    std::shared_ptr<TScriptedUIServices> UI = std::make_shared<TScriptedUIServices>();
    std::shared_ptr<IUIServices> PreviousUI = SetUIServices(UI);
    QLibrary Source{BinDir() + "/Plugins/LAS6.sds"};
    TGetParamListProc GetParamList = nullptr;
    TLoadProc LoadProc = nullptr;
};

std::vector<double> Column(const TDataBlock& b, const QString& id) {
    std::vector<double> v;
    const TDataSegment* s = b.GetDataSegment(id);
    if (!s) return v;
    for (int i = 0; i < s->GetCount(); ++i) v.push_back(s->GetAsDouble(i));
    return v;
}

std::vector<double> Range(double first, double step, int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(first + i * step);
    return v;
}

TRows Rows(const std::vector<double>& depth, const std::vector<double>& values) {
    TRows rows;
    for (size_t i = 0; i < depth.size(); ++i) rows.push_back({depth[i], values[i]});
    return rows;
}

TEST(LasPlugins, BadFileIsSkippedAndNamed) {
    TLasFolder f;
    // An empty folder offers nothing, loads nothing and says nothing.
    TDataBlockList none;
    EXPECT_TRUE(f.Offered().isEmpty());
    EXPECT_TRUE(f.Load({"good.las|GR"}, none));
    EXPECT_EQ(none.Count(), 0);
    EXPECT_TRUE(f.UI->Messages.isEmpty());

    f.WriteLas("good.las", {"DEPT", "GR"}, Rows(Range(10, 1, 5), Range(50, 1, 5)));
    QFile good(f.Path("good.las"));
    good.open(QIODevice::ReadOnly);
    const QByteArray goodBytes = good.readAll();
    f.Write("half.las", goodBytes.left(goodBytes.indexOf("~C")));
    f.Write("las30.las", "~Version\r\nVERS. 3.0 : CWLS LOG ASCII STANDARD - VERSION 3.0\r\n~Curve\r\nDEPT.M : d\r\n"
                         "~Log_Data | Log_Definition\r\n10\r\n");
    f.Write("noise.las", "\x13\x7f\n~C\nxx. :\n~A\n\xde\xad beef\n");
    EXPECT_EQ(f.Offered(), (QStringList{"good.las good.las|DEPT", "good.las good.las|GR"}));
    // The picker's list says once which files it passed over and why.
    ASSERT_EQ(f.UI->Messages.size(), 1);
    const QString listed = f.UI->Messages[0];
    EXPECT_TRUE(listed.contains("half.las: нет раздела данных ~A: файл обрезан или это не LAS")) << listed.toStdString();
    EXPECT_TRUE(listed.contains("las30.las: это LAS версии 3.0, а читаются версии 1.2 и 2.0")) << listed.toStdString();
    EXPECT_TRUE(listed.contains("noise.las: в разделе данных ~A нет ни одного числа: файл не похож на LAS")) << listed.toStdString();
    EXPECT_FALSE(listed.contains("good.las"));
    f.GetParamList();
    EXPECT_EQ(f.UI->Messages.size(), 1) << "an unchanged file is not reported again";

    // Loading takes the good file and names none of the bad ones, whose
    // curves were not asked for; asked for, a bad file's curve names it alone.
    TDataBlockList data;
    EXPECT_TRUE(f.Load({"good.las|GR"}, data));
    ASSERT_EQ(data.Count(), 1);
    EXPECT_EQ(Column(*data.GetBlock(0), "good.las|GR"), Range(50, 1, 5));
    EXPECT_EQ(f.UI->Messages.size(), 1);
    EXPECT_TRUE(f.Load({"good.las|GR", "half.las|GR"}, data));
    ASSERT_EQ(f.UI->Messages.size(), 2);
    EXPECT_EQ(f.UI->Messages[1], SSkippedFilesText + "\nhalf.las: нет раздела данных ~A: файл обрезан или это не LAS");

    // The good file half-copied over again: nothing to deliver, and the
    // answer False keeps what the document holds.
    f.Write("good.las", goodBytes.left(goodBytes.size() / 3));
    TDataBlockList after;
    EXPECT_FALSE(f.Load({"good.las|GR"}, after));
    EXPECT_EQ(after.Count(), 0);
    ASSERT_EQ(f.UI->Messages.size(), 3);
    EXPECT_TRUE(f.UI->Messages[2].contains("good.las: ") && !f.UI->Messages[2].contains("half.las"))
        << f.UI->Messages[2].toStdString();

    // A file read with damage delivers what reads right, and is named with
    // the lines passed over: a NUL-cut line widens no depth range.
    f.Write("cut.las", "~V\r\nVERS. 2.0 :\r\n~C\r\nDEPT.M : d\r\nGR.API : g\r\n~A\r\n100 1,5\r\n316" +
                           QByteArray(20, '\0') + "5 2\r\n102 2.25\r\n");
    TDataBlockList cut;
    EXPECT_TRUE(f.Load({"cut.las|GR"}, cut));
    ASSERT_EQ(cut.Count(), 1);
    EXPECT_EQ(Column(*cut.GetBlock(0), "cut.las|GR"), (std::vector<double>{1.5, 2.25}));
    EXPECT_EQ(std::make_pair(cut.GetBlock(0)->Start(), cut.GetBlock(0)->Stop()), std::make_pair(100.0, 102.0));
    ASSERT_EQ(f.UI->Messages.size(), 4);
    EXPECT_EQ(f.UI->Messages[3], SSkippedFilesText + "\ncut.las: прочитан с повреждениями: строка 7: десятичная запятая "
                                                     "(прочитана как точка); строка 8: байт NUL или другой управляющий "
                                                     "(строка пропущена)");
}

TEST(LasPlugins, CurvesComeFromTheChosenFile) {
    TLasFolder f;
    // Two wells with curves of one name over other depths and values.
    f.WriteLas("a.las", {"DEPT", "GR", "RHOB"}, {{100, 1, 2.1}, {101, 2, 2.2}, {102, 3, 2.3}});
    f.WriteLas("b.las", {"DEPT", "GR"}, {{500, 70}, {501, 80}});
    const TParamDescrArray params = f.GetParamList();
    EXPECT_EQ(f.Offered(), (QStringList{"a.las a.las|DEPT", "a.las a.las|GR", "a.las a.las|RHOB", "b.las b.las|DEPT",
                                        "b.las b.las|GR"}));
    ASSERT_EQ(params.size(), 5);
    EXPECT_EQ(params[4].ShortName, "GR");
    // The list reads no more than the heads of the files: a curve's range is
    // found when it loads.
    EXPECT_EQ(params[4].Min, params[4].Max);
    EXPECT_EQ(params[1].Min, params[1].Max);
    // Each curve has a colour of its own, the same for one name in every file.
    EXPECT_EQ(params[1].Color, params[4].Color);
    EXPECT_NE(params[1].Color, params[2].Color);
    EXPECT_NE(params[1].Color, clBlack);

    TDataBlockList data;
    EXPECT_TRUE(f.Load({"b.las|GR"}, data));
    ASSERT_EQ(data.Count(), 1);
    const TDataBlock& b = *data.GetBlock(0);
    EXPECT_EQ(b.BlockID(), "b.las");
    EXPECT_EQ(b.SourceID(), "LAS.Curves");
    EXPECT_EQ(b.Group(), "G");
    EXPECT_EQ(Column(b, MDSegmentID), (std::vector<double>{500, 501}));
    EXPECT_EQ(Column(b, "b.las|GR"), (std::vector<double>{70, 80}));
    EXPECT_EQ(std::make_pair(b.Start(), b.Stop()), std::make_pair(500.0, 501.0));

    // Curves of both files, each in its file's block.
    TDataBlockList both;
    EXPECT_TRUE(f.Load({"a.las|GR", "b.las|GR", "a.las|RHOB"}, both));
    ASSERT_EQ(both.Count(), 2);
    EXPECT_EQ(Column(*both.GetBlock(0), "a.las|GR"), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Column(*both.GetBlock(0), "a.las|RHOB"), (std::vector<double>{2.1, 2.2, 2.3}));
    EXPECT_EQ(both.GetBlock(0)->GetDataSegment("b.las|GR"), nullptr);
    EXPECT_EQ(Column(*both.GetBlock(1), "b.las|GR"), (std::vector<double>{70, 80}));

    // A name alone, as forms saved it before, is the first file's curve only.
    TDataBlockList legacy;
    EXPECT_TRUE(f.Load({"GR"}, legacy));
    ASSERT_EQ(legacy.Count(), 1);
    EXPECT_EQ(legacy.GetBlock(0)->BlockID(), "a.las");
    EXPECT_EQ(Column(*legacy.GetBlock(0), "GR"), (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(f.UI->Messages.isEmpty()) << f.UI->Messages.join('\n').toStdString();
}

TEST(LasPlugins, IndexCurveIsDelivered) {
    TLasFolder f;
    // Recorded bottom-up: the index falls, from STRT to STOP.
    f.Write("up.las", "~V\r\n VERS. 2.0 :\r\n~W\r\n STRT.M 102.5 :\r\n STOP.M 101.5 :\r\n STEP.M -0.5 :\r\n"
                      " NULL. -9999 :\r\n~C\r\n DEPT.M : depth\r\n GR.API : gamma\r\n~A\r\n"
                      "102.5 3\r\n102 -9999\r\n101.5 1\r\n");
    const TParamDescrArray params = f.GetParamList();
    ASSERT_EQ(params.size(), 2);
    EXPECT_EQ(params[0].ID, "up.las|DEPT");
    EXPECT_EQ(params[0].Units, "M");
    EXPECT_EQ(std::make_pair(params[0].Min, params[0].Max), std::make_pair(101.5, 102.5));
    TDataBlockList data;
    EXPECT_TRUE(f.Load({"up.las|DEPT", "up.las|GR"}, data));
    ASSERT_EQ(data.Count(), 1);
    const TDataBlock& b = *data.GetBlock(0);
    EXPECT_EQ(b.MainID(), MDSegmentID);
    EXPECT_EQ(Column(b, "up.las|DEPT"), (std::vector<double>{102.5, 102, 101.5}));
    EXPECT_EQ(Column(b, MDSegmentID), (std::vector<double>{102.5, 102, 101.5}));
    const std::vector<double> gr = Column(b, "up.las|GR");
    ASSERT_EQ(gr.size(), 3u);
    EXPECT_TRUE(std::isnan(gr[1]));
    EXPECT_EQ(std::make_pair(b.Start(), b.Stop()), std::make_pair(101.5, 102.5));
    // A STOP left at the null value (a logger still writing) gives no range:
    // the data's is found when they load.
    f.Write("open.las", "~V\r\n VERS. 2.0 :\r\n~W\r\n STRT.M 200 :\r\n STOP.M -9999 :\r\n STEP.M 0.5 :\r\n"
                        " NULL. -9999 :\r\n~C\r\n DEPT.M : depth\r\n GR.API : gamma\r\n~A\r\n"
                        "200 3\r\n200.5 4\r\n");
    const TParamDescrArray withOpen = f.GetParamList();
    const auto open = std::find_if(withOpen.begin(), withOpen.end(),
                                   [](const TParamDescr& d) { return d.ID == "open.las|DEPT"; });
    ASSERT_NE(open, withOpen.end());
    const TParamDescr unset;
    EXPECT_EQ(std::make_pair(open->Min, open->Max), std::make_pair(unset.Min, unset.Max));
    // The index alone is delivered too.
    TDataBlockList only;
    EXPECT_TRUE(f.Load({"up.las|DEPT"}, only));
    ASSERT_EQ(only.Count(), 1);
    EXPECT_EQ(Column(*only.GetBlock(0), "up.las|DEPT"), (std::vector<double>{102.5, 102, 101.5}));
}

TEST(LasPlugins, FileIsReadAgainOnlyWhenItChanged) {
    TLasFolder f;
    f.WriteLas("w.las", {"DEPT", "GR"}, {{1, 10}, {2, 20}});
    ASSERT_EQ(f.GetParamList().size(), 2);
    QFile file(f.Path("w.las"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QDateTime time = file.fileTime(QFileDevice::FileModificationTime);
    QByteArray bytes = file.readAll();
    // Same size, same time: the header is not read again.
    bytes.replace("GR  .API", "XX  .API");
    ASSERT_TRUE(bytes.contains("XX  .API"));
    file.seek(0);
    file.write(bytes);
    file.flush();
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(f.GetParamList()[1].ShortName, "GR");
    // A new time: read again.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time.addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    const TParamDescrArray again = f.GetParamList();
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(again[1].ShortName, "XX");
}

// Three kinds of damage by turns: a header cut before its data, a LAS 3.0
// file, data written with decimal commas.
void WriteDamagedFiles(const QString& folder, int count) {
    for (int i = 0; i < count; ++i) {
        QByteArray bytes;
        switch (i % 3) {
            case 0: bytes = "~V\r\nVERS. 2.0 :\r\n~W\r\nNULL. -999.25 :\r\n~C\r\nDEPT.M : d\r\n"; break;
            case 1: bytes = "~V\r\nVERS. 3.0 :\r\n~C\r\nDEPT.M : d\r\n~Log_Data | Log_Definition\r\n10\r\n"; break;
            default: bytes = "~V\r\nVERS. 2.0 :\r\n~C\r\nDEPT.M : d\r\nGR.API : g\r\n~A\r\n100 1,5\r\n101 2,25\r\n"; break;
        }
        QFile f(QDir(folder).filePath(QStringLiteral("w%1.las").arg(i, 3, 10, QLatin1Char('0'))));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
}

TEST(LasPluginFolder, SkippedFilesMessageFitsTheScreen) {
    TLasFolder f;
    constexpr int Damaged = 300;
    WriteDamagedFiles(f.Dir.path(), Damaged);
    TDebugOutputCapture log;
    // The files with decimal commas are read, their curves offered.
    EXPECT_EQ(f.Offered().size(), 2 * (Damaged / 3));
    ASSERT_EQ(f.UI->Messages.size(), 1);
    const QStringList lines = f.UI->Messages[0].split('\n');
    // The title, twenty files, and the count of the rest.
    ASSERT_EQ(lines.size(), 22) << f.UI->Messages[0].toStdString();
    EXPECT_EQ(lines.first(), SSkippedFilesText);
    EXPECT_EQ(lines.last(), "... и ещё 280");
    const QString reasons[] = {
        "нет раздела данных ~A: файл обрезан или это не LAS",
        "это LAS версии 3.0, а читаются версии 1.2 и 2.0",
        "прочитан с повреждениями: строки 7, 8: десятичная запятая (прочитана как точка)",
    };
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(lines[i + 1], QStringLiteral("w%1.las: ").arg(i, 3, 10, QLatin1Char('0')) + reasons[i % 3]);
    // The debug output names every file.
    for (int i = 0; i < Damaged; ++i)
        EXPECT_EQ(log.Count(QStringLiteral("ReportSkippedFiles: w%1.las: ").arg(i, 3, 10, QLatin1Char('0'))), 1) << i;
    // No reason of the table's is left in English.
    const QRegularExpression english(QStringLiteral("[a-z]{3,}"));
    for (const QString& line : log.Lines())
        if (line.contains("ReportSkippedFiles"))
            EXPECT_FALSE(english.match(line.section(QStringLiteral(".las: "), 1)).hasMatch()) << line.toStdString();

    // The message box the program shows: its OK button on a screen of 1000
    // pixels. Another folder of the same files, told anew.
    QTemporaryDir other;
    WriteDamagedFiles(other.path(), Damaged);
    TRegIniFile("Software\\Korva\\Plotmere").WriteString("LAS", "Folder", other.path());
    InstallQtUIServices();
    int height = 0, buttonBottom = 0;
    QTimer poll;
    poll.setInterval(20);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // A box that never becomes the modal window fails the test after the bound.
            if (waited.elapsed() < 60000) return;
            ADD_FAILURE() << "no message box";
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* open = qobject_cast<QMessageBox*>(w)) open->reject();
            poll.stop();
            return;
        }
        poll.stop();
        height = box->frameGeometry().height();
        const QAbstractButton* ok = box->button(QMessageBox::Ok);
        buttonBottom = ok ? ok->mapTo(box, QPoint(0, ok->height())).y() : INT_MAX;
        if (const QString out = qEnvironmentVariable("WK_TEST_ARTIFACTS"); !out.isEmpty()) {
            QDir().mkpath(out);
            box->grab().save(out + QStringLiteral("/LasSkippedFiles.png"));
        }
        box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    EXPECT_EQ(f.Offered().size(), 2 * (Damaged / 3));
    EXPECT_GT(height, 0);
    EXPECT_LE(height, 1000);
    EXPECT_LE(buttonBottom, height);
}

TEST(LasPluginFolder, OddEntriesAreNamedAndNeverHang) {
    TLasFolder f;
    f.WriteLas("good.las", {"DEPT", "GR"}, {{1, 10}, {2, 20}});
    const QByteArray folder = QFile::encodeName(f.Dir.path()) + "/";
    ASSERT_EQ(::symlink("good.las", (folder + "link.las").constData()), 0);
    ASSERT_EQ(::symlink("/dev/zero", (folder + "zero.las").constData()), 0);
    ASSERT_EQ(::symlink("gone.las", (folder + "dangling.las").constData()), 0);
    ASSERT_EQ(::symlink("loop2.las", (folder + "loop1.las").constData()), 0);
    ASSERT_EQ(::symlink("loop1.las", (folder + "loop2.las").constData()), 0);
    ASSERT_EQ(::mkfifo((folder + "X.las").constData(), 0644), 0);
    ASSERT_EQ(::mkdir((folder + "folder.las").constData(), 0755), 0);
    // "Каротаж.las" as an archive of the old platform unpacks it: windows-1251 bytes.
    const QByteArray cp1251 = folder + "\xCA\xE0\xF0\xEE\xF2\xE0\xE6.las";
    // The temporary folder cannot remove a name Qt cannot spell.
    const std::unique_ptr<const char, void (*)(const char*)> removeCp1251(cp1251.constData(),
                                                                          [](const char* n) { ::unlink(n); });
    {
        QFile good(f.Path("good.las"));
        ASSERT_TRUE(good.open(QIODevice::ReadOnly));
        const QByteArray bytes = good.readAll();
        const int fd = ::open(cp1251.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    }
    // 200 MB without a line break, sparse: nothing but its first bytes is on the disk.
    {
        const int fd = ::open((folder + "long.las").constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, "~VERSION ", 9), 9);
        EXPECT_EQ(::ftruncate(fd, off_t(200) << 20), 0);
        ::close(fd);
    }

    // The list is taken on a thread of its own: a reading that never ends
    // fails the test instead of holding it.
    struct rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    auto listing = std::async(std::launch::async, [&] { return f.Offered(); });
    if (listing.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        ADD_FAILURE() << "the parameter list still reads the folder after two minutes";
        std::_Exit(1);
    }
    const QStringList offered = listing.get();
    struct rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    ::unlink((folder + "long.las").constData());

    // The plain file, and the link to it, are offered.
    EXPECT_EQ(offered, (QStringList{"good.las good.las|DEPT", "good.las good.las|GR", "link.las link.las|DEPT",
                                    "link.las link.las|GR"}));
    // Every other entry is named once, with what it is.
    ASSERT_EQ(f.UI->Messages.size(), 1) << f.UI->Messages.join("\n---\n").toStdString();
    const QString told = f.UI->Messages[0];
    EXPECT_TRUE(told.startsWith(SSkippedFilesText)) << told.toStdString();
    const QString expected[] = {
        "zero.las: это устройство, а не файл",
        "dangling.las: ссылка ведёт к файлу, которого нет",
        "loop1.las: ссылка ведёт по кругу",
        "loop2.las: ссылка ведёт по кругу",
        "X.las: это именованный канал, а не файл",
        "folder.las: это папка, а не файл",
        "Каротаж.las: имя файла не в кодировке UTF-8",
        "long.las: в первых 8 МБ файла нет заголовка LAS",
    };
    for (const QString& line : expected) EXPECT_TRUE(told.contains(line)) << line.toStdString() << "\n" << told.toStdString();
    EXPECT_EQ(told.count('\n'), int(std::size(expected))) << told.toStdString();
    // The head read is bounded: far less than the 200 MB file.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024) << "kB of peak memory more";

    // Loading a good curve names none of them.
    TDataBlockList data;
    EXPECT_TRUE(f.Load({"good.las|GR"}, data));
    EXPECT_EQ(data.Count(), 1);
    EXPECT_EQ(f.UI->Messages.size(), 1);
    // A curve asked for of an entry that is no file names that entry alone.
    EXPECT_FALSE(f.Load({"X.las|GR"}, data));
    ASSERT_EQ(f.UI->Messages.size(), 2);
    EXPECT_EQ(f.UI->Messages[1], SSkippedFilesText + "\nX.las: это именованный канал, а не файл");
}

}  // namespace
