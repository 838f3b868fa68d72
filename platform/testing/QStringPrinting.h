#pragma once
// Qt strings in failure messages as readable text: "text", and a list as
// { "one", "two" }; the text literal a Qt string is compared with, too.
// GoogleTest finds PrintTo by argument-dependent lookup, so these stand in
// Qt's namespace; every source of a test program includes this
// header first (the test main's compile options), so that every test prints
// strings one way.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <gtest/gtest-printers.h>
#include <ostream>
#include <string>

QT_BEGIN_NAMESPACE

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Bytes as text, control bytes as \xNN.
inline void PrintTo(const QByteArray& b, std::ostream* os) {
    static const char digits[] = "0123456789ABCDEF";
    *os << '"';
    for (const char c : b) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) *os << "\\x" << digits[u >> 4] << digits[u & 15];
        else *os << c;
    }
    *os << '"';
}

inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < l.size(); ++i) {
        *os << (i ? ", " : " ");
        PrintTo(l[i], os);
    }
    *os << (l.isEmpty() ? "}" : " }");
}

QT_END_NAMESPACE


// GoogleTest prints a C string compared with anything but a standard string
// as a bare address, so a failed EXPECT_EQ(caption, "Глубина") would show where
// the expected text lies, not what it says. Its own hook for that choice is
// FormatForComparison; compared with a Qt string, a C string is text.
namespace testing::internal {
template <typename Char>
std::string FormatCTextForQt(const Char* value) {
    if (!value) return "NULL";
    if constexpr (sizeof(Char) == 1) return PrintToString(QString::fromUtf8(value));
    else return PrintToString(QString::fromUtf16(value));
}

#define WK_FORMAT_C_TEXT_AS_QT_TEXT(CharType, QtString)                                          \
    template <>                                                                                  \
    class FormatForComparison<CharType*, QtString> {                                             \
    public:                                                                                      \
        static std::string Format(CharType* value) { return FormatCTextForQt<CharType>(value); } \
    }

WK_FORMAT_C_TEXT_AS_QT_TEXT(char, QString);
WK_FORMAT_C_TEXT_AS_QT_TEXT(const char, QString);
WK_FORMAT_C_TEXT_AS_QT_TEXT(char16_t, QString);
WK_FORMAT_C_TEXT_AS_QT_TEXT(const char16_t, QString);
WK_FORMAT_C_TEXT_AS_QT_TEXT(char, QByteArray);
WK_FORMAT_C_TEXT_AS_QT_TEXT(const char, QByteArray);

#undef WK_FORMAT_C_TEXT_AS_QT_TEXT
}  // namespace testing::internal
