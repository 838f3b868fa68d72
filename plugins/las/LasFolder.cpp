#include "LasFolder.h"

#include "DebugOutput.h"
#include "Exceptions.h"
#include "LasReasons.h"
#include "Logsheaf10.h"
#include "RegIniFile.h"
#include "StringLists.h"
#include "UIServices.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LasPlugin {

namespace {
const QString SettingsKey = QStringLiteral("Software\\Korva\\Plotmere");
const QChar IDSeparator = QLatin1Char('|');

// The size of a cached entry that is no plain file.
constexpr qint64 OddEntry = -2;

// What was read of one file, and the size and time it was read at.
struct TCachedFile {
    qint64 Size = -1;
    QDateTime Modified;
    TLasFileCurves Curves;
};

// The files read so far, by path: opening the picker again reads only the
// files that changed since.
QHash<QString, TCachedFile>& Cache() {
    static QHash<QString, TCachedFile> cache;
    return cache;
}

// Why a name is not read as a file; empty for a plain file (after links).
QString EntryProblem(const QByteArray& path) {
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) {
        const int error = errno;
        struct stat link {};
        if (::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
            if (error == ELOOP) return QStringLiteral("ссылка ведёт по кругу (петля ссылок), а не к файлу");
            if (error == ENOENT) return QStringLiteral("ссылка ведёт к файлу, которого нет");
        }
        return QString::fromLocal8Bit(std::strerror(error));
    }
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return QStringLiteral("это папка, а не файл");
    if (S_ISFIFO(st.st_mode)) return QStringLiteral("это именованный канал, а не файл");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return QStringLiteral("это устройство, а не файл");
    if (S_ISSOCK(st.st_mode)) return QStringLiteral("это сокет, а не файл");
    return QStringLiteral("это не обычный файл");
}

class TFileFd {
public:
    // Without blocking: a pipe put under the name since it was listed must
    // not hold the list up.
    explicit TFileFd(const QString& file) : FFd(::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~TFileFd() {
        if (FFd >= 0) ::close(FFd);
    }
    TFileFd(const TFileFd&) = delete;
    TFileFd& operator=(const TFileFd&) = delete;
    int Fd() const { return FFd; }

private:
    int FFd;
};

// The file's header and its first HeadRows data lines: all the list needs,
// without reading a long log whole, and never more than MaxHeadBytes. The
// bytes are read, not mapped, so a file rewritten meanwhile gives a cut head
// (which the table tells), never a signal.
QByteArray ReadHead(const QString& file) {
    const TFileFd f(file);
    struct stat st {};
    if (f.Fd() < 0 || ::fstat(f.Fd(), &st) != 0)
        throw Exception(SCannotOpenFile.arg(file, QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISREG(st.st_mode)) throw Exception(EntryProblem(QFile::encodeName(file)));
    QByteArray head;
    qsizetype lineStart = 0;
    int rows = -1;  // data lines seen; -1 before the data-section line
    constexpr qsizetype Chunk = qsizetype(1) << 16;
    for (;;) {
        if (head.size() >= MaxHeadBytes) {
            // Some whole data lines: enough for the list.
            if (rows > 0) return head.left(lineStart);
            throw Exception(QStringLiteral("в первых %1 МБ файла нет заголовка LAS с разделом данных ~A: файл не похож на LAS")
                                .arg(MaxHeadBytes >> 20));
        }
        const qsizetype at = head.size();
        head.resize(at + Chunk);
        const ssize_t n = ::read(f.Fd(), head.data() + at, size_t(Chunk));
        if (n < 0) {
            head.resize(at);
            if (errno == EINTR) continue;
            throw Exception(SCannotReadFile.arg(file, QString::fromLocal8Bit(std::strerror(errno))));
        }
        head.resize(at + n);
        if (n == 0) return head;
        for (qsizetype i = at; i < head.size(); ++i) {
            if (head[i] != '\n' && head[i] != '\r') continue;
            const QByteArray line = head.mid(lineStart, i - lineStart);
            lineStart = i + 1;
            if (rows < 0) {
                if (IsSectionLine(line, lsData)) rows = 0;
            } else if (!Trim(line).isEmpty() && ++rows == HeadRows) {
                head.truncate(lineStart);
                return head;
            }
        }
    }
}

// The decimals a value needs: those of its shortest text at the 15
// significant digits a double holds.
int Decimals(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    const std::string_view text(buf);
    const size_t e = text.find('e');
    const std::string_view mantissa = text.substr(0, e);
    const size_t point = mantissa.find('.');
    const int fraction = point == std::string_view::npos ? 0 : int(mantissa.size() - point - 1);
    const int exponent = e == std::string_view::npos ? 0 : std::atoi(buf + e + 1);
    return std::clamp(fraction - exponent, 0, MaxDecimals);
}

// A header number of the well section; none when absent, unreadable or the
// file's null value.
std::optional<double> WellNumber(TLogsheaf& t, const QString& mnemonic) {
    double v = 0;
    if (!TryStrToFloatPt(t.GetValue(lsWell, mnemonic), v)) return std::nullopt;
    // A logger still writing the file leaves STOP at the null value.
    if (v == t.NullValue()) return std::nullopt;
    return v;
}

TLasFileCurves ReadCurves(const QString& file) {
    TLasFileCurves result;
    result.File = file;
    const QString name = QFileInfo(file).fileName();
    // The table reads the head as it reads a whole file, so the curves are
    // named exactly as the table names them when they load.
    TLogsheaf t;
    t.SetFileName(file);
    t.SetSourceText(ReadHead(file));
    t.SetReadOnly(true);
    t.Open();
    if (t.DataDamage().Any()) result.Damage = DamageReason(t.DataDamage());
    const int n = t.FieldCount();
    const double toMetres = IndexToMetres(t.Fields(0)->FieldName(), t.LASField(0)->Units);
    std::vector<int> decimals(size_t(n), 0);
    for (t.First(); !t.Eof(); t.Next())
        for (int i = 0; i < n; ++i) {
            double v = 0;
            if (!t.Fields(i)->GetData(&v)) continue;
            decimals[size_t(i)] = std::max(decimals[size_t(i)], Decimals(i == 0 ? v * toMetres : v));
        }
    for (int i = 0; i < n; ++i) {
        const TLASField* f = t.LASField(i);
        Plotmere::TParamDescr d;
        d.ID = CurveID(name, f->FieldName());
        d.ShortName = f->FieldName();
        d.Name = f->Comment.isEmpty() ? f->FieldName() : f->Comment;
        d.SystemID = LASSystemID;
        d.SourceID = LASSourceID;
        d.Path = name;
        d.Units = f->Units;
        d.DataType = Plotmere::dtDouble;
        d.Color = CurveColor(f->FieldName());
        d.Precision = std::clamp(decimals[size_t(i)], MinDecimals, MaxDecimals);
        if (i == 0) {
            if (toMetres != 1.0) {
                d.Units = QStringLiteral("M");
                d.Name += QStringLiteral(" (переведено из %1 в метры)").arg(LengthUnitName(f->Units));
            }
            // The index's range is the header's; the other curves' are found
            // when they load.
            const std::optional<double> start = WellNumber(t, QStringLiteral("STRT"));
            const std::optional<double> stop = WellNumber(t, QStringLiteral("STOP"));
            if (start && stop && *start != *stop) {
                d.Min = std::min(*start, *stop) * toMetres;
                d.Max = std::max(*start, *stop) * toMetres;
            }
        }
        result.Curves.append(d);
    }
    return result;
}

struct TLengthUnit {
    const char* Unit;
    double Metres;
    const char* Name;
};
// Length units of LAS indexes, compared without case.
constexpr TLengthUnit LengthUnits[] = {
    {"M", 1, "метров"},         {"METER", 1, "метров"},    {"METERS", 1, "метров"},
    {"METRE", 1, "метров"},     {"METRES", 1, "метров"},   {"DM", 0.1, "дециметров"},
    {"CM", 0.01, "сантиметров"}, {"MM", 0.001, "миллиметров"}, {"KM", 1000, "километров"},
    {"FT", 0.3048, "футов"},    {"F", 0.3048, "футов"},    {"FEET", 0.3048, "футов"},
    {"FOOT", 0.3048, "футов"},  {"IN", 0.0254, "дюймов"},  {"INCH", 0.0254, "дюймов"},
    {"INCHES", 0.0254, "дюймов"}, {".1IN", 0.00254, "десятых долей дюйма"},
    {"0.1IN", 0.00254, "десятых долей дюйма"}, {".1FT", 0.03048, "десятых долей фута"},
    {"0.1FT", 0.03048, "десятых долей фута"},
};

const TLengthUnit* FindLengthUnit(const QString& units) {
    const QString unit = units.trimmed();
    for (const TLengthUnit& u : LengthUnits)
        if (unit.compare(QLatin1String(u.Unit), Qt::CaseInsensitive) == 0) return &u;
    return nullptr;
}
}  // namespace

QString LasFolder() {
    const QString folder = TRegIniFile(SettingsKey).ReadString(QStringLiteral("LAS"), QStringLiteral("Folder"),
                                                               QStringLiteral("Plugins/LAS"));
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir(program).absoluteFilePath(folder);
}

void SetLasFolder(const QString& folder) { TRegIniFile(SettingsKey).WriteString(QStringLiteral("LAS"), QStringLiteral("Folder"), folder); }

QList<TLasEntry> LasEntries() {
    const QString folder = LasFolder();
    QList<TLasEntry> entries;
    const QByteArray folderName = QFile::encodeName(folder);
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folderName.constData()), &::closedir);
    if (!dir) return entries;
    while (const dirent* e = ::readdir(dir.get())) {
        const QByteArray name(e->d_name);
        // Hidden names (a save's temporary file, say) are no logs of the folder.
        if (name.startsWith('.') || name.size() <= 4 || name.right(4).toLower() != ".las") continue;
        TLasEntry entry;
        if (QFile::encodeName(QFile::decodeName(name)) != name) {
            // No name of ours opens it: it is shown as the old platform's
            // archives wrote such names.
            entry.File = QDir(folder).filePath(AnsiToString(name));
            entry.Problem = QStringLiteral("имя файла не в кодировке UTF-8 (показано как windows-1251): "
                                           "переименуйте файл, чтобы его прочитать");
        } else {
            entry.File = QDir(folder).filePath(QFile::decodeName(name));
            entry.Problem = EntryProblem(folderName + '/' + name);
        }
        entries.append(entry);
    }
    std::sort(entries.begin(), entries.end(), [](const TLasEntry& a, const TLasEntry& b) { return a.File < b.File; });
    return entries;
}

QStringList LasFiles() {
    QStringList files;
    for (const TLasEntry& e : LasEntries())
        if (e.Problem.isEmpty()) files << e.File;
    return files;
}

QList<TLasFileCurves> FolderCurves(bool report) {
    QHash<QString, TCachedFile>& cache = Cache();
    QList<TLasFileCurves> result;
    QStringList problems;
    QSet<QString> listed;
    for (const TLasEntry& e : LasEntries()) {
        const QString& file = e.File;
        listed.insert(file);
        TCachedFile& entry = cache[file];
        if (!e.Problem.isEmpty()) {
            // Named once, until it changes.
            if (entry.Size != OddEntry || entry.Curves.Error != e.Problem) {
                entry = TCachedFile{OddEntry, {}, TLasFileCurves{file, e.Problem, {}}};
                problems << FileProblem(file, e.Problem);
            }
            result.append(entry.Curves);
            continue;
        }
        const QFileInfo info(file);
        if (entry.Size != info.size() || entry.Modified != info.lastModified() || entry.Curves.File.isEmpty()) {
            entry.Size = info.size();
            entry.Modified = info.lastModified();
            try {
                entry.Curves = ReadCurves(file);
                if (!entry.Curves.Damage.isEmpty()) problems << FileProblem(file, entry.Curves.Damage);
            } catch (const std::exception& ex) {
                entry.Curves = TLasFileCurves{file, ExceptionMessage(ex), {}};
                OutputDebugString(QStringLiteral("LAS plug-in FolderCurves: %1: %2").arg(file, entry.Curves.Error));
                problems << FileProblem(file, entry.Curves.Error);
            }
        }
        result.append(entry.Curves);
    }
    // Files gone from the folder are forgotten.
    for (auto it = cache.begin(); it != cache.end();)
        it = listed.contains(it.key()) ? std::next(it) : cache.erase(it);
    if (report) ReportSkippedFiles(problems);
    return result;
}

std::optional<double> LengthToMetres(const QString& units) {
    const TLengthUnit* u = FindLengthUnit(units);
    return u ? std::optional<double>(u->Metres) : std::nullopt;
}

double IndexToMetres(const QString& mnemonic, const QString& units) {
    if (const std::optional<double> metres = LengthToMetres(units)) return *metres;
    if (units.trimmed().isEmpty()) throw Exception(SIndexWithoutUnit.arg(mnemonic));
    throw Exception(SIndexNotLength.arg(mnemonic, units.trimmed()));
}

QString LengthUnitName(const QString& units) {
    const TLengthUnit* u = FindLengthUnit(units);
    return u ? QString::fromUtf8(u->Name) : units;
}

Plotmere::TParamDescrArray CurveList() {
    Plotmere::TParamDescrArray list;
    for (const TLasFileCurves& f : FolderCurves(true)) list.append(f.Curves);
    return list;
}

QString CurveID(const QString& fileName, const QString& field) { return fileName + IDSeparator + field; }

std::vector<std::pair<QString, QString>> RequestedCurves(const QList<TLasFileCurves>& files, int file,
                                                        const QStringList& ids) {
    std::vector<std::pair<QString, QString>> wanted;
    const TLasFileCurves& own = files[file];
    const QString prefix = QFileInfo(own.File).fileName() + IDSeparator;
    const auto hasField = [](const TLasFileCurves& f, const QString& field) {
        for (const Plotmere::TParamDescr& d : f.Curves)
            if (d.ShortName == field) return true;
        return false;
    };
    const auto namesAFile = [&files](const QString& id) {
        for (const TLasFileCurves& f : files)
            if (id.startsWith(QFileInfo(f.File).fileName() + IDSeparator)) return true;
        return false;
    };
    QSet<QString> taken;
    for (const QString& id : ids) {
        if (taken.contains(id)) continue;
        QString field;
        if (id.startsWith(prefix)) {
            field = id.mid(prefix.size());
        } else if (!namesAFile(id)) {
            // An ID of an older form: the first file that has the curve.
            int first = -1;
            for (int i = 0; i < files.size() && first < 0; ++i)
                if (hasField(files[i], id)) first = i;
            if (first == file) field = id;
        }
        if (field.isEmpty() || !hasField(own, field)) continue;
        taken.insert(id);
        wanted.emplace_back(id, field);
    }
    return wanted;
}

bool NamesFile(const QStringList& ids, const QString& file) {
    const QString prefix = QFileInfo(file).fileName() + IDSeparator;
    return std::any_of(ids.begin(), ids.end(), [&](const QString& id) { return id.startsWith(prefix); });
}

TColor CurveColor(const QString& field) {
    // Told apart on a white chart; no black, no pale colours.
    static constexpr std::array<int, 12> Palette = {
        0xB4771F, 0x2827D6, 0x2CA02C, 0x0E7FFF, 0xBD6794, 0x4B568C,
        0xC277E3, 0xCFBE17, 0x22BDBC, 0x800000, 0x000080, 0x7F7F7F,
    };
    // FNV-1a over the name's UTF-16: the same colour in every run.
    quint32 h = 2166136261u;
    for (const QChar c : field.toUpper()) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return TColor(Palette[h % Palette.size()]);
}

QString FileProblem(const QString& file, const QString& why) {
    return QFileInfo(file).fileName() + QStringLiteral(": ") + ReasonText(why);
}

void ReportSkippedFiles(const QStringList& problems) {
    if (problems.isEmpty()) return;
    for (const QString& problem : problems) OutputDebugString(QStringLiteral("LAS plug-in ReportSkippedFiles: ") + problem);
    MessageDlg(SSkippedFiles + QLatin1Char('\n') + FirstLinesForMessage(problems).join(QLatin1Char('\n')), mtWarning, mbOK);
}

}  // namespace LasPlugin
