/*
 * Fields and data sets that read and write typed values in record buffers kept by a backend, with
 * Delphi-style messages for field errors. A TDataSet holds three buffers of RecordBufferSize
 * bytes: the active record, a scratch buffer that the next fetch is read into, and a copy kept so
 * Cancel can restore the record. Each field reads and writes its bytes through the data set's
 * GetFieldData and SetFieldData, converting between text, numbers and variants. Moves, edits,
 * inserts, posts and deletes call Internal* hooks on the backend in a fixed order, then tell the
 * registered listeners through DataEvent.
 */
#include "DataSet.h"

#include "DebugOutput.h"
#include "Formatting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// Every call throws. When the component has a name, the message is prefixed with it, e.g. "Orders:
// Data set is closed".
void DatabaseError(const QString& message, const TComponentBase* component) {
    if (component && !component->Name().isEmpty()) throw EDatabaseError(component->Name() + QStringLiteral(": ") + message);
    throw EDatabaseError(message);
}

// ---- field messages ----

namespace {
// The static table is indexed by the enum's value, so its entries must stay in the order of
// TFieldMessage. A replacement made by SetFieldMessage holds for the whole process.
QString& FieldMessageSlot(TFieldMessage message) {
    static QString texts[] = {
        QStringLiteral("Field '%s' must have a value"),
        QStringLiteral("%g is not a valid value for field '%s'. The allowed range is %g to %g"),
        QStringLiteral("'%s' is not a valid integer value for field '%s'"),
        QStringLiteral("'%s' is not a valid floating point value for field '%s'"),
    };
    return texts[int(message)];
}

// Throws the range message with the arguments in the order its format expects: the value, the
// field's label, then the two bounds.
[[noreturn]] void RangeError(double value, const TField& field, double minValue, double maxValue) {
    throw EDatabaseError(FormatFieldMessage(TFieldMessage::fmFieldRangeError,
                                            {value, field.DisplayLabel(), minValue, maxValue}));
}
}  // namespace

QString FieldMessage(TFieldMessage message) { return FieldMessageSlot(message); }

void SetFieldMessage(TFieldMessage message, const QString& format) { FieldMessageSlot(message) = format; }

// Fills placeholders from left to right, each taking the next argument. %g goes through
// FloatToStr, %d prints a whole number, and any other letter prints the argument's text. "%%"
// gives a single %, and a % at the very end is copied as it stands. Once the arguments run out,
// args.value yields an invalid QVariant, so the placeholder prints as empty text or 0.
QString FormatFieldMessage(TFieldMessage message, const QVariantList& args) {
    const QString format = FieldMessage(message);
    QString out;
    int next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const QChar kind = format[++i];
        if (kind == QLatin1Char('%')) {
            out += kind;
            continue;
        }
        const QVariant arg = args.value(next++);
        if (kind == QLatin1Char('g')) out += FloatToStr(arg.toDouble());
        else if (kind == QLatin1Char('d')) out += QString::number(arg.toLongLong());
        else out += arg.toString();
    }
    return out;
}

// ---- field definitions ----

TFieldDef::TFieldDef(TCollection* collection) : TCollectionItem(collection) {}

// Copies the name, type, size, precision and required flag from another TFieldDef. Any other kind
// of source goes to the base class.
void TFieldDef::Assign(const TPersistent* source) {
    if (auto* def = qobject_cast<const TFieldDef*>(source)) {
        FName = def->FName;
        FDataType = def->FDataType;
        FSize = def->FSize;
        FPrecision = def->FPrecision;
        FRequired = def->FRequired;
        return;
    }
    TCollectionItem::Assign(source);
}

TFieldDefs::TFieldDefs(QObject* owner, const QMetaObject* itemClass) : TCollection(itemClass, owner) {}

TFieldDef* TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required) {
    TFieldDef* def = AddFieldDef();
    def->SetName(name);
    def->SetDataType(type);
    def->SetSize(size);
    def->SetRequired(required);
    return def;
}

// Names match regardless of case. The first match wins, and -1 means no definition has that name.
int TFieldDefs::IndexOf(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Name().compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

TFieldDef* TFieldDefs::FindDef(const QString& name) const {
    const int i = IndexOf(name);
    return i < 0 ? nullptr : Items(i);
}

// Unlike FindDef, this throws a field-not-found error when the name is missing. The owner supplies
// the name prefixed to the message.
TFieldDef* TFieldDefs::Find(const QString& name) const {
    if (TFieldDef* def = FindDef(name)) return def;
    DatabaseError(SFieldNotFound.arg(name), AsComponent(Owner()));
}

// ---- fields ----

TField::TField(TDataSet* dataSet, TFieldType type, int dataSize)
    : FDataSet(dataSet), FDataType(type), FDataSize(dataSize) {}

// A linear search for this field in its data set's list. Returns -1 if the field is not listed
// there.
int TField::Index() const {
    for (int i = 0; i < FDataSet->FieldCount(); ++i)
        if (FDataSet->Fields(i) == this) return i;
    return -1;
}

// Passes no buffer, so the data set only reports whether the field has data.
bool TField::IsNull() const { return !GetData(nullptr); }

bool TField::GetData(void* buffer) const { return FDataSet->GetFieldData(this, buffer); }

// Writing outside edit, insert or calculated-field state throws before the data set is touched.
void TField::SetData(const void* buffer) {
    FDataSet->CheckEditing();
    FDataSet->SetFieldData(this, buffer);
}

// A null buffer stores no value, which makes the field null.
void TField::Clear() { SetData(nullptr); }

double TField::AsFloat() const { return StrToFloat(AsString()); }
void TField::SetAsFloat(double value) { SetAsString(FloatToStr(value)); }
int TField::AsInteger() const { return StrToInt(AsString()); }
void TField::SetAsInteger(int value) { SetAsString(QString::number(value)); }
QString TField::AsString() const { return AsVariant().toString(); }
// Every text write to the base field fails. The float, integer, boolean and string fields replace
// this with a real conversion.
void TField::SetAsString(const QString& value) { Q_UNUSED(value); DatabaseError(QStringLiteral("Field '%1' cannot hold text").arg(FFieldName)); }

// Invalid and null variants clear the field. Floating types go through SetAsFloat, integral and
// boolean types through SetAsInteger, and anything else through the text setter. As a result, each
// field type's own range and format checks still apply.
void TField::SetAsVariant(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        Clear();
        return;
    }
    switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float: SetAsFloat(value.toDouble()); break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool: SetAsInteger(value.toInt()); break;
        default: SetAsString(value.toString());
    }
}

TFloatField::TFloatField(TDataSet* dataSet, TFieldType type) : TField(dataSet, type, sizeof(double)) {}

double TFloatField::AsFloat() const {
    double v = 0;
    return GetData(&v) ? v : 0.0;
}

void TFloatField::SetAsFloat(double value) {
    // The range is checked only when at least one bound is nonzero. With MinValue 0 and MaxValue
    // 100, a value of 150 throws; with both bounds 0, any value is stored.
    if ((MinValue != 0 || MaxValue != 0) && (value < MinValue || value > MaxValue)) RangeError(value, *this, MinValue, MaxValue);
    SetData(&value);
}

int TFloatField::AsInteger() const { return int(Round(AsFloat())); }

// A null field gives empty text. Otherwise the text is formatted to the field's Precision.
QString TFloatField::AsString() const {
    double v = 0;
    if (!GetData(&v)) return {};
    return FloatToStrGeneral(v, Precision);
}

// Blank text, including text that is only spaces, clears the field. Text that does not parse
// reports the raw input together with the field's label.
void TFloatField::SetAsString(const QString& value) {
    if (value.trimmed().isEmpty()) {
        Clear();
        return;
    }
    double v = 0;
    if (!TryStrToFloat(value, v))
        throw EConvertError(FormatFieldMessage(TFieldMessage::fmInvalidFloatValue, {value, DisplayLabel()}));
    SetAsFloat(v);
}

QVariant TFloatField::AsVariant() const {
    double v = 0;
    return GetData(&v) ? QVariant(v) : QVariant();
}

QString TDateTimeField::AsString() const {
    double v = 0;
    if (!GetData(&v)) return {};
    return DateTimeToStr(v);
}

QString TDateTimeField::DisplayText() const {
    double v = 0;
    if (!GetData(&v)) return {};
    return DisplayFormat.isEmpty() ? DateTimeToStr(v) : FormatDateTime(DisplayFormat, v);
}

QString TFloatField::DisplayText() const {
    double v = 0;
    if (!GetData(&v)) return {};
    // Without a DisplayFormat the text is the same as AsString, which uses Precision.
    return DisplayFormat.isEmpty() ? AsString() : FormatFloat(DisplayFormat, v);
}

TIntegerField::TIntegerField(TDataSet* dataSet) : TField(dataSet, TFieldType::ftInteger, sizeof(qint32)) {}

int TIntegerField::AsInteger() const {
    qint32 v = 0;
    return GetData(&v) ? v : 0;
}

// As with float fields, the bounds apply only when one of them is nonzero.
void TIntegerField::SetAsInteger(int value) {
    if ((MinValue != 0 || MaxValue != 0) && (value < MinValue || value > MaxValue)) RangeError(value, *this, MinValue, MaxValue);
    const qint32 v = value;
    SetData(&v);
}

void TIntegerField::SetAsFloat(double value) {
    // Values that are not finite or lie outside qint32 are rejected before rounding. For example,
    // 3e9 exceeds 2147483647 and throws instead of being cast.
    if (!std::isfinite(value) || value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min())
        throw EConvertError(QStringLiteral("%1 is not a valid integer value").arg(FloatToStr(value)));
    SetAsInteger(int(Round(value)));
}

QString TIntegerField::AsString() const {
    qint32 v = 0;
    return GetData(&v) ? QString::number(v) : QString();
}

// Parse failures are rethrown with the field's message, so the user sees the field's label rather
// than the bare conversion error.
void TIntegerField::SetAsString(const QString& value) {
    if (value.trimmed().isEmpty()) {
        Clear();
        return;
    }
    int v = 0;
    try {
        v = StrToInt(value);
    } catch (const EConvertError&) {
        throw EConvertError(FormatFieldMessage(TFieldMessage::fmInvalidIntegerValue, {value, DisplayLabel()}));
    }
    SetAsInteger(v);
}

QVariant TIntegerField::AsVariant() const {
    qint32 v = 0;
    return GetData(&v) ? QVariant(int(v)) : QVariant();
}

// Stores the value as a 16-bit 0 or 1. Any nonzero value stored by the backend still reads as
// true.
TBooleanField::TBooleanField(TDataSet* dataSet) : TField(dataSet, TFieldType::ftBoolean, sizeof(quint16)) {}

bool TBooleanField::AsBoolean() const {
    quint16 v = 0;
    return GetData(&v) && v != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
    const quint16 v = value ? 1 : 0;
    SetData(&v);
}

QString TBooleanField::AsString() const {
    quint16 v = 0;
    if (!GetData(&v)) return {};
    return v ? QStringLiteral("True") : QStringLiteral("False");
}

// Accepts only "True" or "False" in any case, ignoring surrounding spaces. Blank text clears the
// field.
void TBooleanField::SetAsString(const QString& value) {
    const QString t = value.trimmed();
    if (t.isEmpty()) Clear();
    else if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) SetAsBoolean(true);
    else if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) SetAsBoolean(false);
    else throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(value));
}

QVariant TBooleanField::AsVariant() const {
    quint16 v = 0;
    return GetData(&v) ? QVariant(v != 0) : QVariant();
}

// One extra byte is reserved for the terminating zero, so a size of 4 gives DataSize 5.
TStringField::TStringField(TDataSet* dataSet, int size) : TField(dataSet, TFieldType::ftString, size + 1) {}

QString TStringField::AsString() const {
    std::vector<char> buf(size_t(DataSize()), '\0');
    if (!GetData(buf.data())) return {};
    // Forces a terminator even if the backend filled every byte.
    buf.back() = '\0';
    return QString::fromUtf8(buf.data());
}

void TStringField::SetAsString(const QString& value) {
    std::vector<char> buf(size_t(DataSize()), '\0');
    QByteArray utf8 = value.toUtf8();
    // Cut at a character boundary so the stored text stays valid UTF-8.
    qsizetype n = std::min<qsizetype>(utf8.size(), DataSize() - 1);
    while (n > 0 && n < utf8.size() && (quint8(utf8[n]) & 0xC0) == 0x80) --n;
    // The buffer was zeroed first, so the text is always followed by at least one zero byte.
    std::memcpy(buf.data(), utf8.constData(), size_t(n));
    SetData(buf.data());
}

double TStringField::AsFloat() const { return StrToFloat(AsString()); }
void TStringField::SetAsFloat(double value) { SetAsString(FloatToStr(value)); }
int TStringField::AsInteger() const { return StrToInt(AsString()); }

// Null reads as an invalid QVariant rather than empty text, which keeps null and "" distinct.
QVariant TStringField::AsVariant() const {
    if (IsNull()) return {};
    return AsString();
}

// ---- dataset ----

TDataSet::TDataSet(QObject* owner) : TComponent(owner), FFieldDefs(new TFieldDefs(this)) {}

TDataSet::~TDataSet() = default;

// The data set takes ownership of defs and deletes the definitions it held before.
void TDataSet::SetFieldDefs(TFieldDefs* defs) {
    delete FFieldDefs;
    FFieldDefs = defs;
}

void TDataSet::CheckActive() const {
    if (!Active()) DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
    if (Active()) DatabaseError(SDataSetOpen, this);
}

// Calculated-field state is accepted too, so OnCalcFields can write the calculated fields.
void TDataSet::CheckEditing() const {
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert && FState != TDataSetState::dsCalcFields)
        DatabaseError(SNotEditing, this);
}

// Fields can only be added while the data set is closed. If the current fields were made from the
// definitions, they are dropped first, so the list then holds only added fields. A name already
// present, in any case, throws.
TField& TDataSet::AddField(std::unique_ptr<TField> field) {
    CheckInactive();
    if (FDefaultFields) DestroyFields();
    if (FindField(field->FieldName())) DatabaseError(QStringLiteral("Duplicate field name '%1'").arg(field->FieldName()), this);
    FFields.push_back(std::move(field));
    return *FFields.back();
}

// Calls beyond the matching disables are ignored. Listeners get one change event only when the
// last disable is lifted and the data set is open.
void TDataSet::EnableControls() {
    if (FDisableCount == 0) return;
    if (--FDisableCount == 0 && Active()) DataEvent(TDataEvent::deDataSetChange);
}

// While the handler runs, the state is dsCalcFields and FCalcBuffer points at buffer, so field
// writes land in that record. The previous state and buffer are restored afterwards, which also
// allows nested calls. If the handler throws, the half-filled calculated fields are cleared before
// the exception passes on.
void TDataSet::CalculateFields(char* buffer) {
    ClearCalcFields(buffer);
    if (!OnCalcFields) return;
    const TDataSetState saved = FState;
    char* const savedBuffer = FCalcBuffer;
    FState = TDataSetState::dsCalcFields;
    FCalcBuffer = buffer;
    try {
        OnCalcFields(*this);
    } catch (...) {
        FState = saved;
        FCalcBuffer = savedBuffer;
        ClearCalcFields(buffer);
        throw;
    }
    FState = saved;
    FCalcBuffer = savedBuffer;
}

// Listeners hear of a state change only when the state really differs.
void TDataSet::SetState(TDataSetState state) {
    if (FState == state) return;
    FState = state;
    DataEvent(TDataEvent::deUpdateState);
}

// Opening runs in the order BeforeOpen, cursor, first record, AfterOpen. Closing cancels an
// unposted edit or insert, discarding it, before the cursor is closed.
void TDataSet::SetActive(bool value) {
    if (value == Active()) return;
    if (value) {
        Fire(BeforeOpen);
        OpenCursor();
        First();
        Fire(AfterOpen);
    } else {
        Fire(BeforeClose);
        if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) Cancel();
        CloseCursor();
        Fire(AfterClose);
    }
}

// The buffers are sized only after InternalOpen, because RecordBufferSize may depend on what the
// backend opened. The data set starts in browse state with no record and both Bof and Eof set;
// SetActive then moves to the first record.
void TDataSet::OpenCursor() {
    try {
        InternalOpen();
    } catch (...) {
        // The dataset stays closed: whatever the hook built is undone.
        if (IsCursorOpen()) {
            try {
                InternalClose();
            } catch (...) {
            }
        }
        if (FDefaultFields) DestroyFields();
        throw;
    }
    const size_t size = size_t(RecordBufferSize());
    FActive.assign(size, '\0');
    FScratch.assign(size, '\0');
    FSaved.assign(size, '\0');
    FHasRecord = false;
    FBof = FEof = true;
    FCursorOnActive = true;
    FState = TDataSetState::dsBrowse;
    DataEvent(TDataEvent::deUpdateState);
}

// The state becomes inactive before InternalClose runs. finish runs whether or not InternalClose
// throws, so the buffers are always released and listeners always hear of the closed state.
void TDataSet::CloseCursor() {
    FState = TDataSetState::dsInactive;
    FHasRecord = false;
    FBof = FEof = true;
    auto finish = [this] {
        FActive.clear();
        FScratch.clear();
        FSaved.clear();
        DataEvent(TDataEvent::deUpdateState);
    };
    try {
        InternalClose();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// Makes one field per definition, in definition order. FDefaultFields marks them so that AddField
// or a failed open discards them.
void TDataSet::CreateFields() {
    DestroyFields();
    for (int i = 0; i < FFieldDefs->Count(); ++i) {
        const TFieldDef& def = *FFieldDefs->Items(i);
        std::unique_ptr<TField> field = CreateField(def);
        field->SetFieldName(def.Name());
        field->Required = def.Required();
        FFields.push_back(std::move(field));
    }
    FDefaultFields = true;
}

void TDataSet::DestroyFields() {
    FFields.clear();
    FDefaultFields = false;
}

// FieldNo is the 1-based position of the field's definition, and 0 means unbound, or every field
// when unbinding. For example, a field named "Name" at list position 2, where definition 2 is also
// "Name", gets FieldNo 3. The shortcut compares names with case; otherwise IndexOf matches without
// case.
void TDataSet::BindFields(bool binding) {
    for (size_t k = 0; k < FFields.size(); ++k) {
        TField* f = FFields[k].get();
        // Fields made from the definitions stand in their order: no search.
        int i = -1;
        if (binding)
            i = int(k) < FFieldDefs->Count() && FFieldDefs->Items(int(k))->Name() == f->FieldName()
                    ? int(k)
                    : FFieldDefs->IndexOf(f->FieldName());
        f->SetFieldNo(i < 0 ? 0 : i + 1);
    }
}

// A float definition's Precision replaces the field's default only when it is positive. An unknown
// type throws.
std::unique_ptr<TField> TDataSet::CreateField(const TFieldDef& def) {
    switch (def.DataType()) {
        case TFieldType::ftString: return std::make_unique<TStringField>(this, def.Size());
        case TFieldType::ftInteger: return std::make_unique<TIntegerField>(this);
        case TFieldType::ftBoolean: return std::make_unique<TBooleanField>(this);
        case TFieldType::ftDateTime: return std::make_unique<TDateTimeField>(this);
        case TFieldType::ftFloat: {
            auto f = std::make_unique<TFloatField>(this);
            if (def.Precision() > 0) f->Precision = def.Precision();
            return f;
        }
        case TFieldType::ftUnknown: break;
    }
    DatabaseError(QStringLiteral("Field '%1' is of an unknown type").arg(def.Name()), this);
}

TField* TDataSet::FindField(const QString& name) const {
    for (const auto& f : FFields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& name) const {
    if (TField* f = FindField(name)) return f;
    DatabaseError(SFieldNotFound.arg(name), this);
}

// Ids keep increasing and are not reused, so removing an old id cannot drop a newer listener.
int TDataSet::AddDataListener(TDataListener listener) {
    FListeners.emplace_back(FNextListener, std::move(listener));
    return FNextListener++;
}

// An id that is not registered is ignored.
void TDataSet::RemoveDataListener(int id) {
    std::erase_if(FListeners, [id](const auto& l) { return l.first == id; });
}

// The field's OnChange runs even while controls are disabled. After that, listeners hear nothing
// while disabled, and during a TMovesUntold scope they miss browse-state change and scroll events,
// which the scope reports once when it ends.
void TDataSet::DataEvent(TDataEvent event, TField* field) {
    if (event == TDataEvent::deFieldChange && field && field->OnChange) field->OnChange(*field);
    if (FDisableCount > 0) return;
    if (FMovesUntold > 0 && FState == TDataSetState::dsBrowse &&
        (event == TDataEvent::deDataSetChange || event == TDataEvent::deDataSetScroll))
        return;
    // A listener may remove itself: walk a copy.
    const auto listeners = FListeners;
    for (const auto& l : listeners) l.second(event, field);
}

// Reads into the scratch buffer and, on success, swaps it in so the old record becomes the
// scratch. On failure the active record keeps its data, but the backend cursor has left it, so
// UpdateCursorPos must put it back before the next relative move.
bool TDataSet::Fetch(TGetMode mode) {
    if (GetRecord(FScratch.data(), mode, false) != TGetResult::grOK) {
        FCursorOnActive = false;
        return false;
    }
    FActive.swap(FScratch);
    FHasRecord = true;
    FCursorOnActive = true;
    return true;
}

void TDataSet::UpdateCursorPos() {
    if (FHasRecord && !FCursorOnActive) {
        InternalSetToRecord(FActive.data());
        FCursorOnActive = true;
    }
}

// Tries the current record, then the next, then the previous one. If all three fail, the data set
// has no record and both Bof and Eof are set.
void TDataSet::Resync() {
    if (!Fetch(TGetMode::gmCurrent) && !Fetch(TGetMode::gmNext) && !Fetch(TGetMode::gmPrior)) {
        FHasRecord = false;
        FBof = FEof = true;
    } else {
        FBof = FEof = false;
    }
    DataEvent(TDataEvent::deDataSetChange);
}

// InternalFirst places the cursor before the first record, so a forward fetch reads it. Bof is
// always set, and Eof is set only when there was nothing to read.
void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    InternalFirst();
    FHasRecord = Fetch(TGetMode::gmNext);
    FBof = true;
    FEof = !FHasRecord;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
}

// Mirrors First: the cursor is placed after the last record and read backwards.
void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    InternalLast();
    FHasRecord = Fetch(TGetMode::gmPrior);
    FEof = true;
    FBof = !FHasRecord;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
}

// Returns the signed number of records actually crossed. On record 3 of 5, MoveBy(5) reads 2
// records, fails on the third, sets Eof and returns 2. A distance of 0, or a move towards an edge
// already reached, returns 0 without any scroll event.
int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    if (distance == 0 || (distance > 0 && FEof) || (distance < 0 && FBof)) return 0;
    DoBeforeScroll();
    int moved = 0;
    if (distance > 0) {
        FBof = false;
        UpdateCursorPos();
        while (moved < distance) {
            if (!Fetch(TGetMode::gmNext)) {
                FEof = true;
                break;
            }
            ++moved;
        }
    } else {
        FEof = false;
        UpdateCursorPos();
        while (moved > distance) {
            if (!Fetch(TGetMode::gmPrior)) {
                FBof = true;
                break;
            }
            --moved;
        }
    }
    DataEvent(TDataEvent::deDataSetScroll);
    DoAfterScroll();
    return moved;
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

// While inserting, the new record counts, even into an empty data set.
bool TDataSet::IsEmpty() const { return !Active() || (!FHasRecord && FState != TDataSetState::dsInsert); }

int TDataSet::RecordCount() const {
    CheckActive();
    return GetRecordCount();
}

// There is no bookmark for the record being inserted, since it is not stored yet.
TBookmark TDataSet::GetBookmark() const {
    if (!Active() || !FHasRecord || FState == TDataSetState::dsInsert) return {};
    return GetBookmarkData(FActive.data());
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    CheckBrowseMode();
    if (bookmark.isEmpty()) return;
    DoBeforeScroll();
    InternalGotoBookmark(bookmark);
    Resync();
    DoAfterScroll();
}

// Visits records First to Last, numbered from 1, with controls disabled so listeners hear nothing,
// then returns to the starting record. It goes by record number when the data set lands on the
// number asked for; otherwise it walks from the first record. Returns false without moving unless
// browsing a record. A First below 1 is raised to 1, so reading 0 to 3 reads 1 to 3.
bool TDataSet::ReadRecords(int First, int Last, const std::function<void(int RecNo)>& Read) {
    if (FState != TDataSetState::dsBrowse || !FHasRecord) return false;
    First = std::max(First, 1);
    const int here = GetRecNo();
    const TBookmark mark = GetBookmark();
    // Raises the disable count directly and lowers it on exit without sending the change event
    // that EnableControls would send, so the move back is not reported either.
    struct TQuiet {
        int& Count;
        explicit TQuiet(int& count) : Count(count) { ++Count; }
        ~TQuiet() { --Count; }
    } quiet(FDisableCount);
    // By number where the data set goes to a record by its number, else
    // walked to from the first record.
    bool byNumber = false;
    auto back = [&] {
        if (byNumber)
            SetRecNoValue(here);
        else
            GotoBookmark(mark);
    };
    try {
        if (here >= 1 && First <= Last) {
            SetRecNoValue(First);
            byNumber = GetRecNo() == First;
        }
        if (byNumber) {
            for (int r = First; r <= Last; ++r) {
                if (r > First) SetRecNoValue(r);
                // Stops at the first number the data set does not reach, such as one past the last
                // record.
                if (GetRecNo() != r) break;
                Read(r);
            }
        } else {
            // The parameter named First hides the method, so the method is called through this.
            this->First();
            if (First > 1) MoveBy(First - 1);
            for (int r = First; r <= Last && !FEof; ++r) {
                Read(r);
                Next();
            }
        }
    } catch (...) {
        // The reading's failure is the one told; going back is tried all the same.
        try {
            back();
        } catch (...) {
        }
        throw;
    }
    back();
    return true;
}

// Posts an unposted edit or insert, so any move commits pending changes, and a failed post stops
// the move.
void TDataSet::CheckBrowseMode() {
    CheckActive();
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) Post();
}

void TDataSet::Edit() {
    CheckActive();
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) return;
    // Editing with no record starts an insert instead.
    if (!FHasRecord) {
        Insert();
        return;
    }
    Fire(BeforeEdit);
    UpdateCursorPos();
    InternalEdit();
    // Keeps the record as it was, for Cancel.
    FSaved = FActive;
    FSavedHasRecord = true;
    SetState(TDataSetState::dsEdit);
    DataEvent(TDataEvent::deRecordChange);
    Fire(AfterEdit);
}

// Saves the record and whether there was one, for Cancel. An append moves the backend to the end,
// so the cursor is no longer on the saved active record. The new record is initialised in the
// active buffer and flagged as appended or inserted before InternalInsert runs.
void TDataSet::BeginInsertAppend(bool append) {
    CheckBrowseMode();
    Fire(BeforeInsert);
    DoBeforeScroll();
    FSaved = FActive;
    FSavedHasRecord = FHasRecord;
    if (append) {
        InternalLast();
        FCursorOnActive = false;
    } else {
        UpdateCursorPos();
    }
    InternalInitRecord(FActive.data());
    SetBookmarkFlag(FActive.data(), append ? TBookmarkFlag::bfEOF : TBookmarkFlag::bfInserted);
    InternalInsert();
    FBof = FEof = false;
    SetState(TDataSetState::dsInsert);
    Fire(OnNewRecord);
    DataEvent(TDataEvent::deDataSetChange);
    Fire(AfterInsert);
    DoAfterScroll();
}

void TDataSet::Insert() { BeginInsertAppend(false); }
void TDataSet::Append() { BeginInsertAppend(true); }

// Required fields are checked before the backend sees the record. The OnPostError handler decides
// what happens on a database error: daFail rethrows it, daAbort throws EPostAborted, and any other
// action tries InternalPost again.
void TDataSet::Post() {
    CheckActive();
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
    Fire(BeforePost);
    for (const auto& f : FFields)
        if (f->Required && f->IsNull())
            DatabaseError(FormatFieldMessage(TFieldMessage::fmFieldRequired, {f->DisplayLabel()}));
    for (;;) {
        try {
            InternalPost();
            break;
        } catch (const EDatabaseError& e) {
            if (!OnPostError) throw;
            TDataAction action = TDataAction::daFail;
            OnPostError(*this, e, action);
            if (action == TDataAction::daFail) throw;
            if (action == TDataAction::daAbort) throw EPostAborted();
        }
    }
    // Listeners told of the state hear it with the posted record active, not
    // the buffer of a record being inserted. Only that record changed: they
    // hear of it alone, unless the data set lost it (then of everything).
    const bool inserted = FState == TDataSetState::dsInsert;
    // The state is set directly so the record can be refetched first. The change is announced
    // afterwards by the deUpdateState event.
    FState = TDataSetState::dsBrowse;
    if (Fetch(TGetMode::gmCurrent)) {
        FBof = FEof = false;
        DataEvent(inserted ? TDataEvent::deRecordInserted : TDataEvent::deRecordChange);
    } else {
        Resync();
    }
    DataEvent(TDataEvent::deUpdateState);
    Fire(AfterPost);
}

// Restores the saved record and whether there was one. Without a saved record, both Bof and Eof
// are set.
void TDataSet::Cancel() {
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
    Fire(BeforeCancel);
    const bool wasInsert = FState == TDataSetState::dsInsert;
    InternalCancel();
    FActive = FSaved;
    FHasRecord = FSavedHasRecord;
    // An append moved the cursor past the end.
    if (wasInsert) FCursorOnActive = false;
    FBof = FEof = !FHasRecord;
    SetState(TDataSetState::dsBrowse);
    DataEvent(TDataEvent::deDataSetChange);
    Fire(AfterCancel);
}

// Deleting a record being inserted only cancels it, and an unposted edit is discarded rather than
// posted. After InternalDelete, Resync makes the record at the same position active, or else the
// next or previous one.
void TDataSet::Delete() {
    CheckActive();
    if (FState == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (!FHasRecord) DatabaseError(SDataSetEmpty, this);
    if (FState == TDataSetState::dsEdit) Cancel();
    Fire(BeforeDelete);
    DoBeforeScroll();
    UpdateCursorPos();
    InternalDelete();
    Resync();
    Fire(AfterDelete);
    DoAfterScroll();
}

// Scopes nest: only the outermost one, when it ends, sends an event.
TMovesUntold::TMovesUntold(TDataSet& DataSet) : FDataSet(DataSet) { ++FDataSet.FMovesUntold; }

TMovesUntold::~TMovesUntold() {
    --FDataSet.FMovesUntold;
    if (FDataSet.FMovesUntold > 0 || !FDataSet.Active()) return;
    // A listener's failure stays with the listener: a destructor cannot pass it on.
    try {
        // A scope flagged FAllChanged, or one ending outside browse state, sends a full change
        // event; otherwise a single scroll event is sent.
        FDataSet.DataEvent(FAllChanged || FDataSet.FState != TDataSetState::dsBrowse ? TDataEvent::deDataSetChange
                                                                                     : TDataEvent::deDataSetScroll);
    } catch (const std::exception& e) {
        OutputDebugString(QStringLiteral("TMovesUntold: ") + QString::fromUtf8(e.what()));
    }
}
