/*
 * Converts component trees to and from text and files, and turns reader error messages into text
 * for the user. A form loads in stages. The class named on each heading line is requested first,
 * so its package loads. The text is then parsed into a tree and the tree's heading classes are
 * resolved. Only then is the parent emptied and the tree read, with error callbacks attached.
 * Classes that packages register are collected into a process-wide list, through a hook that
 * InitWKControls installs once at static start-up.
 */
#include "WKFormText.h"

#include "ComponentStreaming.h"
#include "SafeRead.h"
#include "WKConsts.h"
#include "RegisterComponents.h"
#include "dm_Service.h"

#include <QFile>
#include <QRegularExpression>

namespace {
// Reader settings shared by every read: each error line goes to DebugLog through LogReaderErrors.
TReaderOptions FormReaderOptions() {
    TReaderOptions options;
    options.OnError = LogReaderErrors([](const QString& line) { DebugLog(line); });
    return options;
}

// A function-local static, so the list exists on first use even when a static initializer, such as
// the start-up hook, reaches it before other statics are set up.
QList<const QMetaObject*>& Designer() {
    static QList<const QMetaObject*> list;
    return list;
}

// Asks the class-module loader for the class a heading line names, so that
// its package is loaded before the text is read. The loader logs names it
// does not know; a package that fails to load raises.
void PrescanClass(const QString& line) {
    // Only lines holding "object" count as headings. The class is the last space-separated word,
    // so "  object Grid1: TSensGrid" gives "TSensGrid".
    if (!line.contains(QLatin1String("object"))) return;
    const QString trimmed = line.trimmed();
    const QString name = trimmed.mid(trimmed.lastIndexOf(QLatin1Char(' ')) + 1);
    if (dmService)
        dmService->GetMetaClass(name);
    else
        ResolveClass(name);
}
}  // namespace

QString FormErrorText(const QString& message) {
    struct TRule {
        const char* Pattern;
        const char* Text;  // %1, %2: the captures
        bool Nested;       // the last capture is a message of its own
    };
    // Rules are tried in order and the first match wins, so "'=' expected" is taken by the quoted
    // rule before the generic "expected" one.
    static const TRule rules[] = {
        {R"(^Line (\d+): (.*)$)", "строка %1: %2", true},
        {R"(^Error reading (\S*): (.*)$)", "%1: %2", true},
        {R"(^Error creating (\S+): (.*)$)", "не удалось создать %1: %2", true},
        {R"(^Class (\S+) not found$)", "класс %1 не найден (пакет элемента не загружен)", false},
        {R"(^Class (\S+) is not a component$)", "класс %1 не является компонентом", false},
        {R"(^Property (\S+) does not exist$)", "неизвестное свойство %1", false},
        {R"(^Property (\S+) cannot be read$)", "свойство %1 не читается", false},
        {R"(^Invalid value of property (\S+)$)", "недопустимое значение свойства %1", false},
        {R"(^Invalid set member (\S+) of property (\S+)$)", "недопустимый элемент %1 в свойстве %2", false},
        {R"(^Method (\S+) of event (\S+) not found$)", "нет метода %1 для события %2", false},
        {R"(^Cannot find inherited component (\S+)$)", "не найден унаследованный компонент %1", false},
        {R"(^'end' of object (\S*) missing$)", "нет «end» объекта %1", false},
        {R"(^'(.+)' expected$)", "ожидается «%1»", false},
        {R"(^(?:Value|String|Number|Index|Position|Identifier|identifier|Class name|class name) expected$)",
         "ожидается значение", false},
        {R"(^Integer out of range$)", "целое число вне допустимого диапазона", false},
        {R"(^Invalid (?:floating-point |hexadecimal )?number$)", "недопустимое число", false},
        {R"(^Invalid character \(code (\d+)\)$)", "недопустимый символ (код %1)", false},
        {R"(^Unterminated string$)", "строка в кавычках не закрыта", false},
        {R"(^Text after the end of the root object$)", "текст после конца формы", false},
    };
    for (const TRule& rule : rules) {
        const QRegularExpression re(QString::fromLatin1(rule.Pattern));
        const QRegularExpressionMatch m = re.match(message);
        if (!m.hasMatch()) continue;
        QStringList parts;
        for (int i = 1; i <= m.lastCapturedIndex(); ++i)
            parts << (rule.Nested && i == m.lastCapturedIndex() ? FormErrorText(m.captured(i)) : m.captured(i));
        const QString text = QString::fromUtf8(rule.Text);
        // No rule has more than two captures; a rule with none returns its text unchanged.
        if (parts.size() == 2) return text.arg(parts[0], parts[1]);
        return parts.size() == 1 ? text.arg(parts[0]) : text;
    }
    return message;
}

QString FormFileErrorText(const QString& fileName, const QString& message) {
    return QStringLiteral("Файл %1: %2").arg(fileName, FormErrorText(message));
}

QString ComponentToString(TComponentBase* component) { return WriteComponentToText(component); }

TComponentBase* StringToComponent(const QString& text, TComponentBase* root) {
    return ReadComponentFromText(text, root, FormReaderOptions());
}

void SaveForm(TComponentBase* component, const QString& fileName) { WriteComponentFile(component, fileName); }

TComponentBase* LoadForm(TComponentBase* parent, const QStringList& lines, QStringList* problems) {
    for (const QString& line : lines) PrescanClass(line);
    const TStreamObject tree = ParseComponentText(lines.join(QStringLiteral("\r\n")));
    ResolveHeadingClasses(tree);
    // Emptying comes after parsing and class resolution, so an exception from either leaves the
    // old children in place.
    if (parent) parent->DestroyComponents();
    TReaderOptions options = FormReaderOptions();
    if (problems) {
        // The original handler is copied into the lambda before OnError is replaced. Each message
        // is recorded first, then the logging handler runs and its result is returned.
        options.OnError = [log = options.OnError, problems](const QString& message) {
            problems->append(message);
            return log(message);
        };
    }
    return ReadComponentTree(tree, parent, options);
}

TComponentBase* LoadForm(TComponentBase* parent, const QString& fileName, QStringList* problems) {
    QString text = DecodeComponentFile(ReadFileWhole(fileName));
    // CRLF becomes LF before the split, so the lines carry no trailing CR.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return LoadForm(parent, text.split(QLatin1Char('\n')), problems);
}

const QList<const QMetaObject*>& DesignerList() { return Designer(); }

namespace {
// The unit's start-up: packages loaded after this library register into DesignerList.
const bool WKControlsStarted = (InitWKControls(), true);
}  // namespace

void InitWKControls() {
    // The guard lets the start-up initializer and any later explicit call share a single
    // installation of the hook.
    static bool started = false;
    if (started) return;
    started = true;
    // Each batch a package registers is appended in turn, keeping registration order.
    SetRegisterComponentsProc([](const QString&, const QList<const QMetaObject*>& classes) {
        Designer().append(classes);
    });
}
