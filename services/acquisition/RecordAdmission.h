#pragma once
// Which records of a data reply a stream takes, judged from the record times
// alone: against the stream's last time, the clock and the room left in the
// queue. No socket, lock or stream here: the decoder asks and acts on the
// answer, and tests and the fuzzer ask directly.
#include "WK2TCPProtocol.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A record time further ahead of the client's clock than this (days) is
// refused: rig clocks disagree by minutes, and a record accepted from a clock
// set a day wrong would silence its stream for that day.
constexpr double kWK2TMaxClockLead = 10.0 / 1440;

enum class TRecordVerdict : uint8_t {
    Accepted,
    Invalid,       // no valid date-time (NaN too)
    NotAfterLast,  // at or before the stream's last time, or less than a millisecond after it
    Ahead,         // more than kWK2TMaxClockLead ahead of the clock
    NoRoom,        // not looked at: the queue's room ran out before it
};

// One data reply as the admission sees it.
struct TRecordReply {
    const uint8_t* Payload = nullptr;
    size_t Size = 0;       // bytes; those beyond the last whole record are spare
    size_t Width = 0;      // values per record, as the stream's structure has it
    TDateTime Last = 0;    // the stream's last accepted time
    TDateTime Now = 0;     // the clock the times are checked against
    size_t Room = 0;       // records the queue takes yet
};

// The verdicts on one reply. Kept by the decoder between replies, so that its
// buffer is reused.
struct TAdmission {
    std::vector<TRecordVerdict> Verdicts;  // one per whole record
    size_t Accepted = 0;
    // Records looked at; fewer than Verdicts.size() when the room ran out.
    size_t Examined = 0;
    TDateTime Last = 0;  // the newest accepted time, or the stream's last time
    // Refused records: their number, the first one's time and the last time
    // accepted before it.
    uint64_t Refused = 0;
    TDateTime FirstRefused = 0, LastBeforeRefused = 0;
    // Records ahead of the clock: their number, the first one's time and the
    // time it follows on, and the newest of them.
    uint64_t Ahead = 0;
    TDateTime FirstAhead = 0, BeforeAhead = 0, NewestAhead = 0;
    // Valid times that were not after the last one: their number and the newest.
    uint64_t Earlier = 0;
    TDateTime NewestEarlier = 0;
    // Another width (values per record) whose records explain the whole
    // payload; -1 when none. The reply then is not of the stream's structure.
    int OtherWidth = -1;

    bool RoomRanOut() const { return Examined < Verdicts.size(); }
    // Records ahead of the clock that follow on from the stream's own (or
    // that are all a new stream gets) show the server's clock ahead of the
    // computer's; records stamped far beyond the last one are single wrong
    // stamps instead.
    bool ServerClockAhead() const;
};

// The verdicts on Reply's records, in Out (its buffer reused).
void AdmitRecords(const TRecordReply& Reply, TAdmission& Out);
// The same, with OnAccepted(r, t) called for each accepted record r (time t)
// as it is accepted, so that the decoder copies its values in the same pass.
template <class TOnAccepted>
void AdmitRecords(const TRecordReply& Reply, TAdmission& Out, TOnAccepted&& OnAccepted);

namespace RecordAdmissionDetail {
// One millisecond of day, less the rounding of day numbers near 46,000.
constexpr double kMinTimeStep = 0.999 / 86400000.0;
// The refused record r, time t, after the last accepted time Last.
void Refuse(TAdmission& Out, size_t r, TDateTime t, TDateTime Last, TDateTime Latest);
// Sizes and clears Out for Count records.
void Start(TAdmission& Out, size_t Count, TDateTime Last);
// After Examined records, Last the newest accepted time: refused records or
// spare bytes have Out look for another width.
void Finish(const TRecordReply& Reply, TAdmission& Out, size_t Examined, TDateTime Last);
}  // namespace RecordAdmissionDetail

template <class TOnAccepted>
void AdmitRecords(const TRecordReply& Reply, TAdmission& Out, TOnAccepted&& OnAccepted) {
    using namespace RecordAdmissionDetail;
    const size_t size = RecordSize(Reply.Width);
    // Bytes beyond the last whole record are spare.
    const size_t count = Reply.Size / size;
    const size_t rows = count < Reply.Room ? count : Reply.Room;
    const TDateTime latest = Reply.Now + kWK2TMaxClockLead;
    Start(Out, count, Reply.Last);
    TDateTime last = Reply.Last;
    size_t accepted = 0, r = 0;
    // Refused records take no room: the reply is read on until as many
    // records as fit are accepted.
    for (; r < count && accepted < rows; ++r) {
        const TDateTime t = ReadRecordTime(Reply.Payload + r * size);
        // NaN fails the comparison and is refused with the rest. The
        // microsecond of slack absorbs the rounding of day numbers near
        // 46,000. Records at or before the last time (a server clock stepped
        // back, a server that sends an overlap again) are passed over, and
        // the stream goes on.
        if (IsValidDateTime(t) && t <= latest && t > last && t - last >= kMinTimeStep) [[likely]] {
            last = t;
            Out.Verdicts[r] = TRecordVerdict::Accepted;
            ++accepted;
            OnAccepted(r, t);
            continue;
        }
        Refuse(Out, r, t, last, latest);
    }
    Out.Accepted = accepted;
    Finish(Reply, Out, r, last);
}
