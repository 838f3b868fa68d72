/*
 * Serves parameter records, keyed by system, profile and either ID or ExtID, through a COM
 * interface, with all storage delegated to one TdmMAPEX data module made in the constructor. Each
 * method runs its work inside SafeCall under the Source name and returns that call's HRESULT.
 * Profiles pass through NormalProfile first, so a blank profile and "*" reach the same rows.
 * Enumeration needs FirstParam, then repeated NextParam calls, which share the module's cursor
 * state.
 */
#include "SensMap.h"

#include "DebugOutput.h"
#include "StringLists.h"

namespace {
const QString Source = QStringLiteral("TSensMap");

class ENotFound : public Exception {
public:
    using Exception::Exception;
};

// Turns an out pointer into a reference; a null pointer fails with E_POINTER before any database
// work is done.
template <class T>
T& Out(T* p) {
    if (!p) throw EOleSysError(ComErrorText(E_POINTER), E_POINTER);
    return *p;
}
}  // namespace

TSensMap::TSensMap(TComServer& server) : TComObject<ISensMap>(server) {
    DebugOutput(QStringLiteral("MAPEX DB init"));
    try {
        // If the data module cannot be made, for instance because the database does not open, the
        // message is logged and the exception rethrown, so no object is built without data.
        FData = std::make_unique<TdmMAPEX>();
    } catch (const std::exception& e) {
        OutputDebugString(QStringLiteral("MAPEX DB: TSensMap.Initialize exception ") + ExceptionMessage(e));
        throw;
    }
    DebugOutput(QStringLiteral("MAPEX DB init done"));
}

// Surrounding whitespace is dropped, and an empty result becomes "*": "  " gives "*", " A " gives
// "A".
QString TSensMap::NormalProfile(const QString& profile) {
    const QString p = profile.trimmed();
    return p.isEmpty() ? QStringLiteral("*") : p;
}

HRESULT TSensMap::get_ParamInfo(const QString& SystemID, const QString& Profile, const QString& ID,
                                TParamInfo* Value) {
    return SafeCall(Source, [&] {
        TParamInfo& out = Out(Value);
        const auto row = FData->FindByID(SystemID, NormalProfile(Profile), ID);
        // The message shows the profile as the caller gave it, not the normalized one.
        if (!row) throw ENotFound(QStringLiteral("Parameter not found(%1,%2,%3)").arg(SystemID, Profile, ID));
        out = *row;
    });
}

HRESULT TSensMap::set_ParamInfo(const QString& SystemID, const QString& Profile, const QString& ID,
                                const TParamInfo& Value) {
    // Updates the first matching row or inserts a new one.
    return SafeCall(Source, [&] { FData->WriteByID(SystemID, NormalProfile(Profile), ID, Value); });
}

HRESULT TSensMap::get_ExtParamInfo(const QString& SystemID, const QString& Profile, const QString& ExtID,
                                   TParamInfo* Value) {
    return SafeCall(Source, [&] {
        TParamInfo& out = Out(Value);
        const auto row = FData->FindByExtID(SystemID, NormalProfile(Profile), ExtID);
        if (!row) throw ENotFound(QStringLiteral("Parameter not found"));
        out = *row;
    });
}

HRESULT TSensMap::set_ExtParamInfo(const QString& SystemID, const QString& Profile, const QString& ExtID,
                                   const TParamInfo& Value) {
    return SafeCall(Source, [&] { FData->WriteByExtID(SystemID, NormalProfile(Profile), ExtID, Value); });
}

HRESULT TSensMap::DeleteParameter(const QString& SystemID, const QString& Profile, const QString& ID,
                                  const QString& ExtID) {
    return SafeCall(Source, [&] { FData->Delete(SystemID, NormalProfile(Profile), ID, ExtID); });
}

HRESULT TSensMap::SysImportInfo(const QString&, const QString&) {
    return SafeCall(Source, [] { throw Exception(QStringLiteral("Not implemented")); });
}

HRESULT TSensMap::SysExportInfo(const QString&, const QString&) {
    return SafeCall(Source, [] { throw Exception(QStringLiteral("Not implemented")); });
}

HRESULT TSensMap::FirstParam(const QString& Filter) {
    return SafeCall(Source, [&] { FData->First(Filter); });
}

// Expects FirstParam to have been called; at the end Result is false and Info holds an empty
// record.
HRESULT TSensMap::NextParam(TParamInfo* Info, bool* Result) {
    return SafeCall(Source, [&] {
        TParamInfo& info = Out(Info);
        bool& result = Out(Result);
        result = FData->Next(info);
    });
}

HRESULT TSensMap::GetProfiles(QString* Result) {
    return SafeCall(Source, [&] {
        QString& out = Out(Result);
        TStringList lines;
        // Each profile becomes one line of the returned text.
        for (const QString& p : FData->Profiles()) lines.Add(p);
        out = lines.Text();
    });
}

HRESULT TSensMap::get_ParamInfo2(const QString& SystemID, const QString& Profile, const QString& ID,
                                 TParamInfo* Value) {
    return SafeCall(Source, [&] {
        TParamInfo& out = Out(Value);
        // Unlike get_ParamInfo, a missing row gives an empty record and success, not an error.
        out = FData->FindByID(SystemID, NormalProfile(Profile), ID).value_or(TParamInfo{});
    });
}
