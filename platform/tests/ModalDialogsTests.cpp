// The UI-services seam for the system's own dialogs, file dialogs and the clipboard.
#include "ModalDialogs.h"
#include "QtUIServices.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>
#include <QFontMetrics>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {
class TdlgProbe : public QDialog {
    Q_OBJECT
public:
    // The window title is what the scripted services record for each shown dialog, giving the
    // "TdlgProbe: Проба" entries checked below; the dialog is the line edit's parent and owns it.
    TdlgProbe() {
        setWindowTitle(QStringLiteral("Проба"));
        Edit = new QLineEdit(this);
    }
    // It accepts only when the edit holds text; on empty text it returns without accepting, and
    // the test expects DialogResult to report mrCancel afterwards.
    void OkClick() {
        // A dialog that checks its input stays open on a bad value.
        if (Edit->text().isEmpty()) return;
        accept();
    }
    QLineEdit* Edit;
};

// It installs a fresh scripted UI-services object for one test and puts the earlier one back in
// its destructor, even when an ASSERT leaves the test early. Members initialise in declaration
// order, so UI already exists when Previous is initialised by calling SetUIServices(UI).
struct TSeamScope {
    std::shared_ptr<TScriptedUIServices> UI = std::make_shared<TScriptedUIServices>();
    std::shared_ptr<IUIServices> Previous = SetUIServices(UI);
    ~TSeamScope() { SetUIServices(Previous); }
};

// A dialog with no script is cancelled. A one-time script is used by the next ShowModal ahead of
// the standing script and is then dropped, so the first probe gets mrCancel and the second gets
// mrOk.
TEST(ModalDialogs, ScriptsRunPerClassAndUnscriptedDialogsCancel) {
    TSeamScope seam;
    TdlgProbe unscripted;
    // No script is registered yet, so the scripted services answer mrCancel without running the
    // dialog.
    EXPECT_EQ(ShowModal(unscripted), mrCancel);

    seam.UI->ScriptDialog("TdlgProbe", [](QObject* d) {
        auto* dlg = static_cast<TdlgProbe*>(d);
        dlg->Edit->setText("42");
        dlg->OkClick();
        return DialogResult(*dlg);
    });
    seam.UI->ScriptDialogOnce("TdlgProbe", [](QObject* d) {
        auto* dlg = static_cast<TdlgProbe*>(d);
        // With the edit still empty, OkClick refuses, so this run ends in mrCancel.
        dlg->OkClick();  // empty: refused, the dialog would stay open
        return DialogResult(*dlg);
    });
    TdlgProbe first;
    EXPECT_EQ(ShowModal(first), mrCancel);
    TdlgProbe second;
    EXPECT_EQ(ShowModal(second), mrOk);
    EXPECT_EQ(second.Edit->text(), "42");
    // ShownDialogs records every ShowModal, including the unscripted first one, which makes three
    // entries of "class: title".
    EXPECT_EQ(seam.UI->ShownDialogs,
              (QStringList{"TdlgProbe: Проба", "TdlgProbe: Проба", "TdlgProbe: Проба"}));
}

// With an empty answer queue, SaveFileDialog returns false. Queued answers are taken in order.
// "/tmp/a" has no extension, so DefaultExt makes it "/tmp/a.sf2", while "/tmp/b.wkf" keeps its
// own. FileDialogs logs all three calls, the unanswered one included.
TEST(ModalDialogs, FileDialogAnswersAndOptions) {
    TSeamScope seam;
    TFileDialogOptions save;
    save.Title = "Сохранить";
    save.Filter = "Формы (*.sf2)|*.sf2|Все файлы (*.*)|*.*";
    save.DefaultExt = "sf2";
    EXPECT_FALSE(UIServices().SaveFileDialog(save));
    seam.UI->SaveFileAnswers = {"/tmp/a", "/tmp/b.wkf"};
    EXPECT_TRUE(UIServices().SaveFileDialog(save));
    EXPECT_EQ(save.FileName, "/tmp/a.sf2");
    EXPECT_TRUE(UIServices().SaveFileDialog(save));
    EXPECT_EQ(save.FileName, "/tmp/b.wkf");
    ASSERT_EQ(seam.UI->FileDialogs.size(), 3u);
    EXPECT_EQ(seam.UI->FileDialogs[0].Title, "Сохранить");

    // The filter alternates label and pattern separated by '|', so four pieces make two pairs.
    const auto pairs = SplitFileFilter(save.Filter);
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs[1].first, "Все файлы (*.*)");
    EXPECT_EQ(pairs[1].second, "*.*");
    // A name that already has an extension is left alone, even when the default is given with a
    // leading dot. An empty name stays empty rather than becoming just an extension.
    EXPECT_EQ(ApplyDefaultExt("x.tar", ".sf2"), "x.tar");
    EXPECT_EQ(ApplyDefaultExt("", "sf2"), "");
}

// The programs' own file dialogs speak the interface's language: Qt's
// dialog, its title and its buttons in Russian.
TEST(ModalDialogs, QtFileDialogsSpeakRussian) {
    // The current services are saved before the Qt ones are installed, so they can be put back
    // after the dialogs.
    const std::shared_ptr<IUIServices> previous = SetUIServices(std::make_shared<TScriptedUIServices>());
    InstallQtUIServices();
    struct TSeen { QString Title; QStringList Buttons; };
    auto answer = [](TSeen& seen) {
        // The zero-delay timer is queued before the blocking dialog call and fires inside the
        // dialog's own event loop. It reads the title and the button texts, with the '&' mnemonic
        // markers stripped, and then rejects the dialog. If the modal widget is not a QFileDialog,
        // nothing is recorded and the expectations fail.
        QTimer::singleShot(0, [&seen] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            seen.Title = dialog->windowTitle();
            for (auto* b : dialog->findChildren<QDialogButtonBox*>())
                for (QAbstractButton* button : b->buttons()) seen.Buttons << button->text().remove(QLatin1Char('&'));
            // Rejecting makes OpenFileDialog and SaveFileDialog return false, which the
            // EXPECT_FALSE calls below check.
            dialog->reject();
        });
    };
    TSeen open, save;
    TFileDialogOptions o;
    o.Filter = QStringLiteral("Формы (*.wkf)|*.wkf");
    answer(open);
    EXPECT_FALSE(UIServices().OpenFileDialog(o));
    answer(save);
    EXPECT_FALSE(UIServices().SaveFileDialog(o));
    SetUIServices(previous);
    EXPECT_EQ(open.Title, QStringLiteral("Открыть"));
    EXPECT_EQ(save.Title, QStringLiteral("Сохранить как"));
    EXPECT_TRUE(open.Buttons.contains(QStringLiteral("Открыть"))) << open.Buttons.join('|').toStdString();
    EXPECT_TRUE(open.Buttons.contains(QStringLiteral("Отмена"))) << open.Buttons.join('|').toStdString();
    EXPECT_TRUE(save.Buttons.contains(QStringLiteral("Сохранить"))) << save.Buttons.join('|').toStdString();
}

// Small dialogs open wide enough for their titles: a window manager would
// cut "Выбор диапазона времени" to "Выбор д... ремени".
TEST(ModalDialogs, QtDialogsOpenWideEnoughForTheirTitles) {
    const std::shared_ptr<IUIServices> previous = SetUIServices(std::make_shared<TScriptedUIServices>());
    InstallQtUIServices();
    // The bound is the title's width in the bold application font plus 120 pixels. For example, a
    // title 200 pixels wide needs a dialog at least 320 pixels wide.
    QFont bold = QApplication::font();
    bold.setBold(true);
    for (const char* title : {"Сохранение набора форм", "Удаление набора форм", "Настройка текста", "Выбор диапазона времени"}) {
        SCOPED_TRACE(title);
        QDialog dialog;
        dialog.setWindowTitle(QString::fromUtf8(title));
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(QStringLiteral("Название"), &dialog));
        layout->addWidget(new QPushButton(QStringLiteral("OK"), &dialog));
        int shown = 0;
        // The width is read while the dialog is shown, after ShowModal has sized it, and closing
        // the dialog ends the modal loop.
        QTimer::singleShot(0, [&shown] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                shown = modal->width();
                modal->close();
            }
        });
        ShowModal(dialog);
        EXPECT_GE(shown, QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()) + 120);
    }
    SetUIServices(previous);
}

// A value asked for again is shown whole: the LAS data source's folder, not
// its tail.
TEST(ModalDialogs, QtInputQueryShowsTheWholeValue) {
    const std::shared_ptr<IUIServices> previous = SetUIServices(std::make_shared<TScriptedUIServices>());
    InstallQtUIServices();
    // The long path with spaces, commas and Cyrillic letters is wider than a default-width line
    // edit.
    const QString folder = QStringLiteral("/home/буровой мастер/Документы/Скважина 1207, куст 14/Каротаж/LAS");
    int field = 0, text = 0;
    // The edit's content width and the pixel advance of its text are measured while the dialog is
    // open. Accepting keeps the value unchanged, which the value check below confirms.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* edit = modal ? modal->findChild<QLineEdit*>() : nullptr;
        if (!edit) return;
        field = edit->contentsRect().width();
        text = edit->fontMetrics().horizontalAdvance(edit->text());
        qobject_cast<QDialog*>(modal)->accept();
    });
    QString value = folder;
    EXPECT_TRUE(UIServices().InputQuery(QStringLiteral("LAS"), QStringLiteral("Папка с файлами LAS"), value));
    SetUIServices(previous);
    EXPECT_EQ(value, folder);
    EXPECT_GT(text, 0);
    EXPECT_GE(field, text) << "the field shows " << field << " of " << text << " pixels";
}

// With no queued answer, ColorDialog returns false and leaves the colour untouched. Queued answers
// are consumed. A font answer sets both the font and the colour.
TEST(ModalDialogs, ColourAndFontAnswers) {
    TSeamScope seam;
    TColor c = clRed;
    EXPECT_FALSE(UIServices().ColorDialog(c));
    EXPECT_EQ(c, clRed);
    seam.UI->ColorAnswers.push_back(clBlue);
    EXPECT_TRUE(UIServices().ColorDialog(c));
    EXPECT_EQ(c, clBlue);
    QFont f;
    seam.UI->FontAnswers.push_back({QFont("DejaVu Sans", 14), clGreen});
    EXPECT_TRUE(UIServices().FontDialog(f, c));
    EXPECT_EQ(f.pointSize(), 14);
    EXPECT_EQ(c, clGreen);
}

// The same contract for the memory clipboard and the desktop one.
void CheckClipboard(IClipboard& clip) {
    // The tab and the Cyrillic letters must come back exactly, and the text is offered as
    // text/plain.
    clip.SetAsText("строка\t1");
    EXPECT_EQ(clip.AsText(), "строка\t1");
    EXPECT_TRUE(clip.HasFormat("text/plain"));
    // SetData puts several formats on at once, and AsText then reads the text/plain entry. The
    // explicit length 3 keeps the leading zero byte, where a C string would stop.
    clip.SetData({{"Designer Format", QByteArray("\x00\x01\x02", 3)}, {"text/plain", "t"}});
    EXPECT_TRUE(clip.HasFormat("Designer Format"));
    EXPECT_TRUE(clip.Formats().contains("Designer Format"));
    EXPECT_EQ(clip.GetData("Designer Format"), QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(clip.AsText(), "t");
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::red);
    // Setting an image replaces the earlier formats, so the private format is no longer offered.
    clip.SetImage(img);
    EXPECT_FALSE(clip.HasFormat("Designer Format"));
    EXPECT_EQ(clip.GetImage().size(), QSize(4, 3));
    clip.Clear();
    EXPECT_TRUE(clip.AsText().isEmpty());
}

// The memory clipboard and the desktop clipboard must pass the same checks.
TEST(ModalDialogs, ClipboardsKeepTextPrivateFormatsAndPictures) {
    TMemoryClipboard memory;
    CheckClipboard(memory);
    auto desktop = CreateQtClipboard();
    CheckClipboard(*desktop);
}
}  // namespace

#include "ModalDialogsTests.moc"
