// Data replies of the client (TWK2TClientBase): the records of a reply
// decoded, judged by their times, queued, and what their times tell of the
// server.
#include "WK2TCPClientBase.h"

#include "WKConsts.h"

#include <algorithm>
#include <limits>

namespace {
// Decoding scratch above this many bytes is given back after a reply.
constexpr size_t kKeptScratchBytes = 4 * 1024 * 1024;
}  // namespace

size_t TWK2TClientBase::QueueRoom(const TWKTCPStream& Stream) const {
    const size_t width = Stream.CurrentStructure.size();
    const size_t records =
        FQueue.Count() < FSettings.MaxQueuedRecords ? FSettings.MaxQueuedRecords - FQueue.Count() : 0;
    const size_t bytes = FQueue.Bytes() < FSettings.MaxQueuedBytes ? FSettings.MaxQueuedBytes - FQueue.Bytes() : 0;
    const size_t fixed = TRecordBlock::Bytes(size_t(Stream.StreamID.size()), width, 0);
    return std::min(records, bytes > fixed ? (bytes - fixed) / TRecordBlock::RowBytes(width) : 0);
}

bool TWK2TClientBase::DecodeStreamData(TWKTCPStream& Stream, const QByteArray& Body, size_t* Records) {
    if (Records) *Records = 0;
    if (Body.size() <= 2) {
        // Nothing after the last record: the stream is as new as the server's.
        TCriticalSectionGuard g(FCSLock);
        Stream.ServerNewest = Stream.LastTime;
        Stream.Backlog = false;
        Stream.ClockLead = 0;
        return true;
    }
    TWK2TPayload payload;
    try {
        payload = DecodeDataPayload(Body, FBuffers);
    } catch (const std::exception& e) {
        const QChar comp = Body.size() >= 4 ? QChar(char16_t(uint8_t(Body[2]) | (uint8_t(Body[3]) << 8))) : QChar();
        throw EWK2TFailure(QStringLiteral("DecodeStreamData <") + comp + QLatin1Char('>'), e);
    }
    const size_t width = Stream.CurrentStructure.size();
    const size_t size = RecordSize(width);
    const size_t count = payload.Size / size;
    if (Records) *Records = count;
    const bool verbose = WK2TVerbose();
    if (verbose)
        DebugLog(QStringLiteral("DecodeStreamData ") + Stream.StreamID + QStringLiteral(" read records: ") +
                 QString::number(count));
    TRecordReply reply{payload.Data, payload.Size, width, Stream.LastTime, 0, 0};
    int configured = 0;
    {
        TCriticalSectionGuard g(FCSLock);
        reply.Room = QueueRoom(Stream);
        reply.Now = FSettings.Clock ? FSettings.Clock() : Now();
        configured = FSettings.MaxRecords();
    }
    // Accepted records are gathered in one block, column by column, as the
    // admission takes them, and then queued, with the stream's last time,
    // under one lock, once the whole reply is known to fit the stream.
    const size_t rows = std::min(count, reply.Room);
    auto block = rows > 0 ? std::make_shared<TRecordBlock>(Stream.StreamID, Stream.CurrentStructure, rows) : nullptr;
    AdmitRecords(reply, FAdmission, [&](size_t r, TDateTime t) {
        const uint8_t* rec = payload.Data + r * size;
        double* values = block->NextRow(t);
        for (size_t i = 0; i < width; ++i) values[i * rows] = double(ReadRecordValue(rec, i));
        block->CommitRow();
    });
    const TAdmission& admission = FAdmission;
    if (verbose)
        for (size_t r = 0; r < admission.Examined; ++r)
            DebugLog(QStringLiteral("DecodeStreamData ") + Stream.StreamID +
                     FormatQueryTime(ReadRecordTime(payload.Data + r * size)));
    // Records of another width: the structure held is not the server's, and
    // nothing of the reply is taken: its values would land in the wrong
    // sensors and the records that happen to line up would hide the others.
    if (admission.OtherWidth >= 0) {
        {
            TCriticalSectionGuard g(FCSLock);
            Stream.StructureStale = true;
        }
        SetStreamProblem(Stream.StreamID, TStreamProblem::RecordWidth,
                         {QString::number(RecordSize(size_t(admission.OtherWidth))), QString::number(width),
                          QString::number(size)});
        return false;
    }
    if (admission.Refused > 0)
        DebugLog(QStringLiteral(">>> DecodeStreamData - ignore time ") + Stream.StreamID + QStringLiteral("New time: ") +
                 RecordTimeText(admission.FirstRefused) + QStringLiteral(" Last time: ") +
                 RecordTimeText(admission.LastBeforeRefused) +
                 (admission.Refused > 1 ? QStringLiteral(" (пропущено записей: %1)").arg(admission.Refused) : QString()));
    const TDateTime lastBefore = Stream.LastTime;
    const bool clockAhead = admission.ServerClockAhead();
    const int limit = Stream.QueryLimit(configured);
    const bool backlog =
        admission.RoomRanOut() || (limit != std::numeric_limits<int>::max() && count >= size_t(limit));
    {
        TCriticalSectionGuard g(FCSLock);
        Stream.LastTime = admission.Last;
        Stream.ClockLead = clockAhead ? admission.NewestAhead - reply.Now : 0;
        Stream.ServerNewest = clockAhead ? admission.NewestAhead : admission.Last;
        Stream.Backlog = backlog;
        FRefusedRecords += admission.Refused;
        // The rest is asked for again from the last accepted time.
        if (admission.RoomRanOut()) FQueueFull = true;
        if (block && block->Count() > 0) FDataSince = Ticks();
        if (block) FQueue.Push(std::move(block));
    }
    TellRecordTimes(Stream, admission, lastBefore, reply.Now);
    if (FBuffers.Inflated.capacity() > kKeptScratchBytes) std::vector<uint8_t>().swap(FBuffers.Inflated);
    if (FAdmission.Verdicts.capacity() > kKeptScratchBytes) std::vector<TRecordVerdict>().swap(FAdmission.Verdicts);
    return true;
}

// A record too far ahead stays out, and the stream is asked from its last
// plausible time.
void TWK2TClientBase::TellRecordTimes(TWKTCPStream& Stream, const TAdmission& Admission, TDateTime LastBefore,
                                      TDateTime Now) {
    if (Admission.Accepted > 0) Stream.ClockBehindTold = false;
    if (Admission.Ahead > 0) {
        SetStreamProblem(Stream.StreamID, TStreamProblem::ClockAhead,
                         {RecordTimeText(Admission.FirstAhead), SpanText(Admission.FirstAhead - Now)});
    } else if (Admission.Accepted > 0) {
        // Records that fit: whatever was wrong with the stream is over.
        ClearStreamProblem(Stream.StreamID);
    } else if (Admission.Earlier > 0 && LastBefore != 0 && LastBefore - Admission.NewestEarlier >= kWK2TClockBehindTold) {
        // Only records older than the newest one received: the server's clock
        // was stepped back, and its new records wait until it catches up.
        const QString text = StreamProblemText(TStreamProblem::ClockBehind, {RecordTimeText(LastBefore)});
        if (!Stream.ClockBehindTold) {
            Stream.ClockBehindTold = true;
            TCriticalSectionGuard g(FCSLock);
            FNotices << ClockBehindNotice(Stream.StreamID, text, LastBefore - Admission.NewestEarlier);
        }
        SetStreamProblem(Stream.StreamID, TStreamProblem::ClockBehind, {RecordTimeText(LastBefore)});
    }
}
