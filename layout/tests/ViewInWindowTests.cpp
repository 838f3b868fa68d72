// The layout view as programs place it: inside a window, below and right of
// other widgets, its pixels taken from the window's own paint and its input
// given to the window.
#include "WellLogTestSupport.h"

#include "PrintLabels.h"
#include "PrintView.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QWindow>
#include <gtest/gtest.h>

using namespace Plotmere;
using namespace LayoutTests;

namespace {
constexpr QPoint ViewAt(140, 70);
constexpr QSize ViewSize(600, 500);

// What a window shows now, as the window system got it.
QImage Shown(QWidget& window) {
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// A document with a two-line label, shown by a view inside a window with a
// tool strip above it and a panel to its left.
struct TViewInWindow {
    TViewInWindow() : Above(&Window), Left(&Window) {
        SetUpDepthDocument(Doc, 0, 100, 0.5, 10);
        Doc.SetIsDesigner(true);
        Label = new TPrintLabel(&Doc);
        Label->SetLeft(30);
        Label->SetTop(20);
        Label->SetCaption(QStringLiteral("Скважина 7\nКуст 3"));
        Window.resize(ViewAt.x() + ViewSize.width(), ViewAt.y() + ViewSize.height());
        for (QLabel* panel : {&Above, &Left}) {
            panel->setAutoFillBackground(true);
            panel->setStyleSheet(QStringLiteral("background: #3060a0"));
        }
        Above.setGeometry(0, 0, Window.width(), ViewAt.y());
        Left.setGeometry(0, ViewAt.y(), ViewAt.x(), ViewSize.height());
        View.SetParentWidget(&Window);
        View.setGeometry(QRect(ViewAt, ViewSize));
        View.SetMainView(true);
        View.SetDocument(&Doc);
        Window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
        Doc.Changed(dcContents);
        Settle();
    }
    ~TViewInWindow() { View.SetDocument(nullptr); }
    static void Settle() {
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }
    QWidget Window;
    QLabel Above, Left;
    TSketchDocument Doc;
    TPrintLabel* Label;
    TSketchView View;
};
}  // namespace

TEST(SketchView, PaintsItsWholeAreaWhenOffsetInItsWindow) {
    TViewInWindow f;
    // The same document in a view of the same size that is a window of its
    // own: what the view inside the window must show, pixel for pixel.
    TSketchView alone;
    alone.resize(ViewSize);
    alone.SetMainView(true);
    alone.SetDocument(&f.Doc);
    alone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));
    f.View.update();
    f.Settle();
    const QImage window = Shown(f.Window);
    const QImage inWindow = window.copy(QRect(ViewAt, ViewSize));
    const QImage expected = Shown(alone);
    alone.SetDocument(nullptr);
    if (const QString dir = ArtifactsDir(); !dir.isEmpty()) {
        window.save(dir + QStringLiteral("/view-in-window.png"));
        expected.save(dir + QStringLiteral("/view-alone.png"));
    }
    ASSERT_EQ(inWindow.size(), expected.size());
    // The view's top-left corner, where the band of its offset lay.
    const QRgb background = ColorToQColor(TColor(TScreenDevice::BackgroundColor)).rgb();
    EXPECT_EQ(inWindow.pixel(2, 2), background);
    int differing = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (inWindow.pixel(x, y) != expected.pixel(x, y) && differing++ == 0) first = QPoint(x, y);
    EXPECT_EQ(differing, 0) << "first at " << first.x() << ", " << first.y();
}

TEST(InplaceEditor, OpensShowingTheFirstLine) {
    TViewInWindow f;
    const QRect b = f.Label->Bounds();
    const QPoint onLabel = f.View.Device().AbsPrj(b.left() + b.width() / 2.0, b.top() + b.height() / 2.0);
    // A Shift-click on the label, given to the window.
    QTest::mouseClick(f.Window.windowHandle(), Qt::LeftButton, Qt::ShiftModifier, f.View.mapTo(&f.Window, onLabel));
    TPrintInplaceTextEditor* editor = f.Label->Editor();
    ASSERT_NE(editor, nullptr);
    f.Settle();
    EXPECT_EQ(editor->verticalScrollBar()->value(), 0);
    EXPECT_EQ(editor->cursorForPosition(QPoint(2, 2)).blockNumber(), 0) << "the first line at the top";
    EXPECT_EQ(editor->textCursor().position(), editor->toPlainText().size()) << "the cursor at the end";
    // Both lines in the editor's picture: dark caption pixels in the upper
    // and in the lower half of its text.
    const QImage window = Shown(f.Window);
    if (const QString dir = ArtifactsDir(); !dir.isEmpty()) window.save(dir + QStringLiteral("/inplace-editor.png"));
    const QRect area(editor->viewport()->mapTo(&f.Window, QPoint(0, 0)), editor->viewport()->size());
    const int line = editor->fontMetrics().lineSpacing();
    const int top = area.top() + int(editor->document()->documentMargin());
    const auto darkRows = [&](int y0, int y1) {
        int n = 0;
        for (int y = std::max(y0, area.top()); y < std::min(y1, area.bottom()); ++y)
            for (int x = area.left(); x < area.right(); ++x) n += qGray(window.pixel(x, y)) < 100;
        return n;
    };
    EXPECT_GT(darkRows(top, top + line), 0) << "the first line shows";
    EXPECT_GT(darkRows(top + line, top + 2 * line), 0) << "and the second under it";
    f.Label->EndInplaceEdit();
}
