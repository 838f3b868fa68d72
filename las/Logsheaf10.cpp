/*
 * Presents a LAS text log as a dataset of float curves. Opening reads the file, or given text,
 * into one list: its first FHeaderCount lines are header text, each later line is a binary record
 * of FCount doubles, and each line's object is its bookmark. Records read at open point into one
 * arena block, while edited or inserted records get strings of their own. Cursor methods copy a
 * record plus a trailer into dataset buffers, and edits mark the table modified. Closing saves a
 * modified table by formatting its records back to text, after checking that the file did not
 * change since it was read.
 */
#include "Logsheaf10.h"

#include "ClassRegistry.h"
#include "DebugOutput.h"
#include "Exceptions.h"
#include "Logsheaf10Files.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstring>

#include <sys/stat.h>

WK_REGISTER_CLASS(TLogsheaf)

void TLASFieldDef::Assign(const TPersistent* source) {
    // Comment and units are copied only from a TLASFieldDef source; any other source gives the
    // base definition alone.
    TFieldDef::Assign(source);
    if (auto* def = qobject_cast<const TLASFieldDef*>(source)) {
        FComment = def->FComment;
        FUnits = def->FUnits;
    }
}

TLASFieldDef* TLASFieldDefs::Add(const QString& name, const QString& units, const QString& comment) {
    auto* def = qobject_cast<TLASFieldDef*>(TFieldDefs::Add(name, TFieldType::ftFloat));
    def->SetUnits(units);
    def->SetComment(comment);
    return def;
}

TLogsheaf::TLogsheaf(QObject* owner) : TDataSet(owner) { SetFieldDefs(new TLASFieldDefs(this)); }

// Close rethrows a failed save, so the destructor logs the failure instead of letting it escape.
TLogsheaf::~TLogsheaf() {
    try {
        Close();
    } catch (const std::exception& e) {
        OutputDebugString(QStringLiteral("TLogsheaf.Destroy: ") + ExceptionMessage(e));
    }
}

std::unique_ptr<TField> TLogsheaf::CreateField(const TFieldDef& def) {
    auto field = std::make_unique<TLASField>(this);
    if (def.Precision() > 0) field->Precision = def.Precision();
    return field;
}

// ---- opening ----

namespace {

// Memory the records of one file may take beyond the file itself: a few
// bytes of text per value make 8 bytes of record, but a line of one value
// under thousands of curves must not make megabytes.
qint64 RecordBudget(qint64 fileSize) { return (qint64(64) << 20) + 16 * fileSize; }

}  // namespace

void TLogsheaf::InternalOpen() {
    if (FSourceText) {
        OpenText(*FSourceText);
    } else {
        OpenFile();
    }
    // OpenText makes a new list, and OnChange is attached only after loading, so reading the file
    // never marks the table modified.
    FRecords->OnChange = [this] { MarkModified(); };
    FDirty = false;
}

void TLogsheaf::OpenFile() {
    if (FFileName.isEmpty()) DatabaseError(SFileNotExists.arg(FFileName), this);
    if (const QString kind = NonFileKind(FFileName); !kind.isEmpty()) DatabaseError(SNotAFile.arg(FFileName, kind), this);
    if (!QFileInfo(FFileName).isFile()) DatabaseError(SFileNotExists.arg(FFileName), this);
    // A reading is the file as it stood at one moment (a log still being
    // recorded: its whole lines so far). Only a reading that does not parse
    // is taken again, when the file changed since: another program cutting
    // or rewriting it may have left it half-written when it was read.
    constexpr int OpenAttempts = 3;
    // A parse failure on an unchanged file is rethrown at once; a file changed since its snapshot
    // is read again, and a third failure reports it as still changing. A read error becomes a
    // database error without a retry.
    for (int attempt = 1;; ++attempt) {
        TLASFileSnapshot snapshot;
        try {
            snapshot = ReadFileSnapshot(FFileName);
        } catch (const Exception& e) {
            DatabaseError(e.Message(), this);
        }
        try {
            OpenText(snapshot.Bytes);
        } catch (...) {
            if (!FileChangedSince(FFileName, snapshot.Stamp)) throw;
            if (attempt == OpenAttempts) DatabaseError(SFileChanging.arg(FFileName), this);
            continue;
        }
        // Kept so that a later save can tell whether the file changed after this reading.
        FReadFrom = TReadSource{FFileName, snapshot.Stamp, snapshot.Whole};
        return;
    }
}

void TLogsheaf::OpenText(const QByteArray& whole) {
    FRecords = std::make_unique<TAnsiStringList>();
    FDamage = {};
    try {
        // A UTF-8 byte-order mark is no part of the first line; it is kept
        // for the save.
        FByteOrderMark = whole.startsWith(Utf8ByteOrderMark);
        const qsizetype skip = FByteOrderMark ? Utf8ByteOrderMark.size() : 0;
        // The text is a view into whole, with no copy; the data views below point into whole's
        // bytes, so records and the data tail are copied out before OpenText returns.
        const QByteArray text = QByteArray::fromRawData(whole.constData() + skip, whole.size() - skip);
        FCurRec = -1;
        // Header lines up to the data-section line become text lines; the
        // data lines are read straight from the bytes read.
        std::vector<std::string_view> data;
        FHeaderCount = 0;
        // Lines go to the header until the data-section line, which stays the last header line: if
        // it is the 20th line, FHeaderCount is 20 and every later line is data.
        ForEachLine(text, [&](std::string_view s, int) {
            if (FHeaderCount > 0) {
                data.push_back(s);
                return;
            }
            FRecords->Add(QByteArray(s.data(), qsizetype(s.size())));
            if (IsSectionLine(FRecords->Strings(FRecords->Count() - 1), lsData)) FHeaderCount = FRecords->Count();
        });
        if (FHeaderCount == 0) {
            // A LAS 3.0 file names its data sections otherwise: say what it is.
            FHeaderCount = FRecords->Count();
            CheckVersionSupported();
            DatabaseError(QString::fromLatin1(SectionNames[lsData]) + SSectionNotFound, this);
        }
        // The encoding is settled before any header value is decoded, because TextToString goes by
        // FCodepage; LabelFields needs the fields CreateFields made.
        ChooseEncoding();
        CheckVersionSupported();
        InternalInitFieldDefs();
        CreateFields();
        LabelFields();
        BindFields(true);
        FNullValue = NullValue();
        FVersion = Version();
        // Versions are held times ten, as the 3.0 check against 30 shows; below 2.0 the well
        // values and comments are exchanged unless FForce20 is set, and DoSave makes the same
        // exchange before writing.
        if (FVersion < 20 && !FForce20) ExchangeWellValueComment(*FRecords, FHeaderCount);
        if (FHeaderOnly) {
            FDataTail.clear();
            for (const std::string_view s : data) FDataTail.append(QByteArray(s.data(), qsizetype(s.size())));
        } else {
            if (Wrapped()) {
                TLASUnwrapInfo info;
                // Unwrap joins each wrapped record into one line; FirstLines maps each record to
                // the line where it starts, so damage is reported at that line, 1-based like the
                // control-byte and cut-line damage.
                const QList<QByteArray> joined = Unwrap(data, FHeaderCount, FCount, &info);
                std::vector<std::string_view> views;
                views.reserve(size_t(joined.size()));
                for (const QByteArray& l : joined) views.emplace_back(l.constData(), size_t(l.size()));
                ReadRecords(views, info.FirstLines, text.size());
                for (const int line : info.ControlLines) FDamage.Add(dkControlByte, line + 1);
                if (info.CutLine >= 0) FDamage.Add(dkCutLastLine, info.CutLine + 1);
            } else {
                std::vector<int> indexes(data.size());
                for (size_t i = 0; i < data.size(); ++i) indexes[i] = FHeaderCount + int(i);
                ReadRecords(data, indexes, text.size());
            }
            // Each line, header included, gets its index + 1 as bookmark: 20 header lines and 3
            // records give bookmarks 21 to 23, and FLastBookmark 23 makes the next insert 24.
            for (int i = 0; i < FRecords->Count(); ++i) FRecords->SetObjects(i, i + 1);
            FLastBookmark = FRecords->Count();
        }
    } catch (const EDatabaseError&) {
        FRecords.reset();
        FRecordArena.clear();
        throw;
    } catch (const Exception& e) {
        FRecords.reset();
        FRecordArena.clear();
        // Every failure drops the list together with the arena its records point into, so no
        // half-read table stays; an unwrap failure is turned into a database error.
        if (e.Message().startsWith(SUnwrapError)) DatabaseError(e.Message(), this);
        throw;
    } catch (...) {
        FRecords.reset();
        FRecordArena.clear();
        throw;
    }
}

void TLogsheaf::ReadRecords(const std::vector<std::string_view>& lines, const std::vector<int>& lineIndexes,
                            qint64 fileSize) {
    // The budget is 64 MiB plus 16 bytes per file byte, so a 1 MB file may build about 64 MiB + 16
    // MB of records; exceeding it stops with SDataTooLarge.
    const qint64 budget = RecordBudget(fileSize);
    std::vector<double> values(static_cast<size_t>(FCount));
    // The records are parsed into one block first and the lines refer into
    // it: one allocation for the data, not one per record. An edited record
    // gets a string of its own.
    QByteArray arena;
    qint64 candidates = 0;
    const auto isData = [](std::string_view line) {
        if (IsBlankDataLine(line)) return false;
        // A line of control bytes is data: its damage is told.
        size_t i = 0;
        while (i < line.size() && static_cast<unsigned char>(line[i]) <= ' ') ++i;
        // Lines starting with '#' after leading spaces are comments and are skipped.
        return i == line.size() || line[i] != '#';
    };
    // The last data line is found first because ReadDataLine is told whether it is reading that
    // line.
    size_t lastData = lines.size();
    for (size_t i = lines.size(); i-- > 0;)
        if (isData(lines[i])) {
            lastData = i;
            break;
        }
    // The reservation is capped at the budget, so a huge line count cannot reserve more than the
    // records are allowed to take.
    arena.reserve(qsizetype(std::min<qint64>(qint64(lines.size()) * FRecSize, budget)));
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (!isData(line)) continue;
        ++candidates;
        const TLASLineReading reading = ReadDataLine(line, values.data(), FCount, FNullValue, i == lastData);
        // Line numbers count from 1, as an editor shows them.
        if (reading.Damaged) FDamage.Add(reading.Damage, lineIndexes[i] + 1);
        if (!reading.Keep) continue;
        if (arena.size() + FRecSize > budget)
            DatabaseError(SDataTooLarge.arg(FCount), this);
        arena.append(reinterpret_cast<const char*>(values.data()), FRecSize);
    }
    // Bytes that merely hold a data-section line are no LAS file: some line
    // must hold a number (an empty data section is a table without records,
    // and one whose every line is damaged a table whose damage is told).
    if (arena.isEmpty() && candidates > 0 && std::none_of(lines.begin(), lines.end(), [&](std::string_view line) {
            if (!isData(line)) return false;
            std::vector<double> scratch(size_t(CountTokens(line)));
            return ParseDataLine(line, scratch.data(), int(scratch.size()), 0);
        }))
        DatabaseError(SNoNumbers, this);
    // Records are fromRawData views into FRecordArena with no copy, so the arena must stay
    // unchanged while they exist; with 3 curves, a 240-byte arena gives 10 records at offsets 0,
    // 24, 48 and so on.
    FRecordArena = arena;
    const int count = FRecSize > 0 ? int(FRecordArena.size() / FRecSize) : 0;
    FRecords->Reserve(FHeaderCount + count);
    for (int r = 0; r < count; ++r)
        FRecords->Add(QByteArray::fromRawData(FRecordArena.constData() + qsizetype(r) * FRecSize, FRecSize));
}

void TLogsheaf::ChooseEncoding() {
    QByteArray header;
    for (int i = 0; i < FHeaderCount; ++i) header += FRecords->Strings(i) + '\n';
    // A UTF-8 header settles the encoding at once; plain ASCII keeps a UTF-8 setting, and
    // single-byte text turns a UTF-8 setting into ANSI. The other cases go on to optional
    // detection, and an OEM table is converted to ANSI here and back to OEM by DoSave.
    switch (TextKind(header)) {
        case TLASTextKind::Utf8: FCodepage = cpUTF8; return;
        // Plain ASCII is UTF-8 too: a table set to write UTF-8 stays so.
        case TLASTextKind::Ascii: if (FCodepage == cpUTF8) return; break;
        case TLASTextKind::SingleByte: if (FCodepage == cpUTF8) FCodepage = cpANSI; break;
    }
    if (FAutodetectCodepage) DetectCodepage();
    if (FCodepage == cpOEM) ConvertTo(cpANSI);
}

void TLogsheaf::CheckVersionSupported() {
    if (Version() >= 30) DatabaseError(QStringLiteral("%1: %2").arg(SLas30NotSupported, FFileName), this);
}

QString TLogsheaf::TextToString(const QByteArray& text) const {
    return FCodepage == cpUTF8 ? QString::fromUtf8(text) : AnsiToString(text);
}

QByteArray TLogsheaf::StringToText(const QString& text) const {
    return FCodepage == cpUTF8 ? text.toUtf8() : StringToAnsi(text);
}

void TLogsheaf::InternalInitFieldDefs() {
    FRecSize = 0;
    FCount = 0;
    int index = 0, size = 0;
    FindSectionIndexAndSize(*FRecords, FHeaderCount, lsCurves, index, size);
    const QString title = QString::fromLatin1(SectionNames[lsCurves]);
    if (index < 0) DatabaseError(title + SSectionNotFound, this);
    if (size == 0) DatabaseError(title + SSectionEmpty, this);
    TLASFieldDefs* defs = LASFieldDefs();
    defs->BeginUpdate();
    defs->Clear();
    std::vector<TLASMapping> mappings;
    for (const QString& entry : FMappings) mappings.push_back(ExtractMnem(entry));
    QSet<QString> names;
    QHash<QString, int> repeats;
    const qint64 budget = RecordBudget(0);
    for (int i = index + 1; i <= index + size; ++i) {
        TLASLineParts p;
        try {
            if (!ReadLineParts(FRecords->Strings(i), p)) continue;
        } catch (...) {
            // ReadLineParts may throw; EndUpdate runs first so the definitions are not left
            // mid-update.
            defs->EndUpdate();
            throw;
        }
        if (p.ID.isEmpty()) continue;
        QString name = TextToString(p.ID);
        // Each mapping is compared with the name as renamed so far, so a later mapping can rename
        // an earlier mapping's result.
        for (const TLASMapping& m : mappings)
            if (m.Mnem == name && !m.Name.isEmpty()) name = m.Name;
        // A repeated name gets LASConflict plus a per-base counter, skipping names already taken,
        // so a second DEPT gets 1 and a third gets 2.
        if (names.contains(name)) {
            const QString base = name;
            int& n = repeats[base];
            do name = base + LASConflict + QString::number(++n);
            while (names.contains(name));
        }
        names.insert(name);
        defs->Add(name);
        ++FCount;
        FRecSize += int(sizeof(double));
        // A field and its definition are a few hundred bytes each.
        if (qint64(FCount) * 1024 > budget) {
            defs->EndUpdate();
            DatabaseError(STooManyFields.arg(FCount - 1), this);
        }
    }
    defs->EndUpdate();
    if (FCount == 0) throw Exception(SNoFieldsDefined);
}

void TLogsheaf::LabelFields() {
    int index = 0, size = 0;
    FindSectionIndexAndSize(*FRecords, FHeaderCount, lsCurves, index, size);
    int k = 0;
    // The same skip rules as InternalInitFieldDefs keep the k-th kept line paired with field k;
    // the label is the comment, else the unmapped mnemonic, plus units, so GR with API and no
    // comment becomes "GR (API)".
    for (int i = index + 1; i <= index + size && k < FieldCount(); ++i) {
        TLASLineParts p;
        if (!ReadLineParts(FRecords->Strings(i), p) || p.ID.isEmpty()) continue;
        TLASField* f = LASField(k);
        TLASFieldDef* def = LASFieldDefs()->Items(k);
        ++k;
        f->Units = TextToString(p.Ext);
        f->Comment = TextToString(p.Comment);
        def->SetUnits(f->Units);
        def->SetComment(f->Comment);
        QString label = f->Comment.isEmpty() ? TextToString(p.ID) : f->Comment;
        if (!f->Units.isEmpty()) label += QStringLiteral(" (") + f->Units + QLatin1Char(')');
        f->SetDisplayLabel(label);
    }
}

// ---- cursor ----

TLogsheaf::TRecInfo TLogsheaf::RecInfo(const char* buffer) const {
    TRecInfo info;
    // A buffer holds FRecSize bytes of values, then a trailer of a 4-byte bookmark, a flag byte
    // and a 4-byte record number, so it needs FRecSize + 9 bytes; with 3 curves the trailer fills
    // bytes 24 to 32.
    const char* p = buffer + FRecSize;
    std::memcpy(&info.Bookmark, p, 4);
    info.BookmarkFlag = TBookmarkFlag(quint8(p[4]));
    std::memcpy(&info.RecordNumber, p + 5, 4);
    return info;
}

void TLogsheaf::SetRecInfo(char* buffer, const TRecInfo& info) const {
    char* p = buffer + FRecSize;
    std::memcpy(p, &info.Bookmark, 4);
    p[4] = char(info.BookmarkFlag);
    std::memcpy(p + 5, &info.RecordNumber, 4);
}

TGetResult TLogsheaf::GetRecord(char* buffer, TGetMode mode, bool doCheck) {
    const int count = DataCount();
    TGetResult result = TGetResult::grOK;
    if (count <= 0) {
        result = TGetResult::grEOF;
    } else {
        switch (mode) {
            case TGetMode::gmNext:
                // From the start position -1, Next reaches record 0; at the last record it reports
                // EOF and stays there.
                if (FCurRec >= count - 1) result = TGetResult::grEOF;
                else ++FCurRec;
                break;
            case TGetMode::gmPrior:
                if (FCurRec <= 0) result = TGetResult::grBOF;
                else FCurRec = std::min(FCurRec, count) - 1;
                break;
            case TGetMode::gmCurrent:
                if (FCurRec < 0 || FCurRec >= count) result = TGetResult::grError;
                break;
        }
    }
    if (result == TGetResult::grOK) {
        const int line = FHeaderCount + FCurRec;
        std::memcpy(buffer, FRecords->Strings(line).constData(), size_t(FRecSize));
        SetRecInfo(buffer, {FRecords->Objects(line), TBookmarkFlag::bfCurrent, FCurRec});
    } else if (result == TGetResult::grError && doCheck) {
        DatabaseError(SNoRecords, this);
    }
    return result;
}

int TLogsheaf::GetRecordCount() const { return DataCount(); }

int TLogsheaf::GetRecNo() const {
    if (!Active() || !HasActiveRecord()) return -1;
    return RecInfo(ActiveBuffer()).RecordNumber + 1;
}

void TLogsheaf::SetRecNoValue(int value) {
    CheckBrowseMode();
    if (value == GetRecNo()) return;
    DoBeforeScroll();
    FCurRec = value - 1;
    Resync();
    DoAfterScroll();
}

TBookmark TLogsheaf::GetBookmarkData(const char* buffer) const {
    const qint32 bm = RecInfo(buffer).Bookmark;
    return TBookmark(reinterpret_cast<const char*>(&bm), sizeof bm);
}

TBookmarkFlag TLogsheaf::GetBookmarkFlag(const char* buffer) const { return RecInfo(buffer).BookmarkFlag; }

void TLogsheaf::SetBookmarkFlag(char* buffer, TBookmarkFlag flag) {
    TRecInfo info = RecInfo(buffer);
    info.BookmarkFlag = flag;
    SetRecInfo(buffer, info);
}

void TLogsheaf::InternalGotoBookmark(const TBookmark& bookmark) {
    // Only 4-byte bookmarks exist here; the search is linear and matches each record line's
    // object.
    if (bookmark.size() != 4) DatabaseError(SBookmarkNotFound, this);
    qint32 bm = 0;
    std::memcpy(&bm, bookmark.constData(), 4);
    for (int i = FHeaderCount; i < FRecords->Count(); ++i)
        if (FRecords->Objects(i) == bm) {
            FCurRec = i - FHeaderCount;
            return;
        }
    DatabaseError(SBookmarkNotFound, this);
}

void TLogsheaf::InternalSetToRecord(const char* buffer) { InternalGotoBookmark(GetBookmarkData(buffer)); }

// ---- values and changes ----

bool TLogsheaf::GetFieldData(const TField* field, void* buffer) const {
    if (!Active() || !HasActiveRecord() || field->FieldNo() < 1 || field->FieldNo() > FCount) return false;
    double v = 0;
    // FieldNo is 1-based, so field 3 reads bytes 16 to 23; the value is copied even when it is
    // null, and only the result says null.
    std::memcpy(&v, ActiveBuffer() + (field->FieldNo() - 1) * int(sizeof(double)), sizeof v);
    if (buffer) std::memcpy(buffer, &v, sizeof v);
    return v != FNullValue;
}

void TLogsheaf::SetFieldData(TField* field, const void* buffer) {
    if (field->FieldNo() < 1 || field->FieldNo() > FCount) return;
    char* at = ActiveBuffer() + (field->FieldNo() - 1) * int(sizeof(double));
    if (buffer) std::memcpy(at, buffer, sizeof(double));
    else std::memcpy(at, &FNullValue, sizeof(double));
    DataEvent(TDataEvent::deFieldChange, field);
}

void TLogsheaf::InternalInitRecord(char* buffer) {
    for (int i = 0; i < FCount; ++i) std::memcpy(buffer + i * int(sizeof(double)), &FNullValue, sizeof(double));
}

void TLogsheaf::InternalPost() {
    if (State() == TDataSetState::dsEdit) {
        // The edited record gets a string of its own rather than a view into the arena.
        FRecords->SetStrings(FHeaderCount + FCurRec, QByteArray(ActiveBuffer(), FRecSize));
        // An edited record must reach the file like an inserted one.
        MarkModified();
        return;
    }
    InternalAddRecord(ActiveBuffer(), GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfEOF);
}

void TLogsheaf::InternalAddRecord(const char* buffer, bool append) {
    if (append) FCurRec = DataCount();
    // The position is clamped to 0..DataCount, so a cursor at -1 inserts first; ++FLastBookmark
    // gives a bookmark no line of this open table has had.
    FCurRec = qBound(0, FCurRec, DataCount());
    FRecords->InsertObject(FHeaderCount + FCurRec, QByteArray(buffer, FRecSize), ++FLastBookmark);
    MarkModified();
}

void TLogsheaf::InternalDelete() {
    FRecords->Delete(FHeaderCount + FCurRec);
    // Deleting the last record steps back one record; deleting the only record leaves -1.
    if (FCurRec >= DataCount()) --FCurRec;
    MarkModified();
}

// ---- closing and saving ----

void TLogsheaf::InternalClose() {
    std::exception_ptr failure;
    // Version and wrap mode stay held for the closed table.
    if (FRecords) {
        FVersion = Version();
        FWrapped = Wrapped();
    }
    // A failed save is logged and held, so the reset below still runs and the table ends closed
    // before the failure is rethrown.
    if (FRecords && FDirty && !FReadOnly) {
        try {
            DoSave();
        } catch (const std::exception& e) {
            OutputDebugString(QStringLiteral("TLogsheaf.InternalClose: saving %1 failed: %2").arg(FFileName, ExceptionMessage(e)));
            failure = std::current_exception();
        }
    }
    FRecords.reset();
    FRecordArena.clear();
    FDataTail.clear();
    FReadFrom.reset();
    FLastBookmark = 0;
    FCurRec = -1;
    FHeaderCount = 0;
    FDirty = false;
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    FStart = -1.0;
    FStop = -1.0;
    FStep = 0;
    FNullValue = LASDefNull;
    for (QByteArray& s : FWell) s.clear();
    if (failure) std::rethrow_exception(failure);
}

void TLogsheaf::DoSave() {
    // Removing the OnChange handler keeps the list changes made for the save from marking the
    // table modified again.
    FRecords->OnChange = nullptr;
    if (FCodepage == cpOEM) ConvertTo(cpOEM);
    if (Version() < 20 && !FForce20) ExchangeWellValueComment(*FRecords, FHeaderCount);
    if (FHeaderOnly) {
        // A header-only table writes its header, then the data bytes exactly as they were read.
        FRecords->Truncate(FHeaderCount);
        for (const QByteArray& line : FDataTail) FRecords->Add(line);
    } else {
        SaveRecords();
    }
    EnsureBanner();
    if (FByteOrderMark) FRecords->SetStrings(0, Utf8ByteOrderMark + FRecords->Strings(0));
    FRecords->SaveToFile(FFileName, [this] { CheckSourceUnchanged(); });
}

void TLogsheaf::CheckSourceUnchanged() const {
    if (!FReadFrom) return;
    // Saved under the name it was read from, or under another name of that
    // file (a link), the table would replace what was written since.
    struct stat target {};
    // The target counts as the file that was read when its device and inode match the stamp, which
    // also covers another name of that file, or when the absolute paths match.
    const bool sameFile = (::stat(QFile::encodeName(FFileName).constData(), &target) == 0 &&
                           target.st_dev == FReadFrom->Stamp.Device && target.st_ino == FReadFrom->Stamp.Inode) ||
                          QFileInfo(FFileName).absoluteFilePath() == QFileInfo(FReadFrom->File).absoluteFilePath();
    // For that file, a save is refused if only part of it was read or if it changed since;
    // recorded damage refuses the save unless FAcceptDamage is set. A save to any other file skips
    // both checks.
    if (sameFile && (!FReadFrom->Whole || FileChangedSince(FFileName, FReadFrom->Stamp)))
        DatabaseError(SChangedSinceRead.arg(FFileName), this);
    if (sameFile && FDamage.Any() && !FAcceptDamage) DatabaseError(SDamagedNotReplaced.arg(FFileName), this);
}

void TLogsheaf::SaveRecords() {
    std::vector<int> precisions;
    for (int i = 0; i < FCount; ++i) precisions.push_back(i < FieldCount() ? LASField(i)->Precision : 15);
    TLASRecordWriter writer(precisions, FNullValue);
    std::vector<double> record(static_cast<size_t>(FCount));
    auto load = [&](int line) { std::memcpy(record.data(), FRecords->Strings(line).constData(), size_t(FRecSize)); };
    // Every record is scanned before any is formatted, so Finish settles the writer on the whole
    // table; definitions without a field use precision 15.
    for (int i = FHeaderCount; i < FRecords->Count(); ++i) {
        load(i);
        writer.Scan(record.data());
    }
    writer.Finish();
    const bool wrapped = Wrapped();
    TAnsiStringList out;
    out.Reserve(FRecords->Count());
    for (int i = 0; i < FHeaderCount; ++i) out.Add(FRecords->Strings(i));
    for (int i = FHeaderCount; i < FRecords->Count(); ++i) {
        load(i);
        if (wrapped)
            for (const QByteArray& l : writer.Wrap(record.data())) out.Add(l);
        else
            out.Add(writer.Format(record.data()));
    }
    *FRecords = std::move(out);
}

void TLogsheaf::EnsureBanner() {
    const int v = FindSectionIndex(*FRecords, FHeaderCount, lsVersion);
    if (v < 0) return;
    if (v + 1 < FRecords->Count() && FRecords->Strings(v + 1) == LASBanner) return;
    // The banner counts as present only directly after the version section line; inserting it
    // lengthens the header, so FHeaderCount grows by one.
    FRecords->Insert(v + 1, LASBanner);
    ++FHeaderCount;
}

// ---- whole-table operations ----

void TLogsheaf::DetectDataStartStop() {
    CheckActive();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // For each curve, the first and last non-null rows give Start and Stop as the first field's
    // value there; a curve null everywhere keeps NaN and skips the backward scan, and the cursor
    // is left where the last scan stopped.
    for (int i = 0; i < FieldCount(); ++i) {
        TLASField* f = LASField(i);
        f->Start = nan;
        f->Stop = nan;
        First();
        while (!Eof()) {
            if (!f->IsNull()) {
                f->Start = Fields(0)->AsFloat();
                break;
            }
            Next();
        }
        if (std::isnan(f->Start)) continue;
        Last();
        while (!Bof()) {
            if (!f->IsNull()) {
                f->Stop = Fields(0)->AsFloat();
                break;
            }
            Prior();
        }
    }
}

void TLogsheaf::Flip() {
    CheckBrowseMode();
    const int count = DataCount();
    // count / 2 swaps reverse the records: with 5 records, 0 swaps with 4 and 1 with 3, and the
    // middle stays. A step of 0.5 becomes -0.5, and start 100 with stop 200 becomes start 200 with
    // stop 100.
    for (int i = 0; i < count / 2; ++i) FRecords->Exchange(FHeaderCount + i, FHeaderCount + count - 1 - i);
    SetStep(-Step());
    // The extent follows the order of the records.
    const double start = Start(), stop = Stop();
    SetStart(stop);
    SetStop(start);
    MarkModified();
    First();
}
