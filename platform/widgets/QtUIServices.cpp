/*
 * Provides the program's UI services on Qt: message boxes, text input, colour and font choosers,
 * open and save file dialogs, modal dialogs and a clipboard. The file dialogs are Qt's own widget
 * made Russian three ways: the dialog's locale, a proxy model that rewrites the size, type and
 * date columns, and the default locale swapped in only while the dialog runs. The folder of each
 * accepted file is remembered per filter string and opens the next dialog with that filter.
 * Clipboard formats without a slash travel under a private MIME prefix that is stripped again when
 * listed.
 */
#include "QtUIServices.h"

#include "DebugOutput.h"
#include "Messages.h"
#include "ModalDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QStandardPaths>
#include <QTranslator>
#include <algorithm>

namespace {
// A format with a slash counts as a MIME type and passes unchanged; "Grid" becomes
// "application/x-wk-Grid".
QString PrivateMime(const QString& format) {
    return format.contains(QLatin1Char('/')) ? format : QStringLiteral("application/x-wk-") + format;
}

// Reverses PrivateMime for listing: "application/x-wk-Grid" gives "Grid", while "text/plain" stays
// as it is.
QString FormatOfMime(const QString& mime) {
    static const QString prefix = QStringLiteral("application/x-wk-");
    return mime.startsWith(prefix) ? mime.mid(prefix.size()) : mime;
}

// "Формы (*.sf2)|*.sf2" becomes Qt's "Формы (*.sf2)" with the patterns the old
// filter gave ("*.sf2;*.wkf" as "*.sf2 *.wkf").
QStringList QtFilters(const QString& filter) {
    QStringList list;
    for (const auto& [description, patterns] : SplitFileFilter(filter)) {
        QString text = description;
        const QString qtPatterns = QString(patterns).replace(QLatin1Char(';'), QLatin1Char(' '));
        // A description without parentheses gets the patterns appended. One with parentheses is
        // cut at its first "(" and given the built patterns, so the text shown matches the
        // patterns used: "Формы (*.sf2)|*.sf2;*.wkf" gives "Формы (*.sf2 *.wkf)".
        if (!text.contains(QLatin1Char('('))) text += QStringLiteral(" (") + qtPatterns + QLatin1Char(')');
        else text = text.left(text.indexOf(QLatin1Char('('))).trimmed() + QStringLiteral(" (") + qtPatterns + QLatin1Char(')');
        list << text;
    }
    return list;
}

const QLocale& Russian() {
    // Built once on first use and shared by every caller.
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    return russian;
}

// Sizes as Russian file managers write them ("2,93 КБ"); Qt's units are English.
QString RussianSize(qint64 bytes) {
    static const char* const units[] = {"КБ", "МБ", "ГБ", "ТБ"};
    // Below 1024 the count is in whole bytes: 500 gives "500 байт".
    if (bytes < 1024) return QStringLiteral("%1 байт").arg(bytes);
    double size = double(bytes) / 1024;
    int unit = 0;
    // Divides by 1024 while the size is still at least 1024, stopping at ТБ. For example, 3000
    // bytes is 2.9297 КБ and prints as "2,93 КБ" with the Russian decimal comma.
    for (; size >= 1024 && unit < 3; ++unit) size /= 1024;
    return Russian().toString(size, 'f', 2) + QLatin1Char(' ') + QString::fromUtf8(units[unit]);
}

// The file list in Russian whatever the process's locale: Qt writes dates and
// sizes in the system locale and has no Russian for "Folder".
class TRussianFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        // Only the display text of a valid index over a QFileSystemModel is rewritten; other roles
        // and other models go through unchanged.
        if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        // QFileSystemModel's columns are name, size, type and date modified. Folders get no size
        // and the type "Папка"; files keep Qt's own type text.
        switch (index.column()) {
            case 1:
                return files->isDir(source) ? QString() : RussianSize(files->size(source));
            case 2:
                if (files->isDir(source)) return QStringLiteral("Папка");
                break;
            case 3:
                return Russian().toString(files->lastModified(source), QLocale::ShortFormat);
            default:
                break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// The default locale for as long as it lives (the file types' names follow it).
class TDefaultLocale {
public:
    explicit TDefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~TDefaultLocale() { QLocale::setDefault(FOld); }
    TDefaultLocale(const TDefaultLocale&) = delete;
    TDefaultLocale& operator=(const TDefaultLocale&) = delete;

private:
    // Default-constructed before the constructor body runs, so it holds the default locale from
    // before the swap. Copying is deleted so that it is restored only once.
    QLocale FOld;
};

void Prepare(QFileDialog& dialog, const TFileDialogOptions& options, const QString& startFolder) {
    // Qt's own dialog, which speaks Russian with its translations, not the
    // desktop's, which speaks the session's language.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLocale(Russian());
    // Parented to the dialog, so it is deleted with it.
    dialog.setProxyModel(new TRussianFileList(&dialog));
    // An empty title leaves Qt's own ("Открыть", "Сохранить как").
    if (!options.Title.isEmpty()) dialog.setWindowTitle(options.Title);
    const QStringList filters = QtFilters(options.Filter);
    dialog.setNameFilters(filters);
    // FilterIndex counts from 1, as the old filter did; 0 or an index past the end leaves Qt's
    // first filter selected.
    if (options.FilterIndex >= 1 && options.FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[options.FilterIndex - 1]);
    // An explicit InitialDir wins over the remembered or default start folder.
    dialog.setDirectory(options.InitialDir.isEmpty() ? startFolder : options.InitialDir);
    if (!options.FileName.isEmpty()) dialog.selectFile(options.FileName);
    QString ext = options.DefaultExt;
    // ".sf2" and "sf2" both give the suffix "sf2".
    if (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
    dialog.setDefaultSuffix(ext);
}

class TQtClipboard : public IClipboard {
public:
    QString AsText() const override { return QApplication::clipboard()->text(); }
    void SetAsText(const QString& text) override { QApplication::clipboard()->setText(text); }
    QStringList Formats() const override {
        QStringList list;
        if (const QMimeData* data = QApplication::clipboard()->mimeData())
            for (const QString& mime : data->formats()) list << FormatOfMime(mime);
        return list;
    }
    bool HasFormat(const QString& format) const override {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        return data && data->hasFormat(PrivateMime(format));
    }
    QByteArray GetData(const QString& format) const override {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        return data ? data->data(PrivateMime(format)) : QByteArray();
    }
    void SetData(const std::map<QString, QByteArray>& formats) override {
        auto data = std::make_unique<QMimeData>();
        for (const auto& [format, bytes] : formats) data->setData(PrivateMime(format), bytes);
        QApplication::clipboard()->setMimeData(data.release());  // the clipboard owns it
    }
    QImage GetImage() const override { return QApplication::clipboard()->image(); }
    void SetImage(const QImage& image) override { QApplication::clipboard()->setImage(image); }
    void Clear() override { QApplication::clipboard()->clear(); }
};
}  // namespace

std::unique_ptr<IClipboard> CreateQtClipboard() { return std::make_unique<TQtClipboard>(); }

TQtUIServices::TQtUIServices() : FPlayer(CreateQtSoundPlayer()), FClipboard(CreateQtClipboard()) {}

int TQtUIServices::MessageDlg(const QString& text, TMsgDlgType type, int buttons) {
    // What the user was told stays in the debug output.
    DebugOutput(QStringLiteral("Message: ") + text);
    // With no active window the box is top-level.
    QMessageBox box(QApplication::activeWindow());
    box.setText(text);
    // Titled as the program's main window is (the old application title).
    const auto* main = qobject_cast<const QWidget*>(MainWindow());
    box.setWindowTitle(main && !main->windowTitle().isEmpty() ? main->windowTitle()
                                                              : QApplication::applicationDisplayName());
    switch (type) {
    case mtWarning: box.setIcon(QMessageBox::Warning); break;
    case mtError: box.setIcon(QMessageBox::Critical); break;
    case mtInformation: box.setIcon(QMessageBox::Information); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); break;
    // A custom box shows no icon.
    case mtCustom: break;
    }
    // Each row ties an mb button flag to Qt's button and to the mr result returned when that
    // button is clicked.
    struct TMap { int Btn; QMessageBox::StandardButton Qt; int Result; };
    static const TMap map[] = {{mbOK, QMessageBox::Ok, mrOk},         {mbCancel, QMessageBox::Cancel, mrCancel},
                               {mbYes, QMessageBox::Yes, mrYes},      {mbNo, QMessageBox::No, mrNo},
                               {mbAbort, QMessageBox::Abort, mrAbort}, {mbRetry, QMessageBox::Retry, mrRetry},
                               {mbIgnore, QMessageBox::Ignore, mrIgnore}};
    QMessageBox::StandardButtons set;
    for (const TMap& m : map)
        if (buttons & m.Btn) set |= m.Qt;
    // When no known flag is set, a lone OK button is shown so the box can still be answered.
    box.setStandardButtons(set ? set : QMessageBox::StandardButtons(QMessageBox::Ok));
    const int clicked = box.exec();
    for (const TMap& m : map)
        if (clicked == m.Qt) return m.Result;
    // Any exec result not in the table maps to mrCancel.
    return mrCancel;
}

namespace {
// A window manager cuts a title that does not fit beside its buttons
// ("Сохра... форм"): a dialog opens wide enough for its title in a bold
// title font, with room for the icon and three buttons, unless it is made
// narrower on purpose.
void WidenForTitle(QDialog& dialog) {
    const QString title = dialog.windowTitle();
    if (title.isEmpty()) return;
    constexpr int ButtonsRoom = 140;
    QFont font = QApplication::font();
    font.setBold(true);
    const int needed = QFontMetrics(font).horizontalAdvance(title) + ButtonsRoom;
    // Only a dialog never resized gets its size hint first. A width below the need is raised, but
    // never beyond maximumWidth, so a set maximum still holds.
    if (!dialog.testAttribute(Qt::WA_Resized)) dialog.adjustSize();
    if (dialog.width() < needed) dialog.resize(std::min(needed, dialog.maximumWidth()), dialog.height());
}
}  // namespace

bool TQtUIServices::InputQuery(const QString& caption, const QString& prompt, QString& value) {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    // The whole value in view as far as the screen allows: a folder shown
    // by its tail alone cannot be checked.
    dialog.adjustSize();
    constexpr int FieldMargins = 60;
    const QScreen* screen = dialog.screen();
    // The cap is 90% of the available width: on a 1920-pixel screen it is 1728. Without a screen
    // there is no cap.
    const int room = screen ? screen->availableGeometry().width() * 9 / 10 : QWIDGETSIZE_MAX;
    const int wanted = QFontMetrics(dialog.font()).horizontalAdvance(value) + FieldMargins;
    // Only ever widens; a dialog already wide enough keeps its width.
    if (dialog.width() < wanted) dialog.resize(std::min(wanted, room), dialog.height());
    WidenForTitle(dialog);
    // On cancel the caller's value is left untouched.
    if (dialog.exec() != QDialog::Accepted) return false;
    value = dialog.textValue();
    return true;
}

bool TQtUIServices::ColorDialog(TColor& color) {
    // Cancelling yields an invalid colour, which counts as no choice.
    const QColor chosen = QColorDialog::getColor(ColorToQColor(color), QApplication::activeWindow());
    if (!chosen.isValid()) return false;
    // Only red, green and blue are kept; any alpha chosen is dropped.
    color = RGBToColor(chosen.red(), chosen.green(), chosen.blue());
    return true;
}

bool TQtUIServices::FontDialog(QFont& font, TColor& color) {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, QApplication::activeWindow());
    if (!ok) return false;
    font = chosen;
    (void)color;  // Qt's font dialog offers no colour; the stored one stays
    return true;
}

QString TQtUIServices::StartFolder(const TFileDialogOptions& options) const {
    // A remembered folder that no longer exists falls through to Documents, then to the home
    // folder.
    if (const QString last = FFolders.value(options.Filter); !last.isEmpty() && QDir(last).exists()) return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

bool TQtUIServices::RunFileDialog(QFileDialog& dialog, const TFileDialogOptions& options) {
    bool accepted = false;
    {
        const TDefaultLocale russian(Russian());
        accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    }
    // Keyed by the filter string, so dialogs with the same filter share their last folder.
    if (accepted) FFolders.insert(options.Filter, QFileInfo(dialog.selectedFiles().constFirst()).absolutePath());
    return accepted;
}

bool TQtUIServices::OpenFileDialog(TFileDialogOptions& options) {
    QFileDialog dialog(QApplication::activeWindow());
    Prepare(dialog, options, StartFolder(options));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Without MustExist a name that does not exist yet can be returned.
    dialog.setFileMode(options.MustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!RunFileDialog(dialog, options)) return false;
    options.FileName = dialog.selectedFiles().constFirst();
    // Rebuilt from the same filter, so the texts match those Prepare set. A filter that is not
    // found gives -1 + 1 = 0.
    options.FilterIndex = QtFilters(options.Filter).indexOf(dialog.selectedNameFilter()) + 1;
    return true;
}

bool TQtUIServices::SaveFileDialog(TFileDialogOptions& options) {
    QFileDialog dialog(QApplication::activeWindow());
    Prepare(dialog, options, StartFolder(options));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt asks before overwriting unless told not to, so the option is set to the opposite of
    // OverwritePrompt.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.OverwritePrompt);
    if (!RunFileDialog(dialog, options)) return false;
    options.FileName = ApplyDefaultExt(dialog.selectedFiles().constFirst(), options.DefaultExt);
    options.FilterIndex = QtFilters(options.Filter).indexOf(dialog.selectedNameFilter()) + 1;
    return true;
}


int TQtUIServices::ShowModal(QObject* dialog) {
    auto* d = qobject_cast<QDialog*>(dialog);
    // A non-QDialog is not shown at all and counts as cancelled.
    if (!d) return mrCancel;
    WidenForTitle(*d);
    d->exec();
    // The result comes from DialogResult, not from exec's return value.
    return DialogResult(*d);
}

void InstallQtTranslations() {
    static const QString name = QStringLiteral("WKQtTranslations");
    // The translator's object name, as a direct child of the application, marks that it is
    // installed. A second call does nothing, and so does a call made before the application
    // exists.
    if (!qApp || qApp->findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* translator = new QTranslator(qApp);
    translator->setObjectName(name);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // On failure the translator is logged, deleted and not installed; nothing marks the attempt,
    // so a later call tries again.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        DebugOutput(QStringLiteral("InstallQtTranslations: qtbase_ru.qm not found in %1").arg(folder));
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
}

void InstallQtUIServices() {
    // Translations are loaded before the services are registered.
    InstallQtTranslations();
    SetUIServices(std::make_shared<TQtUIServices>());
}
