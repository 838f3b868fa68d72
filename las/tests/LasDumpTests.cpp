// The lasdump tool, run as a program.
#include "LasTestSupport.h"
#include "Logsheaf10.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One finished run. Code is the exit code, or -1 when QProcess reports a crash exit. Out and Err
// hold all of stdout and stderr.
struct TRun {
    int Code;
    QByteArray Out, Err;
};

// Exit code of a child that could not take the unprivileged user, or that
// user cannot reach the program (a build inside a private home folder).
constexpr int NoUserExit = 125;

// Runs BinDir()/lasdump with args, in workDir when one is given, and waits up to 60 seconds. When
// uid >= 0 the child takes that number as both its user and its group before exec. If it cannot do
// so, or cannot then execute the program, it exits with NoUserExit so the caller can tell this
// apart from lasdump's own codes (1, 2, 3).
TRun RunLasdump(const QStringList& args, const QString& workDir = {}, int uid = -1) {
    QProcess p;
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    const QString program = BinDir() + "/lasdump";
    if (uid >= 0) {
        const QByteArray programPath = QFile::encodeName(program);
        // Runs in the child between fork and exec. Any failure ends it with _exit, not exit, so
        // nothing of the parent's state is flushed or torn down twice. The order is required:
        // setgroups and setgid need privilege, so they must run before setuid gives it up.
        p.setChildProcessModifier([uid, programPath] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(uid)) != 0 || ::setuid(uid_t(uid)) != 0) ::_exit(NoUserExit);
            // Checks as the new user, so a build folder that user cannot reach is told by
            // NoUserExit, not by a failed start.
            if (::access(programPath.constData(), X_OK) != 0) ::_exit(NoUserExit);
        });
    }
    p.start(program, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(), p.readAllStandardError()};
}

// Three curves, two of them named GR, so the second prints as GR__1. Row 0's third value equals
// the NULL value and prints empty, and 1e+21 shows the shortest form for a large value (see
// PrintsNamesAndShortestValues).
const QByteArray Sample =
    "~V\r\nVERS. 2.0 : v\r\nWRAP. NO : w\r\n~W\r\nSTRT.M 1000.1 : s\r\nSTOP.M 1000.2 : e\r\nSTEP.M 0.1 : st\r\nNULL. -999.25 : n\r\n~C\r\nDEPT.M : d\r\nGR.GAPI : g\r\nGR. : again\r\n"
    "~A\r\n1000.1 0.3 -999.25\r\n1000.2 1e+21 7\r\n";

// A log of five curves whose values are written as text that lasdump prints
// back unchanged (their shortest form); data line k is line 13 + k of the file.
const QByteArray DamageHeader =
    "~V\r\nVERS. 2.0 : v\r\nWRAP. NO : w\r\n~W\r\nNULL. -999.25 : n\r\n~C\r\nDEPT.FT : d\r\nGR.API : g\r\n"
    "TENS.LBF : t\r\nILD.OHMM : i\r\nCGR.API : c\r\n~A\r\n";
// The tab-joined header line lasdump prints for DamageHeader's five curves.
const QByteArray DamageNames = "DEPT\tGR\tTENS\tILD\tCGR\n";
const QByteArray Good[] = {"1000.5 31.07 217.9 14.457 8.41", "1001.5 32.5 218.25 15.1 9.75", "1002.5 30.125 219.5 16.2 7.25"};

// A row as lasdump prints it.
QByteArray Printed(QByteArray row) { return row.replace(' ', '\t') + '\n'; }

// Each case below is appended to DamageHeader and dumped. The printed rows and the "line N: what"
// texts on stderr are compared. A damaged line is either left out whole or printed with its text
// cells empty, so no value moves into a neighbouring column.
TEST(LasDamage, NoValueLandsInAnotherCurve) {
    // One expected damage report: the file line and the start of its description.
    struct TTold {
        int Line;
        const char* What;
    };
    struct TCase {
        const char* What;
        QByteArray Data;               // after the header
        QByteArray Printed;            // every row lasdump prints
        std::vector<TTold> Told;       // none: a healthy file
    };
    // The same three rows with line ends, to build each case's data.
    const QByteArray g0 = Good[0] + "\r\n", g1 = Good[1] + "\r\n", g2 = Good[2] + "\r\n";
    const QByteArray allGood = Printed(Good[0]) + Printed(Good[1]) + Printed(Good[2]);
    const TCase cases[] = {
        {"healthy", g0 + g1 + g2, allGood, {}},
        {"healthy, commas between values", "1000.5,31.07,217.9,14.457,8.41\r\n" + g1 + g2, allGood, {}},
        {"healthy, no line end after the last line", g0 + g1 + Good[2], allGood, {}},
        {"decimal commas", "1000.5 31,07 217,9 14,457 8,41\r\n" + g1 + g2, allGood, {{13, "decimal comma"}}},
        {"decimal commas that read as no number", g0 + "1001.5 32,5 218,25.5 15,1 9,75\r\n" + g2,
         Printed(Good[0]) + Printed(Good[2]), {{14, "not one value per curve"}}},
        {"a NUL run inside the data", g0 + "1001.5 3" + QByteArray(40, '\0') + "2.5 218.25 15.1 9.75\r\n" + g2,
         Printed(Good[0]) + Printed(Good[2]), {{14, "NUL or another control byte"}}},
        {"a NUL where a blank was", g0 + QByteArray("1001.5\0" "32.5 218.25 15.1 9.75\r\n", 30) + g2,
         Printed(Good[0]) + Printed(Good[2]), {{14, "NUL or another control byte"}}},
        {"another control byte", g0 + g1 + "1002.5 30\x0b" "125 219.5 16.2 7.25\r\n",
         Printed(Good[0]) + Printed(Good[1]), {{15, "NUL or another control byte"}}},
        {"a line of NULs", g0 + QByteArray(30, '\0') + "\r\n" + g1 + g2, allGood, {{14, "NUL or another control byte"}}},
        {"NUL padding after the last line", g0 + g1 + g2 + QByteArray(300, '\0'), allGood, {{16, "NUL or another control byte"}}},
        {"a cut last line", g0 + g1 + "1002.5 30.125 21", Printed(Good[0]) + Printed(Good[1]), {{15, "last line cut short"}}},
        {"text in a number column", g0 + "1001.5 N/A 218.25 1.2.3 9.75\r\n" + g2,
         Printed(Good[0]) + "1001.5\t\t218.25\t\t9.75\n" + Printed(Good[2]), {{14, "text in a number column"}}},
        {"a line of text", g0 + "N/A N/A N/A N/A N/A\r\n" + g1 + g2, allGood, {{14, "text without a number"}}},
        {"a value too few", g0 + "1001.5 32.5 218.25 15.1\r\n" + g2, Printed(Good[0]) + Printed(Good[2]),
         {{14, "not one value per curve"}}},
        {"a value too many", g0 + g1 + "1002.5 30.125 219.5 16.2 7.25 4\r\n",
         Printed(Good[0]) + Printed(Good[1]), {{15, "not one value per curve"}}},
    };
    // One folder for all cases; Write overwrites damaged.las each time.
    TLasFiles files;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QString path = files.Write("damaged.las", DamageHeader + c.Data);
        const TRun r = RunLasdump({path});
        EXPECT_EQ(r.Out, DamageNames + c.Printed);
        const QString err = QString::fromLocal8Bit(r.Err);
        if (c.Told.empty()) {
            EXPECT_EQ(r.Code, 0);
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
            continue;
        }
        // 3 is lasdump's ReadWithDamage.
        EXPECT_EQ(r.Code, 3) << "read with damage";
        EXPECT_TRUE(err.startsWith(path + ": read with damage")) << err.toStdString();
        // Only the listed reports are checked; stderr may say more.
        for (const TTold& t : c.Told)
            EXPECT_TRUE(err.contains(QStringLiteral("line %1: ").arg(t.Line) + t.What)) << err.toStdString();
    }

    // Wrapped, a record cut short is passed over as well, and told by the
    // line it begins on.
    const QByteArray wrapped = QByteArray(DamageHeader).replace("WRAP. NO", "WRAP. YES") + "1000.5\r\n 31.07 217.9\r\n"
                               " 14.457 8.41\r\n1001.5\r\n 32.5 218.25\r\n";
    const TRun r = RunLasdump({files.Write("wrapped.las", wrapped)});
    EXPECT_EQ(r.Code, 3);
    EXPECT_EQ(r.Out, DamageNames + Printed(Good[0]));
    EXPECT_TRUE(r.Err.contains("line 16: last line cut short")) << r.Err.constData();

    // Many damaged lines: the first few are named, and the count of the rest.
    QByteArray many = DamageHeader;
    for (int i = 0; i < 40; ++i) many += QByteArray::number(1000 + i) + " 1,5 2,5 3,5 4,5\r\n";
    const TRun m = RunLasdump({files.Write("many.las", many)});
    EXPECT_EQ(m.Code, 3);
    EXPECT_EQ(m.Out.count('\n'), 41);
    EXPECT_TRUE(m.Err.contains("lines 13, 14, 15, 16, 17 and 35 more: decimal comma")) << m.Err.constData();
}

TEST(LasDump, RewriteOfADamagedFileLosesNothingQuietly) {
    TLasFiles files;
    const QByteArray damaged = DamageHeader + Good[0] + "\r\n1001.5 3" + QByteArray(40, '\0') + "2.5 218.25 15.1 9.75\r\n" +
                               "1002.5 30,125 219,5 16,2 7,25\r\n";
    const QString source = files.Write("damaged.las", damaged);
    const QString out = files.Path("out.las");
    // Asked to rewrite, it writes nothing and says why, whatever the target.
    for (const QString& target : {out, source}) {
        SCOPED_TRACE(target.toStdString());
        const TRun r = RunLasdump({"--rewrite", target, source});
        EXPECT_EQ(r.Code, 3);
        const QString err = QString::fromLocal8Bit(r.Err);
        EXPECT_TRUE(err.contains(source + ": read with damage") && err.contains("line 14: NUL") &&
                    err.contains("line 15: decimal comma") && err.contains(target + " not written") &&
                    err.contains("--accept-damage"))
            << err.toStdString();
        // Checked in both rounds: out is never created, even as a leftover.
        EXPECT_FALSE(QFileInfo::exists(out));
        EXPECT_EQ(TLasFiles::Read(source), damaged);
    }
    // Asked to accept the damage, it writes what was read, still telling it.
    const TRun accepted = RunLasdump({"--rewrite", out, "--accept-damage", source});
    EXPECT_EQ(accepted.Code, 3);
    EXPECT_TRUE(accepted.Err.contains("line 14: NUL") && accepted.Err.contains("written as read")) << accepted.Err.constData();
    EXPECT_EQ(TLasFiles::Read(source), damaged);
    const TRun rewritten = RunLasdump({out});
    EXPECT_EQ(rewritten.Code, 0) << rewritten.Err.constData();
    EXPECT_EQ(rewritten.Out, DamageNames + Printed(Good[0]) + Printed(Good[2]));
    // Options are counted against the flags they set: two --wrap give 2 options but 1 flag, so the
    // run is a usage error.
    EXPECT_EQ(RunLasdump({"--rewrite", out, "--wrap", "--wrap", source}).Code, 2);

    // Any program saving the table over the damaged file itself is refused;
    // accepting the damage, it writes what it read.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        TLogsheaf t;
        t.SetFileName(source);
        t.SetAcceptDamage(accept);
        t.Open();
        t.First();
        t.Edit();
        t.Post();
        if (accept) {
            t.Close();
            EXPECT_EQ(RunLasdump({source}).Out, rewritten.Out);
        } else {
            EXPECT_THROW(t.Close(), EDatabaseError);
            EXPECT_EQ(TLasFiles::Read(source), damaged);
        }
    }
}

// Duplicate names get a __1 suffix, a null value prints as an empty cell, and 1e21 prints as
// 1e+21.
TEST(LasDump, PrintsNamesAndShortestValues) {
    TLasFiles files;
    const TRun r = RunLasdump({files.Write("s.las", Sample)});
    EXPECT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_EQ(r.Out, "DEPT\tGR\tGR__1\n1000.1\t0.3\t\n1000.2\t1e+21\t7\n");
}

// A ~C section with no ~A section fails to open: exit 1 (Failed) and nothing on stdout. A file
// that does not exist also exits 1.
TEST(LasDump, UnreadableFileExitsWithOne) {
    TLasFiles files;
    const TRun r = RunLasdump({files.Write("bad.las", "~C\nDEPT.M :\n")});
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Out.isEmpty());
    EXPECT_TRUE(r.Err.contains("~ASCII Log data section not found")) << r.Err.constData();
    EXPECT_EQ(RunLasdump({files.Path("none.las")}).Code, 1);
}

// For both layouts the source is left as it was. The output passes the strict LAS 2.0 reader with
// the asked WRAP, keeps 1e21 and the null -999.25 as numbers, and dumps the same as the source.
TEST(LasDump, RewriteWritesWhatTheTableSaves) {
    TLasFiles files;
    const QString source = files.Write("s.las", Sample);
    for (const bool wrap : {false, true}) {
        SCOPED_TRACE(wrap);
        const QString out = files.Path(wrap ? "w.las" : "u.las");
        QStringList args{"--rewrite", out};
        if (wrap) args << "--wrap";
        const TRun r = RunLasdump(args << source);
        ASSERT_EQ(r.Code, 0) << r.Err.constData();
        EXPECT_EQ(TLasFiles::Read(source), Sample);
        const TStrictLas strict = ReadStrictLas20(TLasFiles::Read(out));
        ASSERT_TRUE(strict.Ok) << strict.Error;
        EXPECT_EQ(strict.Wrap, wrap);
        ASSERT_EQ(strict.Rows.size(), 2u);
        EXPECT_EQ(strict.Rows[1][1], 1e21);
        EXPECT_EQ(strict.Rows[0][2], -999.25);
        EXPECT_EQ(RunLasdump({out}).Out, RunLasdump({source}).Out);
    }
}

// The rewrite is first made beside the source. It differs from Sample, so a target left unreplaced
// would fail the comparison below.
TEST(LasDump, RewriteOntoItsOwnSourceKeepsTheFile) {
    TLasFiles files;
    // What the table saves, written beside the source.
    const QString source = files.Write("s.las", Sample);
    const QString expectedPath = files.Path("expected.las");
    ASSERT_EQ(RunLasdump({"--rewrite", expectedPath, source}).Code, 0);
    const QByteArray expected = TLasFiles::Read(expectedPath);
    ASSERT_NE(expected, Sample);
    const QString dir = QFileInfo(source).absolutePath();
    struct TCase {
        const char* What;
        QStringList Args;  // run in the folder of a.las
    };
    // Each pair of names leads to the same a.las. It must be replaced through any links, and the
    // links must stay links.
    const TCase cases[] = {
        {"the same name", {"--rewrite", "a.las", "a.las"}},
        {"the same file as ./", {"--rewrite", "./a.las", "a.las"}},
        {"the source through its link", {"--rewrite", "a.las", "link.las"}},
        {"onto a link to the source", {"--rewrite", "link.las", "a.las"}},
        {"onto a link to that link", {"--rewrite", "chain.las", "a.las"}},
        {"full names, wrapped", {"--rewrite", dir + "/a.las", "--wrap", dir + "/./a.las"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case starts from a fresh a.las. link.las points to a.las by a relative name, and
        // chain.las points to link.las.
        const QString file = files.Write("a.las", Sample);
        QFile::remove(files.Path("link.las"));
        QFile::remove(files.Path("chain.las"));
        ASSERT_TRUE(QFile::link("a.las", files.Path("link.las")));
        ASSERT_TRUE(QFile::link("link.las", files.Path("chain.las")));
        const TRun r = RunLasdump(c.Args, dir);
        EXPECT_EQ(r.Code, 0) << r.Err.constData();
        ASSERT_TRUE(QFileInfo::exists(file));
        EXPECT_TRUE(QFileInfo(files.Path("link.las")).isSymLink());
        EXPECT_TRUE(QFileInfo(files.Path("chain.las")).isSymLink());
        const QByteArray rewritten = TLasFiles::Read(file);
        if (c.Args.contains("--wrap")) {
            const TStrictLas strict = ReadStrictLas20(rewritten);
            EXPECT_TRUE(strict.Ok && strict.Wrap) << strict.Error;
            EXPECT_EQ(RunLasdump({file}).Out, RunLasdump({source}).Out);
        } else {
            EXPECT_EQ(rewritten, expected);
        }
        // Nothing is left beside it.
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 5);
    }
}

// A named pipe as the target: exit 1 with a message naming it. lstat shows it is still a pipe, not
// a regular file put in its place, and the source is unchanged.
TEST(LasDump, RewriteOntoAPipeIsRefusedAndKeepsIt) {
    TLasFiles files;
    const QString source = files.Write("s.las", Sample);
    const QString pipe = files.Path("pipe.las");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const TRun r = RunLasdump({"--rewrite", pipe, source});
    EXPECT_EQ(r.Code, 1);
    // The expected text is compared byte for byte as the save writes it.
    EXPECT_TRUE(QString::fromLocal8Bit(r.Err).contains(pipe + ": под этим именем не файл")) << r.Err.constData();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(TLasFiles::Read(source), Sample);
}

TEST(LasDump, RewriteIntoAReadOnlyFolderSaysWhy) {
    TLasFiles files;
    const QString source = files.Write("s.las", Sample);
    const QByteArray old = "~V\r\nVERS. 2.0 :\r\n~C\r\nDEPT.M :\r\n~A\r\n1\r\n";
    const QString folder = files.Path("ro");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString out = files.Write("ro/out.las", old);
    // The superuser writes into any folder: the run takes an ordinary user
    // instead, who must reach the program, the source and the folder.
    const int uid = ::geteuid() == 0 ? 65534 : -1;
    // Owner read, write and search; read and search for everyone else. The source's folder gets
    // this so the other user can reach the source.
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(QFileInfo(source).absolutePath(), open));
    // No write right for anyone, so only a privileged run could add or replace files here.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                                  QFile::ReadOther | QFile::ExeOther));
    // Both replacing an existing file and creating a new one must fail. out keeps its old bytes,
    // and no temporary file is left in the folder.
    for (const QString& target : {out, folder + "/new.las"}) {
        SCOPED_TRACE(target.toStdString());
        const TRun r = RunLasdump({"--rewrite", target, source}, {}, uid);
        // GTEST_SKIP returns from the test, so the permissions below are not restored on that
        // path.
        if (r.Code == NoUserExit)
            GTEST_SKIP() << "no unprivileged user can run the program here (the system keeps the superuser's rights, "
                            "or the build lies in a folder only its owner reaches)";
        EXPECT_EQ(r.Code, 1);
        const QString err = QString::fromLocal8Bit(r.Err);
        EXPECT_TRUE(err.contains(target)) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("нет прав на запись"))) << err.toStdString();
        EXPECT_EQ(TLasFiles::Read(out), old);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"out.las"});
    }
    QFile::setPermissions(folder, open);
}

}  // namespace

namespace {

// A file being appended to while it is rewritten onto itself. Every refused run must leave the
// same inode, and in the end no appended row may be missing.
TEST(LasDump, RewriteOfAGrowingFileReplacesNothing) {
    TLasFiles files;
    // Row r is the depth 100 + r*0.25 with two decimals, then r % 97. For example r = 6 gives
    // "101.50 6\r\n".
    const auto row = [](int r) { return QByteArray::number(100 + r * 0.25, 'f', 2) + " " + QByteArray::number(r % 97) + "\r\n"; };
    QByteArray text = "~V\r\nVERS. 2.0 : v\r\nWRAP. NO : w\r\n~W\r\nNULL. -999.25 : n\r\n~C\r\nDEPT.M : d\r\nGR.API : g\r\n~A\r\n";
    constexpr int FirstRows = 20000;
    for (int r = 0; r < FirstRows; ++r) text += row(r);
    const QString path = files.Write("recording.las", text);
    const QByteArray name = QFile::encodeName(path);

    // A logger appends a row every 5 ms, opening the file by its name each
    // time, while the file is rewritten onto itself, again and again.
    std::atomic<int> written{FirstRows};
    std::atomic<bool> stop{false};
    // The file is reopened by name each time, so after a rewrite replaces it the logger appends to
    // the new file. Any open or write failure ends the logger.
    std::thread logger([&] {
        while (!stop) {
            const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0) break;
            const QByteArray line = row(written.load());
            const bool ok = ::write(fd, line.constData(), size_t(line.size())) == line.size();
            ::close(fd);
            if (!ok) break;
            ++written;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    int refused = 0;
    // A run either succeeds or is refused with exit 1. A refused run must not have replaced the
    // file, so the inode is compared across it.
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        struct stat before {}, after {};
        ASSERT_EQ(::stat(name.constData(), &before), 0);
        const TRun r = RunLasdump({"--rewrite", path, path});
        ASSERT_EQ(::stat(name.constData(), &after), 0);
        if (r.Code == 0) continue;
        ++refused;
        EXPECT_EQ(r.Code, 1);
        const QString err = QString::fromLocal8Bit(r.Err);
        EXPECT_TRUE(err.contains(path) && err.contains("was written by another program since it was read") &&
                    err.contains("it was not replaced"))
            << err.toStdString();
        EXPECT_EQ(before.st_ino, after.st_ino) << "the file was not replaced";
    }
    stop = true;
    logger.join();
    // The rewrite runs for long enough for the logger to write meanwhile.
    EXPECT_GT(refused, 0);
    // Every row the logger wrote is there, in order.
    const TRun dump = RunLasdump({path});
    ASSERT_EQ(dump.Code, 0) << dump.Err.constData();
    const QList<QByteArray> lines = dump.Out.trimmed().split('\n');
    // One output line per written row plus the name line. Cells are compared as numbers because a
    // rewrite writes "101.50" back as 101.5.
    ASSERT_EQ(lines.size(), written.load() + 1);
    for (int r = 0; r < written.load(); ++r) {
        const QList<QByteArray> cells = lines[r + 1].split('\t');
        const QList<QByteArray> expected = row(r).simplified().split(' ');
        ASSERT_EQ(cells.size(), 2);
        ASSERT_EQ(cells[0].toDouble(), expected[0].toDouble()) << "row " << r;
        ASSERT_EQ(cells[1].toDouble(), expected[1].toDouble()) << "row " << r;
    }
}

// Each path that is not a regular file, or that does not exist, ends with exit 1 and empty stdout.
// stderr names the path followed by what it is: a folder, a named pipe, a device reached through a
// link, a link to nothing, a loop of links, or a missing file.
TEST(LasDump, PathThatIsNoFileIsNamedForWhatItIs) {
    TLasFiles files;
    const QString folder = files.Path("folder.las");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pipe = files.Path("pipe.las");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", files.Path("zero.las")));
    ASSERT_TRUE(QFile::link(files.Path("none.las"), files.Path("dangling.las")));
    ASSERT_TRUE(QFile::link(files.Path("loop2.las"), files.Path("loop1.las")));
    ASSERT_TRUE(QFile::link(files.Path("loop1.las"), files.Path("loop2.las")));
    const struct {
        const char* Name;
        const char* Told;
    } cases[] = {
        {"folder.las", "is a folder, not a file"},
        {"pipe.las", "is a named pipe, not a file"},
        {"zero.las", "is a device, not a file"},
        {"dangling.las", "is a link to nothing, not a file"},
        {"loop1.las", "is a link in a loop of links, not a file"},
        {"none.las", "not exists"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRun r = RunLasdump({files.Path(c.Name)});
        EXPECT_EQ(r.Code, 1);
        EXPECT_TRUE(r.Out.isEmpty());
        EXPECT_TRUE(QString::fromLocal8Bit(r.Err).contains(files.Path(c.Name) + " " + c.Told)) << r.Err.constData();
    }
}

}  // namespace
