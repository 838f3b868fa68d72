#pragma once
// What both LAS plug-ins share: the folder of LAS files and what they hold.
#include "DataStructures.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace LasPlugin {

inline const QString LASSystemID = QStringLiteral("LAS");
// The data source of the "LAS" system: the curves of the files.
inline const QString LASSourceID = QStringLiteral("LAS.Curves");
// The message that lists the files a load or a parameter list had to pass
// over, or read only in part.
inline const QString SSkippedFiles = QStringLiteral("Файлы LAS пропущены или прочитаны не полностью:");

// The folder named by the Korva/Plotmere settings, section LAS, value Folder
// (default Plugins/LAS); a relative folder is taken from the program folder.
QString LasFolder();
void SetLasFolder(const QString& folder);
// One *.las entry of the folder (the ending in any case).
struct TLasEntry {
    // The full path; a name that is no UTF-8 is shown as the old platform
    // wrote it (windows-1251), and cannot be opened under that path.
    QString File;
    // Why the entry is not read: it is no plain file (a folder, a pipe, a
    // device, a link that leads nowhere or round in a loop) or its name is no
    // UTF-8. Empty for a plain file, a link to one included.
    QString Problem;
};
// Every *.las entry of the folder, in name order.
QList<TLasEntry> LasEntries();
// The plain *.las files of the folder, in name order.
QStringList LasFiles();

// One file of the folder as the parameter list knows it.
struct TLasFileCurves {
    QString File;   // the full path
    QString Error;  // why the file cannot be used; empty when it can
    // What the lines read were wrong in, told in Russian; empty when nothing.
    QString Damage;
    // Every curve, the index first, in the file's order; ShortName is the
    // table's field name.
    Plotmere::TParamDescrArray Curves;
};
// The files of the folder with their curves, read from each file's header
// and first data lines only: a curve's range is found when it loads (the
// index's from the header's STRT and STOP). A file is read again only when
// its size or time changed; with report set, a file that newly fails to read
// is named in a message.
QList<TLasFileCurves> FolderCurves(bool report);

// Data lines read for the decimals of the curves' values.
inline constexpr int HeadRows = 100;
// The most of a file the list reads: a header and its first data lines
// that take more are no LAS file.
inline constexpr qint64 MaxHeadBytes = qint64(8) << 20;
// The decimals a curve's values are shown with: at least 2, at most the 15
// significant digits a double holds.
inline constexpr int MinDecimals = 2;
inline constexpr int MaxDecimals = 15;

// Why a file is not offered for depth: its index is no length.
inline const QString SIndexNotLength =
    QStringLiteral("индекс %1 в единицах «%2», а не в единицах длины: файл не для просмотра по глубине");
inline const QString SIndexWithoutUnit =
    QStringLiteral("у индекса %1 не указана единица длины: файл не для просмотра по глубине");

// The factor from a LAS length unit to metres, the depth of documents (M, FT,
// F, FEET, .1IN, IN, CM, MM, ... in any case); none for a unit that is no
// length (S, MS, an empty unit).
std::optional<double> LengthToMetres(const QString& units);
// The factor of an index curve's unit to metres; raises, naming the index
// and its unit, when it is no length: such a file is no depth log.
double IndexToMetres(const QString& mnemonic, const QString& units);
// The name of a length unit in the note "(переведено из ... в метры)".
QString LengthUnitName(const QString& units);

// Every curve of every file, each file's curves under that file's name.
Plotmere::TParamDescrArray CurveList();

// The parameter ID of a curve: the file's name, "|", the field name. IDs
// without a file's name (from forms saved before curves were told apart by
// file) name the curve of the first file that has it.
QString CurveID(const QString& fileName, const QString& field);
// The requested IDs that name curves of files[file]: (ID, field name) pairs.
std::vector<std::pair<QString, QString>> RequestedCurves(const QList<TLasFileCurves>& files, int file,
                                                        const QStringList& ids);

// True when one of the IDs names a curve of the file (by the file's name).
bool NamesFile(const QStringList& ids, const QString& file);

// A curve's colour: one of a fixed palette, the same for one name always.
TColor CurveColor(const QString& field);

// "file name: why", for a file that could not be used or was read with
// damage; the table's own reasons are worded in Russian.
QString FileProblem(const QString& file, const QString& why);
// Names the files passed over in one warning message (nothing when none):
// the first MessageListLines of them and a count of the rest, so that the
// message fits the screen. The debug output names every one.
void ReportSkippedFiles(const QStringList& problems);

}  // namespace LasPlugin
