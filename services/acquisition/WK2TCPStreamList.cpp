// The client's streams against the server's list (TWK2TClientBase): reading
// the list, taking new streams with their structures, and the streams the
// server refuses or no longer lists, which wait and are tried again.
#include "WK2TCPClientBase.h"

#include "WKConsts.h"

#include <algorithm>

namespace {
// The pause before a stream that failed Errors times in a row is tried again;
// counts this failure.
int64_t StreamRetryPause(int& Errors) {
    return std::min(kWK2TStreamRetryMs << std::min(Errors++, 16), kWK2TMaxStreamRetryMs);
}
}  // namespace

void TWK2TClientBase::UpdateStreams(bool Force) {
    if (!Force && FStreams.Count() > 0) return;
    try {
        DebugLog(QStringLiteral("TWK2TClientBase.UpdateStreams"));
        const std::vector<TListedStream> listed = ReadStreamList();
        FListStale = false;
        ReviveMissingStreams(listed);
        if (AddListedStreams(listed)) DoUpdateStreams();
    } catch (const std::exception& e) {
        // Logged once, where the thread catches it.
        throw EWK2TFailure(QStringLiteral("TWK2TClientBase.UpdateStreams"), e);
    }
}

std::vector<TWK2TClientBase::TListedStream> TWK2TClientBase::ReadStreamList() {
    const QStringList lines = SplitReplyLines(DecodeText(Exchange(QLatin1Char('L'))));
    // Local IDs first: TransformStreamID may consult the wells list, which
    // is never called with a lock of ours held.
    std::vector<TListedStream> listed;
    for (const QString& line : lines) {
        const QString shortID = StreamListShortID(line);
        const QString id = TransformStreamID(shortID);
        if (!id.isEmpty()) listed.push_back({shortID, id});
    }
    if (listed.size() > size_t(kWK2TMaxStreams)) {
        RankListedStreams(listed);
        DebugLog(QStringLiteral("TWK2TClientBase.ReadStreamList: сервер перечислил %1 потоков, больше %2; "
                                "взяты известные и настроенные, остальные пропущены")
                     .arg(lines.size())
                     .arg(kWK2TMaxStreams));
    }
    return listed;
}

void TWK2TClientBase::RankListedStreams(std::vector<TListedStream>& Listed) {
    const QStringList wanted = Settings().WantedStreams;
    auto first = [&](const TListedStream& l) {
        return FStreams.GetStreamByID(l.ID) || wanted.contains(l.ID) ||
               wanted.contains(l.ID.section(QLatin1Char('.'), 0, 0));
    };
    const auto rest = std::stable_partition(Listed.begin(), Listed.end(), first);
    std::stable_partition(rest, Listed.end(), [this](const TListedStream& l) { return PolledStream(l.Short); });
}

// A stream the list lacks waits longer each time the list is read without it.
void TWK2TClientBase::ReviveMissingStreams(const std::vector<TListedStream>& Listed) {
    const int64_t now = Ticks();
    for (int i = 0; i < FStreams.Count(); ++i) {
        TWKTCPStream& s = *FStreams[i];
        if (!s.Missing || now < s.RetryAt) continue;
        const bool isListed =
            std::any_of(Listed.begin(), Listed.end(), [&](const TListedStream& l) { return l.ID == s.StreamID; });
        if (isListed) {
            TCriticalSectionGuard g(FCSLock);
            s.Missing = false;
            continue;
        }
        s.RetryAt = now + StreamRetryPause(s.ErrorReplies);
        SetStreamProblem(s.StreamID, TStreamProblem::NotListed);
    }
}

bool TWK2TClientBase::AddListedStreams(const std::vector<TListedStream>& Listed) {
    bool added = false;
    for (const TListedStream& l : Listed) {
        if (TWKTCPStream* s = FStreams.GetStreamByID(l.ID)) {
            if (s->ShortID == l.Short) continue;
            TCriticalSectionGuard g(FCSLock);
            s->ShortID = l.Short;
            continue;
        }
        if (FStreams.Count() >= kWK2TMaxStreams) continue;
        auto s = std::make_unique<TWKTCPStream>();
        s->StreamID = l.ID;
        s->ShortID = l.Short;
        s->Active = true;
        // The structure is asked for outside the lock; the stream joins the
        // list only once it has one it can use. A stream the server lists
        // but refuses to describe is left out; the others go on.
        try {
            DecodeStructure(*s, Exchange(QLatin1Char('S'), s->ShortID));
        } catch (const EWK2TErrorReply& e) {
            SetStreamProblem(s->StreamID, TStreamProblem::StructureRefused, {QString::number(e.Number()), e.Text()});
            continue;
        }
        if (s->CurrentStructure.empty() && s->StructureStale) continue;
        PrepareNewStream(*s);
        TCriticalSectionGuard g(FCSLock);
        FStreams.Add(std::move(s));
        added = true;
    }
    return added;
}

bool TWK2TClientBase::DecodeStructure(TWKTCPStream& Stream, const QByteArray& Body) {
    TGIDArray gids = ::DecodeStructure(Body);
    if (gids.size() > kWK2TMaxStreamGIDs) {
        // Not taken, and the old one no longer describes the data: the stream
        // waits for a structure it can use; the others go on.
        {
            TCriticalSectionGuard g(FCSLock);
            Stream.StructureStale = true;
        }
        SetStreamProblem(Stream.StreamID, TStreamProblem::StructureTooWide,
                         {QString::number(gids.size()), QString::number(kWK2TMaxStreamGIDs)});
        return false;
    }
    TCriticalSectionGuard g(FCSLock);
    Stream.StructureStale = false;
    if (gids == Stream.CurrentStructure) return false;
    Stream.CurrentStructure = std::move(gids);
    Stream.StructureChanged = true;
    return true;
}

void TWK2TClientBase::StreamRefused(TWKTCPStream& Stream, uint16_t Number, const QString& Text) {
    const int64_t pause = StreamRetryPause(Stream.ErrorReplies);
    {
        TCriticalSectionGuard g(FCSLock);
        Stream.Missing = true;
        Stream.RetryAt = Ticks() + pause;
    }
    FListStale = true;
    SetStreamProblem(Stream.StreamID, TStreamProblem::ErrorReply, {QString::number(Number), Text});
}

bool TWK2TClientBase::ListRereadDue() const {
    if (FListStale) return true;
    const int64_t now = Ticks();
    for (int i = 0; i < FStreams.Count(); ++i)
        if (FStreams[i]->Missing && now >= FStreams[i]->RetryAt) return true;
    return false;
}
