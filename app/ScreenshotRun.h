#pragma once
// The workstation's picture run (--screenshot FILE): it waits for a live
// chart to show current records from the server (the catch-up with the
// server's history over), writes the main window with its forms to a picture
// file (in the format its name's suffix names, PNG when it has none), tells
// how long that took from the start of the process and which record the
// chart ends with, and closes as a user would.
#include <QImage>
#include <QString>

#pragma GCC visibility push(default)

class TfmMain;
class TWKChart;

// A shown chart of an open monitoring form whose series hold records; null
// while there is none.
TWKChart* FirstLiveChart(const TfmMain& main);
// The first such chart whose newest records are current (not behind the
// server's, as the acquisition client marks them); null while there is none.
TWKChart* FirstCurrentChart(const TfmMain& main);
// The time of the newest record the chart's series hold; 0 without records.
double NewestChartRecord(const TWKChart& chart);
// The main window and its free-floating forms as they are drawn, in one
// picture over the rectangle that holds them all.
QImage WorkstationPicture(const TfmMain& main);
// Milliseconds since this process started (from the system's process table).
qint64 MsSinceProcessStart();

// The image format the picture is written in for fileName ("png", "jpg"
// ...), or empty when this program cannot write the format the name asks for.
QByteArray ScreenshotFormat(const QString& fileName);
// The formats ScreenshotFormat accepts, for the message that refuses another.
QString ScreenshotFormats();

// Runs the event loop until a chart shows current data or timeoutMs pass;
// writes the picture and the lines "first live chart: N ms" and "newest
// record: yyyy-MM-ddThh:mm:ss" (local time) to stdout, closes the main
// window; 0 on success. After timeoutMs a chart that still shows older data
// is pictured all the same, saying so on stderr, and the result is 1; 1 also
// when no chart got records in time or the file could not be written.
int RunScreenshot(TfmMain& main, const QString& fileName, int timeoutMs = 60000);

#pragma GCC visibility pop
