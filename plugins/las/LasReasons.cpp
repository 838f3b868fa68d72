/*
 * Turns the English messages the LAS table raises into Russian, and words a file's data damage in
 * Russian. Each message text is compared, whole, with a list of templates built once; in each
 * template %1 and %2 become capture groups, and the first template that fits builds the Russian
 * text from the captured arguments. A message that no template fits is returned unchanged.
 */
#include "LasReasons.h"

#include "Logsheaf10Lines.h"

#include <QRegularExpression>
#include <functional>
#include <optional>

namespace LasPlugin {

namespace {

// One known message: its template and the function that builds the Russian text from what the
// template captured.
struct TReason {
    // The table's text, %1 and %2 standing for its arguments.
    QString English;
    // The Russian text from the arguments, in the order they appear.
    std::function<QString(const QStringList&)> Russian;
};

QString Section(TLASSections sect) { return QString::fromLatin1(SectionNames[sect]); }

// The pattern is anchored, so only a message that fits the whole template counts;
// DotMatchesEverythingOption lets an argument span line breaks.
std::optional<QStringList> Match(const QString& english, const QString& message) {
    QString pattern = QRegularExpression::escape(english);
    // escape() turns "%1" into "\%1" inside the escaped template, so the replacement must look for
    // the escaped form to find each placeholder.
    for (const char* arg : {"%1", "%2"}) pattern.replace(QRegularExpression::escape(QLatin1String(arg)), QStringLiteral("(.*)"));
    const QRegularExpressionMatch m =
        QRegularExpression(QRegularExpression::anchoredPattern(pattern), QRegularExpression::DotMatchesEverythingOption).match(message);
    if (!m.hasMatch()) return std::nullopt;
    // capturedTexts() starts with the whole match, which is removed so that args[0] is %1 and
    // args[1] is %2.
    QStringList args = m.capturedTexts();
    args.removeFirst();
    return args;
}

const std::vector<TReason>& Reasons() {
    const auto fixed = [](const char* text) { return [text](const QStringList&) { return QString::fromUtf8(text); }; };
    // Order matters: the first template that fits wins. For SCannotOpenFile, called as arg(file,
    // system error), a[1] is the system error, so the path is left out of the Russian text.
    static const std::vector<TReason> reasons = {
        {Section(lsData) + SSectionNotFound, fixed("нет раздела данных ~A: файл обрезан или это не LAS")},
        {Section(lsCurves) + SSectionNotFound, fixed("нет раздела кривых ~C")},
        {Section(lsCurves) + SSectionEmpty, fixed("раздел кривых ~C пуст")},
        {SNoFieldsDefined, fixed("в разделе кривых ~C нет ни одной кривой")},
        {SNoNumbers, fixed("в разделе данных ~A нет ни одного числа: файл не похож на LAS")},
        {SLas30NotSupported + QStringLiteral(": %1"), fixed("это LAS версии 3.0, а читаются версии 1.2 и 2.0")},
        {SUnwrapError + QStringLiteral("%1[") + STooManyCurves + QLatin1Char(']'),
         [](const QStringList& a) {
             // The table counts lines from 0, an editor from 1.
             return QStringLiteral("в перенесённых строках данных (WRAP YES) значений больше, чем кривых (строка %1)")
                 .arg(a[0].toInt() + 1);
         }},
        {SFileNotExists, fixed("файла нет")},
        {SNotAFile, fixed("это не обычный файл")},
        {SFileChanging, fixed("файл меняется, пока его читают: его ещё пишет другая программа")},
        {SCannotOpenFile, [](const QStringList& a) { return QStringLiteral("файл не открывается: ") + a[1]; }},
        {SCannotReadFile, [](const QStringList& a) { return QStringLiteral("файл не читается: ") + a[1]; }},
        {SDataTooLarge, [](const QStringList& a) { return QStringLiteral("раздел данных слишком велик для %1 кривых").arg(a[0]); }},
        {STooManyFields, [](const QStringList& a) { return QStringLiteral("слишком много кривых: больше %1").arg(a[0]); }},
        {SInvalidMnemonic + QStringLiteral("%1"),
         [](const QStringList& a) { return QStringLiteral("строка заголовка без мнемоники: ") + a[0]; }},
    };
    return reasons;
}

}  // namespace

QString ReasonText(const QString& message) {
    for (const TReason& r : Reasons())
        if (const std::optional<QStringList> args = Match(r.English, message)) return r.Russian(*args);
    // For example, a system error text from EntryProblem fits no template and is shown as it
    // stands.
    return message;
}

QString DamageReason(const TLASDataDamage& damage) {
    static const TLASDamageWords words{
        QStringLiteral("строка "), QStringLiteral("строки "), QStringLiteral(" и ещё %1"),
        {
            QStringLiteral("десятичная запятая (прочитана как точка)"),
            QStringLiteral("байт NUL или другой управляющий (строка пропущена)"),
            QStringLiteral("последняя строка обрезана (пропущена)"),
            QStringLiteral("текст вместо числа (значение оставлено пустым)"),
            QStringLiteral("текст без чисел (строка пропущена)"),
            QStringLiteral("значений не столько, сколько кривых (строка пропущена)"),
        }};
    return QStringLiteral("прочитан с повреждениями: ") + ::DamageText(damage, words).join(QStringLiteral("; "));
}

}  // namespace LasPlugin
