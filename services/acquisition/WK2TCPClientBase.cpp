#include "WK2TCPClientBase.h"

#include "CmdLine.h"
#include "WKConsts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

bool WK2TVerbose() {
    static const bool verbose = FindCmdLineSwitch(QStringLiteral("VERBOSE"));
    return verbose;
}

namespace {
int64_t SteadyTicks() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

TWKTCPStream* TWKTCPStreams::GetStreamByID(const QString& ID) const {
    for (const auto& s : FItems)
        if (s->StreamID == ID) return s.get();
    return nullptr;
}

EWK2TFailure::EWK2TFailure(const QString& Where, const std::exception& Inner) : Exception(ExceptionMessage(Inner)) {
    const auto* inner = dynamic_cast<const EWK2TFailure*>(&Inner);
    FWhere = inner ? Where + QStringLiteral(": ") + inner->Where() : Where;
    // Log lines name these by code, whatever the message's wording.
    if (inner) FCode = inner->Code();
    else if (dynamic_cast<const EWK2TSlowReply*>(&Inner)) FCode = QStringLiteral("slow-reply");
    else if (dynamic_cast<const EWK2TCutReply*>(&Inner)) FCode = QStringLiteral("cut-reply");
}

TWK2TClientBase::TWK2TClientBase() : FTicks(SteadyTicks) {}
TWK2TClientBase::~TWK2TClientBase() = default;

// ---- The thread-safe interface ----

// Records taken count as data arriving: while a backlog drains, the records
// reach the streams even though the poll waits for the queue.
bool TWK2TClientBase::GetSensorsData(TStreamDataItem& Item) {
    TCriticalSectionGuard g(FCSLock);
    if (!FQueue.Pop(Item)) return false;
    FDataSince = Ticks();
    return true;
}

size_t TWK2TClientBase::GetSensorsData(std::vector<TStreamDataItem>& Items, size_t Max) {
    TCriticalSectionGuard g(FCSLock);
    Items.resize(std::min(Max, FQueue.Count()));
    for (TStreamDataItem& item : Items) FQueue.Pop(item);
    if (!Items.empty()) FDataSince = Ticks();
    return Items.size();
}

size_t TWK2TClientBase::GetSensorsData(std::vector<TRecordRun>& Runs, size_t Max) {
    Runs.clear();
    TCriticalSectionGuard g(FCSLock);
    const size_t taken = FQueue.Take(Runs, Max);
    if (taken > 0) FDataSince = Ticks();
    return taken;
}

size_t TWK2TClientBase::QueuedRecords() const {
    TCriticalSectionGuard g(FCSLock);
    return FQueue.Count();
}

TWKTCPStreamStructures TWK2TClientBase::GetStreams(bool OnlyChanged) const {
    TCriticalSectionGuard g(FCSLock);
    TWKTCPStreamStructures out;
    for (int i = 0; i < FStreams.Count(); ++i) {
        const TWKTCPStream* s = FStreams[i];
        if (!s->Active || (OnlyChanged && !s->StructureChanged)) continue;
        out.push_back({s->StreamID, s->LastTime, s->CurrentStructure});
    }
    return out;
}

std::vector<TWKTCPStreamLag> TWK2TClientBase::GetStreamLags() const {
    TCriticalSectionGuard g(FCSLock);
    std::vector<TWKTCPStreamLag> out;
    for (int i = 0; i < FStreams.Count(); ++i) {
        const TWKTCPStream* s = FStreams[i];
        if (s->Active) out.push_back({s->StreamID, s->ServerNewest, s->Backlog, s->ClockLead});
    }
    return out;
}

QString TWK2TClientBase::GetWells() const {
    TCriticalSectionGuard g(FCSLock);
    return FWellsInfo;
}

QString TWK2TClientBase::GetVersion() const {
    TCriticalSectionGuard g(FCSLock);
    return FVersion;
}

bool TWK2TClientBase::ProxyConnection() const {
    TCriticalSectionGuard g(FCSLock);
    return FProxyConnection;
}

void TWK2TClientBase::SetWells(const QString& WellIDs) {
    TCriticalSectionGuard g(FCSLock);
    FWellsRequest = WellIDs;
    FWellsRequestRequired = true;
}

TWK2TClientSettings TWK2TClientBase::Settings() const {
    TCriticalSectionGuard g(FCSLock);
    return FSettings;
}

void TWK2TClientBase::ChangeSettings(const std::function<void(TWK2TClientSettings&)>& Change) {
    bool newServer;
    {
        TCriticalSectionGuard g(FCSLock);
        TWK2TClientSettings changed = FSettings;
        Change(changed);
        newServer = !changed.SameServer(FSettings);
        FSettings = std::move(changed);
        if (newServer) FServerChanged = true;
    }
    if (newServer) DoServerChanged();
}

size_t TWK2TClientBase::QueuedBytes() const {
    TCriticalSectionGuard g(FCSLock);
    return FQueue.Bytes();
}

uint64_t TWK2TClientBase::RefusedRecords() const {
    TCriticalSectionGuard g(FCSLock);
    return FRefusedRecords;
}

QString TWK2TClientBase::GetStreamProblem() const {
    TCriticalSectionGuard g(FCSLock);
    // A few streams by name; a server that fails them all is told in one line.
    constexpr int kShown = 3;
    QStringList parts;
    for (const auto& [id, problem] : FStreamProblems) {
        if (parts.size() == kShown) {
            parts << MoreStreamProblems(qsizetype(FStreamProblems.size()) - kShown);
            break;
        }
        parts << StreamProblemLine(id, problem);
    }
    return parts.join(QStringLiteral("; "));
}

QStringList TWK2TClientBase::TakeNotices() {
    TCriticalSectionGuard g(FCSLock);
    return std::exchange(FNotices, {});
}

void TWK2TClientBase::SetStreamProblem(const QString& StreamID, TStreamProblem Problem, const QStringList& Args) {
    const QString text = StreamProblemText(Problem, Args);
    {
        TCriticalSectionGuard g(FCSLock);
        QString& held = FStreamProblems[StreamID];
        // A fault that repeats every cycle is written once.
        if (held == text) return;
        held = text;
    }
    DebugLog(QStringLiteral("TWK2TClientBase.SetStreamProblem ") + StreamProblemCode(Problem) + QLatin1Char(' ') +
             StreamID + QStringLiteral(": ") + text);
}

void TWK2TClientBase::ClearStreamProblem(const QString& StreamID) {
    TCriticalSectionGuard g(FCSLock);
    FStreamProblems.erase(StreamID);
}

// ---- Hooks ----

void TWK2TClientBase::DoAcceptData() {
    if (OnDataAccept) OnDataAccept();
}

void TWK2TClientBase::DoUpdateWells(const QString& Text) {
    TCriticalSectionGuard g(FCSEvents);
    if (OnWellChanged) OnWellChanged(Text);
}

// ---- Protocol steps ----

QByteArray TWK2TClientBase::Exchange(QChar Cmd, const QString& Args, QChar Expected) {
    SendCommand(Cmd, Args);
    const QByteArray body = ReadBinaryResult();
    const char16_t code = ReplyCode(body);
    if (code == u'E') {
        const TWK2TErrorReply e = DecodeError(body);
        throw EWK2TErrorReply(QStringLiteral("TCP: ошибка выполнения команды ") + Cmd + QStringLiteral(" (") +
                                  QString::number(e.Number) + QLatin1Char(')'),
                              e.Number, e.Text);
    }
    if (code != (Expected.isNull() ? Cmd : Expected).unicode())
        throw Exception(QStringLiteral("TCP: Несовпадение запроса и ответа"));
    return body;
}

void TWK2TClientBase::UpdateVersion() {
    const QString version = DecodeText(Exchange(QLatin1Char('V')), kWK2TMaxTextUnits);
    TCriticalSectionGuard g(FCSLock);
    FVersion = version;
    FProxyConnection = version.contains(QStringLiteral("Proxy"), Qt::CaseInsensitive);
}

void TWK2TClientBase::Authentification() {
    const QString code = Settings().AccessCode;
    if (!code.isEmpty()) Exchange(QLatin1Char('A'), code, QLatin1Char('O'));
}

void TWK2TClientBase::QueryWells() { SetWellInfo(DecodeText(Exchange(QLatin1Char('W')), kWK2TMaxTextUnits)); }

void TWK2TClientBase::SetWellInfo(const QString& Text) {
    {
        TCriticalSectionGuard g(FCSLock);
        FWellsInfo = Text;
    }
    DoUpdateWells(Text);
}

bool TWK2TClientBase::RequestActiveWells(bool Force) {
    QString wells;
    {
        TCriticalSectionGuard g(FCSLock);
        if (Force || FWellsRequestRequired) {
            wells = FWellsRequest;
            FWellsRequestRequired = false;
        }
    }
    if (wells.isEmpty()) return false;
    Exchange(QLatin1Char('W'), wells, QLatin1Char('O'));
    return true;
}

void TWK2TClientBase::QueryStreamData(const TWKTCPStream& Stream) {
    if (!Stream.Polled()) return;
    if (Stream.CurrentStructure.empty() || Stream.StructureStale) {
        SendCommand(QLatin1Char('S'), Stream.ShortID);
        return;
    }
    const int limit = Stream.QueryLimit(Settings().MaxRecords());
    SendCommand(QLatin1Char('D'),
                BuildDataQuery(Stream.ShortID, Stream.LastTime, limit == std::numeric_limits<int>::max() ? 0 : limit));
}

void TWK2TClientBase::Poll() {
    {
        TCriticalSectionGuard g(FCSLock);
        // Nobody drains: ask again later, once half of the queue has gone.
        const size_t records = FSettings.MaxQueuedRecords, bytes = FSettings.MaxQueuedBytes;
        if (FQueueFull && FQueue.Count() < records / 2 + records % 2 && FQueue.Bytes() < bytes / 2) FQueueFull = false;
        if (FQueueFull || FQueue.Count() >= records || FQueue.Bytes() >= bytes) return;
    }
    // Every reply of the last cycle was read: anything more is a frame nobody
    // asked for, and the replies from here on would go to the wrong streams.
    if (HasPendingInput())
        throw EWK2TFailure(QStringLiteral("TWK2TClientBase.Poll"), Exception(QStringLiteral("TCP: лишний ответ сервера")));
    // Streams whose replies failed a cycle go last, so that one slow or
    // broken stream does not keep the replies of the others from being read.
    std::vector<TWKTCPStream*> order;
    order.reserve(size_t(FStreams.Count()));
    for (int i = 0; i < FStreams.Count(); ++i) order.push_back(FStreams[i]);
    std::stable_partition(order.begin(), order.end(), [](const TWKTCPStream* s) { return s->Failures == 0; });
    try {
        for (TWKTCPStream* s : order) {
            try {
                QueryStreamData(*s);
            } catch (const std::exception& e) {
                throw Exception(QStringLiteral("QueryStreamData ") + ExceptionMessage(e));
            }
        }
        // After a reply that did not fit its stream, the replies that follow
        // may answer other requests than they seem to: they are read and
        // dropped, and their streams asked again in the next cycle.
        bool inStep = true;
        for (TWKTCPStream* s : order) {
            if (!s->Polled()) continue;
            if (inStep) inStep = ReadRequestResult(*s);
            else ReadBinaryResult();
        }
    } catch (const std::exception& e) {
        throw EWK2TFailure(QStringLiteral("TWK2TClientBase.Poll"), e);
    }
    bool all = true, changed = false;
    for (int i = 0; i < FStreams.Count(); ++i) {
        all = all && !FStreams[i]->CurrentStructure.empty();
        changed = changed || FStreams[i]->StructureChanged;
    }
    if (all && changed) {
        {
            TCriticalSectionGuard g(FCSLock);
            for (int i = 0; i < FStreams.Count(); ++i) FStreams[i]->StructureChanged = false;
        }
        DoUpdateStreams();
    }
    if (QueuedRecords() > 0) DoAcceptData();
}

bool TWK2TClientBase::ReadRequestResult(TWKTCPStream& Stream) {
    if (!Stream.Polled()) return true;
    try {
        const int64_t start = Ticks();
        FReplyFirstByte = -1;
        const QByteArray body = ReadBinaryResult();
        switch (ReplyCode(body) & 0xFF) {
            case 'D': {
                // A stream that answered errors answers again: that is over.
                if (Stream.ErrorReplies > 0) {
                    Stream.ErrorReplies = 0;
                    ClearStreamProblem(Stream.StreamID);
                }
                size_t records = 0;
                if (!DecodeStreamData(Stream, body, &records)) {
                    ++Stream.Failures;
                    return false;
                }
                Stream.Failures = 0;
                AdaptRecordLimit(Stream, records, Ticks() - std::max(start, FReplyFirstByte));
                break;
            }
            case 'E': {
                // One reply for one request: the replies that follow are still
                // in step, and only this stream stops.
                const TWK2TErrorReply e = DecodeError(body);
                StreamRefused(Stream, e.Number, e.Text);
                break;
            }
            case 'S':
                DecodeStructure(Stream, body);
                break;
            case 'W':
                SetWellInfo(DecodeText(body, kWK2TMaxTextUnits));
                break;
            default:
                break;
        }
        return true;
    } catch (const std::exception& e) {
        ++Stream.Failures;
        // A reply cut off early tells little of the link; one cut for
        // slowness, or after arriving for long, asks for less next time, so
        // that a link that drops more often than a long reply takes still
        // moves records.
        if (const auto* cut = dynamic_cast<const EWK2TCutReply*>(&e);
            cut && (dynamic_cast<const EWK2TSlowReply*>(cut) || cut->Ms() > kWK2TSlowReplyMs))
            ShrinkAfterCutReply(Stream, *cut);
        throw EWK2TFailure(QStringLiteral("ReadRequestResult ") + Stream.StreamID, e);
    }
}

void TWK2TClientBase::AdaptRecordLimit(TWKTCPStream& Stream, size_t Records, int64_t Ms) {
    if (Records == 0) return;
    const int configured = Settings().MaxRecords();
    const int limit = Stream.QueryLimit(configured);
    if (Ms > kWK2TSlowReplyMs) {
        // Records that the link carries in the target time, as this reply came.
        const int fit = int(std::clamp<int64_t>(int64_t(Records) * kWK2TTargetReplyMs / Ms, 1, limit));
        if (fit >= limit) return;
        Stream.RecordLimit = fit;
        DebugLog(QStringLiteral("TWK2TClientBase: поток %1: %2 записей пришли за %3 мс; запрашивается по %4")
                     .arg(Stream.StreamID)
                     .arg(Records)
                     .arg(Ms)
                     .arg(fit));
    } else if (Stream.RecordLimit > 0 && Records >= size_t(Stream.RecordLimit) && Ms < kWK2TTargetReplyMs / 2) {
        // A full reply that came quickly: the link allows more.
        const int64_t doubled = int64_t(Stream.RecordLimit) * 2;
        Stream.RecordLimit = (configured > 0 && doubled >= configured) || doubled > (1 << 24) ? 0 : int(doubled);
    }
}

void TWK2TClientBase::ShrinkAfterCutReply(TWKTCPStream& Stream, const EWK2TCutReply& Cut) {
    const int configured = Settings().MaxRecords();
    // Uncompressed records that the link carried in the target time.
    const int64_t bytes = Cut.Received() * kWK2TTargetReplyMs / std::max<int64_t>(Cut.Ms(), 1);
    const int fit = int(std::clamp<int64_t>(bytes / int64_t(RecordSize(Stream.CurrentStructure.size())), 1,
                                            Stream.QueryLimit(configured)));
    Stream.RecordLimit = fit;
}
