/*
 * Converts monitoring forms to and from component text and form files. ReadMonitoringForm parses
 * the whole text and resolves its classes, and it checks that the root class descends from
 * TBaseMDIForm before it builds anything. Reader errors are logged and collected into the caller's
 * problems list, which TellFormProblems then shows. SaveFormFile writes the text as UTF-8 behind a
 * byte-order mark, and ReadFormFileText decodes a form file back to text.
 */
#include "FormFiles.h"

#include "ClassRegistry.h"
#include "ComponentStreaming.h"
#include "WKConsts.h"
#include "SafeRead.h"
#include "SafeSave.h"
#include "UIServices.h"
#include "WKFormText.h"
#include "fm_BaseMDIForm.h"

#include <QFile>

QString MonitoringFormText(TBaseMDIForm* form) { return WriteComponentToText(form); }

TBaseMDIForm* ReadMonitoringForm(const QString& text, QStringList* problems) {
    const TStreamObject tree = ParseComponentText(text);
    ResolveHeadingClasses(tree);
    const TClassInfo* root = FindClass(tree.ClassName);
    // The class checks come before ReadComponentTree, so a refused text creates no object.
    if (!root) throw EClassNotFound(QStringLiteral("Класс %1 не найден").arg(tree.ClassName));
    if (!root->InheritsFrom(&TBaseMDIForm::staticMetaObject))
        throw EReadError(QStringLiteral("%1 не является формой наблюдения").arg(tree.ClassName));
    TReaderOptions options;
    const auto log = LogReaderErrors([](const QString& line) { DebugLog(line); });
    // Each message goes to problems when a list is given, and what the logging handler returns is
    // passed back to the reader unchanged.
    options.OnError = [&](const QString& message) {
        if (problems) problems->append(message);
        return log(message);
    };
    TComponentBase* made = ReadComponentTree(tree, nullptr, options);
    auto* form = dynamic_cast<TBaseMDIForm*>(made);
    if (!form) {
        // A non-form object the reader did make is deleted through Self() before the error is
        // raised.
        if (made) delete made->Self();
        throw EReadError(QStringLiteral("%1 не является формой наблюдения").arg(tree.ClassName));
    }
    form->SetName(QString());
    return form;
}

void SaveFormFile(TBaseMDIForm* form, const QString& fileName) {
    // These three bytes are the UTF-8 byte-order mark.
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + MonitoringFormText(form).toUtf8();
    SaveFileSafely(fileName, bytes);
}

void TellFormProblems(const QString& fileName, const QStringList& problems) {
    if (problems.isEmpty()) return;
    QStringList lines;
    for (const QString& problem : problems) lines << FormErrorText(problem);
    MessageDlg(QStringLiteral("Форма из файла %1 прочитана не полностью:\n%2").arg(fileName, lines.join('\n')), mtWarning,
               mbOK);
}

QString ReadFormFileText(const QString& fileName) {
    return DecodeComponentFile(ReadFileWhole(fileName));
}
