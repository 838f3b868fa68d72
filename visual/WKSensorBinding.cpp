/*
 * Binds a sensor-bound control's stored identity (stream ID, GID, formula text) to an array in a
 * stream list, and reads that array's newest sample. The setters only drop the current binding, so
 * a caller must call Bind or BindIn again before Array, Stream or Newest show the change. BindIn
 * tries one path only, in this order: a formula's computed array, then the stream named by the ID
 * (with an optional suffix) and its GID, then a search of "SrcTime" streams by GID. The list is
 * asked of the source at each Bind and never kept. Two free helpers route the well-change message
 * and run work with its failures logged.
 */
#include "WKSensorBinding.h"

#include "Exceptions.h"
#include "Messages.h"
#include "WKConsts.h"
#include "WKServices.h"
#include "WKUDF.h"

#include <utility>

TStreamSource SecondaryStreamSource() {
    // The lambda reads SecondaryServices at each call, so it sees a group made or destroyed after
    // the binding was set up. With no group it yields null, and BindIn then leaves the binding
    // empty.
    return [] { return SecondaryServices ? &SecondaryServices->Streams() : nullptr; };
}

TSensorDataStream* FormulaStream(TWKStreamList& List, bool IsDateTime) {
    // Date-time formulas use the first stream whose ID starts with "Time1s", else the first of
    // data class "Time". Depth formulas use the first "Depth" stream and have no fallback, so a
    // list without one gives null.
    for (int i = 0; i < List.Count(); ++i) {
        TSensorDataStream* s = List.GetStreamByIndex(i);
        if (IsDateTime ? s->ID().startsWith(QLatin1String("Time1s")) : s->DataClass() == QLatin1String("Depth"))
            return s;
    }
    return IsDateTime ? List.GetStreamByDataClass(QStringLiteral("Time")) : nullptr;
}

// Only computed arrays count. The first whose text matches exactly is returned, so equal formula
// texts share one array.
TUDFDataArray* FindFormulaArray(TSensorDataStream* Stream, const QString& FormulaText) {
    if (!Stream) return nullptr;
    for (int i = 0; i < Stream->Count(); ++i)
        if (auto* udf = dynamic_cast<TUDFDataArray*>(Stream->GetSensorByIndex(i)))
            if (udf->FormulaText() == FormulaText) return udf;
    return nullptr;
}

// Starts unbound, with the secondary group's list as source, an empty ID, GID 0 and no formula.
TSensorBinding::TSensorBinding(TSensorBindingRules Rules) : FRules(Rules), FSource(SecondaryStreamSource()) {}

// Each setter drops FStream and FArray instead of rebinding: only the caller knows IsDateTime and
// the suffix to bind with.
void TSensorBinding::SetRules(const TSensorBindingRules& Rules) {
    FRules = Rules;
    Unbind();
}

void TSensorBinding::SetStreamID(const QString& ID) {
    // An equal value returns early, so setting an unchanged identity keeps the current binding.
    if (ID == FStreamID) return;
    FStreamID = ID;
    Unbind();
}

void TSensorBinding::SetGID(int GID) {
    if (GID == FGID) return;
    FGID = GID;
    Unbind();
}

void TSensorBinding::SetFormulaText(const QString& Text) {
    if (Text == FFormulaText) return;
    FFormulaText = Text;
    Unbind();
}

// A std::function cannot be compared, so every call unbinds, even with the same source.
void TSensorBinding::SetStreamSource(TStreamSource Source) {
    FSource = std::move(Source);
    Unbind();
}

void TSensorBinding::Unbind() {
    FStream = nullptr;
    FArray = nullptr;
}

void TSensorBinding::Bind(bool IsDateTime, const QString& Suffix) { BindIn(Streams(), IsDateTime, Suffix); }

void TSensorBinding::BindIn(TWKStreamList* List, bool IsDateTime, const QString& Suffix) {
    // Unbinding first means every early return below leaves both pointers null rather than stale.
    Unbind();
    if (!List) return;
    // With formulas enabled, a non-empty text takes over: the stream ID and GID are ignored, and a
    // formula that is not found does not fall back to them.
    if (FRules.Formulas && !FFormulaText.isEmpty()) {
        if (TUDFDataArray* udf = FormulaArray(*List, IsDateTime)) {
            FStream = udf->GetStream();
            FArray = udf;
        }
        return;
    }
    // bySource holds only when the rules ask for it and the main application runs. It wins over a
    // non-empty stream ID.
    const bool bySource = FRules.MainProgramFindsSource && WKMainApplication();
    if (!FStreamID.isEmpty() && !bySource) {
        // Example: ID "Mud" with suffix "W2" looks up "Mud.W2". An empty suffix uses the ID as it
        // stands.
        const QString id = Suffix.isEmpty() ? FStreamID : FStreamID + QLatin1Char('.') + Suffix;
        FStream = List->GetStreamByID(id);
        // FStream stays set when the stream lacks the GID, so Stream() can be non-null while
        // Bound() is false.
        if (FStream) FArray = FStream->GetSensor(FGID);
    } else if (FRules.EmptyIDFindsSource || bySource) {
        FArray = List->FindSensor(FGID, QStringLiteral("SrcTime"));
        if (FArray) FStream = FArray->GetStream();
    }
}

// The first computed array with the same text in the formula stream, else a
// new one there, bound to the list it was found in.
TUDFDataArray* TSensorBinding::FormulaArray(TWKStreamList& List, bool IsDateTime) const {
    TSensorDataStream* stream = FormulaStream(List, IsDateTime);
    if (!stream) return nullptr;
    if (TUDFDataArray* udf = FindFormulaArray(stream, FFormulaText)) return udf;
    // Not found: a new array is made in that stream with GID -1, given the text and bound to List,
    // so later lookups with the same text reuse it.
    auto* udf = stream->CreateSensor<TUDFDataArray>(-1);
    udf->SetFormulaText(FFormulaText);
    udf->Bind(List);
    return udf;
}

void TSensorBinding::ChangeWell(const QString& Well) {
    // An empty ID returns before SetStreamID and keeps its binding. Otherwise SetStreamID unbinds
    // only if the new suffix really changed the ID.
    if (FStreamID.isEmpty()) return;
    QString id = FStreamID;
    ChangeStreamSuffix(id, Well);
    SetStreamID(id);
}

TNewestSample TSensorBinding::Newest() const {
    TNewestSample newest;
    // Unbound or empty: the defaults are returned (Index -1, NaN, ssEmpty, not stale). Otherwise
    // the last index is read.
    if (!FArray || FArray->GetCount() < 1) return newest;
    const int i = FArray->GetCount() - 1;
    newest.Index = i;
    // The value first: a computed channel works its sample (and its state) out
    // only when the value is read.
    newest.Value = FArray->GetValue(i);
    newest.State = FArray->GetState(i);
    newest.Stale = IsStaleSample(*FArray, i);
    return newest;
}

// Only WM_WELLCHANGED is consumed, with the well taken from LParam as text. Handled is set after
// Changed returns, so an exception from Changed leaves the message unhandled.
bool HandleWellChange(TWKMessage& Msg, const std::function<void(const QString& Well)>& Changed) {
    if (Msg.Msg() != WM_WELLCHANGED) return false;
    Changed(Msg.LParam().toString());
    Msg.Handled = true;
    return true;
}

// A std::exception is logged with its ExceptionMessage, anything else as unknown. Nothing is
// rethrown.
void RunLogged(const char* Where, const std::function<void()>& Work) {
    try {
        Work();
    } catch (const std::exception& e) {
        DebugLog(QLatin1String(Where) + QStringLiteral(": ") + ExceptionMessage(e));
    } catch (...) {
        DebugLog(QLatin1String(Where) + QStringLiteral(": unknown exception"));
    }
}
