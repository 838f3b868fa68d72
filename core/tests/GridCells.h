#pragma once
// A data grid's cells found by the field their column shows, as a user reads
// them by the column's title rather than by its place.
#include "DBGrids.h"

#include <QString>
#include <QStringList>

// The column showing field, or -1.
inline int ColumnOf(const TDBGrid& grid, const QString& field) {
    for (int c = 0; c < grid.Columns()->Count(); ++c)
        if (grid.Column(c)->FieldName() == field) return c;
    return -1;
}

// The text of field's cell in row, or a text naming the missing column.
inline QString Cell(const TDBGrid& grid, const QString& field, int row) {
    const int c = ColumnOf(grid, field);
    return c < 0 ? QStringLiteral("no column ") + field : grid.CellText(c, row);
}

// The titles of the columns shown, in their order.
inline QStringList VisibleTitles(const TDBGrid& grid) {
    QStringList titles;
    for (int c = 0; c < grid.Columns()->Count(); ++c)
        if (grid.Column(c)->Visible()) titles << grid.Column(c)->TitleText();
    return titles;
}
