#pragma once
// The acquisition client as the service uses it: server stream IDs become
// local stream IDs through the wells list, every wells text goes to the wells
// list, and the server's time streams other than "Time1s" are not polled.
#include "CriticalSection.h"
#include "WK2TCPClient.h"
#include "WKHints.h"
#include "WKServices.h"

#include <QHash>
#include <QPointer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QAction;
class QWidget;
class TWells;
class TfmTCPCLSetup;

class TWK2TCPServClient : public TWK2TCPClient {
public:
    // The wells list is the program's Wells() unless one is given.
    explicit TWK2TCPServClient(TWK2TCPClientTimeouts Timeouts = {}, TWells* WellsList = nullptr);
    ~TWK2TCPServClient() override;

    // Atomic read-and-reset of the structure counter: true when the stream set
    // or a structure changed since the last call.
    bool TakeStructureChanged() { return FStructureChanged.exchange(0) != 0; }
    int StructureChangeCount() const { return FStructureChanged; }

protected:
    void DoUpdateStreams() override;
    void DoUpdateWells(const QString& Text) override;
    QString TransformStreamID(const QString& ServerID) override;
    void PrepareNewStream(TWKTCPStream& Stream) override;
    bool PolledStream(const QString& ShortID) const override;

private:
    TWells& FWells;
    std::atomic<int> FStructureChanged{0};
};

// What a drain keeps between calls, so that a warmed-up drain allocates
// nothing: the runs taken, and for each stream structure the arrays its
// values go to, looked up once.
struct TDrainBuffers {
    struct TColumnMap {
        const TSensorDataStream* Stream = nullptr;
        uint64_t Layout = 0;
        TGIDArray GIDs;
        TSensorDataArray* Time = nullptr;
        std::vector<TSensorDataArray*> Arrays;  // one per GID; null: no array takes it
    };
    std::vector<TRecordRun> Runs;
    std::vector<TColumnMap> Maps;
    // Per stream: the newest record time written so far, and how many
    // records the last drain wrote.
    struct TDrained {
        QString StreamID;
        TDateTime Newest = 0;
        int Count = 0;
    };
    std::vector<TDrained> Drained;
};

// The service through which live data from an acquisition server enter the
// streams: it owns the client, creates a stream in the group's list for every
// server stream, moves at most 1025 queued records a tick into them, keeps the
// server informed of the active wells and announces a proxy's new wells.
// Settings live in the registry section TCPClient. Works in the secondary
// group only (it takes its stream list from the sender of sePoll).
class TWKTCPClientService : public TWKService {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TWKTCPClientService(QObject* Owner = nullptr);
    // With the client's own time-outs and clock (tests).
    explicit TWKTCPClientService(TWK2TCPClientTimeouts Timeouts, QObject* Owner = nullptr);
    ~TWKTCPClientService() override;

    void Notify(TServiceEvent Event, void* Sender) override;
    void OnCreateStreams(TWKStreamList& Streams) override { CreateStreams(Streams); }
    // The drain, the lag and the connection watch run on the secondary tick only.
    void OnPoll(TWKServices* Group) override;
    void OnPostData(TWKServices* Group) override;
    void OnIdle(TWKServices* Group) override;

    // Streams for the client's active server streams: missing ones are created,
    // existing ones re-sized and given arrays for sensors the server added.
    void CreateStreams(TWKStreamList& List);
    // Moves at most MaxRecordsPerTick queued records into List's streams.
    void Poll(TWKStreamList& List);
    // Hands the core's active wells to the client.
    void RequestWells();
    // Atomic read-and-reset of the client's structure counter.
    bool StructureChanged() { return FTCPClient->TakeStructureChanged(); }

    // The buffer's hours from the settings, within MinBufferHours ..
    // MaxBufferHours (a stored value outside them is told once in a hint).
    int GetBufferHours();
    // Stores and writes the hours; a change re-creates the streams (new capacities).
    void SetBufferHours(int Hours);
    int GetFetchHours();
    void SetFetchHours(int Hours);
    const QString& AccessCode() const { return FAccessCode; }

    TWK2TCPServClient& Client() { return *FTCPClient; }

    // The settings command: the form filled from the client and the settings,
    // shown modally through the UI services; OK applies and stores them.
    void OnSetupClick();

    static constexpr int MaxRecordsPerTick = 1025;
    static constexpr int DefaultBufferHours = 24;
    static constexpr int DefaultFetchHours = 1;

    // Tells the user, through a hint with the server's address, when the
    // client loses its server (or never reaches it) and when it has it again,
    // and what the client found once (a server clock behind a stream's last
    // record); at a loss the records of List become stale. Runs on every tick.
    void WatchConnection(TWKStreamList& List);

    // After the tick's drain (at sePostData: the services that take the
    // records at sePoll saw them as they came, and the limit alarms check
    // them after): what of List is behind the server's newest records (a
    // catch-up, or a server whose clock is ahead of the computer's) is shown
    // stale, and one hint for each cause tells it while it lasts.
    void WatchLag(TWKStreamList& List);
    // A stream this far (days) behind the server's newest record is not
    // current: its values are shown stale.
    static constexpr double CurrentLag = 5.0 / 86400;

private:
    void AddMenuItems();
    // The server as the hints name it: host:port.
    QString ServerAddress() const;
    // Shows Message in the hint Hint (added, updated or, for an empty
    // message, withdrawn).
    static void ShowStateHint(std::optional<TWKHint>& Hint, TWKHintClass Class, const QString& Message);

    enum class TServerLink { Unknown, Connected, Lost };
    TServerLink FServerLink = TServerLink::Unknown;
    QString FAccessCode;
    int FBufferHours = 0;
    int FFetchHours = -1;
    std::unique_ptr<TWK2TCPServClient> FTCPClient;
    TDrainBuffers FDrainBuffers;
    TCriticalSection FCSBuffer;
    QPointer<QAction> FMenuItem;
    // Streams catching up with the server: the time of the first record of
    // the tick the catch-up began in.
    std::map<QString, TDateTime> FCatchUpFrom;
    std::optional<TWKHint> FClockHint;
    std::optional<TWKHint> FCatchUpHint;
    // What each stream's buffer was told to be cut to, so that it is told
    // once (and again when it changes).
    QHash<QString, QString> FToldBuffers;
    // Tells, in a hint, a stream's capacity that is not what its settings ask.
    void TellBufferSize(const QString& StreamID, const QString& Name, int Capacity, const QString& Clamped);
};

// The buffer's hours as the setup dialog allows them.
constexpr int MinBufferHours = 1;
constexpr int MaxBufferHours = 36;
// The shortest period a buffer is sized for, in milliseconds.
constexpr double MinBufferPeriodMs = 1;

struct TStreamBufferSize {
    int Capacity = 0;
    // Why the settings were not taken as they stand, in the user's words;
    // empty when they were.
    QString Clamped;
};

// The capacity of a created stream: for a date-time stream the buffer hours in
// seconds divided by the period in whole seconds (halves to even); a period
// below that counts in milliseconds (one second when zero or missing); else
// 15000. Hours are taken within MinBufferHours .. MaxBufferHours, a period
// below MinBufferPeriodMs as that, and the capacity is at most what the
// computer's memory can hold for a full window of Arrays arrays (half of it)
// and at most MaxArrayCapacity.
TStreamBufferSize StreamBufferSize(int BufferHours, double PeriodMs, bool IsDateTime, int Arrays);
int StreamBufferCapacity(int BufferHours, double PeriodMs, bool IsDateTime);

// Takes at most MaxRecords queued records of Client into the streams of List:
// a new record in the record's stream, its time in the array of GID 0, each
// value in its sensor's array (NaN as an error sample). Records of streams
// missing from List are dropped. Returns the number taken. The records are
// taken under one lock and written run by run (the records of one reply in a
// row), column by column.
int DrainRecords(TWK2TClientBase& Client, TWKStreamList& List, int MaxRecords);
int DrainRecords(TWK2TClientBase& Client, TWKStreamList& List, int MaxRecords, TDrainBuffers& Buffers);
