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
        ProcessEventsUntil([this] { return Main->fmDesigned->isVisible(); }, 100);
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
