#pragma once
// The desktop implementation of the UI services: Qt dialogs and Qt Multimedia.
#include "UIServices.h"

#include <QHash>
#include <QString>
#include <memory>

#pragma GCC visibility push(default)

class TQtUIServices : public IUIServices {
public:
    TQtUIServices();
    int MessageDlg(const QString& text, TMsgDlgType type, int buttons) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    ISoundPlayer& Sound() override { return *FPlayer; }
    bool ColorDialog(TColor& color) override;
    bool FontDialog(QFont& font, TColor& color) override;
    bool OpenFileDialog(TFileDialogOptions& options) override;
    bool SaveFileDialog(TFileDialogOptions& options) override;
    IClipboard& Clipboard() override { return *FClipboard; }
    int ShowModal(QObject* dialog) override;

    // The folder a file dialog without an initial one starts in: the one last
    // chosen for that kind of file (its filter), else the user's documents.
    QString StartFolder(const TFileDialogOptions& options) const;

private:
    // Runs a prepared file dialog; the chosen file's folder is remembered.
    bool RunFileDialog(class QFileDialog& dialog, const TFileDialogOptions& options);

    std::unique_ptr<ISoundPlayer> FPlayer;
    std::unique_ptr<IClipboard> FClipboard;
    QHash<QString, QString> FFolders;  // filter -> folder last chosen
};

// The desktop clipboard (QClipboard); private formats travel as
// "application/x-wk-<name>".
std::unique_ptr<IClipboard> CreateQtClipboard();

// Loads Qt's own Russian translations (the file dialogs, the standard
// buttons) into the application, once.
void InstallQtTranslations();
// Installs Qt's translations and TQtUIServices as the program's UI services.
void InstallQtUIServices();

#pragma GCC visibility pop
