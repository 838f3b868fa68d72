/*
 * Reads and writes desktop files and maps desktop names to files in the per-user data folder.
 * DesktopText builds the INI text from a TDesktopContent, and WriteDesktopFile stores it in the
 * ANSI code page through the safe save. ReadDesktopFile decodes the bytes and splits them into
 * sections with ReadSections. It keeps the numbered form sections in ascending order and records
 * in Problems a header that does not match them, without dropping any form. KeepDesktopCopy sets
 * such a file aside beside itself before anything is saved over it.
 */
#include "DesktopFiles.h"

#include "CodePages.h"
#include "Exceptions.h"
#include "SafeRead.h"
#include "SafeSave.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <map>
#include <optional>

namespace {
// Every line written ends with this, while the reader splits on any of CR LF, LF or CR.
const QString CRLF = QStringLiteral("\r\n");

// Sections of an INI text by lower-case name, their lines as the old reader
// returned them.
std::map<QString, QStringList> ReadSections(const QString& text) {
    // Headers are keyed trimmed and lower-cased, so "[Desktop]" and "[ DESKTOP ]" share one list,
    // and a repeated header adds to the existing lines. Lines before the first header are dropped
    // because current is still null.
    std::map<QString, QStringList> sections;
    QStringList* current = nullptr;
    // CR LF is tried before a lone CR, so it counts as a single break.
    for (const QString& raw : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Keeping a pointer into the map is valid because std::map does not move its nodes
            // when later sections are inserted.
            current = &sections[line.mid(1, line.size() - 2).trimmed().toLower()];
            continue;
        }
        if (current) current->append(line);
    }
    return sections;
}

// The value of key in lines, as the old reader found it: the first line
// with that key; nothing when there is none.
std::optional<QString> Value(const QStringList& lines, const QString& key) {
    for (const QString& line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        // The key is matched case-insensitively with both sides trimmed, and the value is
        // everything after the first '='. For example, "Count = 3" gives "3", and "A=b=c" gives
        // "b=c" for key A.
        if (eq >= 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) return line.mid(eq + 1).trimmed();
    }
    return std::nullopt;
}

// A missing key or a value that is not an integer gives def. For example, "ActivePage= -2" is
// trimmed to "-2" and read as -2.
int IntValue(const QStringList& lines, const QString& key, int def) {
    bool ok = false;
    const int v = Value(lines, key).value_or(QString()).toInt(&ok);
    return ok ? v : def;
}

// The number of a form section: "[0]", "[1]" ... written as the writer does.
std::optional<int> SectionNumber(const QString& name) {
    bool ok = false;
    const int k = name.toInt(&ok);
    // Only the form the writer produces is accepted: "01", "+1" and "-1" are refused by the round
    // trip or the sign check, and "desktop" fails toInt.
    if (!ok || k < 0 || QString::number(k) != name) return std::nullopt;
    return k;
}

// What is wrong with the header of a file whose form sections are numbered
// as in sections; empty when nothing is.
QString HeaderProblem(const std::map<QString, QStringList>& sections, const std::map<int, QStringList>& forms) {
    const auto desktop = sections.find(QStringLiteral("desktop"));
    if (desktop == sections.end()) return QStringLiteral("заголовок [Desktop] не найден");
    const std::optional<QString> count = Value(desktop->second, QStringLiteral("Count"));
    if (!count) return QStringLiteral("в заголовке [Desktop] нет значения Count");
    bool ok = false;
    const int n = count->toInt(&ok);
    if (!ok) return QStringLiteral("в заголовке [Desktop] Count=%1 не число").arg(*count);
    // Distinct non-negative keys, exactly n of them, with the largest equal to n-1 means the
    // sections are precisely [0]..[n-1]. For example, Count=3 with [0], [1] and [3] has the right
    // size but ends at 3, so it is reported.
    const bool whole = int(forms.size()) == n && (forms.empty() || forms.rbegin()->first == n - 1);
    if (!whole)
        return QStringLiteral("в заголовке [Desktop] Count=%1, а разделов форм в файле %2").arg(n).arg(forms.size());
    return {};
}
}  // namespace

// When there is no writable data location, the folder is made beside the executable instead.
QString DesktopsFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QCoreApplication::applicationDirPath();
    const QString folder = base + QStringLiteral("/Tessaline/WelvistaDesktops/");
    QDir().mkpath(folder);
    return folder;
}

QString CleanDesktopName(const QString& name) {
    static const QString forbidden = QStringLiteral("\"*/:<>?\\|");
    QString clean;
    for (const QChar c : name)
        if (!forbidden.contains(c)) clean += c;
    return clean;
}

QString DesktopFileName(const QString& name) {
    const QString clean = CleanDesktopName(name);
    // A name of only spaces is refused, but an accepted name keeps its surrounding spaces in the
    // file name.
    if (clean.trimmed().isEmpty()) throw Exception(QStringLiteral("Недопустимое название набора форм"));
    return DesktopsFolder() + clean + DesktopExt;
}

// The default name comes first even when no file for it exists. completeBaseName strips only the
// last suffix, so "a.b.sd2" lists as "a.b".
QStringList DesktopNames(const QString& folder) {
    QStringList names{DefaultDesktopName};
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*") + DesktopExt}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& f : files) {
        const QString name = f.completeBaseName();
        if (name != DefaultDesktopName) names << name;
    }
    return names;
}

QString DesktopText(const TDesktopContent& content) {
    QString text = QStringLiteral("[Desktop]") + CRLF;
    text += QStringLiteral("Count=%1").arg(content.Forms.size()) + CRLF;
    // Multi-window mode is written with a space before -2, and the reader trims it back to -2.
    text += content.ActivePage == MultiWindowActivePage ? QStringLiteral("ActivePage= -2")
                                                        : QStringLiteral("ActivePage=%1").arg(content.ActivePage);
    text += CRLF;
    // Sections are numbered by list position, so the written Count and the section numbers agree.
    for (int k = 0; k < content.Forms.size(); ++k) {
        text += QStringLiteral("[%1]").arg(k) + CRLF;
        for (const QString& line : content.Forms[k]) text += line + CRLF;
    }
    return text;
}

void WriteDesktopFile(const QString& fileName, const TDesktopContent& content) {
    SaveFileSafely(fileName, EncodeCodePage(DesktopText(content), TCodePage::cpAnsi));
}

// The original is read once, up front. Candidate names run .bak, .bak2, .bak3 and so on with no
// upper bound, ending at the first free name or at an existing copy with equal bytes.
QString KeepDesktopCopy(const QString& fileName) {
    const QByteArray bytes = ReadFileWhole(fileName);
    for (int n = 1;; ++n) {
        const QString copy = fileName + QStringLiteral(".bak") + (n == 1 ? QString() : QString::number(n));
        // A dangling symlink counts as a taken name, so nothing is written through it.
        if (QFileInfo(copy).exists() || QFileInfo(copy).isSymLink()) {
            try {
                // Only read errors move on to the next name; any other exception leaves this
                // function.
                if (ReadFileWhole(copy) == bytes) return copy;
            } catch (const EFileReadError&) {
                // Not a copy of ours: the next name.
            }
            continue;
        }
        // A failure to write the copy propagates to the caller.
        SaveFileSafely(copy, bytes);
        return copy;
    }
}

TDesktopContent ReadDesktopFile(const QString& fileName) {
    TDesktopContent content;
    // A missing name gives ActivePage 0, no forms and no Problems. A dangling symlink falls
    // through to ReadFileWhole, and its error becomes a problem.
    if (!QFileInfo(fileName).exists() && !QFileInfo(fileName).isSymLink()) return content;
    QByteArray bytes;
    try {
        bytes = ReadFileWhole(fileName);
    } catch (const EFileReadError& e) {
        // The read error is the only problem reported, and no forms are returned.
        content.Problems << e.Message();
        return content;
    }
    const auto sections = ReadSections(DecodeCodePage(bytes, TCodePage::cpAnsi));
    std::map<int, QStringList> forms;
    for (const auto& [name, lines] : sections)
        if (const std::optional<int> k = SectionNumber(name)) forms.emplace(*k, lines);
    const auto desktop = sections.find(QStringLiteral("desktop"));
    const QStringList header = desktop == sections.end() ? QStringList() : desktop->second;
    // ActivePage is taken even from a damaged header, defaulting to 0.
    content.ActivePage = IntValue(header, QStringLiteral("ActivePage"), 0);
    // A file that holds nothing at all loses nothing either.
    if (!sections.empty() || !bytes.trimmed().isEmpty()) {
        const QString problem = HeaderProblem(sections, forms);
        if (!problem.isEmpty())
            content.Problems << problem + QStringLiteral("; прочитаны все формы, что есть в файле (%1)").arg(forms.size());
    }
    // Gaps in numbering close up, so sections [0] and [2] become forms 0 and 1.
    for (auto& [k, lines] : forms) content.Forms.append(std::move(lines));
    return content;
}
