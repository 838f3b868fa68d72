#pragma once
// A client whose queue is filled by decoding data bodies directly, as replies
// of the server are decoded: records of a stream, each value GID * 1000 + the
// record's number (NaN where NaNEvery divides the record's number plus the
// value's position, when NaNEvery is not 0), one record a Step apart from T0.
#include "WK2TCPClientBase.h"

#include <cmath>
#include <map>
#include <vector>

class TQueueClient : public TWK2TClientBase {
public:
    explicit TQueueClient(TDateTime T0 = EncodeDate(2026, 12, 10), double Step = 1.0 / 86400.0, int NaNEvery = 5)
        : FT0(T0), FStep(Step), FNaNEvery(NaNEvery) {}
    // Whether the records were taken (they are of the given structure).
    bool Queue(const QString& id, const TGIDArray& gids, int first, int count) {
        TWKTCPStream& s = FStreamsByID[id];
        s.StreamID = s.ShortID = id;
        s.CurrentStructure = gids;
        QByteArray records;
        std::vector<float> v(gids.size());
        for (int r = first; r < first + count; ++r) {
            for (size_t k = 0; k < gids.size(); ++k)
                v[k] = FNaNEvery && (r + int(k)) % FNaNEvery == 0 ? std::nanf("") : float(gids[k] * 1000 + r);
            AppendRecord(records, FT0 + r * FStep, v.data(), v.size());
        }
        return DecodeStreamData(s, MakeDataBody(u'0', records));
    }

protected:
    QByteArray ReadBinaryResult() override { return {}; }
    void SendCommand(QChar, const QString&) override {}

private:
    TDateTime FT0;
    double FStep;
    int FNaNEvery;
    std::map<QString, TWKTCPStream> FStreamsByID;
};
