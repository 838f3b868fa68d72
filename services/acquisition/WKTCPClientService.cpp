/*
 * Runs acquisition from a data server over TCP. A client subclass hides the server's extra time
 * streams and maps server stream IDs onto local well IDs. The service owns that client and reads
 * its settings from the TCPClient section. From the structures the client reports, it builds
 * sensor streams sized by StreamBufferSize. On each poll it rebuilds the streams if the structure
 * changed, then drains the queued records into them, keeping what it drained in FDrainBuffers.
 * WatchLag runs after that drain and reads those buffers to mark stale records and to raise the
 * clock and catch-up hints, while WatchConnection reports link loss on idle.
 */
#include "WKTCPClientService.h"

#include "MainWindowHost.h"
#include "ModalDialogs.h"
#include "RegIniFile.h"
#include "StringLists.h"
#include "WK2TCPProtocol.h"
#include "WKConsts.h"
#include "WKHints.h"
#include "WKWells.h"
#include "dm_Service.h"
#include "fm_TCPCLSetup.h"

#include <QAction>
#include <QLocale>
#include <QMenu>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <unistd.h>

// FWells refers to the list given, or to the global Wells() when none is given; TransformStreamID
// and DoUpdateWells read and change that list.
TWK2TCPServClient::TWK2TCPServClient(TWK2TCPClientTimeouts Timeouts, TWells* WellsList)
    : TWK2TCPClient(Timeouts), FWells(WellsList ? *WellsList : Wells()) {}

TWK2TCPServClient::~TWK2TCPServClient() {
    // The thread calls the overrides below; it must end before this part does.
    StopThread();
}

namespace {
// The server's time streams other than the one-second one are not polled.
bool HiddenTimeStream(const QString& shortID) {
    // A plain substring test: "Time10s" is hidden, while "Time1s", and any ID containing it such
    // as "XTime1s", is kept.
    return shortID.contains(QStringLiteral("Time")) && !shortID.contains(QStringLiteral("Time1s"));
}
}  // namespace

// AddListedStreams calls this on a new stream after its structure is decoded and before it takes
// FCSLock to add the stream to FStreams.
void TWK2TCPServClient::PrepareNewStream(TWKTCPStream& Stream) {
    // Hidden before it is listed, so that the service never sees it active.
    if (HiddenTimeStream(Stream.ShortID)) Stream.Active = false;
}

// RankListedStreams uses this when the server lists more than kWK2TMaxStreams, so hidden time
// streams sort behind the polled ones and are the first to be cut.
bool TWK2TCPServClient::PolledStream(const QString& ShortID) const { return !HiddenTimeStream(ShortID); }

// Runs after AddListedStreams added at least one stream. The counter bump marks the structure as
// changed, and every hidden time stream in the list is set inactive again while FCSLock is held.
void TWK2TCPServClient::DoUpdateStreams() {
    ++FStructureChanged;
    TCriticalSectionGuard g(FCSLock);
    for (int i = 0; i < FStreams.Count(); ++i)
        if (HiddenTimeStream(FStreams[i]->ShortID)) FStreams[i]->Active = false;
}

// Empty lines are skipped. Each well line is added, and its ID is collected through TWellDescr, so
// that KeepOnly drops every well the answer did not name before the base class handles the text.
void TWK2TCPServClient::DoUpdateWells(const QString& Text) {
    // The list holds the wells of the last answer, no more.
    QStringList ids;
    for (const QString& line : SplitReplyLines(Text)) {
        if (line.isEmpty()) continue;
        FWells.AddWell(line);
        ids << TWellDescr(line).GetWellID();
    }
    FWells.KeepOnly(ids);
    TWK2TCPClient::DoUpdateWells(Text);
}

// Only the text after the first point is a well short ID. "Depth.W3" becomes "Depth." plus the ID
// FWells gives for "W3". An ID with no point is kept as is. An unknown well gives an empty ID,
// which ReadStreamList drops.
QString TWK2TCPServClient::TransformStreamID(const QString& ServerID) {
    const qsizetype dot = ServerID.indexOf(QLatin1Char('.'));
    if (dot < 0) return ServerID;
    const QString wellID = FWells.WellShortIDToID(ServerID.mid(dot + 1));
    if (wellID.isEmpty()) return {};
    return ServerID.left(dot) + QLatin1Char('.') + wellID;
}

// ---------------------------------------------------------------------------
// TWKTCPClientService

namespace {
// Every key this service reads or writes (RemoteIP, Port, Code, BufferSize, FetchSize) lives in
// this section.
const QString kSection = QStringLiteral("TCPClient");
const QString kMenuCaption = QStringLiteral("Настройка");

// The local Streams row of a stream ID (its text before the first point).
struct TStreamRow {
    // These defaults stand when no Streams row is found. Period 0 then sizes the buffer as if the
    // period were 1000 ms.
    int MainGID = 0;
    QString Name;
    double Period = 0;
    bool IsDateTime = true;
    QString DataClass;
};

// For "Depth.W3" the row with ID "Depth" is looked up. When there is no service module or no row,
// row is left untouched and false is returned.
bool FindStreamRow(const QString& streamID, TStreamRow& row) {
    if (!dmService) return false;
    const QString id = streamID.section(QLatin1Char('.'), 0, 0);
    QSqlQuery q = dmService->OpenTable(QStringLiteral("Streams"), QStringLiteral("ID = ?"), {id});
    if (!q.next()) return false;
    row.MainGID = q.value(QStringLiteral("MainGID")).toInt();
    row.Name = q.value(QStringLiteral("Name")).toString();
    row.Period = q.value(QStringLiteral("Period")).toDouble();
    row.IsDateTime = q.value(QStringLiteral("IsDateTime")).toBool();
    row.DataClass = q.value(QStringLiteral("DataClass")).toString();
    return true;
}

// The IDs of the local Streams rows: the streams this installation is set up for.
QStringList ConfiguredStreams() {
    QStringList ids;
    if (!dmService) return ids;
    // An error is logged and the IDs read so far are returned, so the client may start with fewer
    // wanted streams.
    try {
        QSqlQuery q = dmService->OpenTable(QStringLiteral("Streams"));
        while (q.next()) ids << q.value(QStringLiteral("ID")).toString();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TWKTCPClientService.ConfiguredStreams: ") + ExceptionMessage(e));
    }
    return ids;
}

// The server's port as the settings give it; a value that is no port number
// is told in a hint, and the usual port is used instead.
int ConfiguredPort(const TRegIniFile& reg) {
    constexpr int DefaultPort = 4150;
    const QString name = QStringLiteral("Port");
    if (!reg.ValueExists(kSection, name)) return DefaultPort;
    const QString text = reg.ReadString(kSection, name);
    bool ok = false;
    // With base 0, Qt also takes "0x" hexadecimal and leading-zero octal forms. " 4151 " gives
    // 4151 after trimming, while "70000" or "abc" gives a hint and 4150.
    const int port = text.trimmed().toInt(&ok, 0);
    if (ok && port >= 1 && port <= 65535) return port;
    AddHint(hcWarning, QStringLiteral("Сервер сбора данных"),
            QStringLiteral("Порт сервера сбора данных «%1» (Port в разделе [%2] файла %3) — не номер порта от 1 до 65535; "
                           "используется порт %4.")
                .arg(text, kSection, reg.FileName())
                .arg(DefaultPort));
    return DefaultPort;
}

void AddStreamSensor(TSensorDataStream& stream, uint16_t gid) {
    // GID 122 gets a TOpCodesDataArray; every other GID gets the stream's default array.
    if (gid == 122) stream.AddSensor<TOpCodesDataArray>(gid);
    else stream.AddSensor(gid);
}
}  // namespace

namespace {
// Half the computer's memory: what the full windows of one stream may take.
double StreamMemoryBytes() {
    // If sysconf fails, a budget of 1e9 bytes is used.
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && page > 0 ? 0.5 * double(pages) * double(page) : 1e9;
}

// The C locale keeps a decimal point whatever the user's locale, and ten significant digits are
// shown.
QString Number(double v) { return QLocale::c().toString(v, 'g', 10); }
}  // namespace

// Returns the record capacity and a "; "-joined text of every limit applied, which is empty when
// nothing was changed. Streams that are not date-time get a fixed 15000 records.
TStreamBufferSize StreamBufferSize(int BufferHours, double PeriodMs, bool IsDateTime, int Arrays) {
    if (!IsDateTime) return {15000, {}};
    QStringList clamped;
    const int hours = std::clamp(BufferHours, MinBufferHours, MaxBufferHours);
    if (hours != BufferHours)
        clamped << QStringLiteral("размер буфера %1 ч вне пределов %2–%3 ч, взято %4 ч")
                       .arg(BufferHours)
                       .arg(MinBufferHours)
                       .arg(MaxBufferHours)
                       .arg(hours);
    // Counted in doubles: the hours of a millisecond stream overflow an int.
    double capacity;
    // The period in whole seconds, halves to the even neighbour; a period
    // that rounds to no second counts in milliseconds (one second when none).
    const double seconds = std::isfinite(PeriodMs) ? std::nearbyint(PeriodMs / 1000.0) : 0;
    // Example: PeriodMs 1500 rounds to 2 s, and 2500 also rounds to 2 s, so 24 h gives floor(86400
    // / 2) = 43200 records.
    if (seconds >= 1) {
        capacity = std::floor(hours * 3600.0 / seconds);
    } else {
        // This path is reached by periods below 500 ms, and by exactly 500, which rounds to 0.
        // Zero, negative and non-finite periods count as 1000 ms, so 24 h gives 86400 records.
        double ms = PeriodMs > 0 && std::isfinite(PeriodMs) ? PeriodMs : 1000.0;
        if (ms < MinBufferPeriodMs) {
            clamped << QStringLiteral("период %1 мс меньше %2 мс, взято %2 мс").arg(Number(ms), Number(MinBufferPeriodMs));
            ms = MinBufferPeriodMs;
        }
        // Example: 100 ms over 24 h gives 86400000 / 100 = 864000 records.
        capacity = std::floor(hours * 3600000.0 / ms);
    }
    capacity = std::max(1.0, capacity);
    // The memory budget is divided by nine per array and capped by MaxArrayCapacity. With 16 GiB
    // of RAM and 10 arrays, that is 8589934592 / 90, about 95.4 million, before the cap.
    const double most = std::max(
        1.0, std::min(double(MaxArrayCapacity), std::floor(StreamMemoryBytes() / (9.0 * std::max(1, Arrays)))));
    if (capacity > most) {
        clamped << QStringLiteral("%1 записей не поместятся в памяти компьютера").arg(Number(capacity));
        capacity = most;
    }
    // The int cast holds because capacity is at most most, which is at most MaxArrayCapacity.
    return {int(capacity), clamped.join(QStringLiteral("; "))};
}

// Sizes a buffer with a single array and drops the clamp text.
int StreamBufferCapacity(int BufferHours, double PeriodMs, bool IsDateTime) {
    return StreamBufferSize(BufferHours, PeriodMs, IsDateTime, 1).Capacity;
}

TWKTCPClientService::TWKTCPClientService(QObject* Owner) : TWKTCPClientService(TWK2TCPClientTimeouts{}, Owner) {}

// FFetchHours is set to -1 so that GetFetchHours reads it from the settings. Every setting is
// handed to the client before Start, so its thread connects with them from the first attempt.
TWKTCPClientService::TWKTCPClientService(TWK2TCPClientTimeouts Timeouts, QObject* Owner) : TWKService(Owner) {
    FFetchHours = -1;
    AddMenuItems();
    FTCPClient = std::make_unique<TWK2TCPServClient>(std::move(Timeouts));
    const int fetchHours = GetFetchHours();
    const QStringList wanted = ConfiguredStreams();
    const TRegIniFile reg(WKRegistryKey);
    const QString host = reg.ReadString(kSection, QStringLiteral("RemoteIP"), QStringLiteral("127.0.0.1"));
    const int port = ConfiguredPort(reg);
    FAccessCode = reg.ReadString(kSection, QStringLiteral("Code"));
    FTCPClient->ChangeSettings([&](TWK2TClientSettings& s) {
        s.FetchSize = fetchHours;
        s.WantedStreams = wanted;
        s.Host = host;
        s.Port = port;
        s.AccessCode = FAccessCode;
    });
    FTCPClient->Start();
}

// The client goes first: its destructor stops the thread, so no notices or lags arrive while the
// hints are being cleared.
TWKTCPClientService::~TWKTCPClientService() {
    FTCPClient.reset();
    // Nobody watches those states any more.
    ShowStateHint(FClockHint, hcWarning, {});
    ShowStateHint(FCatchUpHint, hcInformation, {});
    delete FMenuItem.data();
}

// If there is no main window host or no "Настройка" menu, the service runs without its setup item
// and only logs this.
void TWKTCPClientService::AddMenuItems() {
    IWKMainWindowHost* host = MainWindowHost();
    QMenu* menu = host ? host->FindTopMenu(kMenuCaption) : nullptr;
    if (!menu) {
        DebugLog(QStringLiteral("TWKTCPClientService.AddMenuItems: no menu ") + kMenuCaption);
        return;
    }
    FMenuItem = menu->addAction(QStringLiteral("Настройка соединения TCP/IP..."));
    connect(FMenuItem, &QAction::triggered, this, [this] { OnSetupClick(); });
    menu->menuAction()->setEnabled(true);
    menu->setEnabled(true);
}

int TWKTCPClientService::GetBufferHours() {
    TCriticalSectionGuard g(FCSBuffer);
    // A value of zero or less means the hours were not read yet. The stored value is clamped once,
    // and the hint is given at that first read.
    if (FBufferHours <= 0) {
        const int stored = WKRegIniFile().ReadInteger(kSection, QStringLiteral("BufferSize"), DefaultBufferHours);
        FBufferHours = std::clamp(stored, MinBufferHours, MaxBufferHours);
        if (FBufferHours != stored) {
            const QString message = QStringLiteral("Размер буфера в настройках (%1 ч) вне пределов %2–%3 ч: "
                                                   "данные хранятся %4 ч")
                                        .arg(stored)
                                        .arg(MinBufferHours)
                                        .arg(MaxBufferHours)
                                        .arg(FBufferHours);
            DebugLog(QStringLiteral("TWKTCPClientService.GetBufferHours: ") + message);
            AddHint(hcWarning, QStringLiteral("Сервер сбора данных"), message);
        }
    }
    return FBufferHours;
}

// The hours are kept as given, with no clamping. The lock is released before the streams are
// rebuilt, and the new value is stored only after that.
void TWKTCPClientService::SetBufferHours(int Hours) {
    {
        TCriticalSectionGuard g(FCSBuffer);
        if (Hours == FBufferHours) return;
        FBufferHours = Hours;
    }
    ::CreateStreams();
    WKRegIniFile().WriteInteger(kSection, QStringLiteral("BufferSize"), Hours);
}

// -1 marks a value not read yet, so a stored 0 is kept rather than read again.
int TWKTCPClientService::GetFetchHours() {
    TCriticalSectionGuard g(FCSBuffer);
    if (FFetchHours < 0)
        FFetchHours = WKRegIniFile().ReadInteger(kSection, QStringLiteral("FetchSize"), DefaultFetchHours);
    return FFetchHours;
}

void TWKTCPClientService::SetFetchHours(int Hours) {
    TCriticalSectionGuard g(FCSBuffer);
    if (Hours == FFetchHours) return;
    FFetchHours = Hours;
    WKRegIniFile().WriteInteger(kSection, QStringLiteral("FetchSize"), Hours);
}

// On every event, a pending well update from the client is broadcast first, with a pointer to a
// local string that lives only for this call.
void TWKTCPClientService::Notify(TServiceEvent Event, void* Sender) {
    if (FTCPClient->GetWellUpdate()) {
        QString wells = FTCPClient->GetWells();
        ::NotifyServices(seWellsChanged, &wells);
    }
    if (Event == seRequestWells) RequestWells();
    TWKService::Notify(Event, Sender);
}

// Poll drains records, OnPostData then reads the lags against that drain, and OnIdle follows the
// link. Each does nothing without a group.
void TWKTCPClientService::OnPoll(TWKServices* Group) {
    if (Group) Poll(Group->Streams());
}

void TWKTCPClientService::OnPostData(TWKServices* Group) {
    if (Group) WatchLag(Group->Streams());
}

void TWKTCPClientService::OnIdle(TWKServices* Group) {
    if (Group) WatchConnection(Group->Streams());
}

// FServerLink moves from Unknown to Connected or Lost, and each change to Lost or back is told
// once. Notices from the client are told every time they come.
void TWKTCPClientService::WatchConnection(TWKStreamList& List) {
    const bool connected = FTCPClient->Connected();
    const QString server = ServerAddress();
    for (const QString& notice : FTCPClient->TakeNotices())
        AddHint(hcWarning, QStringLiteral("Сервер сбора данных"),
                QStringLiteral("Сервер сбора данных %1: %2").arg(server, notice));
    if (connected) {
        if (FServerLink == TServerLink::Lost)
            AddHint(hcInformation, QStringLiteral("Сервер сбора данных"),
                    QStringLiteral("Связь с сервером сбора данных %1 восстановлена").arg(server));
        FServerLink = TServerLink::Connected;
        return;
    }
    // Told once; at the start only after the client's first attempt.
    if (FServerLink == TServerLink::Connected || (FServerLink == TServerLink::Unknown && FTCPClient->Cycles() > 0)) {
        // Leaving Connected gives "lost". Staying Unknown after the client has made at least one
        // cycle gives "no connection".
        const QString message = FServerLink == TServerLink::Connected
                                    ? QStringLiteral("Связь с сервером сбора данных %1 потеряна").arg(server)
                                    : QStringLiteral("Нет связи с сервером сбора данных %1").arg(server);
        FServerLink = TServerLink::Lost;
        DebugLog(QStringLiteral("TWKTCPClientService.WatchConnection: ") + message + QStringLiteral(": ") +
                 FTCPClient->GetState());
        AddHint(hcWarning, QStringLiteral("Сервер сбора данных"), message);
    }
    // While the server is away, whatever the streams hold came before the
    // loss, records still queued then and drained since included.
    if (FServerLink == TServerLink::Lost)
        for (int i = 0; i < List.Count(); ++i) List.GetStreamByIndex(i)->MarkStale();
}

// One exception skips only its own stream; the rest are still created or updated.
void TWKTCPClientService::CreateStreams(TWKStreamList& List) {
    const int hours = GetBufferHours();
    for (const TWKTCPStreamStructure& st : FTCPClient->GetStreams(false)) {
        try {
            // Exactly this ID: a bare server stream never lands in a suffixed local one.
            const int arrays = int(st.Structure.size()) + 1;
            // The arrays count the time array plus one per structure GID: a structure of 5 GIDs
            // gives 6.
            if (TSensorDataStream* stream = List.GetStreamByExactID(st.StreamID)) {
                // Streams that are not date-time, or have no period, keep their capacity. The
                // others are resized with at least as many arrays as they already hold.
                if (stream->IsDateTime() && stream->Period() > 0) {
                    const TStreamBufferSize size =
                        StreamBufferSize(hours, stream->Period(), true, std::max(arrays, stream->Count()));
                    TellBufferSize(st.StreamID, stream->Name(), size.Capacity, size.Clamped);
                    stream->SetCapacity(size.Capacity);
                }
                // Sensors the server added since: new arrays, aligned with the records held.
                for (uint16_t gid : st.Structure)
                    if (!stream->GetSensor(gid)) AddStreamSensor(*stream, gid);
                continue;
            }
            TStreamRow row;
            // Name and DataClass are defaults that FindStreamRow overwrites when a local row
            // exists.
            row.Name = st.StreamID;
            // Consumers look for the acquisition streams by this class.
            row.DataClass = QStringLiteral("SrcTime");
            FindStreamRow(st.StreamID, row);
            const TStreamBufferSize size = StreamBufferSize(hours, row.Period, row.IsDateTime, arrays);
            const int capacity = size.Capacity;
            DebugLog(QStringLiteral("TCPClient service: buffer capacity ") + row.Name + QStringLiteral(" = ") +
                     QString::number(capacity));
            TellBufferSize(st.StreamID, row.Name, capacity, size.Clamped);
            auto stream = std::make_unique<TSensorDataStream>(row.MainGID, st.StreamID, row.Name, row.DataClass,
                                                              row.Period, row.IsDateTime, capacity);
            for (uint16_t gid : st.Structure) AddStreamSensor(*stream, gid);
            // The main GID gets an array even when the server's structure lacks it.
            if (!stream->GetSensor(row.MainGID)) AddStreamSensor(*stream, uint16_t(row.MainGID));
            List.Add(std::move(stream));
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("TWKTCPClientService.CreateStreams ") + st.StreamID + QStringLiteral(": ") +
                     ExceptionMessage(e));
        }
    }
}

// Tells each stream's clamp once per distinct message. An empty clamp forgets the stream, so the
// same limit is told again if it returns later.
void TWKTCPClientService::TellBufferSize(const QString& StreamID, const QString& Name, int Capacity,
                                         const QString& Clamped) {
    if (Clamped.isEmpty()) {
        FToldBuffers.remove(StreamID);
        return;
    }
    const QString message =
        QStringLiteral("Буфер потока %1: %2; используется %3 записей").arg(Name, Clamped).arg(Capacity);
    if (FToldBuffers.value(StreamID) == message) return;
    FToldBuffers.insert(StreamID, message);
    DebugLog(QStringLiteral("TWKTCPClientService.CreateStreams: ") + message);
    AddHint(hcWarning, QStringLiteral("Сервер сбора данных"), message);
}

// The streams are rebuilt before draining, so runs of a newly listed stream find it. FDrainBuffers
// outlives the tick so that WatchLag can read what was drained.
void TWKTCPClientService::Poll(TWKStreamList& List) {
    if (StructureChanged()) ::CreateStreams();
    DrainRecords(*FTCPClient, List, MaxRecordsPerTick, FDrainBuffers);
}

namespace {
// A lag as the crew reads it: "45 с", "12 мин", "3 ч", "1 ч 5 мин".
QString LagText(double days) {
    // 0.0035 days is 302.4 s, which rounds to 302 s and then, with (302 + 30) / 60, to "5 мин".
    // 3900 s gives 65 minutes, "1 ч 5 мин". A negative lag shows its size.
    const int64_t s = std::llround(std::abs(days) * 86400.0);
    if (s < 120) return QStringLiteral("%1 с").arg(s);
    const int64_t minutes = (s + 30) / 60;
    if (minutes < 60) return QStringLiteral("%1 мин").arg(minutes);
    if (minutes % 60 == 0) return QStringLiteral("%1 ч").arg(minutes / 60);
    return QStringLiteral("%1 ч %2 мин").arg(minutes / 60).arg(minutes % 60);
}

// A linear search by stream ID; returns null when nothing was drained for that ID.
TDrainBuffers::TDrained* FindDrained(std::vector<TDrainBuffers::TDrained>& Drained, const QString& ID) {
    for (auto& d : Drained)
        if (d.StreamID == ID) return &d;
    return nullptr;
}
}  // namespace

void TWKTCPClientService::WatchLag(TWKStreamList& List) {
    // Taken after the drain: it knows of every record drained, and of any
    // newer reply since.
    const std::vector<TWKTCPStreamLag> Lags = FTCPClient->GetStreamLags();
    double lead = 0;
    bool leadAtLeast = false;
    double worst = 0;
    QString catchUp;
    for (const TWKTCPStreamLag& lag : Lags) {
        TSensorDataStream* stream = List.GetStreamByExactID(lag.StreamID);
        if (!stream) continue;
        const TDrainBuffers::TDrained* drained = FindDrained(FDrainBuffers.Drained, lag.StreamID);
        const TDateTime newest = drained ? drained->Newest : 0;
        const int count = stream->GetDataCount();
        // The first record this tick wrote.
        const int first = std::max(0, count - (drained ? drained->Count : 0));
        // A stream is behind when the computer's clock trails the server's, when the server has a
        // backlog, or when the server's newest record is more than CurrentLag past the newest
        // drained this tick.
        const bool behind = lag.ClockLead > 0 || lag.Backlog || lag.ServerNewest - newest > CurrentLag;
        if (!behind) {
            FCatchUpFrom.erase(lag.StreamID);
            // The newest records are current; those this tick wrote that are
            // older than the server's newest by more than the lag are not.
            // Records once shown current stay so.
            if (TSensorDataArray* time = stream->GetSensor(0)) {
                // Half a millisecond of slack: record times are whole milliseconds.
                const TDateTime current = lag.ServerNewest - CurrentLag - kWK2TOneMillisecond / 2;
                // Scans only this tick's records, from newest to oldest, and stops at the first
                // valid time older than current. With count 100, first 90 and record 95 the first
                // too old, MarkStale gets 4, the number of records after it.
                for (int i = count - 1; i >= first; --i)
                    if (TSensorDataArray::IsCorrectValue(time, i) && time->GetValue(i) < current) {
                        stream->MarkStale(count - 1 - i);
                        break;
                    }
            }
            continue;
        }
        // Whatever it holds is older than what the server has.
        stream->MarkStale();
        // A clock lead clears any catch-up start. Only the largest lead is told, with "at least"
        // taken from that stream's backlog.
        if (lag.ClockLead > 0) {
            FCatchUpFrom.erase(lag.StreamID);
            if (lag.ClockLead > lead) {
                lead = lag.ClockLead;
                leadAtLeast = lag.Backlog;
            }
            continue;
        }
        // From the first record of the tick it began in.
        TDateTime& from = FCatchUpFrom[lag.StreamID];
        // Set on the first behind tick only: the time of the first record written this tick, or
        // the newest drained time when no valid one was written. It is kept until the stream
        // catches up.
        if (from <= 0) {
            TSensorDataArray* time = stream->GetSensor(0);
            from = first < count && TSensorDataArray::IsCorrectValue(time, first) ? time->GetValue(first) : newest;
        }
        // Streams with no start time known are skipped. Of the rest, only the one furthest behind
        // the server fills the catch-up text.
        if (from <= 0 || lag.ServerNewest - newest <= worst) continue;
        worst = lag.ServerNewest - newest;
        catchUp = QStringLiteral("догоняем данные сервера: получено %1 из %2%3")
                      .arg(LagText(newest - from), lag.Backlog ? QStringLiteral("более чем ") : QString(),
                           LagText(lag.ServerNewest - from));
    }
    const QString server = ServerAddress();
    const QString prefix = QStringLiteral("Сервер сбора данных %1: ").arg(server);
    // An empty message removes the hint, so each hint lasts exactly as long as its state.
    ShowStateHint(FClockHint, hcWarning,
                  lead > 0 ? prefix + QStringLiteral("часы компьютера отстают от часов сервера %1на %2: записи "
                                                     "сервера не принимаются, показания не обновляются; проверьте "
                                                     "время и часовой пояс компьютера")
                                          .arg(leadAtLeast ? QStringLiteral("не менее чем ") : QString(),
                                               LagText(lead))
                           : QString());
    ShowStateHint(FCatchUpHint, hcInformation, catchUp.isEmpty() ? QString() : prefix + catchUp);
}

// Hint holds the shown hint while its state lasts. An empty message removes it, a new state adds
// it, and a changed state updates its text.
void TWKTCPClientService::ShowStateHint(std::optional<TWKHint>& Hint, TWKHintClass Class, const QString& Message) {
    if (Message.isEmpty()) {
        if (Hint) Hints().Remove(*Hint);
        Hint.reset();
    } else if (Hint) {
        // A hint the user deleted stays deleted while its state lasts.
        Hints().Update(*Hint, Message);
    } else {
        Hint = AddHint(Class, QStringLiteral("Сервер сбора данных"), Message);
    }
}

namespace {

// The arrays a structure's values go to in the stream: the time array, and per
// GID the stream's array of it (none for GID 0, whose array holds the time).
const TDrainBuffers::TColumnMap& ColumnMap(TDrainBuffers& Buffers, const TSensorDataStream& Stream,
                                           const TGIDArray& GIDs) {
    // A map is reused only for the same stream object, the same layout stamp and the same GID
    // list. The reference returned stays valid only until the next call, which may grow or clear
    // Maps.
    for (const auto& m : Buffers.Maps)
        if (m.Stream == &Stream && m.Layout == Stream.LayoutStamp() && m.GIDs == GIDs) return m;
    // Maps of streams or layouts that are gone are never found again.
    constexpr size_t MaxMaps = 64;
    // Clearing everything at 64 maps drops the maps of streams that are gone; live streams just
    // rebuild theirs.
    if (Buffers.Maps.size() >= MaxMaps) Buffers.Maps.clear();
    TDrainBuffers::TColumnMap& m = Buffers.Maps.emplace_back();
    m.Stream = &Stream;
    m.Layout = Stream.LayoutStamp();
    m.GIDs = GIDs;
    m.Time = Stream.GetSensor(0);
    m.Arrays.reserve(GIDs.size());
    // Arrays follow the order of GIDs, so column k of a block goes to Arrays[k]. It is null for
    // GID 0 and wherever GetSensor finds no array.
    for (uint16_t gid : GIDs) m.Arrays.push_back(gid == 0 ? nullptr : Stream.GetSensor(gid));
    return m;
}

// Appends a run of records to the stream: the records in one step, then each
// column as a block. A GID that occurs twice ends with the later value.
void AppendRun(TSensorDataStream& Stream, const TRecordRun& Run, const TDrainBuffers::TColumnMap& Map) {
    // Room for all n records is made once, then the time column and each mapped column write their
    // n values. Null entries are skipped.
    const TRecordBlock& block = *Run.Block;
    const int n = int(Run.Count);
    Stream.AddRecords(n);
    if (Map.Time) Map.Time->SetLastValues(block.Times() + Run.First, n, false);
    for (size_t k = 0; k < Map.Arrays.size(); ++k)
        if (TSensorDataArray* a = Map.Arrays[k]) a->SetLastValues(block.Column(k) + Run.First, n, true);
}

}  // namespace

// Fresh buffers each call: column maps are rebuilt and no drain record is left for WatchLag.
int DrainRecords(TWK2TClientBase& Client, TWKStreamList& List, int MaxRecords) {
    TDrainBuffers buffers;
    return DrainRecords(Client, List, MaxRecords, buffers);
}

int DrainRecords(TWK2TClientBase& Client, TWKStreamList& List, int MaxRecords, TDrainBuffers& Buffers) {
    // Entries are kept across ticks, with Newest unchanged. Only the per-tick counts restart at
    // zero.
    for (auto& d : Buffers.Drained) d.Count = 0;
    // A negative MaxRecords takes nothing.
    const size_t taken = Client.GetSensorsData(Buffers.Runs, size_t(std::max(0, MaxRecords)));
    for (const TRecordRun& run : Buffers.Runs) {
        const TRecordBlock& block = *run.Block;
        // Records of a stream missing from the list are dropped.
        TSensorDataStream* stream = List.GetStreamByExactID(block.StreamID());
        if (!stream) continue;
        try {
            AppendRun(*stream, run, ColumnMap(Buffers, *stream, block.GIDs()));
            // Newest is the time of the run's last record; Count adds up every run of the stream
            // this tick.
            if (run.Count > 0) {
                TDrainBuffers::TDrained* d = FindDrained(Buffers.Drained, block.StreamID());
                if (!d) d = &Buffers.Drained.emplace_back(TDrainBuffers::TDrained{block.StreamID()});
                d->Newest = block.Times()[run.First + run.Count - 1];
                d->Count += int(run.Count);
            }
            if (WK2TVerbose())
                DebugLog(QStringLiteral("TWKTCPClientService.Poll %1: %2 records taken, %3 held")
                             .arg(block.StreamID())
                             .arg(run.Count)
                             .arg(stream->GetDataCount()));
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("TWKTCPClientService.Poll ") + block.StreamID() + QStringLiteral(": ") +
                     ExceptionMessage(e));
        }
    }
    // The blocks' memory goes back once every run of them is written.
    Buffers.Runs.clear();
    // The count includes records of streams that were dropped because the list lacked them.
    return int(taken);
}

// Hands the IDs of the active wells to the client as one comma-separated text.
void TWKTCPClientService::RequestWells() {
    TWellItems items;
    Wells().GetActiveWellIDs(items);
    TStringList ids;
    for (const TWellItem& i : items) ids.Add(i.Text);
    DebugLog(QStringLiteral("TWKTCPClientService.RequestWells ") + ids.Text());
    FTCPClient->SetWells(ids.CommaText());
}

// Cancelling the dialog changes nothing.
void TWKTCPClientService::OnSetupClick() {
    IWKMainWindowHost* host = MainWindowHost();
    TfmTCPCLSetup form(host ? host->MainWindow() : nullptr);
    const TWK2TClientSettings settings = FTCPClient->Settings();
    form.SetAddress(settings.Host);
    form.SetPort(settings.Port);
    form.SetStateText(FTCPClient->GetState());
    form.SetAccessCode(FAccessCode);
    form.SetBufferSize(GetBufferHours());
    form.SetFetchSize(GetFetchHours());
    form.SetClient(FTCPClient.get());
    if (ShowModal(form) != mrOk) return;
    FAccessCode = form.AccessCode();
    // Host, port and code reach the live connection before any attempt to store them.
    FTCPClient->ChangeSettings([&](TWK2TClientSettings& s) {
        s.Host = form.Address();
        s.Port = form.Port();
        s.AccessCode = FAccessCode;
    });
    // The connection takes the new settings whether or not they could be
    // stored; the user is told when they will be lost at the next start.
    try {
        TRegIniFile reg(WKRegistryKey);
        reg.Update([&] {
            reg.WriteString(kSection, QStringLiteral("RemoteIP"), form.Address());
            reg.WriteInteger(kSection, QStringLiteral("Port"), form.Port());
            reg.WriteString(kSection, QStringLiteral("Code"), FAccessCode);
        });
        // Both run only if the registry write succeeded; any exception skips the rest and is shown
        // to the user.
        SetBufferHours(form.BufferSize());
        SetFetchHours(form.FetchSize());
    } catch (const std::exception& e) {
        MessageDlg(ExceptionMessage(e), mtError, mbOK);
    }
    // Reads back the fetch hours actually held, whether or not SetFetchHours ran, and passes them
    // to the client.
    const int fetchHours = GetFetchHours();
    FTCPClient->ChangeSettings([&](TWK2TClientSettings& s) { s.FetchSize = fetchHours; });
}

// Gives "host:port" from the client's current settings, as the hints show it.
QString TWKTCPClientService::ServerAddress() const {
    const TWK2TClientSettings settings = FTCPClient->Settings();
    return settings.Host + QLatin1Char(':') + QString::number(settings.Port);
}
