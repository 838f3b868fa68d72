// The form designer program: its commands on the edit surface, opening and
// saving form files, and the program started on its own.
#include "ComServer.h"
#include "DesignFormFile.h"
#include "DesignerAppFixture.h"
#include "DsgnSurfacePanel.h"
#include "Mapex_TLB.h"
#include "QtUIServices.h"
#include "ScrollBox.h"
#include "XSessionSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <csignal>

namespace {

using FormDesigner = TDesignerAppTest;

// Two labels sit at the left edge, one above the other, and the four cases run in order on that
// one form, so each selection builds on the one before it. The expectations are that Delete is
// enabled whenever a control is selected and Setup only when exactly one is.
TEST_F(FormDesigner, CommandsFollowTheSelection) {
    Insert(QStringLiteral("Надпись"), {16, 16}, {96, 40});
    Insert(QStringLiteral("Надпись"), {16, 64}, {96, 88});
    ASSERT_EQ(SurfaceControls().size(), 2);
    // Select holds the user's action. Delete and Setup are the enabled states the two actions must
    // show after it.
    struct TCase { const char* What; std::function<void()> Select; bool Delete, Setup; };
    const TCase cases[] = {
        {"only the surface", [&] { Key(Qt::Key_Escape); }, false, false},
        {"one label", [&] { Click({40, 24}); }, true, true},
        {"two labels", [&] { Click({40, 72}, Qt::ShiftModifier); }, true, false},
        {"the surface again", [&] { Click({200, 200}); }, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // The "two labels" case relies on the top label still being selected from the previous
        // case when Shift+click adds the lower one, so the cases cannot be reordered.
        c.Select();
        EXPECT_EQ(Main->actDelete->isEnabled(), c.Delete);
        EXPECT_EQ(Main->actSetup->isEnabled(), c.Setup);
    }
    // Deleting with only the surface selected removes nothing.
    Main->actDelete->trigger();
    // The action is triggered directly, so this count checks the outcome alone: both labels are
    // still on the surface.
    EXPECT_EQ(SurfaceControls().size(), 2);
}

// Each case starts a new form with the binding index the fixture passes to the type dialog (0
// time, 1 depth). It checks that FIsDateTime follows that index, inserts the control, and compares
// the control's IsDateTime property with the binding.
TEST_F(FormDesigner, InsertedDataControlsTakeTheBindingOfTheNewForm) {
    // IsDateTime is a QVariant so that the label case can expect no property at all.
    // QObject::property on a name the object lacks returns an invalid QVariant, which equals a
    // default-constructed one.
    struct TCase { int Binding; const char* Control; QVariant IsDateTime; };
    const TCase cases[] = {
        {0, "Значение параметра", true},
        {1, "Значение параметра", false},
        {1, "Таблица параметров", false},
        {0, "Таблица параметров", true},
        {1, "Надпись", QVariant()},  // a plain label has no binding
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.Binding).arg(QString::fromUtf8(c.Control)).toStdString());
        // NewForm answers the modified-form question with "Нет", so the control from the previous
        // case is dropped. The emptiness check confirms this before the next insert.
        NewForm(c.Binding);
        EXPECT_TRUE(SurfaceControls().isEmpty());
        EXPECT_EQ(Main->FIsDateTime, c.Binding == 0);
        Insert(QString::fromUtf8(c.Control), {24, 24}, {160, 96});
        ASSERT_EQ(SurfaceControls().size(), 1);
        ASSERT_EQ(Selected().size(), 1);
        EXPECT_EQ(Selected()[0]->property("IsDateTime"), c.IsDateTime);
        // The class is used once: the next press selects.
        EXPECT_EQ(Main->ControlClass, nullptr);
        // With ControlClass cleared, a drag over empty surface space must not place a second
        // control of the same class.
        Drag({200, 120}, {260, 160});
        EXPECT_EQ(SurfaceControls().size(), 1);
    }
    // A cancelled new form changes nothing.
    Main->actNew->trigger();
    // The last case used binding 1. FIsDateTime is still false after this, so the cancelled New
    // left both the surface and the binding as they were.
    EXPECT_EQ(SurfaceControls().size(), 1);
    EXPECT_FALSE(Main->FIsDateTime);
}

// The label's own dialog is the second one shown, after the component choice that Insert answers.
// A double click on bare surface at (200,200) adds no dialog. The label is then clicked and
// deleted.
TEST_F(FormDesigner, SetupByDoubleClickAndDeleteBySelection) {
    Insert(QStringLiteral("Надпись"), {16, 16}, {96, 40});
    SurfaceMouse(Panel(), Surface(), QEvent::MouseButtonDblClick, {40, 24});
    // The first entry is the component choice that Insert answered; the second must be the label's
    // own dialog.
    EXPECT_EQ(UI->ShownDialogs.size(), 2);  // the component choice, then the label's own dialog
    EXPECT_TRUE(UI->ShownDialogs.last().startsWith(QStringLiteral("TdlgSetupLabel"))) << UI->ShownDialogs.join(';').toStdString();
    // Without a control that has a dialog, a double click opens nothing.
    Click({200, 200});
    // Only the surface is selected here, so this double click must not add a dialog to the two
    // already recorded.
    SurfaceMouse(Panel(), Surface(), QEvent::MouseButtonDblClick, {200, 200});
    EXPECT_EQ(UI->ShownDialogs.size(), 2);
    Click({40, 24});
    Main->actDelete->trigger();
    EXPECT_TRUE(SurfaceControls().isEmpty());
    // After the delete the selection falls back to the surface itself rather than becoming empty.
    EXPECT_EQ(Selected(), QList<TControl*>({Surface()}));
}

// Two rows go straight into the Controls table. The first class has no ClassModules row, and the
// second is mapped to the module Lost.so. Each insert must report one message naming the class or
// the module, leave ControlClass null, place nothing, and keep the surface selected.
TEST_F(FormDesigner, ARowWhoseClassCannotBeLoadedInsertsNothing) {
    Service->dbService().Exec(QStringLiteral(
        "INSERT INTO Controls (ClassName, DisplayName, AlwaysLoad) VALUES ('TNoModuleCtrl', 'Без модуля', 0), "
        "('TLostCtrl', 'Пропавший модуль', 0)"));
    // This row maps only TLostCtrl, so TNoModuleCtrl stays without any module row.
    Service->dbService().Exec(QStringLiteral("INSERT INTO ClassModules (ClassName, ModuleName) VALUES ('TLostCtrl', 'Lost.so')"));
    struct TCase { const char* Row; const char* Message; };
    const TCase cases[] = {
        {"Без модуля", "TNoModuleCtrl"},
        {"Пропавший модуль", "Lost.so"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Row);
        // Messages is cleared per case so that exactly one message can be expected from each
        // insert.
        UI->Messages.clear();
        Insert(QString::fromUtf8(c.Row), {24, 24}, {120, 80});
        ASSERT_EQ(UI->Messages.size(), 1);
        EXPECT_TRUE(UI->Messages[0].contains(QLatin1String(c.Message))) << UI->Messages[0].toStdString();
        EXPECT_EQ(Main->ControlClass, nullptr);
        EXPECT_TRUE(SurfaceControls().isEmpty());
        EXPECT_EQ(Selected(), QList<TControl*>({Surface()}));
    }
}

// Four open failures follow: an sf2 whose only "pnlMain" is text inside a caption, a property with
// no value, an unknown class, and a path with no file. Each must leave the label, the surface
// colour and the active editor as they were.
TEST_F(FormDesigner, AFileThatCannotBeOpenedLeavesTheForm) {
    Insert(QStringLiteral("Надпись"), {16, 16}, {96, 40});
    // The colour is not part of SurfaceText, so it is checked on its own after each failed open.
    Surface()->SetColor(TColor(0xFFFF));
    const std::string before = SurfaceText();
    struct TCase { const char* What; QString File; QString Message; };
    const TCase cases[] = {
        {"a monitoring form without pnlMain",
         WriteFile("chart.sf2", "object fmChart: TBaseMDIForm\r\n  Caption = 'pnlMain'\r\n"
                                "  object Label1: TWKLabel\r\n  end\r\nend\r\n"),
         QString::fromUtf8(SOnlyComplexForms)},
        {"malformed text", WriteFile("broken.wkf", "object pnlMain: TScrollBox\r\n  Left = \r\n"), "строка"},
        {"a class no package gives",
         WriteFile("unknown.wkf", "object pnlMain: TScrollBox\r\n  object X1: TNoSuchControl\r\n  end\r\nend\r\n"),
         "TNoSuchControl"},
        {"a missing file", Files.filePath("none.wkf"), "none.wkf"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        UI->Messages.clear();
        // The changes are given up ("Нет"), but a file that cannot be opened
        // still leaves them.
        Open(c.File);
        // Two messages are expected: first the modified-form question that Open answers "Нет",
        // then the error for the file.
        ASSERT_EQ(UI->Messages.size(), 2);
        EXPECT_TRUE(UI->Messages[0].startsWith(QStringLiteral("Сохранить изменения"))) << UI->Messages[0].toStdString();
        // The expected part is matched without regard to case, so the error text may capitalise
        // the word it names.
        EXPECT_TRUE(UI->Messages[1].contains(c.Message, Qt::CaseInsensitive)) << UI->Messages[1].toStdString();
        EXPECT_EQ(SurfaceText(), before);
        EXPECT_EQ(Surface()->Color(), TColor(0xFFFF));
        // The editor stays active, so the user can go on editing after the error.
        EXPECT_TRUE(Main->edMain->Active());
    }
    // The designer goes on: the label is still selected and moved by keys.
    Click({40, 24});
    Key(Qt::Key_Right, Qt::ControlModifier);
    // The label was placed with Left 16, and one Ctrl+Right moves it by a single pixel: 16 + 1 =
    // 17.
    EXPECT_EQ(Selected()[0]->Left(), 17);
}

// The text holds one value that cannot be parsed and one unknown property, and the trailing
// counters number the file's lines. Reading goes on past each bad setting, so the good settings on
// either side must arrive.
TEST_F(FormDesigner, BadPropertyValueIsReported) {
    const QByteArray text =
        "object pnlMain: TScrollBox\r\n"         // 1
        "  Left = 0\r\n"
        "  Top = 0\r\n"
        "  Width = 400\r\n"
        "  Height = 300\r\n"                     // 5
        "  object Dial1: TWKSmoothGauge\r\n"
        "    Left = 8\r\n"
        "    Top = 8\r\n"
        "    Width = 160\r\n"
        "    Height = 160\r\n"                   // 10
        "    MinimumValue = 20\r\n"
        "    MaximumValue = abc\r\n"
        "    Tag = 7\r\n"
        "  end\r\n"
        "  object Label1: TWKLabel\r\n"          // 15
        "    Left = 200\r\n"
        "    Top = 8\r\n"
        "    NoSuchSetting = 5\r\n"
        "    Tag = 9\r\n"
        "  end\r\n"                              // 20
        "end\r\n";
    const QString file = WriteFile("dial.wkf", text);
    Open(file);
    // All problems go into a single message that names the file and each bad setting with its line
    // in the file.
    ASSERT_EQ(UI->Messages.size(), 1);
    const QString message = UI->Messages[0];
    for (const QString& part : {file, QStringLiteral("строка 12"), QStringLiteral("MaximumValue"),
                                QStringLiteral("строка 18"), QStringLiteral("NoSuchSetting")})
        EXPECT_TRUE(message.contains(part)) << part.toStdString() << "\n" << message.toStdString();
    // Only the bad settings are skipped: the ones after them are read.
    TComponentBase* dial = Surface()->FindComponent("Dial1");
    ASSERT_NE(dial, nullptr);
    // MinimumValue, read before the bad MaximumValue, and Tag, read after it, both arrive on the
    // dial.
    EXPECT_EQ(dial->Self()->property("MinimumValue").toDouble(), 20.0);
    EXPECT_EQ(dial->Tag(), 7);
    TComponentBase* label = Surface()->FindComponent("Label1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Tag(), 9);

    // Saving over the file asks first; refused, the file stays as it was.
    UI->Messages.clear();
    // Saving over the file the form came from asks first. Here no answer is queued, so the
    // question is refused and the file's bytes must still equal the original text.
    Save(file);
    ASSERT_EQ(UI->Messages.size(), 1);
    EXPECT_TRUE(UI->Messages[0].contains(file)) << UI->Messages[0].toStdString();
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), text);
    kept.close();
    // Another file is written without a question; the same one once accepted.
    const QString other = Files.filePath("other.wkf");
    // A path the form did not come from is written without a question, so the message count stays
    // at one.
    Save(other);
    EXPECT_EQ(UI->Messages.size(), 1);
    EXPECT_TRUE(QFile::exists(other));
    // Once mrYes is queued, the second save over the same file asks again and writes it. The
    // result differs from the text that was read but keeps MinimumValue = 20.
    UI->MessageResults.push_back(mrYes);
    Save(file);
    EXPECT_EQ(UI->Messages.size(), 2);
    // The same QFile was closed above, so it can be reopened to read what the accepted save wrote.
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray saved = kept.readAll();
    EXPECT_NE(saved, text);
    EXPECT_TRUE(saved.contains("MinimumValue = 20")) << saved.constData();
}

TEST_F(FormDesigner, MonitoringFormFileGivesItsScrollBox) {
    // The outer form's caption holds "object" before the scroll box does:
    // only the object named pnlMain is taken.
    const QString file = WriteFile("complex.sf2",
        "\xEF\xBB\xBFobject fmWKComplexForm1: TBaseMDIForm\r\n"
        "  Caption = 'object pnlMain: TWKLabel'\r\n"
        "  object pnlMain: TScrollBox\r\n"
        "    Left = 0\r\n"
        "    Top = 0\r\n"
        "    Width = 400\r\n"
        "    Height = 300\r\n"
        "    Align = alClient\r\n"
        "    object lblDepth: TWKLabel\r\n"
        "      Left = 16\r\n"
        "      Top = 24\r\n"
        "      Width = 80\r\n"
        "      Height = 17\r\n"
        "      AutoSize = False\r\n"
        "      Caption = 'Depth'\r\n"
        "    end\r\n"
        "  end\r\n"
        "end\r\n");
    // A label is inserted first so that the form is modified and Open must ask about the unnamed
    // form.
    Insert(QStringLiteral("Надпись"), {16, 16}, {96, 40});
    Open(file);
    EXPECT_EQ(UI->Messages, QStringList{QStringLiteral("Сохранить изменения в форме без имени?")});
    // The byte-order mark and the outer TBaseMDIForm are dropped. Only pnlMain's child appears,
    // with its own bounds.
    EXPECT_EQ(SurfaceText(), "lblDepth: TWKLabel [16 24 80 17]");
    EXPECT_EQ(Surface()->FindComponent("lblDepth")->Self()->property("Caption").toString(), "Depth");
    EXPECT_EQ(Surface()->Name(), "pnlMain");
    EXPECT_TRUE(Main->edMain->Active());
    EXPECT_EQ(Selected(), QList<TControl*>({Surface()}));
    // The single dialog recorded is the open dialog, and its filter offers both extensions.
    ASSERT_EQ(UI->FileDialogs.size(), 1u);
    EXPECT_EQ(UI->FileDialogs[0].DefaultExt, "wkf");
    EXPECT_EQ(UI->FileDialogs[0].Filter, "Формы Boremont и Welvista (*.wkf, *.sf2)|*.wkf;*.sf2");
}

// A form saved under the monitoring forms' extension is the scroll box
// itself: the designer opens what it saved.
TEST_F(FormDesigner, SavedSf2OpensAgain) {
    Insert(QStringLiteral("Надпись"), {16, 16}, {96, 40});
    Insert(QStringLiteral("Надпись"), {120, 64}, {200, 88});
    const std::string saved = SurfaceText();
    const QString file = Files.filePath("designed.sf2");
    Save(file);
    // Saving to a new .sf2 path raises no question or error.
    ASSERT_TRUE(UI->Messages.isEmpty()) << UI->Messages.join(';').toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file's object is the scroll box pnlMain itself, which is why the designer can open it
    // again.
    EXPECT_TRUE(f.readAll().contains("object pnlMain:"));

    // New with binding 0 clears the surface, so the later comparison proves the controls came from
    // the file.
    NewForm(0);
    ASSERT_TRUE(SurfaceControls().isEmpty());
    Open(file);
    EXPECT_TRUE(UI->Messages.isEmpty()) << UI->Messages.join(';').toStdString();
    // The reopened form has the same names, classes and bounds, in the same order, as before the
    // save.
    EXPECT_EQ(SurfaceText(), saved);
    EXPECT_EQ(Surface()->Name(), "pnlMain");
    EXPECT_TRUE(Main->edMain->Active());
}

TEST_F(FormDesigner, StripAlongTheTopAndTheEditWindowBelowIt) {
    ASSERT_TRUE(TfmDesignMain::SeparateEditWindow());  // the offscreen platform places windows
    const QRect screen = Main->screen()->availableGeometry();
    const QRect strip = Main->frameGeometry();
    EXPECT_EQ(strip.topLeft(), screen.topLeft());
    EXPECT_EQ(strip.width(), screen.width());
    EXPECT_LE(Main->height(), 100);
    // The strip's height is exactly the menu bar's and the toolbar's size hints added together,
    // with nothing in between.
    EXPECT_EQ(Main->height(), Main->menuBar()->sizeHint().height() + Main->tbMain->sizeHint().height());
    const QRect edit = Main->fmDesigned->frameGeometry();
    // The edit window's frame starts on the first row after the strip's frame, at its top plus its
    // height.
    EXPECT_EQ(edit.top(), strip.top() + strip.height());
    EXPECT_EQ(edit.left(), screen.left());
    EXPECT_EQ(edit.width(), screen.width());
    // A resize of the strip is taken back.
    Main->resize(Main->width(), 300);
    EXPECT_LE(Main->height(), 100);
    EXPECT_EQ(Main->windowTitle(), "Редактор форм");
    EXPECT_EQ(Main->fmDesigned->windowTitle(), "Область редактирования");
}

// The question about a modified form, as the desktop shows it, carries the
// designer's title, not the program file's name.
TEST_F(FormDesigner, QuestionsCarryTheDesignersTitle) {
    // A label is inserted first so that the form is modified and Ctrl+O must raise the question.
    Insert(QStringLiteral("Надпись"), {16, 16}, {96, 40});
    ASSERT_TRUE(Main->FormModified());
    // SetUIServices returns the services it replaces, so the scripted ones are kept and put back
    // afterwards. The Qt services show a real QMessageBox.
    const std::shared_ptr<IUIServices> scripted = SetUIServices(std::make_shared<TQtUIServices>());
    QString title, text;
    // Answered once it shows; a box that never comes ends the wait after its bound.
    QTimer answer;
    // The timer polls every 10 ms; after 3000 polls without a box, about 30 seconds, it stops
    // trying.
    int turns = 0;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // The box is modal, so the timer fires inside its event loop while Key waits. The timer
        // reads the title and text and then cancels the box.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (++turns > 3000) answer.stop();
            return;
        }
        answer.stop();
        title = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Cancel)->click();
    });
    answer.start(10);
    Key(Qt::Key_O, Qt::ControlModifier);
    answer.stop();
    // The scripted services are restored before the expectations run.
    SetUIServices(scripted);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Сохранить изменения в форме"))) << text.toStdString();
    EXPECT_EQ(title, QStringLiteral("Редактор форм"));
}

TEST_F(FormDesigner, ASaveThatCannotWriteLosesNothing) {
    Insert(QStringLiteral("Надпись"), {16, 16}, {96, 40});
    const std::string before = SurfaceText();
    // The folder in this path does not exist, so the save must fail with one message and leave the
    // form untouched.
    Save(Files.filePath("no/such/folder/form.wkf"));
    ASSERT_EQ(UI->Messages.size(), 1);
    EXPECT_EQ(SurfaceText(), before);
    const QString good = Files.filePath("form.wkf");
    Save(good);
    // The good save adds no message to the one left by the failure.
    EXPECT_EQ(UI->Messages.size(), 1);
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The form is written with the scroll box as its root object and CRLF line ends.
    EXPECT_TRUE(f.readAll().startsWith("object pnlMain: TScrollBox\r\n"));
    const auto& dialogs = UI->FileDialogs;
    // Two save dialogs are recorded, one per Save, and the second offers only the .wkf filter.
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].DefaultExt, "wkf");
    EXPECT_EQ(dialogs[1].Filter, "Формы Boremont (*.wkf)|*.wkf");
}

TEST(DesignerProgram, StartsOffscreenAndStaysUpUntilClosed) {
    // A fresh home, nothing run before: the designer registers the catalogue
    // server of its own folder for this user on its first start.
    TTempXdgHome home;
    // The empty lookup before the start shows that the fresh home holds no registration yet.
    ASSERT_TRUE(ComClassModule(CLASS_SensMap).isEmpty());
    QByteArray seen;
    bool running = false;
    // The callback reads stderr until a "WKDsgn: " line arrives, records whether the process is
    // still running, and then sends SIGTERM.
    const TProgramRun run = RunProgram(QStringLiteral("WKDsgn"), {}, {}, [&](qint64 pid, QProcess& p) {
        p.setReadChannel(QProcess::StandardError);
        while (!seen.contains("WKDsgn: ") && p.waitForReadyRead(120000)) seen += p.readAll();
        // The state is read before the kill, so it tells whether the program was up after its
        // first line.
        running = p.state() == QProcess::Running;
        ::kill(pid_t(pid), SIGTERM);
    });
    EXPECT_TRUE(seen.contains("WKDsgn: ready")) << seen.toStdString();
    EXPECT_TRUE(running);
    EXPECT_TRUE(run.Succeeded()) << run.Err.toStdString();
    // After the first start the catalogue server class is mapped to Mapex.so in the program's
    // folder.
    EXPECT_EQ(ComClassModule(CLASS_SensMap), BinDir() + QStringLiteral("/Mapex.so"));
}

// "WKDsgn FILE" opens FILE at the start; a file that cannot be read is told.
TEST(DesignerProgram, OpensTheFileItIsGiven) {
    TTempXdgHome home;
    const QString good = home.Path() + QStringLiteral("/form.wkf");
    {
        // The file is written inside its own scope so that it is closed before the program reads
        // it.
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("object pnlMain: TScrollBox\r\nend\r\n");
    }
    const QString missing = home.Path() + QStringLiteral("/none.wkf");
    // Said is the text stderr must contain. For the missing file the path itself is checked
    // separately.
    const struct {
        QString File;
        QString Said;
    } cases[] = {
        {good, QStringLiteral("WKDsgn: opened ") + good},
        {missing, QStringLiteral("WKDsgn: not opened: ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        QByteArray seen;
        const TProgramRun run = RunProgram(QStringLiteral("WKDsgn"), {c.File}, {}, [&](qint64 pid, QProcess& p) {
            p.setReadChannel(QProcess::StandardError);
            // The loop stops at either outcome, so both cases end with the kill.
            while (!seen.contains("WKDsgn: opened") && !seen.contains("WKDsgn: not opened") &&
                   p.waitForReadyRead(120000))
                seen += p.readAll();
            ::kill(pid_t(pid), SIGTERM);
        });
        // The lines read in the callback and the stderr that the run keeps are searched together.
        const QString said = QString::fromUtf8(seen + run.Err);
        EXPECT_TRUE(said.contains(c.Said)) << said.toStdString();
        if (c.File == missing) EXPECT_TRUE(said.contains(missing)) << said.toStdString();
        // A process killed by an unhandled signal gives QProcess::CrashExit, so NormalExit here
        // means the program ends on SIGTERM on its own terms.
        EXPECT_TRUE(run.Finished && run.NormalExit) << said.toStdString();
    }
}

// The strip's frame ends where the edit window's frame begins.
void ExpectEditWindowBelowStrip(const QRect& strip, const QRect& edit, const QRect& screen) {
    EXPECT_EQ(strip.top(), screen.top());
    // QRect::bottom() is top + height - 1. For example, a strip at 0 that is 60 high has bottom
    // 59, so the edit window must start at 60.
    EXPECT_EQ(edit.top(), strip.bottom() + 1) << "the edit window covers the strip or leaves a gap";
    EXPECT_EQ(edit.left(), screen.left());
    EXPECT_EQ(edit.width(), screen.width());
    EXPECT_LE(edit.bottom(), screen.bottom());
}

TEST(DesignerProgram, EditWindowStartsBelowTheStrip) {
    // Offscreen, in this process: by the frames the platform reports once
    // both windows are exposed, before any Open.
    {
        // The scope destroys this window before the X part starts the program.
        TfmDesignMain main;
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.fmDesigned));
        ExpectEditWindowBelowStrip(main.frameGeometry(), main.fmDesigned->frameGeometry(),
                                   main.screen()->availableGeometry());
    }

    // The program on an X server under a window manager, which frames the
    // windows only after the program placed them.
    const QRect screen(0, 0, 1280, 800);
    TXSession x(screen.size());
    // Without an X session the test is skipped, once the offscreen part above has already passed.
    if (!x.SkipReason.isEmpty()) GTEST_SKIP() << x.SkipReason.toStdString() << "; checked offscreen only";

    TTempXdgHome home;
    TChildProcess designer(BinDir() + QStringLiteral("/WKDsgn"), {}, x.Display);
    ASSERT_TRUE(designer.Started);
    QByteArray seen;
    designer.Process().setReadChannel(QProcess::StandardError);
    while (!seen.contains("WKDsgn: ") && designer.Process().waitForReadyRead(120000)) seen += designer.Process().readAll();
    ASSERT_TRUE(seen.contains("WKDsgn: ready")) << seen.toStdString();
    QRect strip, edit;
    // The window manager may frame and move the windows after the program placed them, so the
    // frames are polled until they settle. If they never settle, placed stays false, and the last
    // frames read are still checked below.
    const bool placed = WaitInEventLoop([&] {
        strip = x.FrameOf(QStringLiteral("Редактор форм"));
        edit = x.FrameOf(QStringLiteral("Область редактирования"));
        return !strip.isEmpty() && !edit.isEmpty() && edit.top() == strip.bottom() + 1 && strip.width() == screen.width();
    });
    SCOPED_TRACE(QStringLiteral("strip %1,%2 %3x%4, edit window %5,%6 %7x%8")
                     .arg(strip.x()).arg(strip.y()).arg(strip.width()).arg(strip.height())
                     .arg(edit.x()).arg(edit.y()).arg(edit.width()).arg(edit.height()).toStdString());
    ASSERT_FALSE(strip.isEmpty()) << "the window manager framed no strip";
    ASSERT_FALSE(edit.isEmpty()) << "the window manager framed no edit window";
    EXPECT_TRUE(placed) << "the framed windows never settled with the edit window right below a full-width strip";
    EXPECT_EQ(strip.width(), screen.width());
    ExpectEditWindowBelowStrip(strip, edit, screen);
    // The titles are the windows' own: nothing appended to them.
    EXPECT_FALSE(x.FrameOf(QStringLiteral("Редактор форм"), true).isEmpty());
    EXPECT_FALSE(x.FrameOf(QStringLiteral("Область редактирования"), true).isEmpty());
}

}  // namespace

namespace {
// Uses the same fixture as FormDesigner under its own test suite name.
class DesignSurface : public TDesignerAppTest {};

// The edit window as the user sees it: the scroll box fills it, so the grid's
// dots (every 8 pixels, black, by default) must show on the scroll box.
TEST_F(DesignSurface, GridDotsVisibleInTheDesigner) {
    // A known surface colour lets the gaps between the dots be compared exactly.
    Surface()->SetColor(TColor(0xF0F0F0));
    QWidget* window = Surface()->window();
    // Pending events are processed so that the colour change is painted before the grab.
    QApplication::processEvents();
    const QImage shot = window->grab().toImage();
    if (const QString dir = qEnvironmentVariable("WK_TEST_ARTIFACTS"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        shot.save(dir + "/designer-grid.png");
    }
    const QColor black(0, 0, 0), background(0xF0, 0xF0, 0xF0);
    const QPoint origin = Surface()->mapTo(window, QPoint(0, 0));
    int dots = 0, gaps = 0, points = 0;
    // Samples every 8 pixels from 8, within 200 by 400. Each point must be black, and the pixel 4
    // across and 4 down, midway between dots, must be the background. A full area gives 24 rows by
    // 49 columns, 1176 points.
    for (int y = 8; y < std::min(Surface()->height(), 200); y += 8)
        for (int x = 8; x < std::min(Surface()->width(), 400); x += 8) {
            ++points;
            if (shot.pixelColor(origin + QPoint(x, y)) == black) ++dots;
            if (shot.pixelColor(origin + QPoint(x + 4, y + 4)) == background) ++gaps;
        }
    // More than 100 points are required so that a tiny surface cannot pass with only a few
    // samples.
    ASSERT_GT(points, 100);
    EXPECT_EQ(dots, points) << "grid points without a dot";
    EXPECT_EQ(gaps, points) << "the background between the dots is not the surface's";
}
}  // namespace
