/*
 * Dialog for an auto-comment series. It reuses the comment setup dialog with position, clipping
 * and alignment hidden, and adds a data group, a source table chosen from the plug-ins' system
 * tables and a list of that table's fields. SetValues copies the series into the controls and
 * fills the field list for the matched source. Choosing another source refills the list, and
 * inserting a field puts a {~ID} placeholder into the text. GetValues writes the controls back,
 * and the registered setup routine calls both around a modal showing.
 */
#include "dlg_SetupAutoComment.h"

#include "DLLMan.h"
#include "EditControls.h"
#include "Exceptions.h"
#include "ItemSetup.h"
#include "ModalDialogs.h"
#include "PrintSeries.h"
#include "SketchDoc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Plotmere {

namespace {
const QString NoSource = QStringLiteral("[Нет источника]");
}

TdlgSetupAutoComment::TdlgSetupAutoComment(QWidget* parent) : TdlgSetupComment(parent) {
    setWindowTitle(QStringLiteral("Настройка авто-комментария"));
    // The hidden controls are not read back by GetValues.
    for (QWidget* w : std::initializer_list<QWidget*>{lbPosition, edPosition, cbNoClip, rgAlign}) w->hide();
    lbOffset->setText(QStringLiteral("Смещение (мм)"));

    auto* extra = new QWidget(this);
    auto* form = new QFormLayout(extra);
    form->setContentsMargins(0, 0, 0, 0);
    cbGroup = new QComboBox(extra);
    cbGroup->setEditable(true);
    form->addRow(new QLabel(QStringLiteral("Группа"), extra), cbGroup);
    cbSource = new QComboBox(extra);
    form->addRow(new QLabel(QStringLiteral("Источник данных"), extra), cbSource);
    auto* varRow = new QHBoxLayout;
    lbVariables = new QListWidget(extra);
    btAddVariable = new QToolButton(extra);
    btAddVariable->setText(QStringLiteral(">"));
    btAddVariable->setToolTip(QStringLiteral("Добавить переменную из списка"));
    varRow->addWidget(lbVariables, 1);
    varRow->addWidget(btAddVariable, 0, Qt::AlignTop);
    form->addRow(new QLabel(QStringLiteral("Переменные"), extra), varRow);
    auto* main = static_cast<QVBoxLayout*>(layout());
    // The extra controls go in just above the main layout's last entry.
    main->insertWidget(main->count() - 1, extra);

    connect(cbSource, &QComboBox::currentIndexChanged, this, &TdlgSetupAutoComment::FillVariables);
    connect(btAddVariable, &QToolButton::clicked, this, &TdlgSetupAutoComment::InsertVariable);
    connect(lbVariables, &QListWidget::itemDoubleClicked, this, &TdlgSetupAutoComment::InsertVariable);
}

void TdlgSetupAutoComment::SetValues(const TPrintAutoCommentSeries& series, const QStringList& groups,
                                     const QList<TSystemTable>& tables) {
    FTables = tables;
    meText->setPlainText(series.Text());
    btFont->SetFont(*series.Font());
    meText->setFont(btFont->Font().ToQFont());
    // Any angle maps to 0..3 quarter turns: -90 gives ((-90 % 360) + 360) % 360 = 270, which is
    // index 3.
    cbAngle->setCurrentIndex((((series.Rotation() % 360) + 360) % 360) / 90);
    edOffset->setText(QString::number(series.Offset()));
    cbGroup->clear();
    cbGroup->addItems(groups);
    cbGroup->setEditText(series.Group());
    // Signals stay blocked while the source list is rebuilt, so the variable list is filled only
    // once, explicitly, at the end.
    const QSignalBlocker block(cbSource);
    cbSource->clear();
    // Entry 0 is the no-source choice, so table i sits at entry i + 1.
    cbSource->addItem(NoSource);
    int current = 0;
    for (int i = 0; i < FTables.size(); ++i) {
        const TSystemTable& t = FTables.at(i);
        cbSource->addItem(t.Caption());
        // The first table whose block name and system ID both match is selected; a series without
        // a block name stays on no source.
        if (current == 0 && !series.BlockName().isEmpty() && t.Table.BlockName == series.BlockName() &&
            t.SystemID == series.SourceID())
            current = i + 1;
    }
    cbSource->setCurrentIndex(current);
    FillVariables();
}

void TdlgSetupAutoComment::GetValues(TPrintAutoCommentSeries& series) const {
    series.SetText(meText->toPlainText());
    series.SetFont(&btFont->Font());
    // With no angle selected the index is -1, and the rotation becomes 0.
    series.SetRotation(std::max(cbAngle->currentIndex(), 0) * 90);
    series.SetOffset(StrToInt(edOffset->text()));
    series.SetGroup(cbGroup->currentText());
    // Entry 0, or an index past the tables, clears block, table and source, which detaches the
    // series from any data.
    const int index = cbSource->currentIndex() - 1;
    if (index >= 0 && index < FTables.size()) {
        const TSystemTable& t = FTables.at(index);
        series.SetBlockName(t.Table.BlockName);
        series.SetTableName(t.Table.TableName);
        series.SetSourceID(t.SystemID);
    } else {
        series.SetBlockName(QString());
        series.SetTableName(QString());
        series.SetSourceID(QString());
    }
}

void TdlgSetupAutoComment::Validate() {
    bool ok = false;
    // Leading and trailing spaces are allowed; any text that is not an integer throws with this
    // message.
    edOffset->text().trimmed().toInt(&ok);
    if (!ok) throw Exception(QStringLiteral("Смещение должно быть целым числом"));
}

void TdlgSetupAutoComment::FillVariables() {
    lbVariables->clear();
    const int index = cbSource->currentIndex() - 1;
    // With no source chosen the list stays empty.
    if (index < 0 || index >= FTables.size()) return;
    for (const TSketchFieldDescr& field : FTables.at(index).Table.Fields) {
        // Shows the field's name, or its ID when it has no name; the ID is kept in the item for
        // insertion.
        auto* item = new QListWidgetItem(field.Name.isEmpty() ? field.ID : field.Name, lbVariables);
        item->setData(Qt::UserRole, field.ID);
    }
    lbVariables->setCurrentRow(0);
}

void TdlgSetupAutoComment::InsertVariable() {
    const QListWidgetItem* item = lbVariables->currentItem();
    if (!item) return;
    // Inserts at the cursor and returns focus to the text; for example, a field ID DEPTH gives
    // "{~DEPTH}".
    meText->insertPlainText(QStringLiteral("{~") + item->data(Qt::UserRole).toString() + QLatin1Char('}'));
    meText->setFocus();
}

namespace {
bool SetupAutoComment(TPrintItem& item, TRenderDevice*) {
    // The registration below binds this routine to the auto-comment type, which is what makes the
    // cast hold.
    auto& series = static_cast<TPrintAutoCommentSeries&>(item);
    QStringList groups;
    // Empty group names are not offered, and a series outside a well-log document gets no
    // suggestions.
    if (TSketchDocument* doc = series.GetSketchDocument()) doc->RegisterGroups(groups, true);
    auto& dialog = KeptDialog<TdlgSetupAutoComment>();
    // Tables come from the document's registered plug-in manager, or from the engine's own for
    // other documents.
    dialog.SetValues(series, groups, SystemTableList(PluginsOf(series.GetDocument())));
    // The series is changed only when the dialog ends with OK.
    if (ShowModal(dialog) != mrOk) return false;
    dialog.GetValues(series);
    return true;
}

const TItemSetupRegistration AutoCommentSetup(typeid(TPrintAutoCommentSeries), SetupAutoComment);
}  // namespace

}  // namespace Plotmere
