#include "RecordAdmission.h"

#include <algorithm>

namespace {
using RecordAdmissionDetail::kMinTimeStep;

// True when Payload read as records of Width values is a run of records
// whose times are valid, no later than Latest, each at least a millisecond
// after the one before, the first not before Last and the newest after it.
bool RecordsRise(const uint8_t* Payload, size_t Count, size_t Width, TDateTime Last, TDateTime Latest) {
    const size_t size = RecordSize(Width);
    TDateTime before = 0;
    for (size_t r = 0; r < Count; ++r) {
        const TDateTime t = ReadRecordTime(Payload + r * size);
        if (!(IsValidDateTime(t) && t <= Latest)) return false;
        if (r == 0 ? t < Last - kMinTimeStep : !(t - before >= kMinTimeStep)) return false;
        before = t;
    }
    return Count > 0 && before > Last;
}

// The width other than Width whose records fill the payload exactly, all
// rising, and outnumber the Accepted records that Width gave; -1 when there
// is none. A server whose records are narrower or wider than the structure
// the client holds shows up so: read at the wrong width, most record times
// are garbage, while the right width explains every byte.
int OtherRecordWidth(const uint8_t* Payload, size_t Size, size_t Width, size_t Accepted, TDateTime Last,
                     TDateTime Latest) {
    // Widths beyond the client's bound count too: such a server is told
    // apart, and its structure is then refused by name.
    for (size_t w = 0; RecordSize(w) <= Size / (Accepted + 1); ++w) {
        if (w == Width || Size % RecordSize(w) != 0) continue;
        if (RecordsRise(Payload, Size / RecordSize(w), w, Last, Latest)) return int(w);
    }
    return -1;
}
}  // namespace

bool TAdmission::ServerClockAhead() const {
    return Ahead > 0 && (BeforeAhead > 0 ? FirstAhead - BeforeAhead <= kWK2TMaxClockLead : Ahead >= 2 && Accepted == 0);
}

void AdmitRecords(const TRecordReply& Reply, TAdmission& Out) {
    AdmitRecords(Reply, Out, [](size_t, TDateTime) {});
}

namespace RecordAdmissionDetail {
void Start(TAdmission& Out, size_t Count, TDateTime Last) {
    Out.Verdicts.assign(Count, TRecordVerdict::NoRoom);
    Out.Accepted = 0;
    Out.Last = Last;
    Out.Refused = Out.Ahead = Out.Earlier = 0;
    Out.FirstRefused = Out.LastBeforeRefused = Out.FirstAhead = Out.BeforeAhead = Out.NewestAhead = 0;
    Out.NewestEarlier = 0;
    Out.OtherWidth = -1;
}

void Refuse(TAdmission& Out, size_t r, TDateTime t, TDateTime Last, TDateTime Latest) {
    if (Out.Refused++ == 0) {
        Out.FirstRefused = t;
        Out.LastBeforeRefused = Last;
    }
    if (!IsValidDateTime(t)) {
        Out.Verdicts[r] = TRecordVerdict::Invalid;
    } else if (t > Latest) {
        Out.Verdicts[r] = TRecordVerdict::Ahead;
        if (Out.Ahead++ == 0) {
            Out.FirstAhead = t;
            Out.BeforeAhead = Last;
        }
        Out.NewestAhead = std::max(Out.NewestAhead, t);
    } else {
        Out.Verdicts[r] = TRecordVerdict::NotAfterLast;
        if (Out.Earlier++ == 0 || t > Out.NewestEarlier) Out.NewestEarlier = t;
    }
}

void Finish(const TRecordReply& Reply, TAdmission& Out, size_t Examined, TDateTime Last) {
    const size_t size = RecordSize(Reply.Width);
    Out.Examined = Examined;
    Out.Last = Last;
    // Refused records or spare bytes: do the records have another width?
    if ((Out.Refused > 0 || Reply.Size % size != 0) && Examined == Reply.Size / size)
        Out.OtherWidth = OtherRecordWidth(Reply.Payload, Reply.Size, Reply.Width, Out.Accepted, Reply.Last,
                                          Reply.Now + kWK2TMaxClockLead);
}
}  // namespace RecordAdmissionDetail
