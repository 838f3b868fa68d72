// Desktop files, desktop names and the program information component.
#include "DesktopFiles.h"
#include "ExeInfo.h"
#include "SafeRead.h"
#include "TestSupport.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
// ReadAll returns an empty array when the file cannot be opened, so a missing file and an empty
// file look the same; the tests that use it only look at the contents.
QByteArray ReadAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

// The project's version as the top build file states it.
QString ProjectVersion() {
    // ProjectVersion reads CMakeLists.txt under SourceDir and takes the dotted number after
    // "VERSION" in the project(Welvista ...) call. It returns an empty string when nothing
    // matches, which TheBuildWritesEachProgramsVersion asserts against.
    const QString text = QString::fromUtf8(ReadAll(SourceDir() + "/CMakeLists.txt"));
    const QRegularExpressionMatch m = QRegularExpression(R"(project\(Welvista\s+VERSION\s+([0-9.]+))").match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

namespace {

// Forms are written in list order into sections numbered from 0, with CRLF line ends. Reading them
// back trims each line, so "  Left = 10" comes back as "Left = 10".
TEST(DesktopFiles, WrittenAndReadBackInSectionOrder) {
    QTemporaryDir dir;
    const QString file = dir.filePath("a.sd2");
    TDesktopContent docked;
    docked.ActivePage = 1;
    // Three pages A, B, C: the last page goes into section [0].
    docked.Forms = {{"object C: TBaseMDIForm", "Caption = 'C'", "end"},
                    {"object B: TBaseMDIForm", "end"},
                    {"object A: TBaseMDIForm", "  Left = 10", "end"}};
    WriteDesktopFile(file, docked);
    const QByteArray bytes = ReadAll(file);
    // The expected header has Count equal to Forms.size() (3) and ActivePage as set, then section
    // [0] holding the first form of the list.
    EXPECT_TRUE(bytes.startsWith("[Desktop]\r\nCount=3\r\nActivePage=1\r\n[0]\r\nobject C: TBaseMDIForm\r\n"))
        << bytes.constData();
    const TDesktopContent back = ReadDesktopFile(file);
    EXPECT_EQ(back.ActivePage, 1);
    ASSERT_EQ(back.Forms.size(), 3);
    EXPECT_EQ(back.Forms[0], docked.Forms[0]);
    EXPECT_EQ(back.Forms[2], QStringList({"object A: TBaseMDIForm", "Left = 10", "end"}));  // trimmed

    TDesktopContent multi;
    multi.ActivePage = MultiWindowActivePage;
    WriteDesktopFile(file, multi);
    // MultiWindowActivePage is written with a space before the minus sign, and reading it back
    // must still give MultiWindowActivePage.
    EXPECT_TRUE(ReadAll(file).contains("ActivePage= -2\r\n"));
    EXPECT_EQ(ReadDesktopFile(file).ActivePage, MultiWindowActivePage);
}

// The old text has a lowercase header, spaces around '=', blank lines, a ';' comment, indented and
// space-padded lines, and sections out of order. The reader must accept all of these.
TEST(DesktopFiles, OldIniTextIsReadAsTheOldReaderDid) {
    QTemporaryDir dir;
    const QString file = dir.filePath("old.sd2");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[desktop]\nCount = 3\nActivePage=  -2\n\n[1]\n; a comment\n   object F: TBaseMDIForm\n\n  end  \n"
            "[0]\nobject G: TBaseMDIForm\nend\n");
    f.close();
    const TDesktopContent c = ReadDesktopFile(file);
    // "ActivePage=  -2", with its extra spaces, still maps to MultiWindowActivePage.
    EXPECT_EQ(c.ActivePage, MultiWindowActivePage);
    // Count 3 but the last section is [1]: only two forms are read.
    ASSERT_EQ(c.Forms.size(), 2);
    // Forms[1] is the content of section [1] (form F), not the second section in file order. Its
    // lines come back trimmed, without the comment or the blank line.
    EXPECT_EQ(c.Forms[1], QStringList({"object F: TBaseMDIForm", "end"}));

    // A file that does not exist gives the default content: page 0 and no forms.
    const TDesktopContent missing = ReadDesktopFile(dir.filePath("none.sd2"));
    EXPECT_EQ(missing.ActivePage, 0);
    EXPECT_TRUE(missing.Forms.isEmpty());
}

// Each case rewrites the same file. A damaged or inconsistent header still lets every form section
// be read, and Problems then holds exactly one message containing the expected text. An empty
// Problem means Problems must stay empty.
TEST(DesktopFiles, DamagedHeaderCostsNoForm) {
    const QByteArray forms = "[0]\r\nobject A: TBaseMDIForm\r\nend\r\n[1]\r\nobject B: TBaseMDIForm\r\nend\r\n";
    struct TCase {
        const char* What;
        QByteArray Text;
        int Forms;
        const char* Problem;  // empty: none
    };
    const TCase cases[] = {
        {"whole", "[Desktop]\r\nCount=2\r\nActivePage=0\r\n" + forms, 2, ""},
        {"an empty file", "", 0, ""},
        {"the header line damaged", "[Deskt\xF4p]\r\nCount=2\r\nActivePage=0\r\n" + forms, 2,
         "заголовок [Desktop] не найден; прочитаны все формы, что есть в файле (2)"},
        {"no count", "[Desktop]\r\nActivePage=0\r\n" + forms, 2, "в заголовке [Desktop] нет значения Count"},
        {"a count that is no number", "[Desktop]\r\nCount=two\r\n" + forms, 2, "Count=two не число"},
        {"a count too small", "[Desktop]\r\nCount=1\r\n" + forms, 2, "Count=1, а разделов форм в файле 2"},
        {"a section missing", "[Desktop]\r\nCount=3\r\n" + forms, 2, "Count=3, а разделов форм в файле 2"},
        {"text that is no desktop", "\x7F" "ELF\x01\x02", 0, "заголовок [Desktop] не найден"},
    };
    QTemporaryDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QString file = dir.filePath("d.sd2");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.Text);
        f.close();
        const TDesktopContent read = ReadDesktopFile(file);
        ASSERT_EQ(read.Forms.size(), c.Forms);
        // Checking Forms[1] shows that section [1] was actually read, not just counted.
        if (c.Forms == 2) EXPECT_EQ(read.Forms[1], QStringList({"object B: TBaseMDIForm", "end"}));
        if (*c.Problem == 0) {
            EXPECT_TRUE(read.Problems.isEmpty()) << read.Problems.join('\n').toStdString();
        } else {
            ASSERT_EQ(read.Problems.size(), 1);
            EXPECT_TRUE(read.Problems[0].contains(QString::fromUtf8(c.Problem))) << read.Problems[0].toStdString();
        }
    }

    // What is not a file is never opened: a pipe would hold the reader forever.
    const QString pipe = dir.filePath("pipe.sd2");
    // mkfifo creates a named pipe. Opening it for reading would block until a writer appears, so
    // ReadDesktopFile must check what the path is first. It then reports a single problem that
    // names the path.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const TDesktopContent refused = ReadDesktopFile(pipe);
    EXPECT_TRUE(refused.Forms.isEmpty());
    ASSERT_EQ(refused.Problems.size(), 1);
    EXPECT_EQ(refused.Problems[0],
              QStringLiteral("Не удалось прочитать файл %1: под этим именем не файл, а именованный канал").arg(pipe));
    // For the same pipe, KeepDesktopCopy throws EFileReadError instead of adding a problem.
    EXPECT_THROW(KeepDesktopCopy(pipe), EFileReadError);
    // Unlike the pipe, a missing file adds no problem at all.
    EXPECT_TRUE(ReadDesktopFile(dir.filePath("none.sd2")).Problems.isEmpty()) << "a missing file loses nothing";
}

TEST(DesktopFiles, NamesFolderAndWriteErrors) {
    TTempXdgHome home;
    const QString folder = DesktopsFolder();
    EXPECT_TRUE(folder.endsWith("/Tessaline/WelvistaDesktops/"));
    // DesktopsFolder creates the folder, since it exists before anything has been written into it.
    EXPECT_TRUE(QDir(folder).exists());

    EXPECT_EQ(CleanDesktopName("a/b:c"), "abc");
    EXPECT_EQ(CleanDesktopName("Смена <2>|\"*?\\"), "Смена 2");
    // DesktopFileName cleans the name first, so "a/b:c" and "ab:c" both give abc.sd2 directly in
    // the folder.
    EXPECT_EQ(DesktopFileName("a/b:c"), folder + "abc.sd2");  // a typed slash is no folder
    EXPECT_EQ(DesktopFileName("ab:c"), folder + "abc.sd2");
    try {
        // ":?*" cleans to an empty name, and DesktopFileName rejects it with an Exception.
        // Reaching ADD_FAILURE means nothing was thrown.
        DesktopFileName(":?*");
        ADD_FAILURE() << "an empty name was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Недопустимое название набора форм");
    }

    // With no files yet, DesktopNames still lists DefaultDesktopName. After the writes it stays
    // first with no duplicate entry, and the other names follow sorted ("Area" before "Бурение").
    EXPECT_EQ(DesktopNames(folder), QStringList({DefaultDesktopName}));
    WriteDesktopFile(folder + DefaultDesktopName + DesktopExt, {});
    WriteDesktopFile(DesktopFileName("Бурение"), {});
    WriteDesktopFile(DesktopFileName("Area"), {});
    EXPECT_EQ(DesktopNames(folder), QStringList({DefaultDesktopName, "Area", "Бурение"}));

    // A folder that cannot take the file: a clear error, nothing written.
    EXPECT_THROW(WriteDesktopFile(folder + "missing/x.sd2", {}), Exception);
    EXPECT_FALSE(QFile::exists(folder + "missing/x.sd2"));
}

TEST(ProgramInformation, VersionRecordAndParts) {
    TExeInfo info;
    QTemporaryDir dir;
    const QString program = dir.filePath("Welvista2");
    const QString before = info.ProductName();
    // Without a version record, GetVersionInfoOfApp leaves the properties as they were, which the
    // ProductName comparison checks.
    info.GetVersionInfoOfApp(program);  // no record: nothing read
    EXPECT_EQ(info.ProductName(), before);

    // Parts are split on dots or commas. A part that is missing or not a number gives -1, so
    // "3,1,x,7" yields 3, 1, -1, 7 and "2.5" has no release or build.
    struct TCase { const char* Version; int Major, Minor, Release, Build; };
    const TCase cases[] = {
        {"2.5", 2, 5, -1, -1},
        {"1.4.0.118", 1, 4, 0, 118},
        {"3,1,x,7", 3, 1, -1, 7},
        {"", -1, -1, -1, -1},
    };
    for (const TCase& c : cases) {
        // The same record is truncated and rewritten for each case and read into the same info
        // object. Each read must therefore replace every part, including going back to -1.
        QFile record(VersionRecordFile(program));
        ASSERT_TRUE(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
        record.write(QByteArray("[StringFileInfo]\nFileVersion=") + c.Version + "\nLegalTradeMarks=TM\n");
        record.close();
        info.GetVersionInfoOfApp(program);
        EXPECT_EQ(info.FileVersion(), c.Version);
        EXPECT_EQ(info.LegalTradeMark(), "TM");
        EXPECT_EQ(info.CompanyName(), "");  // a missing key leaves its property empty
        EXPECT_EQ(info.MajorVersion(), c.Major) << c.Version;
        EXPECT_EQ(info.MinorVersion(), c.Minor) << c.Version;
        EXPECT_EQ(info.ReleaseNumber(), c.Release) << c.Version;
        EXPECT_EQ(info.BuildNumber(), c.Build) << c.Version;
    }
    // Version() is not taken from the record: it keeps this value even after the case with an
    // empty FileVersion.
    EXPECT_EQ(info.Version(), "1.3.3.0");
    EXPECT_FALSE(info.OSName().isEmpty());
    // TempDir ends with '/', so a file name can be appended to it directly.
    EXPECT_TRUE(info.TempDir().endsWith('/'));
}

// Each listed program in BinDir must have a record whose FileVersion and ProductVersion equal
// ProjectVersion and whose InternalName is the program's own name.
TEST(ProgramInformation, TheBuildWritesEachProgramsVersion) {
    const QString version = ProjectVersion();
    ASSERT_FALSE(version.isEmpty());
    for (const char* program : {"Welvista2", "WKDsgn", "acqsim"}) {
        const QString file = BinDir() + "/" + program;
        ASSERT_TRUE(QFile::exists(VersionRecordFile(file))) << program;
        TExeInfo info;
        info.GetVersionInfoOfApp(file);
        EXPECT_EQ(info.FileVersion(), version) << program;
        EXPECT_EQ(info.ProductVersion(), version) << program;
        EXPECT_EQ(info.ProductName(), "Welvista") << program;
        EXPECT_EQ(info.InternalName(), program);
        // BuildDate must parse as an ISO date, and it may not be later than today.
        const QDate built = QDate::fromString(info.BuildDate(), Qt::ISODate);
        EXPECT_TRUE(built.isValid()) << info.BuildDate().toStdString();
        EXPECT_LE(built, QDate::currentDate());
        EXPECT_GE(built, QDate(2026, 1, 1));
    }
    // This test program has its record as well: what the about window shows here.
    EXPECT_EQ(TExeInfo().FileVersion(), version);
}
}  // namespace
