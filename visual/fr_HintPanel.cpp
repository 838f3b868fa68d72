/*
 * Builds the hint panel from images painted here: a caption strip holding the hint class's sign, a
 * caption label and the step, list and close buttons, above a read-only message box. The first
 * panel made hooks the hint list's broadcaster, so that every change reaches each panel as a
 * WKMessage, and OnHintShow then jumps to the newest hint. ShowCurrentMessage fills the text,
 * caption colour and images for FHintIndex. UpdateButtons hides the panel while the list is empty
 * and shows each step button only where a step is possible. An event filter on the caption and on
 * the message viewport makes both act as a link to the hint's action.
 */
#include "fr_HintPanel.h"

#include "ClassRegistry.h"
#include "Forms.h"
#include "ModalDialogs.h"
#include "WKHints.h"
#include "dlg_SetupSplitter.h"
#include "dlg_WKHintsList.h"
#include "fr_Align.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Caption colours by hint class ($00BBGGRR).
constexpr int CaptionColors[] = {0xD17070, 0x0B51B9, 0x00FFFF};
// Height of the caption strip. The background pictures are painted at this height, and the flat
// buttons are 2 pixels smaller so that they fit inside it.
constexpr int StripHeight = 22;

// index must be 0, 1 or 2, the size of CaptionColors; ShowCurrentMessage clamps the hint class to
// that range before using it.
QColor ClassColor(int index) { return ColorToQColor(TColor(CaptionColors[index])); }

// The sign of a hint class: a disc with "i", "!" or "×".
QPixmap SignImage(int index) {
    // These static tables are built once and are indexed by hint class 0..2, like CaptionColors.
    static const QColor discs[] = {QColor(0x2F, 0x6F, 0xD0), QColor(0xE0, 0x90, 0x10), QColor(0xD0, 0x20, 0x20)};
    static const QString marks[] = {QStringLiteral("i"), QStringLiteral("!"), QStringLiteral("×")};
    QPixmap pm(16, 16);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(discs[index]);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Tahoma"), 8, QFont::Bold);
    p.setFont(f);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, marks[index]);
    return pm;
}

// The strip background of a hint class: a dark gradient the caption colour reads on.
QPixmap BackgroundImage(int index) {
    static const QColor tops[] = {QColor(0x30, 0x30, 0x48), QColor(0x40, 0x30, 0x20), QColor(0x60, 0x10, 0x10)};
    // Only 64 pixels wide: the gradient runs top to bottom, so stretching the picture across the
    // strip in a scaled label leaves it looking the same.
    QPixmap pm(64, StripHeight);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, StripHeight);
    // lighter(160) makes the top 60% brighter than the bottom colour, so each class's strip shades
    // downward.
    g.setColorAt(0, tops[index].lighter(160));
    g.setColorAt(1, tops[index]);
    p.fillRect(pm.rect(), g);
    return pm;
}

// A strip whose background picture fills it behind its children.
class TBackgroundStrip : public QWidget {
public:
    // The background label is handed out through the reference so that the panel can set its
    // picture later. lower() keeps it beneath the strip's other children.
    TBackgroundStrip(QWidget* parent, QLabel*& background) : QWidget(parent) {
        background = FBackground = new QLabel(this);
        FBackground->setScaledContents(true);
        FBackground->lower();
    }

protected:
    // The label is not in any layout, so nothing else sizes it; each resize stretches it over the
    // whole strip.
    void resizeEvent(QResizeEvent* e) override {
        FBackground->setGeometry(rect());
        QWidget::resizeEvent(e);
    }

private:
    QLabel* FBackground;
};

// An auto-raised square button of StripHeight - 2 pixels, so that the row of buttons fits inside
// the strip.
QToolButton* FlatButton(QWidget* parent, const QString& text, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFixedSize(StripHeight - 2, StripHeight - 2);
    return b;
}

// The splitter setup dialog with the panel's caption and no beveled box.
class TdlgSetupHintPanel : public TdlgSetupSplitter {
public:
    TdlgSetupHintPanel() : TdlgSetupSplitter(QStringLiteral("Настройка панели подсказок"), nullptr) {
        cbBeveled->hide();
    }
};

}  // namespace

void BroadcastHintsChanged() {
    QObject* main = MainWindow();
    if (main) BroadcastWKMessage(main, WM_HINTSCHANGED);
    // Floating forms are windows of their own, out of the main window's tree.
    for (TForm* form : Forms()) {
        // The main window is skipped here because the first call has already reached it.
        if (!form->isWindow() || form == main) continue;
        BroadcastWKMessage(form, WM_HINTSCHANGED);
    }
}

TfrHintPanel::TfrHintPanel(QObject* owner) : TControl(owner) {
    // The static local is initialised only once per process, so the broadcaster is set by the
    // first panel constructed and never again.
    static const bool hooked = [] {
        Hints().SetBroadcaster(BroadcastHintsChanged);
        return true;
    }();
    Q_UNUSED(hooked);
    // Three images in each list, one per hint class, at the same index used by SetImages and
    // ClassColor.
    for (int i = 0; i < 3; ++i) {
        ilSigns.Add(SignImage(i));
        ilBkg.Add(BackgroundImage(i));
    }

    // pt is the caption strip and imBkg1 becomes its background label. pr, the button area nested
    // in it, gets its own background imBkg2, and SetImages sets the same picture on both.
    pt = new TBackgroundStrip(this, imBkg1);
    pt->setFixedHeight(StripHeight);
    imSign = new QLabel(pt);
    imSign->setFixedSize(16, 16);
    lblCaption = new QLabel(QStringLiteral("Информация"), pt);
    lblCaption->setFont(QFont(QStringLiteral("Tahoma"), 8, QFont::Bold));
    lblCaption->setAttribute(Qt::WA_TranslucentBackground);
    // Lets eventFilter see the pointer entering and leaving the caption, and clicks on it.
    lblCaption->installEventFilter(this);
    pr = new TBackgroundStrip(pt, imBkg2);
    tbPrevHint = FlatButton(pr, QStringLiteral("◀"), QStringLiteral("Предыдущее сообщение"));
    tbNextHint = FlatButton(pr, QStringLiteral("▶"), QStringLiteral("Следующее сообщение"));
    sbList = FlatButton(pr, QStringLiteral("≡"), QStringLiteral("Список сообщений"));
    tbClose = FlatButton(pr, QStringLiteral("×"), QStringLiteral("Скрыть панель сообщений"));
    auto* right = new QHBoxLayout(pr);
    right->setContentsMargins(2, 1, 2, 1);
    right->setSpacing(1);
    for (QToolButton* b : {tbPrevHint, tbNextHint, sbList, tbClose}) right->addWidget(b);
    auto* strip = new QHBoxLayout(pt);
    strip->setContentsMargins(4, 0, 0, 0);
    strip->addWidget(imSign);
    strip->addWidget(lblCaption, 1);
    strip->addWidget(pr);

    // A read-only plain text edit rather than a label, so that the message can be selected and
    // copied.
    lblHint = new QPlainTextEdit(this);
    lblHint->setReadOnly(true);
    lblHint->setFrameShape(QFrame::NoFrame);
    lblHint->setFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));
    QPalette pal = lblHint->palette();
    pal.setColor(QPalette::Base, Qt::white);
    lblHint->setPalette(pal);
    // The message is the larger target: a click on it acts as one on the caption.
    lblHint->viewport()->installEventFilter(this);
    // Read at the release, the selection would still hold what a click inside it
    // is about to clear; what counts is text selected by this press.
    connect(lblHint, &QPlainTextEdit::selectionChanged, this, [this] {
        if (FMessagePressed) FSelectedSincePress = lblHint->textCursor().hasSelection();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pt);
    layout->addWidget(lblHint, 1);
    // The panel paints all of itself; its background is never erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    connect(tbPrevHint, &QToolButton::clicked, this, &TfrHintPanel::tbPrevHintClick);
    connect(tbNextHint, &QToolButton::clicked, this, &TfrHintPanel::tbNextHintClick);
    connect(tbClose, &QToolButton::clicked, this, &TfrHintPanel::tbCloseClick);
    connect(sbList, &QToolButton::clicked, this, &TfrHintPanel::sbListClick);

    // Default size and bottom alignment; Loaded may change both. SetImages(0) shows class 0 before
    // any hint, and hints that already exist are shown at once.
    SetBounds(0, 0, 320, 80);
    SetAlign(alBottom);
    SetImages(0);
    UpdateButtons();
    if (Hints().GetCount() > 0) OnHintShow();
}

void TfrHintPanel::Loaded() {
    TControl::Loaded();
    if (Hints().GetCount() > 0) {
        // The stored index may lie past a list that shrank. For example, index 5 with 3 hints
        // becomes 2.
        FHintIndex = std::min(FHintIndex, Hints().GetCount() - 1);
        ShowCurrentMessage();
    }
    UpdateButtons();
}

bool TfrHintPanel::WKMessage(TWKMessage& msg) {
    // Only the hints-changed message is handled here; it is marked handled after the panel has
    // followed the list.
    if (msg.Msg() != WM_HINTSCHANGED) return TControl::WKMessage(msg);
    OnHintShow();
    msg.Handled = true;
    return true;
}

void TfrHintPanel::OnHintShow() {
    const int count = Hints().GetCount();
    if (count == 0) {
        lblHint->clear();
    } else {
        // Each change jumps to the newest hint, which drops the position the user had stepped to.
        FHintIndex = count - 1;
        ShowCurrentMessage();
    }
    UpdateButtons();
}

void TfrHintPanel::UpdateButtons() {
    const int count = Hints().GetCount();
    // Visibility follows the count each time this runs, so a panel hidden by the close button
    // reappears on the next update that finds hints.
    SetVisible(count > 0);
    if (count > 0) {
        // For example, with 3 hints, index 0 shows only the next button and index 2 shows only the
        // previous one.
        tbPrevHint->setVisible(FHintIndex > 0);
        tbNextHint->setVisible(FHintIndex < count - 1);
        return;
    }
    // Without hints the panel is reset to class 0 images, an index of 0 and the "no hints"
    // caption.
    tbPrevHint->setVisible(false);
    tbNextHint->setVisible(false);
    lblCaption->setText(QStringLiteral("Нет подсказок"));
    lblHint->clear();
    FHintIndex = 0;
    SetImages(0);
    UpdateCaptionLink();
}

void TfrHintPanel::ShowCurrentMessage() {
    TWKHintList& list = Hints();
    const int count = list.GetCount();
    if (count == 0) return;
    TWKHint hint;
    try {
        // GetHint throws when the index no longer exists, which the handler below absorbs.
        hint = list.GetHint(FHintIndex);
    } catch (const std::exception&) {
        // Deleted by another thread since the count was read: the next 1334 shows the list as it is.
        return;
    }
    lblHint->setPlainText(hint.Message);
    // The index is shown 1-based: FHintIndex 1 of 5 hints reads "(2 из 5, date)".
    lblCaption->setText(hint.Caption + QStringLiteral(" (") + QString::number(FHintIndex + 1) +
                        QStringLiteral(" из ") + QString::number(count) + QStringLiteral(", ") +
                        DateTimeToStr(hint.DateTime) + QLatin1Char(')'));
    // An unknown hint class is clamped into 0..2, so it still picks one of the three colours and
    // images.
    const int index = std::clamp(int(hint.HintClass), 0, 2);
    QPalette pal = lblCaption->palette();
    pal.setColor(QPalette::WindowText, ClassColor(index));
    lblCaption->setPalette(pal);
    SetImages(index);
    // The pointer may rest on the panel while the hint under it changes.
    UpdateCaptionLink();
}

void TfrHintPanel::SetImages(int index) {
    FImageIndex = index;
    imSign->clear();
    imBkg1->clear();
    imBkg2->clear();
    imSign->setPixmap(ilSigns.Image(index));
    imBkg1->setPixmap(ilBkg.Image(index));
    imBkg2->setPixmap(ilBkg.Image(index));
    // Repaints the strip so that the new background pictures show at once.
    pt->update();
}

void TfrHintPanel::tbPrevHintClick() {
    if (FHintIndex <= 0) return;
    --FHintIndex;
    ShowCurrentMessage();
    UpdateButtons();
}

void TfrHintPanel::tbNextHintClick() {
    // This also returns with an empty list: count - 1 is then -1, and index 0 is not below it.
    if (FHintIndex >= Hints().GetCount() - 1) return;
    ++FHintIndex;
    ShowCurrentMessage();
    UpdateButtons();
}

// Hides the panel only until UpdateButtons next runs with hints in the list.
void TfrHintPanel::tbCloseClick() { SetVisible(false); }

void TfrHintPanel::sbListClick() {
    TdlgWKHintsList dlg;
    ShowModal(dlg);
}

void TfrHintPanel::lblCaptionClick() { Hints().CallEvent(FHintIndex); }

// Bold is set again on each change, so that only the underline differs between the two looks. The
// cursor changes on both the caption and the message viewport.
void TfrHintPanel::SetCaptionLink(bool link) {
    QFont f = lblCaption->font();
    f.setBold(true);
    f.setUnderline(link);
    lblCaption->setFont(f);
    for (QWidget* w : {static_cast<QWidget*>(lblCaption), lblHint->viewport()}) {
        if (link)
            w->setCursor(Qt::PointingHandCursor);
        else
            w->unsetCursor();
    }
}

void TfrHintPanel::UpdateCaptionLink() {
    // The link look is kept only while the hint has an action and the pointer is over the caption
    // or the message.
    SetCaptionLink(CurrentHintHasAction() && (lblCaption->underMouse() || lblHint->viewport()->underMouse()));
}

bool TfrHintPanel::CurrentHintHasAction() const {
    try {
        // A hint removed between the count and GetHint throws, and that is treated as having no
        // action.
        return Hints().GetCount() > 0 && bool(Hints().GetHint(FHintIndex).Event);
    } catch (const std::exception&) {
        return false;  // deleted meanwhile
    }
}

bool TfrHintPanel::eventFilter(QObject* watched, QEvent* e) {
    const bool caption = watched == lblCaption;
    if (caption || watched == lblHint->viewport()) {
        switch (e->type()) {
        case QEvent::Enter:
            // Entering shows the link look only when there is an action; leaving always clears it.
            if (CurrentHintHasAction()) SetCaptionLink(true);
            break;
        case QEvent::Leave:
            SetCaptionLink(false);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A double click selects a word: it starts a selection as a press does.
            if (!caption && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                FMessagePressed = true;
                FSelectedSincePress = false;
            }
            break;
        case QEvent::MouseButtonRelease:
            // Releases of other buttons neither run the action nor end a press.
            if (static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) break;
            // A release on the caption runs the action at once, since text cannot be selected
            // there.
            if (caption) {
                lblCaptionClick();
                break;
            }
            // Text selected by dragging over the message is for copying, not a click.
            FMessagePressed = false;
            if (!FSelectedSincePress) lblCaptionClick();
            break;
        default:
            break;
        }
    }
    // No event is consumed here, so the text edit still handles selection and the label its own
    // events.
    return TControl::eventFilter(watched, e);
}

void TfrHintPanel::Setup() {
    TdlgSetupHintPanel dlg;
    dlg.frAlign->SetCtlAlign(Align());
    // A cancelled dialog leaves the alignment as it was.
    if (ShowModal(dlg) != mrOk) return;
    SetAlign(dlg.frAlign->GetCtlAlign());
}

WK_REGISTER_CLASS(TfrHintPanel)
