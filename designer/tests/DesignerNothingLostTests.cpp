// Nothing the engineer builds is lost: a modified form is not given up by
// closing, New or Open without a question, and every control a file holds
// can be seen and reached.
#include "DesignerAppFixture.h"
#include "ModalDialogs.h"
#include "EditControls.h"
#include "dlg_SetupLabel.h"

#include <QFile>
#include <QPushButton>
#include <QWindow>

namespace {

using FormDesigner = TDesignerAppTest;

QByteArray FileText(const QString& fileName) {
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(FormDesigner, ClosingAModifiedFormAsksFirst) {
    const QString question = QStringLiteral("Сохранить изменения в форме без имени?");
    // The user closes the strip as the window system asks it to close.
    auto closeByUser = [this] { Main->windowHandle()->close(); };

    // A form that was not changed closes without a word.
    closeByUser();
    EXPECT_TRUE(UI->Messages.isEmpty()) << UI->Messages.join(';').toStdString();
    EXPECT_FALSE(Main->isVisible());

    struct TCase {
        const char* What;
        int Answer;
        const char* SaveAs;  // the save dialog's answer; null: cancelled
        bool Closed;
    };
    const TCase cases[] = {
        {"Отмена keeps the form", mrCancel, nullptr, false},
        {"Нет gives it up", mrNo, nullptr, true},
        {"Да saves it, then closes", mrYes, "closing.wkf", true},
        {"Да with the save cancelled keeps it", mrYes, nullptr, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Main = std::make_unique<TfmDesignMain>();
        Main->show();
        ASSERT_TRUE(ProcessEventsUntil([this] { return Main->fmDesigned->isVisible(); }, 100))
            << "the edit window did not show with the strip";
        UI->Messages.clear();
        UI->FileDialogs.clear();
        Insert(QStringLiteral("Надпись"), {16, 16}, {96, 40});
        const std::string built = SurfaceText();
        UI->MessageResults.push_back(c.Answer);
        const QString file = c.SaveAs ? Files.filePath(QString::fromUtf8(c.SaveAs)) : QString();
        if (c.SaveAs) UI->SaveFileAnswers.push_back(file);
        closeByUser();
        EXPECT_EQ(UI->Messages, QStringList{question});
        EXPECT_EQ(Main->isVisible(), !c.Closed);
        EXPECT_EQ(Main->fmDesigned->isVisible(), !c.Closed);
        EXPECT_EQ(SurfaceText(), built);
        EXPECT_EQ(Main->FormModified(), !c.SaveAs);
        EXPECT_EQ(UI->FileDialogs.size(), c.Answer == mrYes ? 1u : 0u);
        if (c.SaveAs) EXPECT_TRUE(FileText(file).contains("object WKLabel1: TWKLabel"));
    }

    // The form kept by the last case: New and Open ask as well.
    ASSERT_TRUE(Main->isVisible());
    const std::string built = SurfaceText();
    UI->Messages.clear();
    UI->MessageResults.push_back(mrCancel);
    Main->actNew->trigger();
    EXPECT_EQ(UI->Messages, QStringList{question});
    EXPECT_FALSE(UI->ShownDialogs.join(';').contains("TdlgSelectFormType"));
    EXPECT_EQ(SurfaceText(), built);
    const QString other = WriteFile("other.wkf", "object pnlMain: TScrollBox\r\nend\r\n");
    UI->OpenFileAnswers.push_back(other);
    UI->MessageResults.push_back(mrCancel);
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(UI->Messages.size(), 2);
    EXPECT_EQ(UI->OpenFileAnswers.size(), 1u) << "the file dialog opened after Отмена";
    EXPECT_EQ(SurfaceText(), built);

    // Да saves through the save dialog, then the other file opens; the
    // question then names the file the form came from.
    const QString saved = Files.filePath(QStringLiteral("before-open.wkf"));
    UI->SaveFileAnswers.push_back(saved);
    UI->MessageResults.push_back(mrYes);
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(FileText(saved).contains("object WKLabel1: TWKLabel"));
    EXPECT_TRUE(SurfaceControls().isEmpty());
    EXPECT_FALSE(Main->FormModified());
    Insert(QStringLiteral("Надпись"), {16, 16}, {96, 40});
    UI->Messages.clear();
    UI->MessageResults.push_back(mrNo);
    closeByUser();
    EXPECT_EQ(UI->Messages, QStringList{QStringLiteral("Сохранить изменения в форме %1?").arg(other)});
    EXPECT_FALSE(Main->isVisible());
    EXPECT_EQ(FileText(other), "object pnlMain: TScrollBox\r\nend\r\n");
}

// What a form is changed by: moves by keys and a property dialog closed with
// OK; a dialog closed with Отмена changes nothing.
TEST_F(FormDesigner, OnlyRealChangesMakeTheFormModified) {
    Insert(QStringLiteral("Надпись"), {16, 16}, {96, 40});
    const QString file = Files.filePath(QStringLiteral("form.wkf"));
    Save(file);
    ASSERT_FALSE(Main->FormModified());
    Click({24, 20});
    SurfaceMouse(Panel(), Surface(), QEvent::MouseButtonDblClick, {24, 20});  // the label's dialog, cancelled
    EXPECT_FALSE(Main->FormModified());
    auto okWith = [this](const QString& caption) {
        UI->ScriptDialogOnce(QStringLiteral("TdlgSetupLabel"), [caption](QObject* d) {
            auto* dlg = static_cast<TdlgSetupLabel*>(d);
            if (!caption.isNull()) dlg->leText->SetText(caption);
            dlg->OKBtn->click();
            return DialogResult(*dlg);
        });
        Main->actSetup->trigger();
    };
    okWith(QString());
    EXPECT_FALSE(Main->FormModified()) << "OK without a change";
    okWith(QStringLiteral("Давление"));
    EXPECT_TRUE(Main->FormModified());
    Save(file);
    Key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_TRUE(Main->FormModified());
}

}  // namespace

namespace {

// Collects Qt's warnings while it lives.
class TWarnings {
public:
    TWarnings() { FPrevious = qInstallMessageHandler(&TWarnings::Handler); }
    ~TWarnings() { qInstallMessageHandler(FPrevious); }
    static inline QStringList Seen;

private:
    static void Handler(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg) Seen << text;
    }
    QtMessageHandler FPrevious;
};

TEST_F(FormDesigner, ControlsOutsideAnyScreenAreReported) {
    const QByteArray text =
        "object pnlMain: TScrollBox\r\n"       // 1
        "  object Gauge1: TWKGauge\r\n"
        "    Left = 2147483647\r\n"
        "    Top = 16\r\n"
        "    Width = 120\r\n"                  // 5
        "    Height = 40\r\n"
        "  end\r\n"
        "  object Gauge2: TWKGauge\r\n"
        "    Left = 16\r\n"
        "    Top = 80\r\n"                     // 10
        "    Width = 2000000000\r\n"
        "    Height = 40\r\n"
        "  end\r\n"
        "  object Label1: TWKLabel\r\n"
        "    Left = -20\r\n"                   // 15
        "    Top = -40000\r\n"
        "    Caption = 'Давление'\r\n"
        "  end\r\n"
        "  object Panel1: TWKPanel\r\n"
        "    Left = 160\r\n"                   // 20
        "    Top = 160\r\n"
        "    Width = 120\r\n"
        "    Height = 99999999999\r\n"
        "  end\r\n"
        "end\r\n";
    const QString file = WriteFile("far.wkf", text);
    TWarnings warnings;
    Open(file);
    ASSERT_EQ(UI->Messages.size(), 1);
    const QString message = UI->Messages[0];
    for (const QString& part : {file, QStringLiteral("строка 3: Gauge1.Left = 2147483647"),
                                QStringLiteral("строка 11: Gauge2.Width = 2000000000"),
                                QStringLiteral("строка 23: Panel1.Height = 99999999999"),
                                QStringLiteral("строка 16: Label1.Top = -40000")})
        EXPECT_TRUE(message.contains(part)) << part.toStdString() << "\n" << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("Label1.Left"))) << "a position within range is the file's own";
    EXPECT_EQ(message.count(QStringLiteral("строка")), 4) << message.toStdString();

    // Within reach: each control ends inside the range a window can address.
    auto bounds = [this](const char* name) {
        return qobject_cast<TControl*>(Surface()->FindComponent(QLatin1String(name))->Self())->BoundsRect();
    };
    EXPECT_EQ(bounds("Gauge1"), QRect(32767 - 120, 16, 120, 40));
    EXPECT_EQ(bounds("Gauge2"), QRect(16, 80, 32767 - 16, 40));
    EXPECT_EQ(bounds("Label1").topLeft(), QPoint(-20, 0));
    EXPECT_EQ(bounds("Panel1"), QRect(160, 160, 120, 32767 - 160));

    // The far gauge is reached: Tab from its neighbour brings it into view,
    // a click on it selects it.
    Click({100, 100});
    ASSERT_EQ(Selected().size(), 1);
    EXPECT_EQ(Selected()[0]->Name(), "Gauge2");
    Key(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(Selected().size(), 1);
    EXPECT_EQ(Selected()[0]->Name(), "Gauge1");
    Key(Qt::Key_Escape);
    auto* gauge1 = qobject_cast<TControl*>(Surface()->FindComponent(QStringLiteral("Gauge1"))->Self());
    const QPoint centre = gauge1->mapTo(Surface(), gauge1->rect().center());
    ASSERT_TRUE(Surface()->rect().contains(centre)) << "the gauge is out of view";
    Click(centre);
    EXPECT_EQ(Selected(), QList<TControl*>({gauge1}));

    // Everything paints.
    EXPECT_FALSE(Shot(QStringLiteral("designer-far-controls.png")).isNull());
    EXPECT_TRUE(TWarnings::Seen.filter(QStringLiteral("Painter")).isEmpty()) << TWarnings::Seen.join('\n').toStdString();
}

}  // namespace
