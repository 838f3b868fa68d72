#include "DesktopLoadProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace {
// The window is brought up to date, and the events handled, this often.
constexpr qint64 UpdateMs = 50;
}  // namespace

TDesktopLoadProgress::TDesktopLoadProgress(QWidget* owner, const QString& fileName, int count) {
    if (count < FormsWithProgress) return;
    FDialog = std::make_unique<QProgressDialog>(QStringLiteral("Чтение набора форм %1...").arg(fileName),
                                                QStringLiteral("Остановить"), 0, count, owner);
    FDialog->setObjectName(QStringLiteral("dlgDesktopLoadProgress"));
    FDialog->setWindowTitle(QStringLiteral("Чтение набора форм"));
    // Nothing else takes input while the forms come in.
    FDialog->setWindowModality(Qt::ApplicationModal);
    FDialog->setMinimumDuration(0);
    FDialog->setAutoReset(false);
    FDialog->setAutoClose(false);
    FDialog->show();
}

TDesktopLoadProgress::~TDesktopLoadProgress() = default;

bool TDesktopLoadProgress::Stopped(int done) {
    if (!FDialog || FStopped) return FStopped;
    if (FShown.isValid() && FShown.elapsed() < UpdateMs && done < FDialog->maximum()) return false;
    FShown.start();
    FDialog->setValue(done);
    // The window is modal: of the program's input only its button gets through.
    QCoreApplication::processEvents();
    FStopped = FDialog->wasCanceled();
    return FStopped;
}
