#pragma once
// The data grid of the old class library: a grid that shows the rows of a
// dataset through a data source, one column per field, titles in a fixed
// top row and the dataset's current row selected. Its columns (field, width,
// title, visibility) are stored with forms; without stored columns the
// visible fields of the open dataset make them.
//
// The grid formats only the rows in view: a change of the whole data set
// reads the rows shown, a posted record reformats its own row, and
// scrolling reads the rows that come into view. What it costs is thus the
// same with a hundred rows and with a hundred thousand.
#include "DataSet.h"
#include "Grids.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>

#pragma GCC visibility push(default)

// Joins a dataset to data-bound controls; they hear the dataset's changes
// through it (OnDataChange: the field that changed, or null for the row).
class TDataSource : public TComponent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TDataSource(QObject* owner = nullptr);
    ~TDataSource() override;
    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* dataSet);
    std::function<void(TField* field)> OnDataChange;
    // Every event of the dataset, for the controls bound to the source.
    std::function<void(TDataEvent event, TField* field)> OnEvent;

private:
    TDataSet* FDataSet = nullptr;
    int FListener = 0;
    QMetaObject::Connection FDestroyed;
};

class TColumnTitle : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TColumnTitle(QObject* parent = nullptr) : TPersistent(parent) {}
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& v);
    void Assign(const TPersistent* source) override;

private:
    QString FCaption;
};

class TColumn : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(TColumnTitle* Title READ Title WRITE SetTitle)
public:
    Q_INVOKABLE explicit TColumn(TCollection* collection = nullptr);
    QString FieldName() const { return FFieldName; }
    void SetFieldName(const QString& v);
    int Width() const { return FWidth; }
    void SetWidth(int v);
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    TColumnTitle* Title() const { return FTitle; }
    void SetTitle(TColumnTitle* v) { FTitle->Assign(v); }
    // The field of the grid's dataset (null when none or not found).
    TField* Field() const;
    // The title shown: the caption, else the field's label, else the grid's
    // own title for the field, else the field name.
    QString TitleText() const;
    QString DisplayName() const override { return FFieldName; }
    void Assign(const TPersistent* source) override;

private:
    QString FFieldName;
    int FWidth = 64;
    bool FVisible = true;
    TColumnTitle* FTitle;
};

class TDBGrid : public TCustomGrid {
    Q_OBJECT
    // Bound in code by the control that holds the grid.
    Q_PROPERTY(TComponent* DataSource READ DataSourceComponent WRITE SetDataSourceComponent STORED false)
    Q_PROPERTY(TCollection* Columns READ Columns)
    Q_PROPERTY(TDBGridOptions Options READ DBOptions WRITE SetDBOptions)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
public:
    enum TDBGridOption {
        dgEditing = 0x1, dgAlwaysShowEditor = 0x2, dgTitles = 0x4, dgIndicator = 0x8, dgColumnResize = 0x10,
        dgColLines = 0x20, dgRowLines = 0x40, dgTabs = 0x80, dgRowSelect = 0x100, dgAlwaysShowSelection = 0x200,
        dgConfirmDelete = 0x400, dgCancelOnExit = 0x800, dgMultiSelect = 0x1000
    };
    Q_DECLARE_FLAGS(TDBGridOptions, TDBGridOption)
    Q_FLAG(TDBGridOptions)
    // Its rows are its data set's: a form never stores them.
    Q_INVOKABLE bool IsRowCountStored() const { return false; }

    Q_INVOKABLE explicit TDBGrid(QObject* owner = nullptr);
    ~TDBGrid() override;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* source);
    TComponent* DataSourceComponent() const;
    void SetDataSourceComponent(TComponent* v);
    TCollection* Columns() const { return FColumns; }
    TColumn* Column(int i) const { return FColumns->ItemAs<TColumn>(i); }
    TDBGridOptions DBOptions() const { return FDBOptions; }
    void SetDBOptions(TDBGridOptions v);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    TDataSet* DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

    // The text of a data cell as shown (row 0 is the first row of the
    // dataset); a row out of view is read for the call.
    QString CellText(int column, int row) const;
    int DataRowCount() const { return FRowCount; }
    // Counts the rows of the dataset again and reads those in view (the grid
    // does it on every change of the whole data set).
    void DataChanged();
    // True while the columns are the grid's own default ones, made again from
    // the visible fields whenever the data changes.
    bool DefaultColumns() const { return FDefaultColumns; }

    std::function<void(int from, int to)> OnColumnMoved;
    std::function<void()> OnDblClick;
    // Titles by field name for columns whose field is not there to give its
    // label (no data set, as on the design surface); not stored.
    QHash<QString, QString> FieldTitles;
    std::function<void(const QRect& rect, int dataCol, TColumn* column)> OnDrawColumnCell;
    std::function<void(Qt::MouseButton button, const QPoint& pos)> OnMouseUp;

    void Notification(TComponentBase* component, TOperation operation) override;
    void Loaded() override;

protected:
    // The columns held stay as they are when the data changes.
    void KeepColumns() { FDefaultColumns = false; }
    void DrawCell(QPainter& p, int col, int row, const QRect& rect) override;
    void ColumnMoved(int from, int to) override;
    // A press on a row and the wheel move the current record with the
    // highlighted row: commands act on the row the user sees.
    void mousePressEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    // So do the keys; Left and Right scroll the columns in row-select mode.
    void keyPressEvent(QKeyEvent* e) override;
    bool RowSelecting() const override { return FDBOptions.testFlag(dgRowSelect); }
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void TopLeftChanged() override;

private:
    // Data rows the client area holds whole below the titles.
    int RowsThatFit() const;
    // Scrolls so that the rows fill the grid (no empty space below the last
    // row while rows above the top are hidden) and the current row shows.
    void FillView();
    // Reads the rows in view that are not read yet and forgets the others.
    void ReadRowsInView();
    // The cells of the dataset's active record.
    QStringList ActiveRowTexts() const;
    // The active record was posted (Inserted: as a new row): only its row
    // is read and measured.
    void RecordChanged(bool Inserted);
    // The dataset's cursor moved: the selection follows it.
    void CurrentMoved();
    // The row of the dataset's current record (-1 when it has none).
    int CurrentRow() const;
    // Makes the selected row's record the dataset's current one.
    void FollowSelection();
    // FollowSelection after an input event when it moved the selection from row.
    void FollowSelectionFrom(int row, const char* handler);
    void LayoutColumns();
    // Widens the columns of number fields to the widest text of the rows
    // read (or of one row): a number cut at its left would read as another.
    void FitNumberColumns();
    void FitNumberColumns(const QStringList& Texts);
    void DataSourceEvent(TDataEvent event);

    TDataSource* FDataSource = nullptr;
    TCollection* FColumns;
    TDBGridOptions FDBOptions =
        TDBGridOptions(dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                       dgConfirmDelete | dgCancelOnExit);
    bool FReadOnly = false;
    bool FDefaultColumns = false;
    bool FReading = false;
    // Rows of the dataset, and the texts of those read (by row).
    int FRowCount = 0;
    std::map<int, QStringList> FTexts;
    // The dataset the rows were read from.
    QPointer<TDataSet> FRowsOf;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGrid::TDBGridOptions)

#pragma GCC visibility pop
