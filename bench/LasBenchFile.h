#pragma once
// The LAS 2.0 file the LAS benchmarks read: rows depths from 1000 m every
// 0.125 m, curves curves of values with four decimals (one in 190 null), a
// parameter and an other-information section; the same bytes on every machine.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>

inline void WriteLasBenchFile(const QString& path, int rows, int curves) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return;
    QByteArray h =
        "~Version information\r\n VERS.   2.0 : CWLS LAS Version\r\n WRAP.   NO : Wrap mode\r\n"
        "~Well information\r\n STRT.M   1000.0 : Start\r\n STOP.M   " +
        QByteArray::number(1000.0 + (rows - 1) * 0.125, 'f', 3) +
        " : Stop\r\n STEP.M   0.125 : Step\r\n"
        " NULL.   -999.25 : Null value\r\n WELL.   BENCH 1 : Well\r\n~Curve information\r\n DEPT.M  : Depth\r\n";
    for (int c = 1; c < curves; ++c) h += " C" + QByteArray::number(c) + ".U  : Curve " + QByteArray::number(c) + "\r\n";
    h += "~Parameter information\r\n BHT.DEGC  35.5 : Bottom hole temperature\r\n~Other information\r\n Bench file\r\n~A\r\n";
    f.write(h);
    // A fixed linear congruential sequence: the same file on every machine.
    quint32 seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    QByteArray chunk;
    char buf[32];
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < curves; ++c) {
            const quint32 x = next();
            double v = c == 0 ? 1000.0 + r * 0.125 : double(x % 2000000) / 97.0 - 5000.0;
            if (c > 0 && x % 190 == 0) v = -999.25;
            std::snprintf(buf, sizeof buf, " %11.4f", v);
            chunk += buf;
        }
        chunk += "\r\n";
        if (chunk.size() > (1 << 20)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk);
}
