#pragma once
// What every sensor-bound control does with its sensor: keeps the stored
// identity (stream ID and GID, for grid items a formula), binds it to an
// array of a stream list taken from a source, follows the form's well and
// reads the newest sample with whether it is current. What a control shows of
// it stays the control's own. Main thread only, like the controls.
#include "WKDataStructures.h"

#include <QString>
#include <cmath>
#include <functional>
#include <limits>

#pragma GCC visibility push(default)

class TUDFDataArray;
class TWKMessage;

// Where a binding finds its streams: the list, or null while there is none.
using TStreamSource = std::function<TWKStreamList*()>;
// The secondary group's list, asked for at every binding: the group may go
// before the control, so the list is never kept.
TStreamSource SecondaryStreamSource();

// Formula arrays live in the time stream ("Time1s...", else the first of data
// class "Time") or the first "Depth" stream, and are shared by every grid
// item and chart series with the same formula text.
TSensorDataStream* FormulaStream(TWKStreamList& List, bool IsDateTime);
TUDFDataArray* FindFormulaArray(TSensorDataStream* Stream, const QString& FormulaText);

// How a control finds its array; each control has its own rules.
struct TSensorBindingRules {
    // An empty stream ID finds the GID in the first acquisition stream (data
    // class "SrcTime") that has it; otherwise it binds nothing.
    bool EmptyIDFindsSource = true;
    // In the acquisition main program the stream ID is passed over and every
    // binding goes through "SrcTime" (the dial).
    bool MainProgramFindsSource = false;
    // A formula text binds the formula's computed array (grid items).
    bool Formulas = false;
};

// The newest record of a bound array.
struct TNewestSample {
    int Index = -1;  // -1: unbound, or nothing recorded yet
    double Value = std::numeric_limits<double>::quiet_NaN();
    TSensorState State = ssEmpty;
    // Recorded before its stream's source was lost, or during a catch-up.
    bool Stale = false;

    bool Recorded() const { return Index >= 0; }
    // State ssNormal or later and a value.
    bool Usable() const { return Recorded() && State >= ssNormal && !std::isnan(Value); }
    // A usable value that is live: what may be shown as the reading now.
    bool Current() const { return Usable() && !Stale; }
};

class TSensorBinding {
public:
    explicit TSensorBinding(TSensorBindingRules Rules = {});
    const TSensorBindingRules& Rules() const { return FRules; }
    // New rules unbind.
    void SetRules(const TSensorBindingRules& Rules);

    // The stored identity; a change unbinds (the next binding finds the new one).
    const QString& StreamID() const { return FStreamID; }
    void SetStreamID(const QString& ID);
    int GID() const { return FGID; }
    void SetGID(int GID);
    const QString& FormulaText() const { return FFormulaText; }
    void SetFormulaText(const QString& Text);

    // The secondary group's list unless another source is given (tests, hosts
    // with their own streams).
    void SetStreamSource(TStreamSource Source);
    const TStreamSource& StreamSource() const { return FSource; }
    TWKStreamList* Streams() const { return FSource ? FSource() : nullptr; }

    // Binds in the source's list (see BindIn).
    void Bind(bool IsDateTime = false, const QString& Suffix = QString());
    // Binds in List: the formula's array (formulas, in the time or depth
    // stream by IsDateTime), else the GID in the stream of the stream ID
    // followed by "." and Suffix when one is given, else by the rules. Not
    // found, or no list: unbound.
    void BindIn(TWKStreamList* List, bool IsDateTime = false, const QString& Suffix = QString());
    void Unbind();
    // The form's well changed: the stream ID is made to end in Well. An empty
    // ID stays empty: it binds through the acquisition streams, not by well.
    // The caller binds again.
    void ChangeWell(const QString& Well);

    bool Bound() const { return FArray != nullptr; }
    TSensorDataArray* Array() const { return FArray; }
    // The stream found by the stream ID, also when it lacks the GID.
    TSensorDataStream* Stream() const { return FStream; }
    // The newest record of the bound array (computed channels compute it here).
    TNewestSample Newest() const;

private:
    TUDFDataArray* FormulaArray(TWKStreamList& List, bool IsDateTime) const;

    TSensorBindingRules FRules;
    QString FStreamID;
    int FGID = 0;
    QString FFormulaText;
    TStreamSource FSource;
    TSensorDataStream* FStream = nullptr;
    TSensorDataArray* FArray = nullptr;
};

// The well-change message (1228) a form sends its controls: Changed is called
// with the form's well and the message marked handled. False, and nothing
// called, for any other message.
bool HandleWellChange(TWKMessage& Msg, const std::function<void(const QString& Well)>& Changed);

// Runs the work of a bus hook or message handler: a failure is logged under
// Where ("TWKGauge.OnPostData") and goes no further, so one control's fault
// never stops the others.
void RunLogged(const char* Where, const std::function<void()>& Work);

#pragma GCC visibility pop
