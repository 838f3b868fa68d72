// The desktop file dialogs as a user meets them: Russian whatever the
// process's locale, and starting in the user's folder for that kind of file.
#include "QtUIServices.h"
#include "TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>

namespace {
// What the dialog showed for one file of its list, read while it is open.
struct TShown {
    QString Folder;
    QString Type, Date, Size;
    QStringList Labels;
};

// The list fills from a thread; a generous bound only stops a broken dialog.
constexpr qint64 kDialogBound = 60000;

// Runs show (a file dialog of the service) and reads the dialog once it
// lists the file named name; the dialog then takes that file when take is
// set, else it is cancelled. A dialog still open after the bound is cancelled
// and the test fails by it.
TShown ReadOpenDialog(const std::function<void()>& show, const QString& name, bool take = false) {
    TShown shown;
    QTimer poll;
    poll.setInterval(20);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            // Another window over the dialog (a warning it raised), or a dialog
            // that never became the modal window, would wait for ever: after
            // the bound whatever dialog is open is closed, and the test fails by it.
            if (waited.elapsed() <= kDialogBound) return;
            if (modal) {
                ADD_FAILURE() << "a window other than the file dialog: " << modal->windowTitle().toStdString();
                modal->close();
            }
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* open = qobject_cast<QFileDialog*>(w); open && open->isVisible()) {
                    ADD_FAILURE() << "the file dialog never became the modal window";
                    open->reject();
                }
            return;
        }
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        QAbstractItemModel* model = view ? view->model() : nullptr;
        QModelIndex row;
        for (int r = 0; model && r < model->rowCount(view->rootIndex()); ++r)
            if (model->index(r, 0, view->rootIndex()).data().toString() == name) row = model->index(r, 0, view->rootIndex());
        const bool late = waited.elapsed() >= kDialogBound;
        if (!row.isValid() && !late) return;
        if (!row.isValid()) take = false;  // nothing to take: the dialog is cancelled
        shown.Folder = dialog->directory().absolutePath();
        if (row.isValid()) {
            shown.Size = model->index(row.row(), 1, row.parent()).data().toString();
            shown.Type = model->index(row.row(), 2, row.parent()).data().toString();
            shown.Date = model->index(row.row(), 3, row.parent()).data().toString();
        }
        if (const QString out = qEnvironmentVariable("WK_TEST_ARTIFACTS"); !out.isEmpty() && row.isValid()) {
            QDir().mkpath(out);
            dialog->grab().save(out + QStringLiteral("/FileDialog-%1.png").arg(QFileInfo(name).suffix()));
        }
        shown.Labels.clear();
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (!l->text().isEmpty()) shown.Labels << l->text();
        if (take) {
            // Typed into the name field as a user does (selectFile leaves the
            // field alone once it has the focus).
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(name);
            static_cast<QDialog*>(dialog)->accept();  // as the Open button does
            if (!dialog->isVisible()) return;
            if (!late) return;  // not taken yet: again at the next tick
            ADD_FAILURE() << "the file dialog did not take " << name.toStdString();
        }
        dialog->reject();
    });
    poll.start();
    show();
    return shown;
}

TEST(QtFileDialogs, RussianInTheUsersFolder) {
    TTempXdgHome home;
    InstallQtTranslations();
    // The user's documents folder, as the desktop names it.
    const QString documents = home.Path() + QStringLiteral("/Документы");
    ASSERT_TRUE(QDir().mkpath(documents));
    ASSERT_TRUE(QDir().mkpath(home.ConfigHome()));
    {
        QFile dirs(home.ConfigHome() + QStringLiteral("/user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(documents).toUtf8());
    }
    QFile form(documents + QStringLiteral("/Буровая.sf2"));
    ASSERT_TRUE(form.open(QIODevice::WriteOnly));
    form.write(QByteArray(3000, 'x'));
    form.close();
    const QDateTime modified = QFileInfo(form).lastModified();

    const QLocale before;
    TQtUIServices ui;
    TFileDialogOptions o;
    o.Filter = QStringLiteral("Формы Welvista|*.sf2");
    const TShown first = ReadOpenDialog([&] { EXPECT_FALSE(ui.OpenFileDialog(o)); }, QStringLiteral("Буровая.sf2"));
    EXPECT_EQ(first.Folder, documents) << "not the user's documents but the current folder";
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    EXPECT_EQ(first.Date, russian.toString(modified, QLocale::ShortFormat));
    EXPECT_EQ(first.Size, "2,93 КБ");  // 3000 / 1024
    EXPECT_FALSE(first.Type.isEmpty());
    for (const QString& text : first.Labels + QStringList{first.Type, first.Date, first.Size}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}")))) << "English in the dialog";
    }
    EXPECT_EQ(QLocale(), before) << "the process's locale is its own again";

    // A folder given by the command wins; a folder chosen for a kind of file
    // is where the next dialog for it starts.
    const QString other = home.Path() + QStringLiteral("/Наборы");
    ASSERT_TRUE(QDir().mkpath(other));
    QFile set(other + QStringLiteral("/Смена.sd2"));
    ASSERT_TRUE(set.open(QIODevice::WriteOnly));
    set.close();
    TFileDialogOptions given;
    given.Filter = QStringLiteral("Файлы наборов форм  (*.sd2)|*.sd2");
    given.InitialDir = other;
    bool taken = false;
    EXPECT_EQ(ReadOpenDialog([&] { taken = ui.OpenFileDialog(given); }, QStringLiteral("Смена.sd2"), true).Folder, other);
    ASSERT_TRUE(taken);
    EXPECT_EQ(given.FileName, other + QStringLiteral("/Смена.sd2"));
    TFileDialogOptions again;
    again.Filter = given.Filter;
    EXPECT_EQ(ReadOpenDialog([&] { ui.OpenFileDialog(again); }, QStringLiteral("Смена.sd2")).Folder, other);
    // Another kind of file still starts in the documents.
    EXPECT_EQ(ReadOpenDialog([&] { ui.OpenFileDialog(o); }, QStringLiteral("Буровая.sf2")).Folder, documents);
}

}  // namespace
