/*
 * Draws a scrollable grid of cells with leading fixed rows and columns, a size per row and column,
 * scroll bars, a selected cell and dragged moves of rows and columns. FLeftCol and FTopRow name
 * the first scrollable column and row shown. Each change to them goes through SetTopLeft, which
 * updates the bars and calls the virtual TopLeftChanged so subclasses can read the cells now in
 * view. Positions come from summing sizes, first over the fixed cells and then from the top-left
 * cell. paintEvent calls the virtual DrawCell for each visible cell, and the mouse, keys and wheel
 * move the selection through SetSelection, MoveSelection and MoveSelectionRows.
 */
#include "Grids.h"

#include "DebugOutput.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

TCustomGrid::TCustomGrid(QObject* owner)
    : TControl(owner), FHorz(new QScrollBar(Qt::Horizontal, this)), FVert(new QScrollBar(Qt::Vertical, this)) {
    for (QScrollBar* bar : {FHorz, FVert}) {
        bar->hide();
        // The keys stay with the grid.
        bar->setFocusPolicy(Qt::NoFocus);
        // Without goThumbTracking the grid scrolls when the thumb is let go.
        bar->setTracking(false);
    }
    // Each bar calls its setter with exceptions turned into debug lines, so a failing scroll never
    // escapes the Qt signal.
    const auto follow = [this](QScrollBar* bar, const char* method, void (TCustomGrid::*scroll)(int)) {
        connect(bar, &QAbstractSlider::valueChanged, this, [this, method, scroll](int v) {
            try {
                (this->*scroll)(v);
            } catch (const std::exception& e) {
                OutputDebugString(QStringLiteral("TCustomGrid.%1: %2").arg(QLatin1String(method), QString::fromUtf8(e.what())));
            }
        });
    };
    follow(FHorz, "HorzScrolled", &TCustomGrid::SetLeftCol);
    follow(FVert, "VertScrolled", &TCustomGrid::SetTopRow);
    SetBounds(0, 0, 320, 120);
    SetColor(clWindow);
    SetColCount(5);
    SetRowCount(5);
    // Clicked or tabbed to, a grid takes the keys: its context menu among them.
    setFocusPolicy(Qt::StrongFocus);
}

// Throws EComponentError for a negative value or one above max; otherwise returns the value
// unchanged.
int TCustomGrid::Clamped(int v, const char* what, int max) {
    if (v < 0 || v > max)
        throw EComponentError(QStringLiteral("%1 out of range: %2").arg(QLatin1String(what)).arg(v));
    return v;
}

void TCustomGrid::SetColCount(int v) {
    Clamped(v, "ColCount");
    while (FColWidths.size() < v) FColWidths << FDefaultColWidth;
    FColWidths.resize(v);
    // Fixed columns stay below the count so that one column can scroll: 3 fixed columns with
    // ColCount set to 2 leave 1.
    FFixedCols = std::min(FFixedCols, std::max(v - 1, 0));
    // Fewer fixed columns must not leave the first scrollable one out of view.
    SetTopLeft(std::clamp(FLeftCol, FFixedCols, std::max(FFixedCols, v - 1)), FTopRow);
    UpdateScrollBars();
}

void TCustomGrid::SetRowCount(int v) {
    Clamped(v, "RowCount", MaxRowCount);
    while (FRowHeights.size() < v) FRowHeights << FDefaultRowHeight;
    FRowHeights.resize(v);
    FFixedRows = std::min(FFixedRows, std::max(v - 1, 0));
    SetTopLeft(FLeftCol, std::clamp(FTopRow, FFixedRows, std::max(FFixedRows, v - 1)));
    UpdateScrollBars();
}

void TCustomGrid::SetFixedCols(int v) {
    // At least one scrollable column must remain, though a grid with no columns accepts any
    // non-negative value. Setting the fixed columns scrolls back to the first scrollable one.
    if (v < 0 || (ColCount() > 0 && v >= ColCount()))
        throw EComponentError(QStringLiteral("FixedCols out of range: %1").arg(v));
    FFixedCols = v;
    SetTopLeft(v, FTopRow);
    UpdateScrollBars();
}

void TCustomGrid::SetFixedRows(int v) {
    if (v < 0 || (RowCount() > 0 && v >= RowCount()))
        throw EComponentError(QStringLiteral("FixedRows out of range: %1").arg(v));
    FFixedRows = v;
    SetTopLeft(FLeftCol, v);
    UpdateScrollBars();
}

void TCustomGrid::SetDefaultColWidth(int v) {
    FDefaultColWidth = Clamped(v, "DefaultColWidth");
    // Replaces every column's own width with the default.
    std::fill(FColWidths.begin(), FColWidths.end(), v);
    UpdateScrollBars();
}

void TCustomGrid::SetDefaultRowHeight(int v) {
    FDefaultRowHeight = Clamped(v, "DefaultRowHeight");
    std::fill(FRowHeights.begin(), FRowHeights.end(), v);
    UpdateScrollBars();
}

void TCustomGrid::SetGridLineWidth(int v) {
    FGridLineWidth = std::clamp(v, 0, 100);
    UpdateScrollBars();
}

void TCustomGrid::SetOptions(TGridOptions v) {
    FOptions = v;
    FHorz->setTracking(v.testFlag(goThumbTracking));
    FVert->setTracking(v.testFlag(goThumbTracking));
    update();
}

void TCustomGrid::SetFixedColor(TColor v) {
    FFixedColor = v;
    update();
}

void TCustomGrid::SetBorderStyle(TBorderStyle v) {
    FBorderStyle = v;
    UpdateScrollBars();
}

void TCustomGrid::SetDrawingStyle(TGridDrawingStyle v) {
    FDrawingStyle = v;
    update();
}

void TCustomGrid::SetGradientStartColor(TColor v) {
    FGradientStart = v;
    update();
}

void TCustomGrid::SetGradientEndColor(TColor v) {
    FGradientEnd = v;
    update();
}

int TCustomGrid::ColWidths(int col) const { return col >= 0 && col < ColCount() ? FColWidths[col] : 0; }

// Columns out of range are ignored; widths are clamped to 0..MaxCount.
void TCustomGrid::SetColWidths(int col, int width) {
    if (col < 0 || col >= ColCount()) return;
    FColWidths[col] = std::clamp(width, 0, MaxCount);
    UpdateScrollBars();
}

int TCustomGrid::RowHeights(int row) const { return row >= 0 && row < RowCount() ? FRowHeights[row] : 0; }

// There is no clamping or scrolling here; callers keep the cell in range and in view.
void TCustomGrid::SetSelection(int col, int row) {
    FCol = col;
    FRow = row;
    update();
}

void TCustomGrid::SetLeftCol(int v) {
    SetTopLeft(std::clamp(v, FFixedCols, std::max(FFixedCols, ColCount() - 1)), FTopRow);
    update();
}

void TCustomGrid::SetTopRow(int v) {
    SetTopLeft(FLeftCol, std::clamp(v, FFixedRows, std::max(FFixedRows, RowCount() - 1)));
    update();
}

void TCustomGrid::SetTopLeft(int left, int top) {
    // When nothing changes, neither TopLeftChanged nor OnTopLeftChanged runs.
    if (left == FLeftCol && top == FTopRow) return;
    FLeftCol = left;
    FTopRow = top;
    UpdateScrollBars();
    TopLeftChanged();
    if (OnTopLeftChanged) OnTopLeftChanged();
}

void TCustomGrid::SetScrollBars(TScrollStyle v) {
    FScrollBars = v;
    UpdateScrollBars();
}

QRect TCustomGrid::FramedRect() const {
    QRect r(0, 0, std::max(Width(), 0), std::max(Height(), 0));
    if (FBorderStyle == bsSingle) r.adjust(1, 1, -1, -1);
    return r;
}

void TCustomGrid::AdjustClientRect(QRect& rect) const {
    if (FBorderStyle == bsSingle) rect.adjust(1, 1, -1, -1);
    if (!FVert->isHidden()) rect.setRight(rect.right() - FVert->sizeHint().width());
    if (!FHorz->isHidden()) rect.setBottom(rect.bottom() - FHorz->sizeHint().height());
}

void TCustomGrid::AlignControls() {
    TControl::AlignControls();
    UpdateScrollBars();
}

bool TCustomGrid::ColsFit(int width) const {
    if (ColCount() <= FFixedCols) return true;
    // Starts one line width below zero, so n columns need their widths plus n - 1 lines: two
    // 64-pixel columns with 1-pixel lines need 129 pixels. Every column counts, scrolled or not.
    int x = -FGridLineWidth;
    for (int c = 0; c < ColCount(); ++c)
        if ((x += FGridLineWidth + FColWidths[c]) > width) return false;
    return true;
}

bool TCustomGrid::RowsFit(int height) const {
    if (RowCount() <= FFixedRows) return true;
    // Stops at the first row past the bottom: a data grid has millions.
    int y = -FGridLineWidth;
    for (int r = 0; r < RowCount(); ++r)
        if ((y += FGridLineWidth + FRowHeights[r]) > height) return false;
    return true;
}

int TCustomGrid::LeftColShowing(int last) const {
    // Finds the leftmost column that still lets column last show whole in the room beside the
    // fixed columns. Example: with 200 pixels, 64-pixel columns, 1-pixel lines and last 5, columns
    // 5, 4 and 3 use 194 pixels; adding column 2 would need 259, so the result is 3.
    int room = ClientRect().width();
    for (int c = 0; c < std::min(FFixedCols, ColCount()); ++c) room -= FColWidths[c] + FGridLineWidth;
    int left = std::max(FFixedCols, std::min(last, ColCount() - 1));
    int used = ColWidths(left);
    while (left > FFixedCols && used + FGridLineWidth + FColWidths[left - 1] <= room) used += FGridLineWidth + FColWidths[--left];
    return left;
}

int TCustomGrid::TopRowShowing(int last) const {
    // Finds the topmost row that still lets row last show whole below the fixed rows, in the same
    // way.
    int room = ClientRect().height();
    for (int r = 0; r < std::min(FFixedRows, RowCount()); ++r) room -= FRowHeights[r] + FGridLineWidth;
    int top = std::max(FFixedRows, std::min(last, RowCount() - 1));
    int used = RowHeights(top);
    while (top > FFixedRows && used + FGridLineWidth + FRowHeights[top - 1] <= room) used += FGridLineWidth + FRowHeights[--top];
    return top;
}

void TCustomGrid::UpdateScrollBars() {
    // FUpdatingBars stops re-entry from any call that the bar changes below lead back here; while
    // a form loads, the work is skipped.
    if (FUpdatingBars || IsLoading()) return;
    const bool hadHorz = !FHorz->isHidden(), hadVert = !FVert->isHidden();
    {
        const QScopedValueRollback updating(FUpdatingBars, true);
        const QRect framed = FramedRect();
        const int barWidth = FVert->sizeHint().width(), barHeight = FHorz->sizeHint().height();
        const bool canHorz = FScrollBars == ssHorizontal || FScrollBars == ssBoth;
        const bool canVert = FScrollBars == ssVertical || FScrollBars == ssBoth;
        // A grid scrolled away from its first cells keeps the bar that brings them back.
        const auto needHorz = [&](int width) { return canHorz && (FLeftCol > FFixedCols || !ColsFit(width)); };
        const auto needVert = [&](int height) { return canVert && (FTopRow > FFixedRows || !RowsFit(height)); };
        // A bar that appears takes room from the other direction.
        bool vert = needVert(framed.height());
        const bool horz = needHorz(framed.width() - (vert ? barWidth : 0));
        vert = needVert(framed.height() - (horz ? barHeight : 0));
        FHorz->setVisible(horz);
        FVert->setVisible(vert);
        const int clientWidth = framed.width() - (vert ? barWidth : 0);
        const int clientHeight = framed.height() - (horz ? barHeight : 0);
        FHorz->setGeometry(framed.left(), framed.bottom() - barHeight + 1, std::max(clientWidth, 0), barHeight);
        FVert->setGeometry(framed.right() - barWidth + 1, framed.top(), barWidth, std::max(clientHeight, 0));
        // The signals are blocked so that setting range and value does not call SetLeftCol or
        // SetTopRow back.
        const QSignalBlocker blockHorz(FHorz), blockVert(FVert);
        // The maximum never falls below the current left column, so setValue keeps that column.
        FHorz->setRange(FFixedCols, std::max(MaxLeftCol(), FLeftCol));
        FHorz->setPageStep(std::max(1, VisibleColCount()));
        FHorz->setValue(FLeftCol);
        FVert->setRange(FFixedRows, std::max(MaxTopRow(), FTopRow));
        FVert->setPageStep(std::max(1, VisibleRowCount()));
        FVert->setValue(FTopRow);
    }
    update();
    // Cells came into view or left it as if the grid had scrolled.
    if (hadHorz != !FHorz->isHidden() || hadVert != !FVert->isHidden()) TopLeftChanged();
}

int TCustomGrid::ColLeft(int col) const {
    // Gives -1 for a scrollable column scrolled off to the left. Otherwise the fixed columns are
    // summed first, then the scrollable ones from FLeftCol.
    if (col >= FFixedCols && col < FLeftCol) return -1;
    int x = ClientRect().left();
    for (int c = 0; c < std::min(col, FFixedCols); ++c) x += FColWidths[c] + FGridLineWidth;
    for (int c = std::max(FLeftCol, FFixedCols); c < col; ++c) x += FColWidths[c] + FGridLineWidth;
    return x;
}

int TCustomGrid::RowTop(int row) const {
    if (row >= FFixedRows && row < FTopRow) return -1;
    int y = ClientRect().top();
    for (int r = 0; r < std::min(row, FFixedRows); ++r) y += FRowHeights[r] + FGridLineWidth;
    for (int r = std::max(FTopRow, FFixedRows); r < row; ++r) y += FRowHeights[r] + FGridLineWidth;
    return y;
}

QRect TCustomGrid::CellRect(int col, int row) const {
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return {};
    const int x = ColLeft(col), y = RowTop(row);
    if (x < 0 || y < 0) return {};
    return QRect(x, y, FColWidths[col], FRowHeights[row]);
}

int TCustomGrid::VisibleRowCount() const {
    int n = 0;
    const int bottom = ClientRect().bottom();
    for (int r = std::max(FTopRow, FFixedRows); r < RowCount(); ++r) {
        // Only whole rows count; a row cut off at the bottom is left out.
        if (RowTop(r) + FRowHeights[r] > bottom + 1) break;
        ++n;
    }
    return n;
}

int TCustomGrid::VisibleColCount() const {
    int n = 0;
    const int right = ClientRect().right();
    for (int c = std::max(FLeftCol, FFixedCols); c < ColCount(); ++c) {
        if (ColLeft(c) + FColWidths[c] > right + 1) break;
        ++n;
    }
    return n;
}

QList<int> TCustomGrid::RowsInView() const {
    QList<int> rows;
    const int fixed = std::min(FFixedRows, RowCount());
    for (int r = 0; r < fixed; ++r) rows << r;
    int y = RowTop(std::max(FTopRow, fixed));
    const int bottom = ClientRect().bottom();
    // Includes the row cut off at the bottom and stops there, so the cost follows the view, not
    // RowCount.
    for (int r = std::max(FTopRow, fixed); r < RowCount() && y <= bottom; ++r) {
        rows << r;
        y += FRowHeights[r] + FGridLineWidth;
    }
    return rows;
}

void TCustomGrid::MouseToCell(const QPoint& pos, int& col, int& row) const {
    col = row = -1;
    for (int c = 0; c < ColCount() && col < 0; ++c)
        if (ColLeft(c) >= 0 && pos.x() >= ColLeft(c) && pos.x() < ColLeft(c) + FColWidths[c] + FGridLineWidth) col = c;
    for (int r : RowsInView()) {
        const int top = RowTop(r);
        if (pos.y() >= top && pos.y() < top + FRowHeights[r] + FGridLineWidth) {
            row = r;
            break;
        }
    }
    // A point outside either axis gives -1 for both.
    if (col < 0 || row < 0) col = row = -1;
}

void TCustomGrid::MoveRow(int from, int to) {
    if (from < 0 || to < 0 || from >= RowCount() || to >= RowCount() || from == to) return;
    FRowHeights.move(from, to);
    // The virtual hook moves the content to match the moved height.
    RowMoved(from, to);
    UpdateScrollBars();
}

void TCustomGrid::MoveColumn(int from, int to) {
    if (from < 0 || to < 0 || from >= ColCount() || to >= ColCount() || from == to) return;
    FColWidths.move(from, to);
    ColumnMoved(from, to);
    UpdateScrollBars();
}

void TCustomGrid::DrawCell(QPainter& p, int col, int row, const QRect& rect) {
    Q_UNUSED(p);
    Q_UNUSED(col);
    Q_UNUSED(row);
    Q_UNUSED(rect);
}

void TCustomGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ColorToQColor(Color()));
    if (FBorderStyle == bsSingle) {
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    p.setClipRect(ClientRect());
    for (int r : RowsInView())
        for (int c = 0; c < ColCount(); ++c) {
            const QRect cell = CellRect(c, r);
            // Columns scrolled off give an empty rectangle and are skipped.
            if (cell.isEmpty() || !cell.intersects(ClientRect())) continue;
            const bool fixed = c < FFixedCols || r < FFixedRows;
            if (FDefaultDrawing) {
                if (fixed && FDrawingStyle == gdsGradient) {
                    QLinearGradient g(cell.topLeft(), cell.bottomLeft());
                    g.setColorAt(0, ColorToQColor(FGradientStart));
                    g.setColorAt(1, ColorToQColor(FGradientEnd));
                    p.fillRect(cell, g);
                } else if (fixed) {
                    p.fillRect(cell, ColorToQColor(FFixedColor));
                } else if (c == FCol && r == FRow && FOptions.testFlag(goDrawFocusSelected)) {
                    p.fillRect(cell, palette().color(QPalette::Highlight).lighter(170));
                }
            }
            if (FGridLineWidth > 0) {
                const bool vert = FOptions.testFlag(fixed ? goFixedVertLine : goVertLine);
                const bool horz = FOptions.testFlag(fixed ? goFixedHorzLine : goHorzLine);
                p.setPen(QPen(palette().color(QPalette::Mid), FGridLineWidth));
                // Lines go on the right and bottom edges of each cell, in the gap that CellRect
                // leaves.
                if (vert) p.drawLine(cell.right() + 1, cell.top(), cell.right() + 1, cell.bottom() + 1);
                if (horz) p.drawLine(cell.left(), cell.bottom() + 1, cell.right() + 1, cell.bottom() + 1);
            }
            p.save();
            p.setClipRect(cell.intersected(ClientRect()));
            DrawCell(p, c, r, cell);
            p.restore();
        }
    p.setClipping(false);
    // The corner where the two bars meet is filled in the button colour to match the bars.
    if (!FHorz->isHidden() && !FVert->isHidden())
        p.fillRect(QRect(FVert->x(), FHorz->y(), FVert->width(), FHorz->height()), palette().color(QPalette::Button));
    // Where a dragged row or column would land.
    if (FDrag != TDrag::None && FDragTo != FDragFrom) {
        const QRect target = FDrag == TDrag::Row ? CellRect(0, FDragTo) : CellRect(FDragTo, 0);
        if (!target.isEmpty()) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 2));
            // The marker goes after the target when dragging forward, and before it when dragging
            // back.
            const bool after = FDragTo > FDragFrom;
            if (FDrag == TDrag::Row) {
                const int y = after ? target.bottom() + 1 : target.top();
                p.drawLine(ClientRect().left(), y, ClientRect().right(), y);
            } else {
                const int x = after ? target.right() + 1 : target.left();
                p.drawLine(x, ClientRect().top(), x, ClientRect().bottom());
            }
        }
    }
}

void TCustomGrid::mousePressEvent(QMouseEvent* e) {
    TControl::mousePressEvent(e);
    int c = -1, r = -1;
    MouseToCell(e->position().toPoint(), c, r);
    if (c < 0) return;
    if (e->button() == Qt::LeftButton) {
        // Row drags start on a fixed column of a scrollable row; column drags start on a fixed row
        // of a scrollable column.
        if (FOptions.testFlag(goRowMoving) && c < FFixedCols && r >= FFixedRows) {
            FDrag = TDrag::Row;
            FDragFrom = FDragTo = r;
        } else if (FOptions.testFlag(goColMoving) && r < FFixedRows && c >= FFixedCols) {
            FDrag = TDrag::Column;
            FDragFrom = FDragTo = c;
        }
    }
    // The selection is clamped onto scrollable cells: with one fixed row, a press on row 0 selects
    // row 1.
    SetSelection(std::clamp(c, FFixedCols, std::max(FFixedCols, ColCount() - 1)),
                 std::clamp(r, FFixedRows, std::max(FFixedRows, RowCount() - 1)));
}

void TCustomGrid::mouseMoveEvent(QMouseEvent* e) {
    TControl::mouseMoveEvent(e);
    if (FDrag == TDrag::None) return;
    int c = -1, r = -1;
    MouseToCell(e->position().toPoint(), c, r);
    const int at = FDrag == TDrag::Row ? r : c;
    const int first = FDrag == TDrag::Row ? FFixedRows : FFixedCols;
    // Over a fixed cell or outside the cells, the last target stays.
    if (at >= first) FDragTo = at;
    update();
}

void TCustomGrid::mouseReleaseEvent(QMouseEvent* e) {
    TControl::mouseReleaseEvent(e);
    if (FDrag == TDrag::None || e->button() != Qt::LeftButton) return;
    const TDrag drag = FDrag;
    const int from = FDragFrom, to = FDragTo;
    FDrag = TDrag::None;
    FDragFrom = FDragTo = -1;
    if (drag == TDrag::Row) {
        MoveRow(from, to);
        // The selection follows the moved row or column.
        if (from != to) SetSelection(FCol, to);
    } else {
        MoveColumn(from, to);
        if (from != to) SetSelection(to, FRow);
    }
}

void TCustomGrid::MoveSelectionRows(int delta) {
    if (RowCount() <= FFixedRows) return;
    // Clamps to the scrollable rows, then scrolls only as far as needed to show the new row.
    const int row = std::clamp(FRow + delta, FFixedRows, RowCount() - 1);
    SetSelection(FCol, row);
    if (row < FTopRow)
        SetTopRow(row);
    else if (const int visible = std::max(1, VisibleRowCount()); row >= FTopRow + visible)
        SetTopRow(row - visible + 1);
}

void TCustomGrid::MoveSelection(int col, int row) {
    if (ColCount() <= FFixedCols || RowCount() <= FFixedRows) return;
    col = std::clamp(col, FFixedCols, ColCount() - 1);
    row = std::clamp(row, FFixedRows, RowCount() - 1);
    SetSelection(col, row);
    // A whole row is selected: the columns stay where the user scrolled them.
    const int left = RowSelecting() ? FLeftCol : col < FLeftCol ? col : std::max(FLeftCol, LeftColShowing(col));
    const int top = row < FTopRow ? row : std::max(FTopRow, TopRowShowing(row));
    SetTopLeft(left, top);
    update();
}

void TCustomGrid::keyPressEvent(QKeyEvent* e) {
    try {
        // Keys the grid does not handle go to TControl; a navigation key that throws is logged and
        // still accepted.
        if (!NavigationKey(e)) return TControl::keyPressEvent(e);
    } catch (const std::exception& x) {
        OutputDebugString(QStringLiteral("TCustomGrid.keyPressEvent: ") + QString::fromUtf8(x.what()));
    }
    e->accept();
}

bool TCustomGrid::NavigationKey(const QKeyEvent* e) {
    const bool ctrl = e->modifiers().testFlag(Qt::ControlModifier);
    // A page is the number of whole rows in view, and at least 1.
    const int page = std::max(1, VisibleRowCount());
    switch (e->key()) {
        case Qt::Key_Up: MoveSelection(FCol, FRow - 1); break;
        case Qt::Key_Down: MoveSelection(FCol, FRow + 1); break;
        case Qt::Key_Left:
            if (RowSelecting())
                SetLeftCol(FLeftCol - 1);
            else
                MoveSelection(FCol - 1, FRow);
            break;
        case Qt::Key_Right:
            if (RowSelecting())
                SetLeftCol(std::min(FLeftCol + 1, std::max(MaxLeftCol(), FLeftCol)));
            else
                MoveSelection(FCol + 1, FRow);
            break;
        case Qt::Key_PageUp: MoveSelection(FCol, FRow - page); break;
        case Qt::Key_PageDown: MoveSelection(FCol, FRow + page); break;
        // With Ctrl, Home and End go to the first or last row and keep the column; without Ctrl,
        // they go to the first or last column and keep the row.
        case Qt::Key_Home: MoveSelection(ctrl ? FCol : FFixedCols, ctrl ? FFixedRows : FRow); break;
        case Qt::Key_End: MoveSelection(ctrl ? FCol : ColCount() - 1, ctrl ? RowCount() - 1 : FRow); break;
        default: return false;
    }
    return true;
}

void TCustomGrid::wheelEvent(QWheelEvent* e) {
    // Qt reports 120 angle units per standard wheel notch, and a delta of less than one notch goes
    // to TControl. Example: a delta of 240 gives 2 notches and moves the selection up two rows.
    const int notches = e->angleDelta().y() / 120;
    if (notches == 0) return TControl::wheelEvent(e);
    MoveSelectionRows(-notches);
    e->accept();
}
