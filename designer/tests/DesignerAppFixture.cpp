/*
 * Sets up the whole designer for each application test. It makes a fresh home with a local
 * database built from the scripts, a service, the parameter catalogue, scripted UI services and a
 * shown main window whose surface must be active. Helpers act as a user would: keys through the
 * edit window's shortcuts and mouse events on the surface. Answers for the dialogs, messages and
 * file questions are queued before the command that asks them. TearDown undoes the setup in
 * reverse, closing the main window while the services it uses still exist.
 */
#include "DesignerAppFixture.h"

#include "ClassRegistry.h"
#include "ConvSys.h"
#include "DsgnSurfacePanel.h"
#include "ModalDialogs.h"
#include "WKFormText.h"
#include "WKLocalDB.h"
#include "WKPlainControls.h"
#include "dlg_SelectComp.h"
#include "dlg_SelectFormType.h"
#include "EditControls.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QPushButton>

void TDesignerAppTest::SetUp() {
    // The surface tests of this program stand a test label in for TWKLabel;
    // the designer works with the real one.
    RegisterClass({QStringLiteral("TWKLabel"), &TWKLabel::staticMetaObject,
                   [](QObject* owner) -> QObject* { return new TWKLabel(owner); }});
    // Clears mouse buttons held over from an earlier test, so the first press here starts afresh.
    ForgetHeldMouseButtons();
    Home = std::make_unique<TTempXdgHome>();
    // The database lives under the temporary home, so no test writes to the user's own data.
    const QString db = Home->DataHome() + QStringLiteral("/Tessaline/WK.db");
    QDir().mkpath(QFileInfo(db).absolutePath());
    BuildLocalDatabase(db, LocalDatabaseScripts(SourceDir() + QStringLiteral("/config/local")));
    Service = std::make_unique<TdmService>(db);
    // Made current here and cleared in TearDown before the service is destroyed.
    TdmService::SetCurrent(Service.get());
    InitWKControls();
    // The parameter catalogue, as the program starts it (registered for the
    // fresh home from the program folder).
    StartConvSys();
    UI = std::make_shared<TScriptedUIServices>();
    // The previous services are kept and put back in TearDown.
    OldUI = SetUIServices(UI);
    // Restores the default pauses, since a test may zero them.
    ApplicationHintPauses() = THintPauses{};
    Main = std::make_unique<TfmDesignMain>();
    Main->show();
    // Setup fails unless both the edit window and some designer window are up; the tests that
    // follow click into them.
    ASSERT_TRUE(ProcessEventsUntil([this] { return Main->fmDesigned->isVisible() && QApplication::activeWindow(); }, 100))
        << "the edit window did not show, or no window of the designer became active";
    ASSERT_TRUE(Main->edMain->Active());
}

void TDesignerAppTest::TearDown() {
    // The main window goes first, while the UI services, the catalogue and the database service
    // still exist.
    Main.reset();
    SetUIServices(OldUI);
    FinalizeConvSys();
    TdmService::SetCurrent(nullptr);
    Service.reset();
    Home.reset();
}

TCustomFormDesignPanel* TDesignerAppTest::Panel() const { return Main->fmDesigned->FormDesignPanel; }

QList<TControl*> TDesignerAppTest::Selected() const { return Main->edMain->SelectedControls().Controls(); }

// One line per component that is a TControl, in the form "Name: Class [x y w h]", for failure
// messages; other components are skipped.
QStringList TDesignerAppTest::SurfaceControls() const {
    QStringList list;
    for (int i = 0; i < Surface()->ComponentCount(); ++i) {
        auto* c = qobject_cast<TControl*>(Surface()->Components(i)->Self());
        if (!c) continue;
        const QRect b = c->BoundsRect();
        list << QStringLiteral("%1: %2 [%3 %4 %5 %6]")
                    .arg(c->Name(), QString::fromLatin1(c->metaObject()->className()))
                    .arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height());
    }
    return list;
}

// A press and a release at the same point with no move between them, so the surface sees a click
// rather than a drag.
void TDesignerAppTest::Click(QPoint pos, Qt::KeyboardModifiers mods) {
    SurfaceMouse(Panel(), Surface(), QEvent::MouseButtonPress, pos, Qt::LeftButton, mods);
    SurfaceMouse(Panel(), Surface(), QEvent::MouseButtonRelease, pos, Qt::LeftButton, mods);
}

void TDesignerAppTest::Drag(QPoint from, QPoint to) { SurfaceDrag(Panel(), Surface(), from, to); }

void TDesignerAppTest::Key(int key, Qt::KeyboardModifiers mods) {
    // Into the edit window as the window system hands keys to Qt: to its
    // focused widget, through the shortcuts first.
    QTest::keyClick(Panel()->Form()->window()->windowHandle(), Qt::Key(key), mods);
}

// binding is the index of the radio button. When the form is modified, Нет is queued for the save
// question so that the old form is given up.
void TDesignerAppTest::NewForm(int binding) {
    UI->ScriptDialogOnce(QStringLiteral("TdlgSelectFormType"), [binding](QObject* d) {
        auto* dlg = static_cast<TdlgSelectFormType*>(d);
        dlg->rgType->Button(binding)->click();
        dlg->btnOK->click();
        return DialogResult(*dlg);
    });
    if (Main->FormModified()) UI->MessageResults.push_back(mrNo);
    Main->actNew->trigger();
}

void TDesignerAppTest::Insert(const QString& displayName, QPoint from, QPoint to) {
    UI->ScriptDialogOnce(QStringLiteral("TdlgSelectComp"), [displayName](QObject* d) {
        auto* dlg = static_cast<TdlgSelectComp*>(d);
        const QList<QListWidgetItem*> found = dlg->lbComponents->findItems(displayName, Qt::MatchExactly);
        if (found.isEmpty()) return int(mrCancel);
        dlg->lbComponents->setCurrentItem(found.first());
        dlg->btnOK->click();
        return DialogResult(*dlg);
    });
    Key(Qt::Key_I, Qt::ControlModifier);
    Drag(from, to);
}

// The file answer and, for a modified form, the Нет are queued before Ctrl+O asks for them.
void TDesignerAppTest::Open(const QString& fileName) {
    UI->OpenFileAnswers.push_back(fileName);
    if (Main->FormModified()) UI->MessageResults.push_back(mrNo);
    Key(Qt::Key_O, Qt::ControlModifier);
}

void TDesignerAppTest::Save(const QString& fileName) {
    UI->SaveFileAnswers.push_back(fileName);
    Key(Qt::Key_S, Qt::ControlModifier);
}

// Raises an Exception naming the path when the file cannot be opened; QFile closes it when it goes
// out of scope.
QString TDesignerAppTest::WriteFile(const QString& name, const QByteArray& text) const {
    const QString path = Files.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) throw Exception(QStringLiteral("cannot write ") + path);
    f.write(text);
    return path;
}

QImage TDesignerAppTest::Shot(const QString& name) const {
    // Lets pending paints finish before the surface's window is grabbed.
    QApplication::processEvents();
    const QImage shot = Surface()->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (const QString dir = qEnvironmentVariable("WK_TEST_ARTIFACTS"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        shot.save(dir + QLatin1Char('/') + name);
    }
    return shot;
}
