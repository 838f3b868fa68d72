/*
 * Waits for a chart whose records are current, then writes a picture of the workstation and
 * reports timing on stdout. The event loop runs under a 20 ms poll until FirstCurrentChart finds a
 * chart or the deadline passes. The picture is taken from the main window and its floating
 * monitoring forms. It is encoded in memory and written only when encoding succeeds. The main
 * window is then closed. The search helpers layer on each other: SeriesWithRecords filters a
 * chart's series, FirstChart walks the shown charts, and the two predicates decide which chart
 * counts as live or current.
 */
#include "ScreenshotRun.h"

#include "DebugOutput.h"
#include "Formatting.h"
#include "SafeSave.h"
#include "fm_WelvistaMain.h"
#include "fr_Chart.h"
#include "fr_ChartSeries.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {
// The line series of a chart that hold records.
QList<TWKChartBaseSeries*> SeriesWithRecords(TWKChart& chart) {
    // Only series of TWKChartBaseSeries type count, and only when Link succeeds and RecordCount is
    // above zero; other series are skipped.
    QList<TWKChartBaseSeries*> list;
    for (int i = 0; i < chart.GetSeriesCount(); ++i) {
        auto* s = qobject_cast<TWKChartBaseSeries*>(chart.GetSeries(i));
        if (s && s->Link() && s->RecordCount() > 0) list << s;
    }
    return list;
}

// The first shown chart for which pred holds.
TWKChart* FirstChart(const TfmMain& main, const std::function<bool(TWKChart&)>& pred) {
    // Forms are visited in MonitoringForms order and charts in findChildren order, so the first
    // match in that order wins; hidden forms and hidden charts are passed over.
    for (TBaseMDIForm* form : main.MonitoringForms()) {
        if (!form->isVisible()) continue;
        for (TWKChart* chart : form->findChildren<TWKChart*>())
            if (chart->isVisible() && pred(*chart)) return chart;
    }
    return nullptr;
}

// The newest record of the series is not stale: its stream is not behind the server.
bool ShowsCurrentRecord(const TWKChartBaseSeries& s) {
    const TSensorDataArray* x = s.XData();
    const TSensorDataStream* stream = x ? x->GetStream() : nullptr;
    // A series without X data or without a stream never counts as current.
    return stream && !stream->IsStale(x->GetCount() - 1);
}
}  // namespace

TWKChart* FirstLiveChart(const TfmMain& main) {
    return FirstChart(main, [](TWKChart& chart) { return !SeriesWithRecords(chart).isEmpty(); });
}

TWKChart* FirstCurrentChart(const TfmMain& main) {
    return FirstChart(main, [](TWKChart& chart) {
        const QList<TWKChartBaseSeries*> series = SeriesWithRecords(chart);
        // Every series with records must be current, so one stale series keeps the whole chart
        // from counting; a chart without records never qualifies.
        return !series.isEmpty() && std::all_of(series.begin(), series.end(), [](const TWKChartBaseSeries* s) {
            return ShowsCurrentRecord(*s);
        });
    });
}

double NewestChartRecord(const TWKChart& chart) {
    // The last record of each series is taken as its newest, and the largest of those is returned.
    double newest = 0;
    for (TWKChartBaseSeries* s : SeriesWithRecords(const_cast<TWKChart&>(chart)))
        newest = std::max(newest, s->XData()->GetValue(s->RecordCount() - 1));
    return newest;
}

QImage WorkstationPicture(const TfmMain& main) {
    // The picture covers the union of the main window's frame and each floating form's geometry.
    QRect all = main.frameGeometry();
    QList<TBaseMDIForm*> floating;
    for (TBaseMDIForm* form : main.MonitoringForms())
        if (form->isVisible() && form->Floating()) {
            floating << form;
            all |= form->geometry();
        }
    QImage picture(all.size(), QImage::Format_RGB32);
    // This fill shows through wherever the union rectangle holds no window.
    picture.fill(QColor(58, 110, 165));
    QPainter p(&picture);
    // Offsets are relative to the union's corner: with the main window at (100,100) and a floating
    // form at (0,50), the union starts at (0,50) and the main window lands at (100,50).
    p.drawPixmap(main.geometry().topLeft() - all.topLeft(), const_cast<TfmMain&>(main).grab());
    for (TBaseMDIForm* form : floating) p.drawPixmap(form->geometry().topLeft() - all.topLeft(), form->grab());
    return picture;
}

qint64 MsSinceProcessStart() {
    // Field 22 of /proc/self/stat: the start in clock ticks after boot.
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    // The result is -1 when either file cannot be read or the stat line is too short.
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly)) return -1;
    const QByteArray statLine = stat.readAll();
    const int close = statLine.lastIndexOf(')');  // the command name may hold blanks
    // Skipping ") " makes fields[0] field 3 of the stat line, so fields[19] is field 22.
    const QList<QByteArray> fields = statLine.mid(close + 2).split(' ');
    if (fields.size() < 20) return -1;
    const double startTicks = fields[19].toDouble();
    const double up = uptime.readAll().split(' ').value(0).toDouble();
    const double ticks = double(sysconf(_SC_CLK_TCK));
    // With an uptime of 12.5 s, a start of 1000 ticks and 100 ticks a second, the result is 12500
    // - 10000 = 2500 ms.
    return qint64(up * 1000 - startTicks * 1000 / ticks);
}

QByteArray ScreenshotFormat(const QString& fileName) {
    const QByteArray suffix = QFileInfo(fileName).suffix().toLower().toLatin1();
    // "shot" gives "png", and "a.JPG" gives "jpg" when that format is writable.
    if (suffix.isEmpty()) return QByteArrayLiteral("png");
    return QImageWriter::supportedImageFormats().contains(suffix) ? suffix : QByteArray();
}

QString ScreenshotFormats() {
    QStringList formats;
    for (const QByteArray& f : QImageWriter::supportedImageFormats()) formats << QString::fromLatin1(f);
    return formats.join(QStringLiteral(", "));
}

int RunScreenshot(TfmMain& main, const QString& fileName, int timeoutMs) {
    // The poll checks this deadline every 20 ms.
    const QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (FirstCurrentChart(main) || deadline.hasExpired()) loop.quit();
    });
    poll.start(20);
    loop.exec();
    int result = 1;
    // The check is repeated because the loop may have ended on the deadline alone.
    TWKChart* chart = FirstCurrentChart(main);
    const bool current = chart != nullptr;
    // A live chart that is not current is still pictured, but the result stays 1.
    if (!chart) chart = FirstLiveChart(main);
    if (chart) {
        // The panels follow the tick that made the chart current (a hint withdrawn).
        QCoreApplication::processEvents();
        const QImage picture = WorkstationPicture(main);  // draws the chart with its records
        const qint64 ms = MsSinceProcessStart();
        const double newest = NewestChartRecord(*chart);
        // Encoding into memory first means a failed encoding leaves fileName untouched.
        QBuffer encoded;
        encoded.open(QIODevice::WriteOnly);
        try {
            const QByteArray format = ScreenshotFormat(fileName);
            if (format.isEmpty() || !picture.save(&encoded, format.constData()))
                throw Exception(QStringLiteral("cannot encode the picture"));
            SaveFileSafely(fileName, encoded.data());
            const QString newestText = DateTimeToQDateTime(newest).toString(Qt::ISODate);
            std::printf("first live chart: %lld ms\nnewest record: %s\n", static_cast<long long>(ms),
                        qPrintable(newestText));
            // The result becomes 0 only for a current chart whose picture was written.
            if (current) {
                result = 0;
            } else {
                // The seconds come from integer division: 60000 ms gives 60, and 1500 ms gives 1.
                std::fprintf(stderr,
                             "Welvista2: no chart showed current data within %d s: the picture shows records up to "
                             "%s, behind the server's\n",
                             timeoutMs / 1000, qPrintable(newestText));
            }
        } catch (const Exception& e) {
            std::fprintf(stderr, "Welvista2: cannot write %s: %s\n", qPrintable(fileName), qPrintable(e.Message()));
        }
    } else {
        std::fprintf(stderr, "Welvista2: no live chart within %d s\n", timeoutMs / 1000);
    }
    // Output is flushed before the main window closes.
    std::fflush(stdout);
    std::fflush(stderr);
    main.close();
    return result;
}
