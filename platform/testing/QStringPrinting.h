#pragma once
// Qt strings in failure messages as readable text: "text", and a list as
// { "one", "two" }. GoogleTest finds PrintTo by argument-dependent lookup, so
// these stand in Qt's namespace, and a test sees them through TestSupport.h
// wherever it asserts, so that every test program prints strings one way.
#include <QString>
#include <QStringList>
#include <ostream>

QT_BEGIN_NAMESPACE

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < l.size(); ++i) {
        *os << (i ? ", " : " ");
        PrintTo(l[i], os);
    }
    *os << (l.isEmpty() ? "}" : " }");
}

QT_END_NAMESPACE
