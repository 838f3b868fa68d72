#pragma once
// What the user is told of a stream's trouble, worded in one place: the
// problems a stream can have, their texts (in the user's language) and the
// stable code a log line names each by.
#include "Formatting.h"

#include <QString>
#include <QStringList>

enum class TStreamProblem {
    RecordWidth,        // records of another width than the structure: bytes seen, sensors held, bytes awaited
    ClockAhead,         // a record ahead of the computer's clock: its time, how far ahead
    ClockBehind,        // only records older than the last one: the last one's time
    ErrorReply,         // the server answers the data request with an error: number, text
    NotListed,          // the server no longer lists the stream
    StructureRefused,   // the server answers the structure request with an error: number, text
    StructureTooWide,   // a structure of more sensors than the client takes: sensors, bound
};

// The text of Problem with Args in its blanks, in order.
QString StreamProblemText(TStreamProblem Problem, const QStringList& Args = {});
// The code a log line names Problem by; it never changes with the wording.
QString StreamProblemCode(TStreamProblem Problem);
// One stream's problem as the state lists it.
QString StreamProblemLine(const QString& StreamID, const QString& Text);
// The state's line for the streams beyond those it names.
QString MoreStreamProblems(qsizetype Count);
// The notice of a server clock stepped back behind a stream's last record by Behind (days).
QString ClockBehindNotice(const QString& StreamID, const QString& Text, double Behind);

// A record time as the texts show it: a date-time, or the number it is when none.
QString RecordTimeText(TDateTime Time);
// A time span (days) as the state and the hints tell it.
QString SpanText(double Days);
