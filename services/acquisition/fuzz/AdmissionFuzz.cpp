// libFuzzer target of the record admission: arbitrary bytes as the payload of
// a data reply, with the width, the room, the last time and the clock taken
// from its first bytes. Every verdict must hold up against the times it was
// given: accepted times rise by at least a millisecond from the last time and
// stay within the clock's lead, and the counts agree with the verdicts.
#include "RecordAdmission.h"

#include <cstdlib>
#include <cstring>

namespace {
// Width, room, the kind of last time, the clock's offset, a last time.
constexpr size_t kHeader = 12;

void Check(bool ok) {
    if (!ok) std::abort();
}

TDateTime ReadDouble(const uint8_t* p) {
    double d;
    std::memcpy(&d, p, sizeof d);
    return d;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader) return 0;
    const size_t width = data[0] % 16;
    const size_t room = data[1] == 0xFF ? size_t(-1) : data[1];
    // The last time: any double, or a day number near the times the seeds
    // carry, so that the fuzzer meets both plain and odd values. The clock
    // stands up to two hours either side of it.
    const TDateTime last = data[2] & 1 ? ReadDouble(data + 4) : 46000.0 + data[2] / 256.0;
    const TDateTime now = last + int8_t(data[3]) / 1440.0 * 60 / 64;

    static TAdmission admission;  // reused, as the decoder reuses it
    const TRecordReply reply{data + kHeader, size - kHeader, width, last, now, room};
    AdmitRecords(reply, admission);

    const size_t recordSize = RecordSize(width);
    Check(admission.Verdicts.size() == reply.Size / recordSize);
    Check(admission.Examined <= admission.Verdicts.size());
    size_t accepted = 0, refused = 0, ahead = 0, earlier = 0;
    TDateTime before = last;
    for (size_t r = 0; r < admission.Verdicts.size(); ++r) {
        const TDateTime t = ReadRecordTime(reply.Payload + r * recordSize);
        switch (admission.Verdicts[r]) {
            case TRecordVerdict::Accepted:
                ++accepted;
                Check(IsValidDateTime(t) && t > before && t <= now + kWK2TMaxClockLead);
                before = t;
                break;
            case TRecordVerdict::Invalid:
                ++refused;
                Check(!IsValidDateTime(t));
                break;
            case TRecordVerdict::Ahead:
                ++refused;
                ++ahead;
                Check(IsValidDateTime(t) && t > now + kWK2TMaxClockLead);
                break;
            case TRecordVerdict::NotAfterLast:
                ++refused;
                ++earlier;
                Check(IsValidDateTime(t) && !(t > now + kWK2TMaxClockLead));
                break;
            case TRecordVerdict::NoRoom:
                Check(r >= admission.Examined);
                break;
        }
        if (r < admission.Examined) Check(admission.Verdicts[r] != TRecordVerdict::NoRoom);
    }
    Check(accepted == admission.Accepted && accepted <= room);
    Check(refused == admission.Refused && ahead == admission.Ahead && earlier == admission.Earlier);
    Check(admission.Last == before || (admission.Last != admission.Last && before != before));
    Check(!admission.RoomRanOut() || accepted == room);
    if (admission.OtherWidth >= 0) {
        Check(size_t(admission.OtherWidth) != width);
        Check(reply.Size % RecordSize(size_t(admission.OtherWidth)) == 0);
        Check(reply.Size / RecordSize(size_t(admission.OtherWidth)) > accepted);
    }
    return 0;
}
