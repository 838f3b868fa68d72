/*
 * Keeps one process-wide sensor-map object (MAPEX) and the name of the current profile, and
 * converts sensor values with the multiplier and offset of the sensor's row in a profile: output
 * is value × Multiplier + Offset, and input is the inverse. InitConvSys or StartConvSys must run
 * before any lookup. Until then, lookups throw SConvSysInitError, but the numeric ConvertOutput
 * and ConvertInput catch this and return the value unchanged. TFieldConversion takes over a
 * field's text handlers, so the field shows and parses converted values. TConversionObject makes
 * one TFieldConversion for each field whose name@suffix has a row.
 */
#include "ConvSys.h"

#include "Formatting.h"
#include "StringLists.h"
#include "WKConsts.h"
#include "dm_Service.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

// Null until CreateCatalogue succeeds, and null again after FinalizeConvSys; each lookup checks it
// first.
TComPtr<ISensMap> MAPEX;
// While empty, the numeric ConvertOutput and ConvertInput pass values through unchanged; it is
// cleared on every create and finalize.
QString CurrentProfileName;

namespace {
// Set only when this module's CoInitialize succeeded, so that FinalizeConvSys calls CoUninitialize
// only to balance that call.
bool ComInitialized = false;

// The row of the sensor in the profile; empty ID when there is none.
TParamInfo SensorRow(const QString& profile, int GID) {
    if (!MAPEX) throw Exception(SConvSysInitError);
    return TSensMapCalls(MAPEX.Get()).ParamInfo2(ConvSysSystemID, profile, SensorParamID(GID));
}

// The work of InitConvSys; a failure to create the catalogue is raised as it
// came, with its reason.
void CreateCatalogue() {
    // Finalizing first drops any earlier object and COM initialization, so repeated creation does
    // not stack CoInitialize calls.
    FinalizeConvSys();
    ComInitialized = Succeeded(CoInitialize());
    DebugLog(QStringLiteral("MAPEX init"));
    try {
        MAPEX = CreateComObject<ISensMap>(CLASS_SensMap);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("MAPEX init exception"));
        DebugLog(QStringLiteral("ConvSys.InitConvSys: ") + ExceptionMessage(e));
        FinalizeConvSys();
        // By this point the state has already been reset, and the caller receives the original
        // exception.
        throw;
    }
    CurrentProfileName.clear();
    // The object's database connection must go before the application object does.
    static bool postRoutineAdded = false;
    // The post routine is added at most once per process, and only once an application object
    // exists; if none exists yet, a later creation tries again.
    if (!postRoutineAdded && QCoreApplication::instance()) {
        qAddPostRoutine(FinalizeConvSys);
        postRoutineAdded = true;
    }
}
}  // namespace

// Any failure reason is replaced by the generic SConvSysInitError; StartConvSys is the entry point
// that keeps the reason.
void InitConvSys() {
    try {
        CreateCatalogue();
    } catch (const std::exception&) {
        throw Exception(SConvSysInitError);
    }
}

void StartConvSys() {
    const QString bundled = WKAppPath() + QStringLiteral("Mapex.so");
    const QString registered = ComClassModule(CLASS_SensMap);
    QString notRegistered;  // why the registration of this start failed
    // The bundled module is registered only when it exists and no registered module is found, or
    // the registered path no longer exists.
    if ((registered.isEmpty() || !QFileInfo::exists(registered)) && QFileInfo::exists(bundled)) {
        // A new user of a fresh build: the catalogue of this program folder.
        const HRESULT hr = RegisterComServer(bundled);
        QString source, description;
        // The description comes from the COM error info when there is any, and otherwise from the
        // text for the HRESULT.
        if (Failed(hr) && !GetErrorInfo(source, description)) description = ComErrorText(hr);
        if (Failed(hr)) notRegistered = description;
        DebugLog(Failed(hr) ? QStringLiteral("ConvSys.StartConvSys: %1 not registered: %2").arg(bundled, description)
                            : QStringLiteral("ConvSys.StartConvSys: registered %1").arg(bundled));
    }
    try {
        // Creation is tried even when registration failed or was skipped; the registration failure
        // only changes the message.
        CreateCatalogue();
    } catch (const std::exception& e) {
        // The command would fail for the same reason (a settings file that
        // cannot be written): the reason is what the user needs.
        if (!notRegistered.isEmpty())
            throw Exception(SConvSysInitError + QStringLiteral("\nКаталог параметров %1 не зарегистрирован для этого "
                                                               "пользователя: %2")
                                                    .arg(bundled, notRegistered));
        // The arguments fill the placeholders in ascending order: %1 is the program path, %2 the
        // bundled module, and %3 the creation error.
        throw Exception(SConvSysInitError + QStringLiteral(
                                                "\nКаталог параметров не создан (%3). Зарегистрируйте его для этого "
                                                "пользователя командой:\n%1wkregsvr %2")
                                                .arg(WKAppPath(), bundled, ExceptionMessage(e)));
    }
}

void FinalizeConvSys() {
    // This can run more than once; the flag is cleared, so a second call does not call
    // CoUninitialize again.
    MAPEX.Reset();
    if (ComInitialized) CoUninitialize();
    ComInitialized = false;
    CurrentProfileName.clear();
}

void FillProfileNames(QStringList& strings) {
    // Without a catalogue it throws before touching strings; otherwise the list starts with
    // SEmptyProfile, followed by the non-empty profile lines other than "*".
    if (!MAPEX) throw Exception(SConvSysInitError);
    strings.clear();
    TStringList lines;
    lines.SetText(TSensMapCalls(MAPEX.Get()).GetProfiles());
    for (int i = 0; i < lines.Count(); ++i)
        if (!lines[i].isEmpty() && lines[i] != QLatin1String("*")) strings << lines[i];
    strings.prepend(SEmptyProfile);
}

void OverrideSensDescr(const QString& profile, TSensDescr& descr) {
    TParamInfo row;
    try {
        // A lookup failure is logged and leaves descr unchanged, as does a missing row.
        row = SensorRow(profile, descr.GID);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("ConvSys.OverrideSensDescr: ") + ExceptionMessage(e));
        return;
    }
    if (row.ID.isEmpty()) return;
    descr.FullName = row.Name;
    descr.Name = row.Name;
    descr.Units = row.Units;
    descr.Color = row.Color;
    descr.Precision = row.Precision;
    descr.Min = row.Min;
    descr.Max = row.Max;
    // A takes the row's multiplier and B its offset.
    descr.A = row.Multiplier;
    descr.B = row.Offset;
}

void GetSensDescrArray(const QString& profile, TSensDescrArray& descr, TSensSelection selection) {
    if (!dmService) throw Exception(QStringLiteral("GetSensDescrArray: the local database is not open"));
    // The local database supplies the descriptions, and then each one is overridden from the
    // profile's row where there is one.
    dmService->FillSensDescriptions(descr, selection);
    for (TSensDescr& d : descr) OverrideSensDescr(profile, d);
}

TSensDescr GetSensDescr(int GID, const QString& profile) {
    if (!dmService) throw Exception(QStringLiteral("GetSensDescr: the local database is not open"));
    TSensDescr d = dmService->GetSensDescr(GID);
    OverrideSensDescr(profile, d);
    return d;
}

TSensDescr GetCurrentProfileSensDescr(int GID) { return GetSensDescr(GID, CurrentProfileName); }

double ConvertOutput(int GID, double value) {
    if (CurrentProfileName.isEmpty()) return value;
    try {
        const TParamInfo row = SensorRow(CurrentProfileName, GID);
        if (row.ID.isEmpty()) return value;
        // Example: with Multiplier 2 and Offset 10, a value of 5 becomes 20, and ConvertInput
        // turns 20 back into 5.
        return value * double(row.Multiplier) + double(row.Offset);
    } catch (const std::exception&) {
        return value;
    }
}

double ConvertInput(int GID, double value) {
    if (CurrentProfileName.isEmpty()) return value;
    try {
        const TParamInfo row = SensorRow(CurrentProfileName, GID);
        // A multiplier of 0 cannot be divided by: the value stays as given.
        if (row.ID.isEmpty() || row.Multiplier == 0) return value;
        return (value - double(row.Offset)) / double(row.Multiplier);
    } catch (const std::exception&) {
        return value;
    }
}

QString ConvertOutput(const QString& ID, double value) {
    if (!MAPEX) throw Exception(SConvSysInitError);
    // Unlike the numeric overload, this throws without a catalogue, and it looks the row up even
    // when the profile name is empty.
    const TParamInfo row = TSensMapCalls(MAPEX.Get()).ParamInfo2(ConvSysSystemID, CurrentProfileName, ID);
    // A missing row reads as multiplier 0: the number as given.
    const double shown = row.Multiplier == 0 ? value : double(row.Multiplier) * value + double(row.Offset);
    return FloatToStrGeneral(shown, row.Precision) + row.Units;
}

// ---- TFieldConversion -------------------------------------------------------

TFieldConversion::TFieldConversion(TConversionField& field, const TParamInfo& info)
    : FA(info.Multiplier), FB(info.Offset), FUnits(info.Units), FField(field), FPrecision(info.Precision) {
    // The handlers capture this, and the destructor clears them; the field is held by reference,
    // so it must outlive this object.
    FField.OnGetText = [this](TConversionField&, QString& text, bool displayText) { GetText(text, displayText); };
    FField.OnSetText = [this](TConversionField&, const QString& text) { SetText(text); };
}

TFieldConversion::~TFieldConversion() {
    FField.OnGetText = nullptr;
    FField.OnSetText = nullptr;
}

namespace {
// Takes the handlers off the field while it exists, so that the field's own
// texts and storing are reached without coming back here.
class THandlersOff {
public:
    explicit THandlersOff(TConversionField& f)
        : FField(f), FGet(std::exchange(f.OnGetText, nullptr)), FSet(std::exchange(f.OnSetText, nullptr)) {}
    ~THandlersOff() {
        FField.OnGetText = std::move(FGet);
        FField.OnSetText = std::move(FSet);
    }
    THandlersOff(const THandlersOff&) = delete;
    THandlersOff& operator=(const THandlersOff&) = delete;

private:
    TConversionField& FField;
    TConversionField::TGetTextEvent FGet;
    TConversionField::TSetTextEvent FSet;
};
}  // namespace

void TFieldConversion::GetText(QString& text, bool displayText) {
    const THandlersOff off(FField);
    // A multiplier of 0 converts nothing: the field's own texts are shown.
    const bool convert = FField.IsNumeric() && FA != 0 && !FField.IsNull();
    // Example: with FA 2 and FB 1, a stored 3 becomes "7"; the display text gets the units
    // appended even when nothing is converted.
    const QString number = convert ? FloatToStrGeneral(FA * FField.AsFloat() + FB, FPrecision) : QString();
    if (displayText)
        text = (convert ? number : FField.DisplayText()) + FUnits;
    else
        text = convert ? number : FField.EditText();
}

void TFieldConversion::SetText(const QString& text) {
    const THandlersOff off(FField);
    // The field first stores the text as given, so non-numeric fields, a zero multiplier and blank
    // text all keep it that way.
    FField.SetText(text);
    if (!FField.IsNumeric() || FA == 0 || text.trimmed().isEmpty()) return;
    // Example: the text "7" with FA 2 and FB 1 stores (7 − 1) / 2 = 3, which GetText then shows as
    // "7" again.
    FField.SetAsFloat((StrToFloat(text) - FB) / FA);
}

// ---- TConversionObject ------------------------------------------------------

TConversionObject::TConversionObject(const QList<TConversionField*>& fields, const QString& suffix) {
    for (TConversionField* field : fields) {
        // A failure for one field is logged and skipped, so the remaining fields still get their
        // conversions.
        try {
            if (!MAPEX) throw Exception(SConvSysInitError);
            const TParamInfo row = TSensMapCalls(MAPEX.Get())
                                       .ParamInfo2(ConvSysSystemID, CurrentProfileName,
                                                   field->FieldName() + QLatin1Char('@') + suffix);
            if (!row.ID.isEmpty()) FItems.push_back(std::make_unique<TFieldConversion>(*field, row));
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("TConversionObject.Create: ") + field->FieldName() + QStringLiteral(": ") +
                     ExceptionMessage(e));
        }
    }
}
