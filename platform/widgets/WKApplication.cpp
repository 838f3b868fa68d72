/*
 * Wraps the delivery of each event so that an exception thrown by a handler is caught there and
 * does not leave notify. The failure is logged with the receiver's class and name and shown as an
 * error message, and notify reports the event as unhandled.
 */
#include "WKApplication.h"

#include "DebugOutput.h"
#include "Exceptions.h"
#include "UIServices.h"

#include <QScopedValueRollback>

TWKApplication::TWKApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TWKApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        Tell(receiver, ExceptionMessage(e));
    } catch (...) {
        Tell(receiver, QStringLiteral("неизвестная ошибка"));
    }
    return false;
}

void TWKApplication::Tell(QObject* receiver, const QString& message) {
    const QString where = receiver ? QString::fromLatin1(receiver->metaObject()->className()) +
                                         (receiver->objectName().isEmpty() ? QString() : QLatin1Char(' ') + receiver->objectName())
                                   : QStringLiteral("-");
    OutputDebugString(QStringLiteral("TWKApplication.notify: %1: %2").arg(where, message));
    // A failure raised while the message is still up is only logged, so error dialogs never stack;
    // the rollback clears FTelling even when MessageDlg throws.
    if (FTelling) return;
    QScopedValueRollback telling(FTelling, true);
    try {
        MessageDlg(QStringLiteral("Команда не выполнена: %1").arg(message), mtError, mbOK);
    } catch (const std::exception& e) {
        OutputDebugString(QStringLiteral("TWKApplication.notify: the message was not shown: ") + ExceptionMessage(e));
    }
}
