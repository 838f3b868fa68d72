/*
 * Stores, encodes and evaluates sensor calibrations kept in the local database's CalibrationData
 * table. A table is a type byte, a point-count byte, then the codes and the values as
 * little-endian doubles, all written as uppercase hex. EncodeCalibrationData and
 * DecodeCalibrationData convert between vectors and this text, and decoding checks the type, the
 * length and the point count. TGenericCalibrationData decodes its table, then precomputes segment
 * slopes and intercepts so CodeToValue can evaluate type 0 (linear), 1 (piecewise-linear) or 2
 * (Lagrange polynomial). TCalibrationObject inserts rows stamped with a date and later finds them
 * again by that date to delete or (de)activate them.
 */
#include "WKCalibration.h"

#include "dm_Service.h"

#include <QSqlQuery>
#include <algorithm>
#include <QVariant>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
// The count is written as one hex byte, so no table can hold more points than this.
constexpr int MaxPoints = 255;  // one byte holds the count
// A millisecond in the day units TDateTime values are counted in.
constexpr double OneMillisecond = 1.0 / 86400000.0;

// Every database access here goes through this, so a closed database raises instead of
// dereferencing null.
const TdmService& Service() {
    if (!dmService) throw ECalibrationError(QStringLiteral("Локальная база данных не открыта"));
    return *dmService;
}

// Two uppercase, zero-padded hex digits: 10 gives "0A".
QString ByteHex(uint8_t b) { return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper(); }

// The double's eight bytes in memory order, so 1.0 becomes "000000000000F03F"; the static_assert
// pins the stored format to little-endian hosts.
QString DoubleHex(double v) {
    static_assert(std::endian::native == std::endian::little, "stored doubles are little-endian");
    unsigned char bytes[8];
    std::memcpy(bytes, &v, 8);
    QString out;
    for (unsigned char b : bytes) out += ByteHex(b);
    return out;
}

// A text cut short past its end yields an empty piece, which fails toUInt like a non-hex digit, so
// both throw with the position.
uint8_t HexByte(const QString& hex, int pos) {
    bool ok = false;
    const uint v = hex.mid(pos, 2).toUInt(&ok, 16);
    if (!ok) throw ECalibrationError(QStringLiteral("Неверные данные калибровки: не шестнадцатеричная цифра в позиции %1").arg(pos));
    return static_cast<uint8_t>(v);
}

double HexDouble(const QString& hex, int pos) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = HexByte(hex, pos + 2 * i);
    double v;
    std::memcpy(&v, bytes, 8);
    return v;
}

// The first interior code that x has not reached yet ends its segment; before the first code x
// uses segment 0 and past the last it uses n-2, so both ends extrapolate. Codes 0, 10, 20 with x =
// 5 give segment 0, and x = 15 gives 1. Needs at least two codes.
int SegmentOf(const std::vector<double>& Codes, double x) {
    const int n = static_cast<int>(Codes.size());
    const bool rising = Codes[n - 1] >= Codes[0];
    for (int i = 1; i <= n - 2; ++i)
        if (rising ? x < Codes[i] : x > Codes[i]) return i - 1;
    return n - 2;
}
}  // namespace

TCalibrationObject::~TCalibrationObject() = default;

// A null or empty Serial matches a stored empty or NULL serial through COALESCE. HexData and Date
// are written only when a row is found and the pointer is given.
bool TCalibrationObject::CalibrationExists(int GID, const QString& Serial, const QString& ClassName, QString* HexData,
                                           TDateTime* Date) {
    QSqlQuery q = Service().OpenTable(
        QStringLiteral("CalibrationData"),
        QStringLiteral("GID = ? AND CalibrationObject = ? AND COALESCE(Serial, '') = ? AND IsActive = 1"),
        {GID, ClassName, Serial.isNull() ? QStringLiteral("") : Serial});  // a null text binds as NULL
    if (!q.next()) return false;
    if (HexData) *HexData = q.value("CalibrationData").toString();
    if (Date) *Date = q.value("CalibrationDate").toDouble();
    return true;
}

void TCalibrationObject::Save(bool Active) {
    const TDataConnection& db = Service().dbService();
    // Dates identify rows: a save within the same clock reading as the newest
    // row moves just past it.
    TDateTime date = Now();
    const QVariant newest = db.Scalar(QStringLiteral("SELECT MAX(CalibrationDate) FROM CalibrationData"));
    if (!newest.isNull() && newest.toDouble() >= date) date = newest.toDouble() + OneMillisecond;
    // Serial and Operator are stored empty and the description is cut to 255 characters; FDate is
    // updated only after the insert, so Locate finds this row.
    db.Exec(QStringLiteral("INSERT INTO CalibrationData (GID, Serial, CalibrationDate, Operator, CalibrationObject, "
                           "CalibrationData, CalibrationText, IsActive) VALUES (?, '', ?, '', ?, ?, ?, ?)"),
            {FGID, date, ClassName(), GetHexData(), GetCalibrationText().left(255), Active ? 1 : 0});
    FDate = date;
}

// Delete and SetActive do nothing when no row carries FDate.
std::optional<qint64> TCalibrationObject::Locate() const { return Service().LocateCalibration(FDate); }

void TCalibrationObject::Delete() {
    if (const auto row = Locate())
        Service().dbService().Exec(QStringLiteral("DELETE FROM CalibrationData WHERE rowid = ?"), {*row});
}

void TCalibrationObject::SetActive(bool Active) {
    if (const auto row = Locate())
        Service().dbService().Exec(QStringLiteral("UPDATE CalibrationData SET IsActive = ? WHERE rowid = ?"),
                                   {Active ? 1 : 0, *row});
}

const QStringList& CalibrationTypeNames() {
    static const QStringList names{QStringLiteral("Отсутствует"), QStringLiteral("Линейная"),
                                   QStringLiteral("Кусочно-линейная"), QStringLiteral("Полином Лагранжа")};
    return names;
}

// Type byte, count byte, all codes, then all values, 16 hex digits each: two points make 4 + 64 =
// 68 characters. Only sizes are checked here; CalibrationTableProblem checks the contents.
QString EncodeCalibrationData(signed char Type, const std::vector<double>& Codes, const std::vector<double>& Values) {
    if (Codes.size() != Values.size() || Codes.size() > MaxPoints)
        throw ECalibrationError(QStringLiteral("Неверное число точек калибровки"));
    QString out = ByteHex(static_cast<uint8_t>(Type)) + ByteHex(static_cast<uint8_t>(Codes.size()));
    for (double c : Codes) out += DoubleHex(c);
    for (double v : Values) out += DoubleHex(v);
    return out;
}

void DecodeCalibrationData(const QString& Hex, signed char& Type, std::vector<double>& Codes,
                           std::vector<double>& Values) {
    if (Hex.size() < 4) throw ECalibrationError(QStringLiteral("Неверные данные калибровки: слишком короткий текст"));
    const auto type = static_cast<signed char>(HexByte(Hex, 0));
    const int n = HexByte(Hex, 2);
    // The type is checked before the length, so a bad type is reported even when the length is
    // also wrong.
    if (type < -1 || type > 2) throw ECalibrationError(QStringLiteral("Неверный тип калибровки: %1").arg(type));
    if (Hex.size() != 4 + 32 * n)
        throw ECalibrationError(
            QStringLiteral("Неверные данные калибровки: %1 символов для %2 точек").arg(Hex.size()).arg(n));
    // Lagrange needs one point, linear and piecewise two, none (-1) zero.
    const int least = type == 2 ? 1 : type >= 0 ? 2 : 0;
    if (n < least) throw ECalibrationError(QStringLiteral("Неверное число точек калибровки: %1").arg(n));
    std::vector<double> codes(n), values(n);
    for (int i = 0; i < n; ++i) {
        codes[i] = HexDouble(Hex, 4 + 16 * i);
        values[i] = HexDouble(Hex, 4 + 16 * (n + i));
    }
    // The outputs are assigned only after every check and parse has passed, so a throw leaves the
    // caller's vectors as they were.
    Type = type;
    Codes = std::move(codes);
    Values = std::move(values);
}

// The line through each pair of neighbouring points: (0, 1) and (10, 21) give A = 2, B = 1. Fewer
// than two points give empty vectors.
void CalibrationSegments(const std::vector<double>& Codes, const std::vector<double>& Values, std::vector<double>& A,
                         std::vector<double>& B) {
    const size_t n = Codes.size();
    A.assign(n > 1 ? n - 1 : 0, 0.0);
    B.assign(A.size(), 0.0);
    for (size_t i = 0; i + 1 < n; ++i) {
        A[i] = (Values[i + 1] - Values[i]) / (Codes[i + 1] - Codes[i]);
        B[i] = Values[i] - A[i] * Codes[i];
    }
}

// Type 0 applies the first segment to every x. Type 1 returns 0 unless there is one segment per
// gap between codes. Type 2 evaluates the Lagrange polynomial through all points on every call, n
// squared products. Any other type gives 0.
double CalibrationCodeToValue(signed char Type, const std::vector<double>& Codes, const std::vector<double>& Values,
                              const std::vector<double>& A, const std::vector<double>& B, double x) {
    const size_t n = Codes.size();
    switch (Type) {
    case 0:
        return A.empty() ? 0.0 : A[0] * x + B[0];
    case 1: {
        if (A.empty() || A.size() + 1 != n) return 0.0;
        const int k = SegmentOf(Codes, x);
        return A[k] * x + B[k];
    }
    case 2: {
        double sum = 0;
        for (size_t i = 0; i < n; ++i) {
            double term = Values[i];
            for (size_t j = 0; j < n; ++j)
                if (j != i) term *= (x - Codes[j]) / (Codes[i] - Codes[j]);
            sum += term;
        }
        return sum;
    }
    default:
        return 0.0;
    }
}

// Empty when the table can be used or the type is none; otherwise the first problem found, in this
// order: type, point count, then per point the value, the code and a repeated code, and last the
// direction of the codes.
QString CalibrationTableProblem(signed char Type, const std::vector<double>& Codes, const std::vector<double>& Values) {
    if (Type < 0) return {};
    if (Type > 2) return QStringLiteral("неизвестный тип калибровки %1").arg(int(Type));
    const size_t n = std::min(Codes.size(), Values.size());
    if (n < 2) return QStringLiteral("для калибровки нужно не меньше двух точек");
    for (size_t i = 0; i < n; ++i) {
        const QString point = QStringLiteral("Точка %1: ").arg(i + 1);
        if (!std::isfinite(Values[i])) return point + QStringLiteral("эталонное значение не задано или не число");
        if (!std::isfinite(Codes[i])) return point + QStringLiteral("код не задан или не число");
        for (size_t j = 0; j < i; ++j)
            if (Codes[j] == Codes[i])
                return point + QStringLiteral("код %1 повторяет код точки %2").arg(FloatToStr(Codes[i])).arg(j + 1);
    }
    // Only segment lookups need ordered codes; codes 0, 5, 3 stop at point 3.
    if (Type == 0 || Type == 1) {
        const bool rising = Codes[1] > Codes[0];
        for (size_t i = 2; i < n; ++i)
            if ((Codes[i] > Codes[i - 1]) != rising)
                return QStringLiteral("Точка %1: коды должны только возрастать или только убывать").arg(i + 1);
    }
    return {};
}

QString CalibrationPointsText(const std::vector<double>& Codes, const std::vector<double>& Values) {
    QString out = QStringLiteral(" [Эталон, Код]: ");
    for (size_t i = 0; i < Codes.size(); ++i)
        out += QStringLiteral(" [") + FloatToStr(Values[i]) + QStringLiteral(", ") + FloatToStr(Codes[i]) +
               QStringLiteral("] ");
    return out;
}

// A malformed text raises ECalibrationError from DecodeCalibrationData before any segments are
// computed.
TGenericCalibrationData::TGenericCalibrationData(int GID, const QString& HexData) : TCalibrationObject(GID) {
    DecodeCalibrationData(HexData, CalibrationType, Codes, Values);
    ComputeSegments();
}

TGenericCalibrationData::TGenericCalibrationData(int GID, signed char Type, std::vector<double> codes,
                                                 std::vector<double> values)
    : TCalibrationObject(GID), CalibrationType(Type), Codes(std::move(codes)), Values(std::move(values)) {
    // The same checks as a stored text gets.
    DecodeCalibrationData(EncodeCalibrationData(CalibrationType, Codes, Values), CalibrationType, Codes, Values);
    ComputeSegments();
}

// Lagrange and none keep no segments, so A and B are emptied rather than left from an earlier
// table.
void TGenericCalibrationData::ComputeSegments() {
    if (CalibrationType == 0 || CalibrationType == 1)
        CalibrationSegments(Codes, Values, A, B);
    else
        A.clear(), B.clear();
}

QString TGenericCalibrationData::GetHexData() const { return EncodeCalibrationData(CalibrationType, Codes, Values); }

QString TGenericCalibrationData::GetCalibrationText() const {
    // Type -1 maps to name index 0; an index out of range gives an empty name.
    QString out = QStringLiteral("Тип калибровки: ") + CalibrationTypeNames().value(CalibrationType + 1);
    if (CalibrationType >= 0) out += QStringLiteral(", Число точек: ") + QString::number(Codes.size());
    return out + CalibrationPointsText(Codes, Values);
}

double TGenericCalibrationData::CodeToValue(double Code) const {
    return CalibrationCodeToValue(CalibrationType, Codes, Values, A, B, Code);
}
