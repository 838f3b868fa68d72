/*
 * Keeps a SQL query's result in memory as a browsable, editable dataset, with the transaction it
 * runs in, on top of Qt SQL. InternalOpen either runs SelectSQL or takes rows already read by
 * ReadSqlRows (through OpenRows). BindColumns maps the result's columns to fields, and each row is
 * packed into a flat byte buffer laid out by Layout: for every field a state byte followed by
 * DataSize bytes, then a trailer holding the row id and a bookmark flag. GetRecord copies rows
 * into the base class's record buffers, posts and deletes go to the server through Run, and
 * MergeRows folds a later read into the rows already held. Run starts the transaction on demand,
 * and server calls here are timed by a TAnswerDeadline.
 */
#include "SqlDataSet.h"

#include "Formatting.h"

#include <QRegularExpression>
#include <algorithm>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <cmath>
#include <cstring>
#include <optional>

// ---- errors ----

long IBErrorCodeOf(const QString& engineText) {
    // Pairs known engine message fragments with numeric codes. The loop returns the code of the
    // first fragment found anywhere in the text, ignoring case, or 0 when none occurs.
    static const std::pair<const char*, long> known[] = {
        {"violation of PRIMARY or UNIQUE KEY constraint", 335544665},
        {"attempt to store duplicate value", 335544349},
        {"validation error for column", 335544347},
        {"violation of FOREIGN KEY constraint", 335544466},
        {"lock conflict on no wait transaction", 335544345},
        {"deadlock", 335544336},
    };
    for (const auto& [text, code] : known)
        if (engineText.contains(QLatin1String(text), Qt::CaseInsensitive)) return code;
    return 0;
}

namespace {
// Raises the error of a failed statement: EIBError for the Firebird client.
[[noreturn]] void StatementError(const QSqlQuery& q, const TComponentBase* component) {
    // Prefixes the component's name when it has one. A numeric native code from the Interbase
    // driver becomes EIBError, carrying that code and the one found in the engine text; any other
    // failure is a plain EDatabaseError.
    const QSqlError error = q.lastError();
    QString message = error.text();
    if (component && !component->Name().isEmpty()) message = component->Name() + QStringLiteral(": ") + message;
    bool isCode = false;
    const int sqlCode = error.nativeErrorCode().toInt(&isCode);
    if (isCode && q.driver() && q.driver()->dbmsType() == QSqlDriver::Interbase)
        throw EIBError(message, sqlCode, IBErrorCodeOf(error.databaseText()));
    throw EDatabaseError(message);
}
}  // namespace

// ---- transaction ----

namespace {
// The error of a transaction call: the time-out's when the server left it unanswered.
[[noreturn]] void TransactionError(TAnswerDeadline& deadline, const TDataConnection& connection, const QString& error) {
    // The deadline is checked after the call failed. If it had run out, the message opens with the
    // no-answer text and keeps the driver's error in parentheses.
    if (deadline.Expired()) throw EDatabaseError(NoAnswerText(connection.AnswerTimeout()) + QStringLiteral(" (") + error + ')');
    throw EDatabaseError(error);
}

// Acts only on an active transaction over a live connection, and ignores the rollback's result;
// callers clear FActive themselves.
void RollbackOpen(bool active, const TDataConnection& connection) {
    if (!active || !connection.Connected()) return;
    TAnswerDeadline deadline(connection);
    connection.Database().rollback();
}
}  // namespace

// A transaction still open when the object goes away is rolled back, never committed.
TSqlTransaction::~TSqlTransaction() { RollbackOpen(FActive, FConnection); }

// Work open on the old connection is rolled back before the new one is attached, so no transaction
// stays open where this object can no longer reach it.
void TSqlTransaction::SetDatabase(const TDataConnection& connection) {
    RollbackOpen(FActive, FConnection);
    FActive = false;
    FConnection = TDataConnection::Attach(connection);
}

void TSqlTransaction::Detach() {
    RollbackOpen(FActive, FConnection);
    FActive = false;
    FConnection = TDataConnection();
}

void TSqlTransaction::StartTransaction() {
    // Calling it again is harmless: an active transaction is kept. FActive is set only after the
    // server has accepted the begin.
    if (FActive) return;
    if (!FConnection.Connected()) throw EDatabaseError(QStringLiteral("The transaction has no database"));
    QSqlDatabase db = FConnection.Database();
    TAnswerDeadline deadline(FConnection);
    if (!db.transaction()) TransactionError(deadline, FConnection, db.lastError().text());
    FActive = true;
}

void TSqlTransaction::Commit() {
    // Does nothing when no transaction is open. On failure FActive stays true, so the caller can
    // still roll back.
    if (!FActive) return;
    QSqlDatabase db = FConnection.Database();
    TAnswerDeadline deadline(FConnection);
    if (!db.commit()) TransactionError(deadline, FConnection, db.lastError().text());
    FActive = false;
}

void TSqlTransaction::Rollback() {
    if (!FActive) return;
    // Unlike Commit, FActive is cleared before the call, so after a failed rollback the
    // transaction counts as closed.
    FActive = false;
    QSqlDatabase db = FConnection.Database();
    TAnswerDeadline deadline(FConnection);
    if (!db.rollback()) TransactionError(deadline, FConnection, db.lastError().text());
}

void TSqlTransaction::CommitRetaining() {
    // Done as Commit followed by StartTransaction; when nothing was active, this only starts a
    // transaction.
    Commit();
    StartTransaction();
}

void TSqlTransaction::RollbackRetaining() {
    Rollback();
    StartTransaction();
}

// ---- dataset ----

namespace {
// Trailer of a record buffer: the row's id, then its bookmark flag.
constexpr int TrailerSize = int(sizeof(qint64)) + 1;
// The first byte of a value in a record buffer.
constexpr char kNullValue = 0;
// Together with kNullValue, these are the state bytes at the start of each field's slot. Any state
// other than kHasValue reads back as a typed null.
constexpr char kHasValue = 1;
constexpr char kUnreadableValue = 2;  // empty: the database's value is not of the field's kind, or its column is missing
// Half a millisecond in days: date-times read back may differ by less.
constexpr double DateTimeTolerance = 0.5 / 86400000.0;

const QRegularExpression& ParamPattern() {
    // Matches ":NAME" marks, with the bare name captured. The name starts with a letter or
    // underscore and may go on with digits and '$'. It is built once and shared by Run and
    // ReadSqlRows.
    static const QRegularExpression re(QStringLiteral(":([A-Za-z_][A-Za-z0-9_$]*)"));
    return re;
}

TFieldType TypeOf(const QSqlField& f) {
    // Narrows the column's Qt type to the field kinds. Signed, unsigned and 64-bit integers all
    // become ftInteger, and any type not listed becomes ftString.
    switch (f.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: return TFieldType::ftInteger;
        case QMetaType::Double:
        case QMetaType::Float: return TFieldType::ftFloat;
        case QMetaType::QDateTime:
        case QMetaType::QDate:
        case QMetaType::QTime: return TFieldType::ftDateTime;
        case QMetaType::Bool: return TFieldType::ftBoolean;
        default: return TFieldType::ftString;
    }
}

bool IsText(const QVariant& v) { return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray; }

// A number written as text (a column of text where a number is meant).
std::optional<double> NumberOfText(const QVariant& v) {
    bool ok = false;
    // Surrounding spaces are ignored, and a parse that yields NaN or infinity counts as no number.
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

TDateTime ToDateTime(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::QDateTime: return QDateTimeToDateTime(v.toDateTime());
        case QMetaType::QDate: return QDateTimeToDateTime(v.toDate().startOfDay());
        case QMetaType::QTime: return v.toTime().msecsSinceStartOfDay() / 86400000.0;
        default: return v.toDouble();
    }
}
}  // namespace

TSqlDataSet::TSqlDataSet(QObject* owner) : TDataSet(owner) {}

TSqlDataSet::~TSqlDataSet() {
    // Close may raise a database error; the destructor swallows it so no exception leaves it.
    try {
        Close();
    } catch (...) {
    }
}

void TSqlDataSet::CheckTransaction() const {
    if (!Transaction || !Transaction->Connected()) DatabaseError(QStringLiteral("Database not assigned"), this);
}

// Starts a transaction if none is open, prepares the joined SQL and binds each distinct parameter
// once, keyed by its upper-cased name. A parameter named after a non-calculated field takes that
// field's value from newValues; one prefixed OLD_ drops the prefix and reads oldValues instead, so
// ":OLD_ID" reads field ID from oldValues. With no such field or no buffer, the value comes from
// FParams, or is an invalid QVariant when FParams has none.
QSqlQuery TSqlDataSet::Run(const QStringList& sql, const char* newValues, const char* oldValues) const {
    CheckTransaction();
    if (!Transaction->InTransaction()) Transaction->StartTransaction();
    const QString text = sql.join(QLatin1Char('\n'));
    QSqlQuery q(Transaction->Connection().Database());
    q.setForwardOnly(true);
    TAnswerDeadline deadline(Transaction->Connection());
    if (!q.prepare(text)) DatabaseError(q.lastError().text(), this);
    auto it = ParamPattern().globalMatch(text);
    QStringList bound;
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        const QString upper = name.toUpper();
        if (bound.contains(upper)) continue;
        bound << upper;
        QVariant value = FParams.value(upper);
        const bool old = upper.startsWith(QStringLiteral("OLD_"));
        if (const TField* field = FindField(old ? name.mid(4) : name); field && !field->Calculated()) {
            if (const char* values = old ? oldValues : newValues) value = BufferValue(values, *field);
        }
        q.bindValue(QLatin1Char(':') + name, value);
    }
    if (!q.exec()) StatementError(q, this);
    return q;
}

// Field definitions are built from the result's record in BindColumns, so nothing happens here.
void TSqlDataSet::InternalInitFieldDefs() {}

void TSqlDataSet::BindColumns(const QSqlRecord& rec) {
    // Rebuilds the field defs from the record, with a string's size taken from the column length
    // (at least 1) plus the required flag. With no fields yet, or default ones, fields are created
    // from these defs. Otherwise the existing fields are bound, and a non-calculated field left
    // with FieldNo 0 has no column: it raises SFieldNotFound, or is listed in FMissing when
    // MissingFieldsEmpty is set. Layout must run last, because the offsets depend on the final
    // field list.
    FieldDefs()->Clear();
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        const TFieldType type = TypeOf(f);
        FieldDefs()->Add(f.name(), type, type == TFieldType::ftString ? std::max<int>(1, int(f.length())) : 0,
                         f.requiredStatus() == QSqlField::Required);
    }
    FMissing.clear();
    FUnreadable.clear();
    if (FieldCount() == 0 || DefaultFields()) {
        CreateFields();
        BindFields(true);
    } else {
        BindFields(true);
        for (int i = 0; i < FieldCount(); ++i) {
            if (Fields(i)->Calculated() || Fields(i)->FieldNo() != 0) continue;
            if (!MissingFieldsEmpty) DatabaseError(SFieldNotFound.arg(Fields(i)->FieldName()), this);
            FMissing << Fields(i)->FieldName();
        }
    }
    Layout();
}

TSqlDataSet::TRow TSqlDataSet::MakeRow(const QVariantList& values) {
    // Each row gets a fresh id from FNextId and a zeroed buffer, and calculated fields stay zero.
    // A field without a column is marked unreadable. A value SetBufferValue cannot read leaves its
    // slot marked and adds the field's name to FUnreadable once. Columns are taken by FieldNo - 1,
    // so FieldNo 3 reads index 2; a list that is too short yields an invalid QVariant, which is
    // stored as null.
    TRow row{FNextId++, std::vector<char>(size_t(FRecordSize), '\0')};
    for (int i = 0; i < FieldCount(); ++i) {
        const TField& f = *Fields(i);
        if (f.Calculated()) continue;
        if (f.FieldNo() == 0) {
            row.Data[size_t(FOffsets[size_t(i)])] = kUnreadableValue;
        } else if (!SetBufferValue(row.Data.data(), f, values.value(f.FieldNo() - 1)) &&
                   !FUnreadable.contains(f.FieldName())) {
            FUnreadable << f.FieldName();
        }
    }
    return row;
}

void TSqlDataSet::InternalOpen() {
    // Everything is reset first. FIdsInOrder holds while the rows stay in increasing id order,
    // which they do when they are only appended, as here.
    FRows.clear();
    FCursor = -1;
    FIdsInOrder = true;
    // Rows handed in by OpenRows are used without contacting the server.
    if (FOpenRows) {
        BindColumns(FOpenRows->Columns);
        for (const QVariantList& values : FOpenRows->Values) FRows.push_back(MakeRow(values));
        FOpen = true;
        return;
    }
    QSqlQuery q = Run(SelectSQL, nullptr, nullptr);
    const QSqlRecord rec = q.record();
    BindColumns(rec);
    QVariantList values;
    while (NextRow(q, Transaction->Connection())) {
        values.clear();
        // Values are collected in column order, which matches the FieldNo - 1 lookup in MakeRow.
        for (int i = 0; i < rec.count(); ++i) values << q.value(i);
        FRows.push_back(MakeRow(values));
    }
    // Rows cut short by a failed fetch are not shown as all the rows.
    if (q.lastError().isValid()) {
        FRows.clear();
        StatementError(q, this);
    }
    FOpen = true;
}

// Stores a pointer to rows only while Open runs. It is cleared on both the normal and the failing
// path, so the pointer never outlives the call and a later Open goes back to SelectSQL.
void TSqlDataSet::OpenRows(const TSqlRows& rows) {
    Close();
    FOpenRows = &rows;
    try {
        Open();
    } catch (...) {
        FOpenRows = nullptr;
        throw;
    }
    FOpenRows = nullptr;
}

// Merges a fresh read into the held rows without reopening. Each incoming row is matched by
// keyFields, searching from the end so the last match wins. A match whose values differ is
// overwritten in place; a row with no match is inserted by orderField. When since is valid, held
// rows ordered at or after since that the read did not bring are removed. Returns the number of
// changes, or -1 unless the dataset is open and browsing.
int TSqlDataSet::MergeRows(const TSqlRows& rows, const QStringList& keyFields, const QString& orderField,
                           const QVariant& since) {
    if (!Active() || State() != TDataSetState::dsBrowse) return -1;
    std::vector<const TField*> keys;
    for (const QString& name : keyFields) keys.push_back(FieldByName(name));
    const TField* order = FieldByName(orderField);
    const auto orderOf = [&](const TRow& row) { return BufferValue(row.Data.data(), *order); };
    const auto before = [&](const QVariant& a, const QVariant& b) {
        if (order->DataType() == TFieldType::ftDateTime) return ToDateTime(a) < ToDateTime(b) - DateTimeTolerance;
        if (order->DataType() == TFieldType::ftString) return a.toString() < b.toString();
        return a.toDouble() < b.toDouble();
    };
    // Only field bytes are compared and copied. The trailer keeps the held row's id, so bookmarks
    // to that row stay valid.
    const size_t valueBytes = size_t(FRecordSize - TrailerSize);
    // Id of the current row, used to put the cursor back on the same row after insertions and
    // removals shift the indices; 0 stands for none.
    const qint64 current = HasActiveRecord() && !IsEmpty() ? BufferId(ActiveBuffer()) : 0;
    std::vector<qint64> seen;
    int changed = 0;
    {
        // Listeners hear nothing of a read that changed nothing.
        std::optional<TMovesUntold> untold;
        // Each change moves FCursor to the changed row, resyncs and sends the event, so listeners
        // look at the row the event concerns. The first change creates untold, which then lasts to
        // the end of the block.
        const auto tell = [&](int index, TDataEvent event) {
            if (!untold) untold.emplace(*this);
            FCursor = index;
            Resync();
            DataEvent(event);
            ++changed;
        };
        for (const QVariantList& values : rows.Values) {
            TRow row = MakeRow(values);
            QVariantList key;
            for (const TField* k : keys) key << BufferValue(row.Data.data(), *k);
            int at = -1;
            for (size_t r = FRows.size(); r-- > 0;)
                if (Matches(FRows[r], keys, key)) {
                    at = int(r);
                    break;
                }
            if (at >= 0) {
                seen.push_back(FRows[size_t(at)].Id);
                // Identical values: the row counts as seen but is neither changed nor reported.
                if (std::memcmp(FRows[size_t(at)].Data.data(), row.Data.data(), valueBytes) == 0) continue;
                std::memcpy(FRows[size_t(at)].Data.data(), row.Data.data(), valueBytes);
                tell(at, TDataEvent::deRecordChange);
                continue;
            }
            const QVariant value = orderOf(row);
            size_t to = FRows.size();
            while (to > 0 && before(value, orderOf(FRows[to - 1]))) --to;
            // An insertion anywhere but the end breaks the increasing id order, so RowIndex falls
            // back to a linear scan.
            if (to < FRows.size()) FIdsInOrder = false;
            seen.push_back(row.Id);
            FRows.insert(FRows.begin() + qsizetype(to), std::move(row));
            tell(int(to), TDataEvent::deRecordInserted);
        }
        if (since.isValid()) {
            const size_t held = FRows.size();
            // A row survives if it sorts before since or was seen in this read.
            std::erase_if(FRows, [&](const TRow& row) {
                return !before(orderOf(row), since) && std::find(seen.begin(), seen.end(), row.Id) == seen.end();
            });
            if (FRows.size() != held) {
                changed += int(held - FRows.size());
                if (!untold) untold.emplace(*this);
                // Removals are not reported row by row; they are told to untold as one change of
                // everything.
                untold->AllChanged();
            }
        }
        // Puts the cursor back on the row that was current. If that row is gone, or there was
        // none, the cursor is clamped to the last row, or -1 when no rows remain.
        const int back = current ? RowIndex(current) : -1;
        FCursor = back >= 0 ? back : std::min(FCursor, int(FRows.size()) - 1);
        if (changed > 0) Resync();
    }
    return changed;
}

void TSqlDataSet::InternalClose() {
    FRows.clear();
    FCursor = -1;
    FOpen = false;
    // Default fields are destroyed so that the next open rebuilds them from the result's columns.
    if (DefaultFields()) DestroyFields();
}

// Gives each field, in field order, a slot of one state byte plus DataSize bytes, and puts the
// trailer after the slots. Fields of sizes 4 and 21 get offsets 0 and 5, and FRecordSize = 5 + 22
// + 9 = 36.
void TSqlDataSet::Layout() {
    FOffsets.clear();
    int offset = 0;
    for (int i = 0; i < FieldCount(); ++i) {
        FOffsets.push_back(offset);
        offset += 1 + Fields(i)->DataSize();
    }
    FRecordSize = offset + TrailerSize;
}

bool TSqlDataSet::GetFieldData(const TField* field, void* buffer) const {
    const int i = field->Index();
    // In dsCalcFields the active buffer is used even without an active record.
    if (i < 0 || !Active() || (State() != TDataSetState::dsCalcFields && !HasActiveRecord())) return false;
    const char* p = ActiveBuffer() + FOffsets[size_t(i)];
    // Only kHasValue copies anything, so nulls and unreadable values both report no value. buffer
    // may be null to ask only whether a value is there.
    if (p[0] != kHasValue) return false;
    if (buffer) std::memcpy(buffer, p + 1, size_t(field->DataSize()));
    return true;
}

void TSqlDataSet::SetFieldData(TField* field, const void* buffer) {
    const int i = field->Index();
    if (i < 0) return;
    // Calculated fields may be set only while calculating, and data fields only outside of it.
    if (field->Calculated() != (State() == TDataSetState::dsCalcFields))
        DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field->FieldName()), this);
    char* p = ActiveBuffer() + FOffsets[size_t(i)];
    // A null buffer stores a null with zeroed bytes. Outside calculation, calculated fields are
    // recomputed and a field-change event is sent; during calculation both are skipped.
    p[0] = buffer ? kHasValue : kNullValue;
    if (buffer) std::memcpy(p + 1, buffer, size_t(field->DataSize()));
    else std::memset(p + 1, 0, size_t(field->DataSize()));
    if (State() == TDataSetState::dsCalcFields) return;
    CalculateFields(ActiveBuffer());
    DataEvent(TDataEvent::deFieldChange, field);
}

void TSqlDataSet::ClearCalcFields(char* buffer) {
    // Clears the state byte and value of each calculated field and leaves data fields as they are.
    for (int i = 0; i < FieldCount(); ++i)
        if (Fields(i)->Calculated()) std::memset(buffer + FOffsets[size_t(i)], 0, size_t(1 + Fields(i)->DataSize()));
}

QVariant TSqlDataSet::BufferValue(const char* buffer, const TField& field) const {
    const char* p = buffer + FOffsets[size_t(field.Index())];
    if (p[0] != kHasValue) {
        // A typed null: Qt's Firebird driver writes an untyped one as zero or an empty text.
        switch (field.DataType()) {
            case TFieldType::ftInteger: return QVariant(QMetaType(QMetaType::Int));
            case TFieldType::ftBoolean: return QVariant(QMetaType(QMetaType::Bool));
            case TFieldType::ftFloat: return QVariant(QMetaType(QMetaType::Double));
            case TFieldType::ftDateTime: return QVariant(QMetaType(QMetaType::QDateTime));
            case TFieldType::ftString: return QVariant(QMetaType(QMetaType::QString));
            case TFieldType::ftUnknown: break;
        }
        return {};
    }
    ++p;
    // Decodes by the field's type: integers as 32 bits, booleans as 16 bits, floats and date-times
    // as doubles counted in days, and text as UTF-8 up to the first zero byte or DataSize bytes.
    switch (field.DataType()) {
        case TFieldType::ftInteger: {
            qint32 v;
            std::memcpy(&v, p, sizeof v);
            return int(v);
        }
        case TFieldType::ftBoolean: {
            quint16 v;
            std::memcpy(&v, p, sizeof v);
            return v != 0;
        }
        case TFieldType::ftFloat: {
            double v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        case TFieldType::ftDateTime: {
            double v;
            std::memcpy(&v, p, sizeof v);
            return DateTimeToQDateTime(v);
        }
        case TFieldType::ftString: {
            const auto n = qstrnlen(p, size_t(field.DataSize()));
            return QString::fromUtf8(p, qsizetype(n));
        }
        case TFieldType::ftUnknown: break;
    }
    return {};
}

bool TSqlDataSet::SetBufferValue(char* buffer, const TField& field, const QVariant& value) const {
    char* p = buffer + FOffsets[size_t(field.Index())];
    // The slot is zeroed first, so a null or invalid value leaves kNullValue with zero bytes and
    // returns true. The result is false only when text cannot be read as the field's number or
    // time; the slot is then marked kUnreadableValue.
    std::memset(p, 0, size_t(1 + field.DataSize()));
    if (!value.isValid() || value.isNull()) return true;
    // Text where a number or a time is meant is read when it is one, else
    // left empty and marked: converting it would give 0.
    std::optional<double> number;
    if (IsText(value) && field.DataType() != TFieldType::ftString && field.DataType() != TFieldType::ftBoolean) {
        number = NumberOfText(value);
        if (!number && field.DataType() == TFieldType::ftDateTime) {
            // A date-time field also accepts ISO 8601 text when the text is not a plain number.
            const QDateTime time = QDateTime::fromString(value.toString().trimmed(), Qt::ISODate);
            if (time.isValid()) number = QDateTimeToDateTime(time);
        }
        // An integer field takes only a whole number within the signed 32-bit bound: "12" is read,
        // while "12.5" and "3000000000" are marked unreadable.
        const bool whole = number && std::trunc(*number) == *number && std::fabs(*number) <= 2147483647.0;
        if (!number || (field.DataType() == TFieldType::ftInteger && !whole)) {
            p[0] = kUnreadableValue;
            return false;
        }
    }
    p[0] = kHasValue;
    ++p;
    switch (field.DataType()) {
        case TFieldType::ftInteger: {
            // Values that are not text are converted by QVariant itself.
            const qint32 v = number ? qint32(*number) : value.toInt();
            std::memcpy(p, &v, sizeof v);
            break;
        }
        case TFieldType::ftBoolean: {
            const quint16 v = value.toBool() ? 1 : 0;
            std::memcpy(p, &v, sizeof v);
            break;
        }
        case TFieldType::ftFloat: {
            const double v = number ? *number : value.toDouble();
            std::memcpy(p, &v, sizeof v);
            break;
        }
        case TFieldType::ftDateTime: {
            const double v = number ? *number : ToDateTime(value);
            std::memcpy(p, &v, sizeof v);
            break;
        }
        case TFieldType::ftString: {
            QByteArray utf8 = value.toString().toUtf8();
            // Leaves room for a terminating zero, and when the text is cut, steps back over UTF-8
            // continuation bytes so no character is split. With DataSize 3 and "aé" (bytes 61 C3
            // A9), n starts at 2, utf8[2] is a continuation byte, so n becomes 1 and only "a" is
            // stored.
            qsizetype n = std::min<qsizetype>(utf8.size(), field.DataSize() - 1);
            while (n > 0 && n < utf8.size() && (quint8(utf8[n]) & 0xC0) == 0x80) --n;
            std::memcpy(p, utf8.constData(), size_t(n));
            break;
        }
        case TFieldType::ftUnknown: break;
    }
    return true;
}

bool TSqlDataSet::Unreadable(const TField* field) const {
    // True only for a data field whose slot in the current buffer holds kUnreadableValue, which
    // keeps it apart from a real null.
    const int i = field->Index();
    if (i < 0 || field->Calculated() || !Active() || (State() != TDataSetState::dsCalcFields && !HasActiveRecord()))
        return false;
    return ActiveBuffer()[FOffsets[size_t(i)]] == kUnreadableValue;
}

qint64 TSqlDataSet::BufferId(const char* buffer) const {
    qint64 id;
    // The id sits at the start of the trailer.
    std::memcpy(&id, buffer + FRecordSize - TrailerSize, sizeof id);
    return id;
}

int TSqlDataSet::RowIndex(qint64 id) const {
    // The cursor row is checked first. After that, a binary search by id is used while FIdsInOrder
    // holds, or a linear scan otherwise; -1 means no row has the id.
    if (FCursor >= 0 && FCursor < int(FRows.size()) && FRows[size_t(FCursor)].Id == id) return FCursor;
    if (FIdsInOrder) {
        const auto it = std::lower_bound(FRows.begin(), FRows.end(), id, [](const TRow& r, qint64 v) { return r.Id < v; });
        return it != FRows.end() && it->Id == id ? int(it - FRows.begin()) : -1;
    }
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].Id == id) return int(i);
    return -1;
}

TGetResult TSqlDataSet::GetRecord(char* buffer, TGetMode mode, bool doCheck) {
    Q_UNUSED(doCheck);
    // Moves FCursor by mode. Past either end the cursor is parked at n or -1, so the next step
    // back lands on the last or the first row: with n 3 and cursor 2, gmNext gives EOF with cursor
    // 3, and then gmPrior returns row 2. doCheck is unused.
    const int n = int(FRows.size());
    switch (mode) {
        case TGetMode::gmNext:
            if (FCursor >= n - 1) {
                FCursor = n;
                return TGetResult::grEOF;
            }
            ++FCursor;
            break;
        case TGetMode::gmPrior:
            if (FCursor <= 0) {
                FCursor = -1;
                return TGetResult::grBOF;
            }
            --FCursor;
            break;
        case TGetMode::gmCurrent:
            if (FCursor < 0 || FCursor >= n) return TGetResult::grError;
            break;
    }
    const TRow& row = FRows[size_t(FCursor)];
    std::memcpy(buffer, row.Data.data(), size_t(FRecordSize));
    // The id is taken from TRow and the flag is set to bfCurrent before calculated fields are
    // computed from the copied buffer.
    std::memcpy(buffer + FRecordSize - TrailerSize, &row.Id, sizeof row.Id);
    buffer[FRecordSize - 1] = char(TBookmarkFlag::bfCurrent);
    CalculateFields(buffer);
    return TGetResult::grOK;
}

int TSqlDataSet::GetRecNo() const {
    // One-based; -1 while closed, empty or inserting.
    if (!Active() || IsEmpty() || State() == TDataSetState::dsInsert) return -1;
    return RowIndex(BufferId(ActiveBuffer())) + 1;
}

void TSqlDataSet::SetRecNoValue(int value) {
    CheckBrowseMode();
    // Numbers out of range are ignored. In range, DoBeforeScroll and DoAfterScroll run around the
    // move.
    if (value < 1 || value > int(FRows.size())) return;
    DoBeforeScroll();
    FCursor = value - 1;
    Resync();
    DoAfterScroll();
}

TBookmark TSqlDataSet::GetBookmarkData(const char* buffer) const {
    // A bookmark is the row's 8-byte id, so it stays valid across inserts, merges and moves that
    // keep the row.
    const qint64 id = BufferId(buffer);
    return TBookmark(reinterpret_cast<const char*>(&id), sizeof id);
}

TBookmarkFlag TSqlDataSet::GetBookmarkFlag(const char* buffer) const {
    return TBookmarkFlag(quint8(buffer[FRecordSize - 1]));
}

void TSqlDataSet::SetBookmarkFlag(char* buffer, TBookmarkFlag flag) { buffer[FRecordSize - 1] = char(flag); }

bool TSqlDataSet::BookmarkValid(const TBookmark& bookmark) const {
    if (bookmark.size() != int(sizeof(qint64))) return false;
    qint64 id;
    std::memcpy(&id, bookmark.constData(), sizeof id);
    return RowIndex(id) >= 0;
}

void TSqlDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
    // Bookmarks of another size and ids of rows no longer held both raise a database error.
    if (bookmark.size() != int(sizeof(qint64))) DatabaseError(QStringLiteral("Invalid bookmark"), this);
    qint64 id;
    std::memcpy(&id, bookmark.constData(), sizeof id);
    const int i = RowIndex(id);
    if (i < 0) DatabaseError(QStringLiteral("Record not found"), this);
    FCursor = i;
}

void TSqlDataSet::InternalSetToRecord(const char* buffer) {
    // An id that is not found leaves the cursor where it was.
    const int i = RowIndex(BufferId(buffer));
    if (i >= 0) FCursor = i;
}

void TSqlDataSet::InternalInitRecord(char* buffer) {
    // A new record starts with every slot null and id 0 in the trailer.
    std::memset(buffer, 0, size_t(FRecordSize));
    const qint64 none = 0;
    std::memcpy(buffer + FRecordSize - TrailerSize, &none, sizeof none);
}

void TSqlDataSet::RefreshRow(TRow& row) const {
    // Re-reads the row through RefreshSQL, with both plain and OLD_ parameters taken from the row
    // itself. When no row comes back, the buffer is kept; otherwise only columns named like a data
    // field are copied in.
    if (RefreshSQL.isEmpty()) return;
    QSqlQuery q = Run(RefreshSQL, row.Data.data(), row.Data.data());
    TAnswerDeadline deadline(Transaction->Connection());
    if (!q.next()) {
        if (q.lastError().isValid()) StatementError(q, this);
        return;
    }
    const QSqlRecord rec = q.record();
    for (int i = 0; i < FieldCount(); ++i) {
        const TField& f = *Fields(i);
        const int k = f.Calculated() ? -1 : rec.indexOf(f.FieldName());
        if (k >= 0) SetBufferValue(row.Data.data(), f, q.value(k));
    }
}

void TSqlDataSet::InternalPost() {
    char* buffer = ActiveBuffer();
    // Edit: ModifySQL gets the edited buffer as new values and the held row as OLD_ values. At
    // least one affected row is required; then the field bytes, but not the trailer, are copied
    // back and the row is refreshed.
    if (State() == TDataSetState::dsEdit) {
        if (FCursor < 0 || FCursor >= int(FRows.size())) DatabaseError(SDataSetEmpty, this);
        TRow& row = FRows[size_t(FCursor)];
        QSqlQuery q = Run(ModifySQL, buffer, row.Data.data());
        // A row another attachment removed meanwhile is not written again.
        if (RowsAffected(q, Transaction->Connection()) == 0) DatabaseError(QStringLiteral("Record not found or changed by another user"), this);
        std::memcpy(row.Data.data(), buffer, size_t(FRecordSize - TrailerSize));
        RefreshRow(row);
        return;
    }
    // Insert: the buffer becomes a new row with a fresh id, placed at the end when its flag is
    // bfEOF, otherwise at the cursor clamped to 0 through the row count. With 5 rows and cursor 2,
    // the new row takes index 2 and the old row 2 moves to 3.
    Run(InsertSQL, buffer, nullptr);
    TRow row{FNextId++, std::vector<char>(buffer, buffer + FRecordSize)};
    RefreshRow(row);
    int at = GetBookmarkFlag(buffer) == TBookmarkFlag::bfEOF ? int(FRows.size()) : std::clamp(FCursor, 0, int(FRows.size()));
    if (at < int(FRows.size())) FIdsInOrder = false;
    FRows.insert(FRows.begin() + at, std::move(row));
    FCursor = at;
}

void TSqlDataSet::InternalDelete() {
    // DeleteSQL sees only OLD_ values, and the held row is erased only after the server reports an
    // affected row. The cursor index stays as it is, so it now names the row that followed.
    if (FCursor < 0 || FCursor >= int(FRows.size())) DatabaseError(SDataSetEmpty, this);
    TRow& row = FRows[size_t(FCursor)];
    QSqlQuery q = Run(DeleteSQL, nullptr, row.Data.data());
    if (RowsAffected(q, Transaction->Connection()) == 0) DatabaseError(QStringLiteral("Record not found or changed by another user"), this);
    FRows.erase(FRows.begin() + FCursor);
}

// Reads a whole result without a dataset, in the TSqlRows form that OpenRows and MergeRows take.
// Parameters are bound by upper-cased name from params, with missing ones bound as invalid
// QVariants; no transaction is started here. Errors carry the SQL text, and the no-answer text is
// added only when execution ran out of time. The deadline covers prepare and execute only.
TSqlRows ReadSqlRows(const TDataConnection& connection, const QString& sql, const QVariantMap& params) {
    QSqlQuery q(connection.Database());
    q.setForwardOnly(true);
    {
        TAnswerDeadline deadline(connection);
        if (!q.prepare(sql)) throw EDatabaseError(q.lastError().text() + QStringLiteral("\n") + sql);
        auto it = ParamPattern().globalMatch(sql);
        while (it.hasNext()) {
            const QString name = it.next().captured(1);
            q.bindValue(QLatin1Char(':') + name, params.value(name.toUpper()));
        }
        if (!q.exec()) {
            const bool expired = deadline.Expired();
            throw EDatabaseError((expired ? NoAnswerText(connection.AnswerTimeout()) + QStringLiteral(" (") : QString()) +
                                 q.lastError().text() + (expired ? QStringLiteral(")") : QString()) +
                                 QStringLiteral("\n") + sql);
        }
    }
    TSqlRows rows;
    rows.Columns = q.record();
    const int n = rows.Columns.count();
    while (NextRow(q, connection)) {
        QVariantList values;
        values.reserve(n);
        for (int i = 0; i < n; ++i) values << q.value(i);
        rows.Values.push_back(std::move(values));
    }
    if (q.lastError().isValid()) throw EDatabaseError(q.lastError().text() + QStringLiteral("\n") + sql);
    return rows;
}

bool TSqlDataSet::Matches(const TRow& row, const std::vector<const TField*>& fields, const QVariantList& values) const {
    // Nulls match only nulls. Date-times match within half a millisecond, texts exactly, and other
    // kinds by numeric value, so an integer 1 matches a float 1.0. A value list shorter than
    // fields compares the missing values as null.
    for (size_t k = 0; k < fields.size(); ++k) {
        const QVariant have = BufferValue(row.Data.data(), *fields[k]);
        const QVariant want = values.value(int(k));
        bool match;
        if (have.isNull() || want.isNull()) match = have.isNull() && want.isNull();
        else if (fields[k]->DataType() == TFieldType::ftDateTime)
            match = std::fabs(ToDateTime(have) - ToDateTime(want)) < DateTimeTolerance;
        else if (fields[k]->DataType() == TFieldType::ftString) match = have.toString() == want.toString();
        else match = have.toDouble() == want.toDouble();
        if (!match) return false;
    }
    return true;
}

bool TSqlDataSet::MoveTo(int index) {
    DoBeforeScroll();
    FCursor = index;
    Resync();
    DoAfterScroll();
    // Always returns true, so Locate and LocateLast can return its result directly.
    return true;
}

// Returns the first matching row from the top, while LocateLast searches from the bottom. Browse
// mode is required, and a miss returns false with the cursor unmoved.
bool TSqlDataSet::Locate(const QStringList& fields, const QVariantList& values) {
    CheckBrowseMode();
    std::vector<const TField*> fs;
    for (const QString& name : fields) fs.push_back(FieldByName(name));
    for (size_t r = 0; r < FRows.size(); ++r)
        if (Matches(FRows[r], fs, values)) return MoveTo(int(r));
    return false;
}

bool TSqlDataSet::LocateLast(const QStringList& fields, const QVariantList& values) {
    CheckBrowseMode();
    std::vector<const TField*> fs;
    for (const QString& name : fields) fs.push_back(FieldByName(name));
    for (size_t r = FRows.size(); r-- > 0;)
        if (Matches(FRows[r], fs, values)) return MoveTo(int(r));
    return false;
}
