/*
 * Loads an optional shared library from beside the program and calls its exported Translate,
 * GetLanguages and FindLanguage functions, passing UTF-16 pointers. The constructor checks the
 * file and loads it. Each call then looks up its function by name. A missing library or a missing
 * export falls back to safe defaults: the text comes back untranslated, the language list is
 * empty, or NoLanguage is returned. Strings the library returns are copied into QString at once.
 * WKDictionary hands out one shared instance, built on first use.
 */
#include "DictionaryIntf.h"

#include "DebugOutput.h"
#include "Exceptions.h"
#include "Formatting.h"
#include "PackageLoader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QRegularExpression>

namespace Plotmere {

namespace {
using TTranslateFunc = const char16_t* (*)(int32_t, const char16_t*);
using TGetLanguagesFunc = const char16_t* (*)();
using TFindLanguageFunc = int32_t (*)(const char16_t*);

// Without a QCoreApplication, the folder comes from the Linux /proc/self/exe link, resolved by
// canonicalPath.
QString ProgramFolder() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

// The library's text, copied at once: it stays valid only until its next call.
QString Copy(const char16_t* text) { return text ? QString::fromUtf16(text) : QString(); }

// Points into the QString's own buffer, so it is valid only while that string lives unchanged;
// every caller uses it just for the length of one library call.
const char16_t* Utf16(const QString& text) { return reinterpret_cast<const char16_t*>(text.utf16()); }
}  // namespace

QString TWKDictionary::LibraryName() { return QStringLiteral("libWKDictionary.so"); }

// The default library is the one in the program's folder.
TWKDictionary::TWKDictionary() : TWKDictionary(ProgramFolder() + QLatin1Char('/') + LibraryName()) {}

TWKDictionary::TWKDictionary(const QString& fileName) {
    // Not there, or a pipe or device in its place: no translations.
    if (!QFileInfo(fileName).isFile()) return;
    // A damaged library leaves the document untranslated, as a missing one does.
    try {
        CheckModuleFile(fileName);
    } catch (const Exception& e) {
        OutputDebugString(QStringLiteral("TWKDictionary: ") + e.Message());
        return;
    }
    auto module = std::make_unique<QLibrary>(fileName);
    // If loading fails, FModule stays null, so Attached is false and every call takes its
    // fallback.
    if (module->load()) FModule = std::move(module);
}

TWKDictionary::~TWKDictionary() {
    if (FModule) FModule->unload();
}

bool TWKDictionary::Attached() const { return FModule != nullptr; }

void* TWKDictionary::Function(const char* name) const {
    // The name is looked up on each call; nothing is cached.
    return FModule ? reinterpret_cast<void*>(FModule->resolve(name)) : nullptr;
}

int32_t TWKDictionary::FindLanguage(const QString& language) const {
    const auto find = reinterpret_cast<TFindLanguageFunc>(Function("FindLanguage"));
    return find ? find(Utf16(language)) : NoLanguage;
}

void TWKDictionary::GetLanguages(TLanguageList& list) const {
    list.clear();
    const auto get = reinterpret_cast<TGetLanguagesFunc>(Function("GetLanguages"));
    if (!get) return;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    // Each non-empty line is read as "id=name", so "3=English" gives the name "English" and the id
    // from StrToInt("3"). A line without '=' gives an empty name, and the whole line is used as
    // the id.
    for (const QString& line : Copy(get()).split(lineBreak, Qt::SkipEmptyParts)) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString id = equals < 0 ? line : line.left(equals);
        list.append({equals < 0 ? QString() : line.mid(equals + 1), StrToInt(id)});
    }
}

QString TWKDictionary::Translate(int32_t languageID, const QString& text) const {
    const auto translate = reinterpret_cast<TTranslateFunc>(Function("Translate"));
    if (!translate) return text;
    const char16_t* translated = translate(languageID, Utf16(text));
    // A null result keeps the caller's original text.
    return translated ? Copy(translated) : text;
}

TWKDictionary& WKDictionary() {
    // A function-local static: built on the first call and destroyed at program exit, when its
    // destructor unloads the library.
    static TWKDictionary dictionary;
    return dictionary;
}

}  // namespace Plotmere
