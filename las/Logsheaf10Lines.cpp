/*
 * Gives the line-level tools of LAS reading and writing: a list of byte lines that reports each
 * change, a splitter of text into lines, the taking apart and putting together of header lines, a
 * test of how text is encoded, and number reading with a decimal point in any locale. A header
 * line is trimmed, MnemonicEnd finds where its mnemonic ends, and SplitString cuts the rest into
 * unit, value and comment; CombineString writes those parts back as one aligned line.
 */
#include "Logsheaf10Lines.h"

#include "CodePages.h"
#include "Exceptions.h"
#include "Formatting.h"
#include "Logsheaf10Files.h"
#include "SafeSave.h"

#include <charconv>
#include <cmath>
#include <cstring>

const QByteArray SectionNames[6] = {
    QByteArrayLiteral("~Version information"), QByteArrayLiteral("~Well information"),
    QByteArrayLiteral("~Curve information"),   QByteArrayLiteral("~Parameter information block"),
    QByteArrayLiteral("~Other information"),   QByteArrayLiteral("~ASCII Log data"),
};

// ---- line list ----

void TAnsiStringList::Changed() {
    if (FUpdateCount == 0 && OnChange) OnChange();
}

void TAnsiStringList::SetStrings(int i, const QByteArray& s) {
    FItems[i].Data = s;
    Changed();
}

void TAnsiStringList::Add(const QByteArray& s) { AddObject(s, 0); }

void TAnsiStringList::Add(const QString& s) { Add(StringToAnsi(s)); }

void TAnsiStringList::AddStrings(const QStringList& lines) {
    for (const QString& s : lines) Add(s);
}

void TAnsiStringList::AddObject(const QByteArray& s, int tag) {
    FItems.append({s, tag});
    Changed();
}

void TAnsiStringList::Assign(const TAnsiStringList& other) {
    FItems.clear();
    // The copy gets the lines but sets every tag to 0, so IndexOfObject finds none of the source's
    // tags.
    for (const auto& item : other.FItems) FItems.append({item.Data, 0});
    Changed();
}

void TAnsiStringList::InsertObject(int index, const QByteArray& s, int tag) {
    FItems.insert(index, {s, tag});
    Changed();
}

void TAnsiStringList::Delete(int index) {
    FItems.removeAt(index);
    Changed();
}

void TAnsiStringList::Clear() {
    FItems.clear();
    Changed();
}

// An index at or past Count changes nothing and calls no OnChange.
void TAnsiStringList::Truncate(int index) {
    if (index < Count()) {
        FItems.resize(index);
        Changed();
    }
}

int TAnsiStringList::IndexOfObject(int tag) const {
    for (int i = 0; i < Count(); ++i)
        if (FItems[i].AObject == tag) return i;
    return -1;
}

// Each CR, LF or CRLF ends one line, and the callback gets the line without its end plus a
// zero-based index; a final line end adds no empty line, so "a\r\nb\n" gives "a" and "b", "a\n\nb"
// gives "a", "" and "b".
void ForEachLine(const QByteArray& text, const std::function<void(std::string_view, int)>& line) {
    const char* p = text.constData();
    const char* end = p + text.size();
    int index = 0;
    // The next LF is looked up once and kept until the lines pass it, so a
    // file of CR line ends is not scanned again for every line.
    const char* nextLF = p;
    while (p < end) {
        if (nextLF < p) nextLF = p;
        if (nextLF < end && *nextLF != '\n') {
            const void* lf = std::memchr(nextLF, '\n', size_t(end - nextLF));
            nextLF = lf ? static_cast<const char*>(lf) : end;
        }
        // A CR is looked for only before the next LF, so the nearer line end wins.
        const void* cr = std::memchr(p, '\r', size_t(nextLF - p));
        const char* e = cr ? static_cast<const char*>(cr) : nextLF;
        line(std::string_view(p, size_t(e - p)), index++);
        if (e < end) {
            // A CR followed by an LF is one line end, not an end and an empty line.
            if (*e == '\r' && e + 1 < end && e[1] == '\n') ++e;
            ++e;
        }
        p = e;
    }
}

void TAnsiStringList::LoadFromText(const QByteArray& text) {
    FItems.clear();
    ForEachLine(text, [this](std::string_view s, int) { FItems.append({QByteArray(s.data(), qsizetype(s.size())), 0}); });
    Changed();
}

void TAnsiStringList::LoadFromFile(const QString& fileName) {
    // A file that grew while it was read gives only its whole lines up to the size it had when the
    // reading began.
    LoadFromText(ReadFileSnapshot(fileName).Bytes);
}

void TAnsiStringList::SaveToFile(const QString& fileName, const std::function<void()>& beforeReplace) const {
    // Every line, the last included, ends in CRLF; the sink gets chunks of at least 64 KiB and
    // then one last write, which is empty when nothing is left.
    SaveFileSafely(fileName, [this](const TSaveSink& write) {
        QByteArray chunk;
        chunk.reserve(1 << 16);
        for (const auto& item : FItems) {
            chunk.append(item.Data);
            chunk.append("\r\n", 2);
            if (chunk.size() >= (1 << 16)) {
                write(chunk);
                chunk.clear();
            }
        }
        write(chunk);
    }, beforeReplace);
}

// ---- header lines ----

QByteArray Trim(const QByteArray& s) {
    // Every byte up to the space, tabs and control bytes included, counts as blank at either end.
    qsizetype b = 0, e = s.size();
    while (b < e && quint8(s[b]) <= ' ') ++b;
    while (e > b && quint8(s[e - 1]) <= ' ') --e;
    return s.mid(b, e - b);
}

static qsizetype FirstNonBlank(const QByteArray& line) {
    qsizetype i = 0;
    while (i < line.size() && quint8(line[i]) <= ' ') ++i;
    return i;
}

bool IsAnySectionLine(const QByteArray& line) {
    const qsizetype i = FirstNonBlank(line);
    return i < line.size() && line[i] == '~';
}

bool IsSectionLine(const QByteArray& line, TLASSections sect) {
    const qsizetype i = FirstNonBlank(line);
    // Only the one character after the first '~' is compared with Sections[sect]; a '~' at the
    // very end of the line matches no section.
    return i + 1 < line.size() && line[i] == '~' && line[i + 1] == Sections[sect];
}

// Where the mnemonic of a trimmed header line ends: at its "." or, on a line
// with no "." before its first ":" (version 1.2 well lines such as
// "HOLE NUMBER :hole", "LOGTYPE :TT5.00"), at that colon; -1 at neither.
static qsizetype MnemonicEnd(const QByteArray& line, bool& point) {
    const qsizetype dot = line.indexOf('.');
    const qsizetype colon = line.indexOf(':');
    // For "DEPT.M :depth" the dot at 4 comes before the colon at 7, so point is true and 4 is
    // returned.
    point = dot >= 0 && (colon < 0 || dot < colon);
    return point ? dot : colon;
}

QByteArray ExtractID(const QByteArray& source) {
    const QByteArray line = Trim(source);
    // Blank and '#' lines have no mnemonic and raise nothing; a line with neither mark, or only
    // blanks before it, raises.
    if (line.isEmpty() || line.startsWith('#')) return {};
    bool point = false;
    const qsizetype cut = MnemonicEnd(line, point);
    const QByteArray id = cut < 0 ? QByteArray() : Trim(line.left(cut));
    if (id.isEmpty()) throw Exception(SInvalidMnemonic + AnsiToString(line));
    return id;
}

static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

static bool IsDigit(const QByteArray& s, qsizetype i) { return i >= 0 && i < s.size() && s[i] >= '0' && s[i] <= '9'; }

// The colon that ends a value: one with a digit on each side belongs to the
// value (a time of day "10:30").
static qsizetype ValueColon(const QByteArray& s) {
    for (qsizetype i = s.indexOf(':'); i >= 0; i = s.indexOf(':', i + 1))
        if (!(IsDigit(s, i - 1) && IsDigit(s, i + 1))) return i;
    return -1;
}

TLASLineParts SplitString(const QByteArray& source) {
    TLASLineParts p;
    const QByteArray line = Trim(source);
    p.ID = ExtractID(line);
    if (p.ID.isEmpty()) return p;
    bool point = false;
    const qsizetype end = MnemonicEnd(line, point);
    if (!point) {
        // No unit; what follows the colon is the last column, as on any line.
        p.Comment = Trim(line.mid(end + 1));
        return p;
    }
    QByteArray rest = line.mid(end + 1);
    qsizetype blank = -1;
    for (qsizetype i = 0; i < rest.size(); ++i)
        if (IsBlank(rest[i])) {
            blank = i;
            break;
        }
    if (blank < 0) {
        p.Ext = rest;
        return p;
    }
    // The unit runs from the dot to the first blank: "STRT.M  100.0 :start" gives Ext "M", Value
    // "100.0", Comment "start", and "NULL. -999.25 :null" gives an empty Ext.
    p.Ext = rest.left(blank);
    rest.remove(0, blank);
    const qsizetype colon = ValueColon(rest);
    if (colon >= 0) {
        p.Value = Trim(rest.left(colon));
        rest.remove(0, colon + 1);
    } else {
        // Without a colon that ends the value, Value stays empty and all after the first blank
        // becomes the comment.
        rest.remove(0, 1);
    }
    p.Comment = Trim(rest);
    return p;
}

QByteArray ExtractValue(const QByteArray& source, TLASSections sect) {
    const TLASLineParts p = SplitString(source);
    // On a version line with no blank after the dot, "VERS.2.0 :version" gives Ext "2.0" and no
    // Value, so the unit part is taken as the value.
    if (sect == lsVersion && p.Value.isEmpty()) return p.Ext;
    return p.Value;
}

QByteArray CombineString(const QByteArray& id, const QByteArray& ext, const QByteArray& value,
                         const QByteArray& comment, const TLASLineLayout& layout) {
    QByteArray s(layout.LeadingSpaces, ' ');
    s += id;
    if (id.size() < MaxMnemSize) s += QByteArray(MaxMnemSize - id.size(), ' ');
    s += '.';
    s += ext;
    const qsizetype l = s.size() + value.size();
    // The value is padded to end at column DelimiterPos with the colon right after it: 16 bytes of
    // line and value with DelimiterPos 30 get 14 spaces; a longer line gets one space.
    s += QByteArray(l < layout.DelimiterPos - 1 ? layout.DelimiterPos - l : 1, ' ');
    s += value;
    s += " : ";
    s += comment;
    return s;
}

// "Gamma = GR.API;gamma ray" gives Name "Gamma", Mnem "GR", Units "API" and Descr "gamma ray";
// without '=' every part stays empty, and Descr is not trimmed.
TLASMapping ExtractMnem(const QString& s) {
    TLASMapping m;
    const qsizetype eq = s.indexOf('=');
    if (eq < 0) return m;
    m.Name = s.left(eq).trimmed();
    const QString rest = s.mid(eq + 1);
    const qsizetype dot = rest.indexOf('.');
    if (dot < 0) {
        m.Mnem = rest.trimmed();
        return m;
    }
    m.Mnem = rest.left(dot).trimmed();
    const QString tail = rest.mid(dot + 1);
    const qsizetype semi = tail.indexOf(';');
    m.Units = (semi < 0 ? tail : tail.left(semi)).trimmed();
    if (semi >= 0) m.Descr = tail.mid(semi + 1);
    return m;
}

// ---- code pages ----

bool IsOEMString(const QByteArray& s) {
    int ansi = 0, oem = 0;
    for (const char ch : s) {
        const quint8 c = quint8(ch);
        if (c == 0xB8 || c >= 0xC0) ++ansi;
        if ((c >= 0x80 && c <= 0xAF) || (c >= 0xE0 && c <= 0xF1)) ++oem;
    }
    // Equal counts, and text with no byte in either set, give false; a byte in both sets counts
    // for both.
    return oem > ansi;
}

QByteArray OemToAnsi(const QByteArray& s) { return EncodeCodePage(DecodeCodePage(s, TCodePage::cpOem), TCodePage::cpAnsi); }
QByteArray AnsiToOem(const QByteArray& s) { return EncodeCodePage(DecodeCodePage(s, TCodePage::cpAnsi), TCodePage::cpOem); }
QString AnsiToString(const QByteArray& s) { return DecodeCodePage(s, TCodePage::cpAnsi); }
QByteArray StringToAnsi(const QString& s) { return EncodeCodePage(s, TCodePage::cpAnsi); }

// Ascii when no byte is 0x80 or above, Utf8 when each such byte starts a whole valid sequence: E0
// 80 80 gives 0, under its least 0x800, so it is overlong and the text counts as SingleByte.
TLASTextKind TextKind(const QByteArray& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.constData());
    const auto* end = p + s.size();
    bool ascii = true;
    while (p < end) {
        const unsigned char c = *p++;
        if (c < 0x80) continue;
        ascii = false;
        // The lead byte gives the length and the least value the sequence may
        // encode: overlong forms, surrogates and values past U+10FFFF are no UTF-8.
        int more = 0;
        char32_t v = 0, least = 0;
        if (c >= 0xC2 && c <= 0xDF) { more = 1; v = c & 0x1F; least = 0x80; }
        else if (c >= 0xE0 && c <= 0xEF) { more = 2; v = c & 0x0F; least = 0x800; }
        else if (c >= 0xF0 && c <= 0xF4) { more = 3; v = c & 0x07; least = 0x10000; }
        else return TLASTextKind::SingleByte;
        if (end - p < more) return TLASTextKind::SingleByte;
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) return TLASTextKind::SingleByte;
            v = (v << 6) | (*p & 0x3F);
        }
        if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return TLASTextKind::SingleByte;
    }
    return ascii ? TLASTextKind::Ascii : TLASTextKind::Utf8;
}

// ---- numbers ----

bool TryStrToFloatPt(std::string_view s, double& value) {
    while (!s.empty() && quint8(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && quint8(s.back()) <= ' ') s.remove_suffix(1);
    // from_chars takes no '+', so one is dropped here; a second one, as in "++1", fails.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // Trailing text ("1.5x"), a range error and the text of NaN or infinity all fail; from_chars
    // uses no locale, so "1,5" fails everywhere.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool TryStrToFloatPt(const QString& s, double& value) {
    const QByteArray latin = s.toLatin1();
    return TryStrToFloatPt(std::string_view(latin.constData(), size_t(latin.size())), value);
}

double StrToFloatPt(const QString& s) {
    double v = 0;
    if (!TryStrToFloatPt(s, v)) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    return v;
}

QByteArray FormatPt(const QString& pattern, double value) { return FormatFloat(pattern, value).toLatin1(); }
