#pragma once
// The transport-independent acquisition client: the server's streams as the
// client sees them, the queue of accepted records, the protocol commands and
// the decoding of replies (the stream list in WK2TCPStreamList.cpp, data
// replies in WK2TCPDataReplies.cpp). A transport supplies SendCommand and
// ReadBinaryResult.
//
// Locks: FCSLock guards the queue, the stream list and every field of its
// streams that other threads read, the settings and the texts; FCSEvents
// guards connecting and disconnecting. FCSLock is taken first when both are
// needed. No network I/O happens while FCSLock is held, and no call into the
// core's wells list either, so the main thread never waits on the network.
#include "CriticalSection.h"
#include "Formatting.h"
#include "RecordAdmission.h"
#include "StreamProblems.h"
#include "WK2TCPProtocol.h"
#include "WKTCPDataQueue.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <vector>

// One stream of the server.
class TWKTCPStream {
public:
    bool Active = true;
    TGIDArray CurrentStructure;
    TDateTime LastTime = 0;
    bool StructureChanged = false;
    // The structure does not fit the replies or could not be taken: it is
    // asked for again before the next data request, and no data until then.
    bool StructureStale = false;
    // Replies of this stream in a row that failed the cycle (client thread
    // only); such streams are asked after the others.
    int Failures = 0;
    // Records asked for per data query: 0 for the configured limit; fewer
    // after a reply that took long, so that a slow link still moves records
    // every cycle (client thread only).
    int RecordLimit = 0;
    // The server answered an error to its request or no longer lists it: not
    // asked for data until RetryAt (Ticks()), and then only when listed.
    bool Missing = false;
    int ErrorReplies = 0;  // error replies or list reads without it, in a row
    int64_t RetryAt = 0;
    // The user was told that the server's clock is behind its last record
    // (client thread only); cleared by the next accepted record.
    bool ClockBehindTold = false;
    // What the replies tell of the server's own newest record, so that
    // nothing older is taken for current (guarded by FCSLock): its time as
    // far as known; Backlog when the last reply filled its limit or did not
    // fit the queue, so that the server holds newer records still; ClockLead
    // (days, 0 when none) when the server's records go on past the newest
    // time the clock lets in, its clock being that far ahead of the computer's.
    TDateTime ServerNewest = 0;
    bool Backlog = false;
    double ClockLead = 0;

    bool Polled() const { return Active && !Missing; }
    // Records to ask for: the stream's own limit when lower than the
    // Configured one (0 or less: none); "no limit" is the largest int.
    int QueryLimit(int Configured) const {
        if (RecordLimit > 0 && (Configured <= 0 || RecordLimit < Configured)) return RecordLimit;
        return Configured > 0 ? Configured : std::numeric_limits<int>::max();
    }
    QString StreamID;  // the local stream ID
    QString ShortID;   // the server's short stream ID
};

class TWKTCPStreams {
public:
    // The first stream whose StreamID is exactly ID; null when none.
    TWKTCPStream* GetStreamByID(const QString& ID) const;
    int Count() const { return int(FItems.size()); }
    TWKTCPStream* operator[](int i) const { return FItems[size_t(i)].get(); }
    void Add(std::unique_ptr<TWKTCPStream> stream) { FItems.push_back(std::move(stream)); }

private:
    std::vector<std::unique_ptr<TWKTCPStream>> FItems;
};

struct TWKTCPStreamStructure {
    QString StreamID;
    TDateTime StreamTime = 0;
    TGIDArray Structure;
};
using TWKTCPStreamStructures = std::vector<TWKTCPStreamStructure>;

// How far a stream's records stand behind the server's (TWKTCPStream).
struct TWKTCPStreamLag {
    QString StreamID;
    TDateTime ServerNewest = 0;
    bool Backlog = false;
    double ClockLead = 0;
};

// What the client takes from a server at most.
constexpr int kWK2TMaxStreams = 256;          // streams in one stream list
constexpr size_t kWK2TMaxStreamGIDs = 4096;   // sensors in one stream structure
// A server clock this far (days) behind a stream's last record is told.
constexpr double kWK2TClockBehindTold = 5.0 / 86400;
// A reply that took longer than this (ms) makes the stream's queries smaller,
// so that a reply takes about kWK2TTargetReplyMs.
constexpr int64_t kWK2TSlowReplyMs = 2000;
constexpr int64_t kWK2TTargetReplyMs = 1000;
// A stream that answered an error is tried again after this pause (ms),
// doubling with every further error up to the bound.
constexpr int64_t kWK2TStreamRetryMs = 1000;
constexpr int64_t kWK2TMaxStreamRetryMs = 60000;

// An error reply (`E`) to a request that required another reply.
class EWK2TErrorReply : public Exception {
public:
    EWK2TErrorReply(const QString& Message, uint16_t Number, QString Text)
        : Exception(Message), FNumber(Number), FText(std::move(Text)) {}
    uint16_t Number() const { return FNumber; }
    const QString& Text() const { return FText; }

private:
    uint16_t FNumber;
    QString FText;
};

// A reply frame cut off after Received bytes had come in Ms milliseconds from
// its first byte (the connection closed, reset or fell silent).
class EWK2TCutReply : public Exception {
public:
    EWK2TCutReply(const QString& Message, int64_t Received, int64_t Ms)
        : Exception(Message), FReceived(Received), FMs(Ms) {}
    int64_t Received() const { return FReceived; }
    int64_t Ms() const { return FMs; }

private:
    int64_t FReceived;
    int64_t FMs;
};

// A reply frame that arrived more slowly than the least rate.
class EWK2TSlowReply : public EWK2TCutReply {
public:
    using EWK2TCutReply::EWK2TCutReply;
};

// A failure on its way up to the client thread: the message as the state text
// shows it, where it happened, and the code of a reply cut off or too slow
// (empty for others). The thread logs it once.
class EWK2TFailure : public Exception {
public:
    EWK2TFailure(const QString& Where, const std::exception& Inner);
    const QString& Where() const { return FWhere; }
    const QString& Code() const { return FCode; }

private:
    QString FWhere;
    QString FCode;
};

using TWellChangeEvent = std::function<void(const QString& wellsText)>;

// The client's settings: written on the main thread, read by the client
// thread, each time as a whole under the client's lock.
struct TWK2TClientSettings {
    // The server and its access code; a change makes the client connect anew.
    QString Host;
    int Port = 0;
    QString AccessCode;
    int PollPeriod = 200;  // ms between cycles
    // Hours of records asked for at most per query (3600 records an hour);
    // 0 or less: no limit.
    int FetchSize = 1;
    // While this many records, or records taking this many bytes, wait, the
    // poll asks for no more data, and records of a reply beyond the bound are
    // not accepted. Nothing is lost: a stream's last time advances only when a
    // record is accepted, and the next query asks again from there.
    size_t MaxQueuedRecords = 262144;
    size_t MaxQueuedBytes = 64 * 1024 * 1024;
    // The clock that record times are checked against, called on the client
    // thread under the client's lock; Now when empty (tests set their own).
    std::function<TDateTime()> Clock;
    // The streams taken first when the server lists more than the client
    // keeps: local stream IDs, or their names before the first point.
    QStringList WantedStreams;

    int MaxRecords() const { return FetchSize * 3600; }
    bool SameServer(const TWK2TClientSettings& Other) const {
        return Host == Other.Host && Port == Other.Port && AccessCode == Other.AccessCode;
    }
};

class TWK2TClientBase {
public:
    TWK2TClientBase();
    virtual ~TWK2TClientBase();
    TWK2TClientBase(const TWK2TClientBase&) = delete;
    TWK2TClientBase& operator=(const TWK2TClientBase&) = delete;

    // ---- The thread-safe interface of the service ----

    // The oldest queued record; false when the queue is empty.
    bool GetSensorsData(TStreamDataItem& Item);
    // The oldest queued records, at most Max, in Items (its old content
    // replaced), under one lock; returns how many.
    size_t GetSensorsData(std::vector<TStreamDataItem>& Items, size_t Max);
    // The same records as runs of the decoded blocks (Runs' old content
    // replaced), under one lock and without copying a value; returns how many.
    size_t GetSensorsData(std::vector<TRecordRun>& Runs, size_t Max);
    // The number of records waiting.
    size_t QueuedRecords() const;
    // The active streams (only those with StructureChanged set when OnlyChanged).
    TWKTCPStreamStructures GetStreams(bool OnlyChanged) const;
    // What the active streams know of the server's newest records.
    std::vector<TWKTCPStreamLag> GetStreamLags() const;
    QString GetWells() const;
    QString GetVersion() const;
    bool ProxyConnection() const;
    // Hands in the comma list of active well IDs; sent in the next cycle.
    virtual void SetWells(const QString& WellIDs);
    // The settings, copied under the lock.
    TWK2TClientSettings Settings() const;
    // Change gets a copy of the settings and edits it; the copy then replaces
    // them whole, under the same lock. A new server or access code makes the
    // client connect anew.
    void ChangeSettings(const std::function<void(TWK2TClientSettings&)>& Change);
    size_t QueuedBytes() const;
    // Records refused so far: a time that is no valid date-time, more than
    // kWK2TMaxClockLead ahead of the clock, or not after the stream's last time.
    uint64_t RefusedRecords() const;
    // What is wrong with the streams' replies, structures or record times
    // ("поток ...: ...", "; " between streams), empty while every stream decodes.
    QString GetStreamProblem() const;
    // What the user is to be told once (the server's clock behind a stream's
    // last record), taken out of the client.
    QStringList TakeNotices();

    std::function<void()> OnDataAccept;
    TWellChangeEvent OnWellChanged;

    // ---- Protocol steps (client thread) ----

    // Sends Cmd + Args and returns the reply body; the reply code must be
    // Expected (the command letter itself when Expected is null).
    virtual QByteArray Exchange(QChar Cmd, const QString& Args = {}, QChar Expected = QChar());
    void UpdateVersion();
    void Authentification();
    void QueryWells();
    bool RequestActiveWells(bool Force);
    void Poll();
    // Decodes a data body for Stream and queues the accepted records; false
    // when the records are not of the stream's structure (nothing is taken
    // and the structure is asked for again).
    // Records gets the number of whole records in the reply.
    bool DecodeStreamData(TWKTCPStream& Stream, const QByteArray& Body, size_t* Records = nullptr);

    // ---- The stream list (client thread) ----

    // Brings the client's streams in line with the server's list (read when
    // Force, or when the client has no stream yet): new streams join with
    // their structures, missing ones due again come back or wait longer,
    // changed short IDs are taken. Failures come out as EWK2TFailure.
    void UpdateStreams(bool Force);
    // Takes a structure body as the stream's structure; true when it changed.
    bool DecodeStructure(TWKTCPStream& Stream, const QByteArray& Body);
    // The stream list; read without the lock only on the client thread.
    const TWKTCPStreams& Streams() const { return FStreams; }

protected:
    virtual void DoAcceptData();
    virtual void DoUpdateStreams() {}
    virtual void DoUpdateWells(const QString& Text);
    // The settings name another server or access code (called without the lock).
    virtual void DoServerChanged() {}
    // The local stream ID of a server stream; empty: ignore the stream.
    virtual QString TransformStreamID(const QString& ServerID) { return ServerID; }
    // A new stream before it joins the list (and other threads see it).
    virtual void PrepareNewStream(TWKTCPStream&) {}
    // False for a server stream the client lists but never polls; such
    // streams come last when the list is longer than the client keeps.
    virtual bool PolledStream(const QString& /*ShortID*/) const { return true; }
    virtual void QueryStreamData(const TWKTCPStream& Stream);
    virtual QByteArray ReadBinaryResult() = 0;
    virtual void SendCommand(QChar Cmd, const QString& Args) = 0;
    // Reads and dispatches the reply to one stream's poll request; false when
    // a data reply did not fit the stream.
    bool ReadRequestResult(TWKTCPStream& Stream);
    // True when the server sent bytes nobody asked for (read between cycles).
    virtual bool HasPendingInput() { return false; }
    void SetWellInfo(const QString& Text);
    // Records the problem of a stream, worded with Args, and logs it by its
    // code when it is new; accepted records of the stream clear it.
    void SetStreamProblem(const QString& StreamID, TStreamProblem Problem, const QStringList& Args = {});
    void ClearStreamProblem(const QString& StreamID);
    // True when the stream list is to be read again: a stream answered an
    // error, or a missing stream is due to be tried again.
    bool ListRereadDue() const;
    // Sets the records asked per query of Stream after a reply of Records
    // records that took Ms, or after a reply cut for slowness.
    void AdaptRecordLimit(TWKTCPStream& Stream, size_t Records, int64_t Ms);
    // After a reply too slow, or cut off once it had been arriving for long:
    // the stream asks for what the link carried in the target time.
    void ShrinkAfterCutReply(TWKTCPStream& Stream, const EWK2TCutReply& Cut);
    // The server answered an error to the stream's request: the stream waits,
    // the list is read again.
    void StreamRefused(TWKTCPStream& Stream, uint16_t Number, const QString& Text);
    // Milliseconds of the monotonic clock the client measures waits with.
    int64_t Ticks() const { return FTicks(); }

    mutable TCriticalSection FCSLock;
    mutable TCriticalSection FCSEvents;
    TWK2TClientSettings FSettings;
    bool FServerChanged = false;  // the settings name another server: connect anew
    QString FVersion;
    bool FProxyConnection = false;
    QString FWellsRequest;
    bool FWellsRequestRequired = false;
    QString FWellsInfo;
    TWKTCPStreams FStreams;
    TWKTCPDataQueue FQueue;
    uint64_t FRefusedRecords = 0;
    bool FQueueFull = false;  // a reply was cut at the bound: wait until half drained
    // Set before the thread starts, read-only afterwards.
    std::function<int64_t()> FTicks;
    std::map<QString, QString> FStreamProblems;  // stream ID -> problem
    QStringList FNotices;
    bool FListStale = false;  // client thread: read the stream list in the next cycle
    int64_t FDataSince = 0;  // Ticks() of the last accepted record, or of the connection when later
    // Ticks() when the first byte of the reply being read arrived, set by a
    // transport that knows it; -1 when not known. A reply's time is taken
    // from there, so that the wait for the server (a link's latency, a busy
    // server) is not taken for a slow link.
    int64_t FReplyFirstByte = -1;

private:
    // Records of the reply the queue takes yet (under FCSLock).
    size_t QueueRoom(const TWKTCPStream& Stream) const;
    // Tells what the record times of a reply show of the server, once the
    // records are queued; LastBefore is the stream's last time before the reply.
    void TellRecordTimes(TWKTCPStream& Stream, const TAdmission& Admission, TDateTime LastBefore, TDateTime Now);

    // A server stream as listed: its short ID and the local stream ID.
    struct TListedStream {
        QString Short, ID;
    };
    // The server's stream list, with local IDs, within the client's bound.
    std::vector<TListedStream> ReadStreamList();
    // A list longer than the client keeps: the known and wanted streams
    // first, then the rest in list order, those the client would not poll last.
    void RankListedStreams(std::vector<TListedStream>& Listed);
    // Missing streams due to be tried again: back when listed, else waiting longer.
    void ReviveMissingStreams(const std::vector<TListedStream>& Listed);
    // Takes listed streams the client lacks, each with its structure; true
    // when one was added.
    bool AddListedStreams(const std::vector<TListedStream>& Listed);

    TWK2TDecodeBuffers FBuffers;
    TAdmission FAdmission;
};

// True when the VERBOSE switch was given: exchange lines are written too.
bool WK2TVerbose();
