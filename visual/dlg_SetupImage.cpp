/*
 * Shows an image picked from disk as a fixed-size preview and keeps both the decoded picture and
 * its raw file bytes. The open button runs the file dialog, LoadPicture reads and decodes the
 * file, and SetPicture stores both forms and refreshes the preview.
 */
#include "dlg_SetupImage.h"

#include "DebugOutput.h"
#include "SafeRead.h"
#include "UIServices.h"
#include "fr_Align.h"

#include <QBuffer>
#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

TdlgSetupImage::TdlgSetupImage(QWidget* parent) : TSetupDialog(QStringLiteral("Настройка изображения"), parent) {
    frAlign = new TfrAlign(this);
    Image = new QLabel(this);
    Image->setFixedSize(160, 120);
    Image->setAlignment(Qt::AlignCenter);
    Image->setFrameShape(QFrame::Box);
    btnOpen = DialogButton(QStringLiteral("Изображение..."), this);
    auto* preview = new QVBoxLayout;
    preview->addWidget(Image);
    preview->addWidget(btnOpen);
    preview->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addWidget(frAlign);
    row->addLayout(preview);
    Body()->addLayout(row);
    connect(btnOpen, &QPushButton::clicked, this, &TdlgSetupImage::btnOpenClick);
}

// The picture and its bytes are stored as given; only the preview is scaled to the label's
// 160×120, keeping the aspect ratio. A null picture clears the preview.
void TdlgSetupImage::SetPicture(const QImage& picture, const QByteArray& data) {
    FPicture = picture;
    FPictureData = data;
    Image->setPixmap(picture.isNull() ? QPixmap()
                                      : QPixmap::fromImage(picture.scaled(Image->size(), Qt::KeepAspectRatio,
                                                                          Qt::SmoothTransformation)));
}

bool TdlgSetupImage::LoadPicture(const QString& fileName) {
    QByteArray data;
    try {
        // On a read error the message only goes to the debug output and data stays empty, so the
        // reader below yields a null image and the user sees the error box instead.
        data = ReadFileWhole(fileName);
    } catch (const EFileReadError& e) {
        DebugOutput(QStringLiteral("TdlgSetupImage.LoadPicture: ") + e.Message());
    }
    QBuffer buffer(&data);
    // The format is detected from the bytes in the buffer, not from the file name.
    QImageReader reader(&buffer);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        MessageDlg(QStringLiteral("Не удалось загрузить изображение ") + fileName, mtError, mbOK);
        return false;
    }
    SetPicture(picture, data);
    return true;
}

void TdlgSetupImage::btnOpenClick() {
    if (od.Execute()) LoadPicture(od.FileName());
}
