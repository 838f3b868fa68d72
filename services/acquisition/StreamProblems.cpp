/*
 * Words each TStreamProblem for the user and names it by a fixed log code, then builds the state
 * lines and notices around those texts. StreamProblemText picks a template with numbered blanks
 * and fills them from Args in turn. StreamProblemLine puts the stream ID in front of a text, and
 * ClockBehindNotice adds a span worded by SpanText. RecordTimeText shows the bare number when the
 * time is no valid date-time.
 */
#include "StreamProblems.h"

#include <cmath>

QString StreamProblemText(TStreamProblem Problem, const QStringList& Args) {
    QString text;
    // A value outside the enumerators matches no case and leaves text empty.
    switch (Problem) {
        case TStreamProblem::RecordWidth:
            text = QStringLiteral("записи в ответе по %1 байт, структура из %2 датчиков ждёт %3 байт; "
                                  "структура запрошена снова");
            break;
        case TStreamProblem::ClockAhead:
            text = QStringLiteral("запись с временем %1 (на %2 впереди часов компьютера) "
                                  "пропущена; поток запрашивается дальше с последней верной записи");
            break;
        case TStreamProblem::ClockBehind:
            text = QStringLiteral("время сервера отстаёт от последней полученной записи (%1); "
                                  "более ранние записи пропускаются");
            break;
        case TStreamProblem::ErrorReply:
            text = QStringLiteral("сервер отвечает ошибкой %1 (%2); поток не запрашивается, "
                                  "список потоков запрошен снова");
            break;
        case TStreamProblem::NotListed:
            text = QStringLiteral("сервер больше не предлагает этот поток; он не запрашивается");
            break;
        case TStreamProblem::StructureRefused:
            text = QStringLiteral("сервер отвечает ошибкой %1 на запрос структуры (%2)");
            break;
        case TStreamProblem::StructureTooWide:
            text = QStringLiteral("структура из %1 датчиков, больше %2");
            break;
    }
    // Blank by blank, lowest first, as the texts were always filled.
    for (const QString& arg : Args) text = text.arg(arg);
    // Each arg() fills the lowest-numbered blank still present, so Args go in order. With fewer
    // Args than blanks, the later %N stay in the text as they are. With more Args than blanks,
    // Qt's arg() leaves the text unchanged.
    return text;
}

QString StreamProblemCode(TStreamProblem Problem) {
    switch (Problem) {
        case TStreamProblem::RecordWidth: return QStringLiteral("record-width");
        case TStreamProblem::ClockAhead: return QStringLiteral("clock-ahead");
        case TStreamProblem::ClockBehind: return QStringLiteral("clock-behind");
        case TStreamProblem::ErrorReply: return QStringLiteral("error-reply");
        case TStreamProblem::NotListed: return QStringLiteral("not-listed");
        case TStreamProblem::StructureRefused: return QStringLiteral("structure-refused");
        case TStreamProblem::StructureTooWide: return QStringLiteral("structure-too-wide");
    }
    // Reached only for a value outside the enumerators, such as an integer cast to TStreamProblem.
    return QStringLiteral("unknown");
}

QString StreamProblemLine(const QString& StreamID, const QString& Text) {
    return QStringLiteral("поток ") + StreamID + QStringLiteral(": ") + Text;
}

QString MoreStreamProblems(qsizetype Count) { return QStringLiteral("ещё потоков с ошибками: %1").arg(Count); }

QString ClockBehindNotice(const QString& StreamID, const QString& Text, double Behind) {
    return StreamProblemLine(StreamID, Text) + QStringLiteral("; отставание %1").arg(SpanText(Behind));
}

QString RecordTimeText(TDateTime Time) {
    // Seventeen significant digits show an invalid time, NaN included, exactly enough to tell it
    // from any other double.
    return IsValidDateTime(Time) ? DateTimeToStr(Time) : QString::number(Time, 'g', 17);
}

QString SpanText(double Days) {
    // The absolute value makes a span behind read the same as one ahead. The thresholds pick the
    // unit: 90 s gives "90 с"; 0.05 day is 4320 s, under 7200, so it gives 72 "мин"; three days
    // gives "3 сут".
    const double s = std::abs(Days) * 86400.0;
    if (s < 120) return QStringLiteral("%1 с").arg(std::llround(s));
    if (s < 7200) return QStringLiteral("%1 мин").arg(std::llround(s / 60));
    if (s < 172800) return QStringLiteral("%1 ч").arg(std::llround(s / 3600));
    return QStringLiteral("%1 сут").arg(std::llround(s / 86400));
}
