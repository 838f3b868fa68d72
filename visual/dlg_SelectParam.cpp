/*
 * Lets the user pick one or several sensor descriptions from a tree of groups. PrepareShow sets
 * which options are visible from Selection and then calls UpdateParamList. That reloads FParams
 * from the custom handler or GetSensDescrArray, adds stored formulas, rebuilds the nodes through
 * BuildTree and GroupNode, and hides non-matching names through ApplyFilter. Each leaf's Data is
 * its index into FParams; group nodes leave Data invalid. With SingleParam the selected leaf is
 * the answer and a double-click confirms. Otherwise state images act as check boxes, toggled by
 * click or Space, and OK stays enabled while any node is checked.
 */
#include "dlg_SelectParam.h"

#include "ConvSys.h"
#include "Express.h"
#include "ModalDialogs.h"
#include "StateTree.h"
#include "WKConsts.h"
#include "dlg_FormulaProperties.h"
#include "dm_Wells.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString FormulasGroup = QStringLiteral("Формулы");

// What identifies an offered description across reloads of the list.
QString DescrKey(const TSensDescr& d) {
    // Fields are joined with a control character so the joins cannot overlap: name "A" with id
    // "BC" and name "AB" with id "C" give different keys.
    const QChar sep(0x1f);
    return d.Name + sep + d.StrID + sep + QString::number(d.GID) + sep + d.StreamID + sep + d.StreamName;
}

// A node by the texts from the top of the tree down to it.
QString NodePath(const QTreeWidgetItem* item) {
    QString path = item->text(0);
    // Each parent's text is prepended on the way to the root, so two groups named "Gas" under
    // different streams get different paths and keep their own expanded state.
    for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent()) path = p->text(0) + QChar(0x1f) + path;
    return path;
}

QIcon ColoredIcon(const QColor& fill, bool round) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill);
    p.setPen(fill.darker());
    if (round)
        p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    else
        p.drawRect(QRectF(1.5, 3.5, 13, 10));
    return QIcon(pm);
}

// Group, (unused), parameter, formula.
QList<QIcon> NodeImages() {
    return {ColoredIcon(QColor(0xE8, 0xC0, 0x50), false), QIcon(), ColoredIcon(QColor(0x40, 0x80, 0xC0), true),
            ColoredIcon(QColor(0x40, 0xA0, 0x40), true)};
}

// A stored formula as a description.
TSensDescr FormulaDescr(const TFormulaRow& row) {
    // A formula becomes a calculated description whose StrID is the formula text, so DescrKey
    // tells apart two formulas with the same name but different text.
    TSensDescr d;
    d.Name = row.FORMULANAME;
    d.FullName = row.FORMULANAME;
    d.Group = FormulasGroup;
    d.Flags = TSensorFlags{sfCalculated};
    d.StrID = row.FORMULATEXT;
    // A plain RGB colour: the high byte of a colour value marks system colours.
    d.Color = int(QRandomGenerator::global()->bounded(0x1000000u));
    d.Precision = 5;
    return d;
}
}  // namespace

// Only builds widgets and wiring; the tree is empty until PrepareShow, which Execute calls before
// showing.
TdlgSelectParam::TdlgSelectParam(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Выбор параметров"));
    lblProfile = new QLabel(QStringLiteral("Профиль"), this);
    cbProfile = new QComboBox(this);
    lblProfile->setBuddy(cbProfile);
    cbPrimary = new QCheckBox(QStringLiteral("Измеряемые параметры"), this);
    tvParams = new TStateTreeView(this);
    tvParams->SetImages(NodeImages());
    edFilter = new QLineEdit(this);
    edFilter->setClearButtonEnabled(true);
    btnExpand = new QToolButton(this);
    btnExpand->setToolTip(QStringLiteral("Развернуть все"));
    btnExpand->setText(QStringLiteral("+"));
    btnCollapse = new QToolButton(this);
    btnCollapse->setToolTip(QStringLiteral("Свернуть все"));
    btnCollapse->setText(QStringLiteral("−"));
    btnFormulaEditor = new QToolButton(this);
    btnFormulaEditor->setToolTip(QStringLiteral("Добавить формулу..."));
    btnFormulaEditor->setText(QStringLiteral("ƒ"));
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
    tmrUpdateTree = new QTimer(this);
    tmrUpdateTree->setInterval(250);

    auto* top = new QHBoxLayout;
    top->addWidget(lblProfile);
    top->addWidget(cbProfile, 1);
    auto* filter = new QHBoxLayout;
    filter->addWidget(edFilter, 1);
    filter->addWidget(btnExpand);
    filter->addWidget(btnCollapse);
    filter->addWidget(btnFormulaEditor);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* body = new QVBoxLayout(this);
    body->addLayout(top);
    body->addWidget(cbPrimary);
    body->addLayout(filter);
    body->addWidget(tvParams, 1);
    body->addLayout(buttons);
    resize(360, 480);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnExpand, &QToolButton::clicked, tvParams, &QTreeWidget::expandAll);
    connect(btnCollapse, &QToolButton::clicked, tvParams, &QTreeWidget::collapseAll);
    connect(btnFormulaEditor, &QToolButton::clicked, this, &TdlgSelectParam::btnFormulaEditorClick);
    // Each keystroke restarts the timer, so the refilter runs once, 250 ms after the last change,
    // rather than on every character.
    connect(edFilter, &QLineEdit::textChanged, this, [this] { tmrUpdateTree->start(); });
    connect(tmrUpdateTree, &QTimer::timeout, this, &TdlgSelectParam::tmrUpdateTreeTimer);
    connect(cbProfile, &QComboBox::activated, this, [this] { UpdateParamList(false); });
    connect(cbPrimary, &QCheckBox::clicked, this, [this] { UpdateParamList(false); });
    connect(tvParams, &TStateTreeView::MousePressed, this,
            [this](const QPoint& pos, Qt::MouseButton button) {
                if (button == Qt::LeftButton) TreeMouseDown(pos);
            });
    // Only in single mode, and only while OK is enabled, does a double-click confirm.
    connect(tvParams, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (SingleParam && OKBtn->isEnabled()) OKBtn->click();
    });
    // The filter catches Space on the tree and Down on the filter field; see eventFilter.
    tvParams->installEventFilter(this);
    edFilter->installEventFilter(this);
}

TdlgSelectParam::~TdlgSelectParam() = default;

int TdlgSelectParam::Execute() {
    PrepareShow();
    return ShowModal(*this);
}

void TdlgSelectParam::PrepareShow() {
    // When hidden, the option must also be unchecked, because UpdateParamList turns its check into
    // selection flags.
    cbPrimary->setVisible(WKMainApplication() && !Selection.Contains(ssHidePrimary));
    if (cbPrimary->isHidden()) cbPrimary->setChecked(false);
    QStringList profiles;
    FillProfileNames(profiles);
    cbProfile->clear();
    cbProfile->addItems(profiles);
    cbProfile->setCurrentIndex(0);
    // The profile choice appears only with more than one profile; index 0 is passed on as an empty
    // profile name.
    cbProfile->setVisible(cbProfile->count() > 1);
    lblProfile->setVisible(cbProfile->count() > 1);
    // Without time selection, or with a custom source, the measured-parameters option does not
    // apply, so it is cleared and hidden even if shown above.
    if (!Selection.Contains(ssTime) || FOnGetCustomParams) {
        cbPrimary->setChecked(false);
        cbPrimary->setVisible(false);
    }
    btnFormulaEditor->setVisible(Selection.Contains(ssFormulas) && dmWells());
    UpdateParamList(false);
    // In single mode no node has a checked state, so this disables OK until a leaf is clicked,
    // overriding what UpdateParamList just set.
    EnableOk(false);
    // Typing narrows the list; the profile box is changed only on purpose.
    edFilter->setFocus();
}

void TdlgSelectParam::UpdateParamList(bool onlyFilter) {
    // The check box is mirrored into Selection on every reload: checked adds both flags, unchecked
    // removes both.
    if (cbPrimary->isChecked()) {
        Selection.Include(ssPrimary);
        Selection.Include(ssOnlyAttached);
    } else {
        Selection.Exclude(ssPrimary);
        Selection.Exclude(ssOnlyAttached);
    }
    const QString profile = cbProfile->currentIndex() > 0 ? cbProfile->currentText() : QString();
    // A rebuilt tree keeps what the user checked and the groups the user opened.
    QSet<QString> checked, expanded;
    // Checked leaves are remembered by DescrKey rather than by index, because indexes into FParams
    // shift when the list is reloaded; expanded groups are remembered by NodePath.
    if (!onlyFilter) {
        for (const TTreeNode* n : tvParams->Nodes()) {
            if (!n->Data.isValid()) {
                if (n->isExpanded()) expanded.insert(NodePath(n));
            } else if (n->StateIndex() == pnsChecked && n->Data.toInt() < FParams.size()) {
                checked.insert(DescrKey(FParams[n->Data.toInt()]));
            }
        }
        // A custom handler replaces the standard source entirely; formulas are still appended
        // after either.
        if (FOnGetCustomParams)
            FParams = FOnGetCustomParams(profile);
        else
            GetSensDescrArray(profile, FParams, Selection);
        AppendFormulas();
    }

    tvParams->BeginUpdate();
    if (!onlyFilter) {
        // BuildTree clears every node, so checks and expanded groups are put back only after it
        // has run.
        BuildTree();
        for (TTreeNode* n : tvParams->Nodes()) {
            if (!n->Data.isValid()) n->setExpanded(expanded.contains(NodePath(n)));
            else if (!SingleParam && checked.contains(DescrKey(FParams[n->Data.toInt()]))) n->SetStateIndex(pnsChecked);
        }
    }
    // Both the filter and the names are upper-cased, so matching ignores case; e.g. "pres" finds
    // "Pressure".
    ApplyFilter(edFilter->text().toUpper().trimmed());
    // The first visible top-level node gets the selection. When the filter hides everything there
    // is none, and in single mode OK is then disabled.
    TTreeNode* first = nullptr;
    for (int i = 0; i < tvParams->topLevelItemCount() && !first; ++i)
        if (!tvParams->topLevelItem(i)->isHidden()) first = static_cast<TTreeNode*>(tvParams->topLevelItem(i));
    // With check boxes OK follows what is checked: a reload must not offer an OK that adds nothing.
    if (SingleParam) OKBtn->setEnabled(first != nullptr);
    else EnableOk(false);
    if (first) tvParams->SetSelected(first);
    tvParams->EndUpdate();
}

void TdlgSelectParam::BuildTree() {
    tvParams->clear();
    FGroups.clear();
    // With both time and depth selected, groups are nested under the stream, e.g. stream "S1" and
    // group "Gas" give the path "S1\Gas".
    const bool byStream = Selection.Contains(ssTime) && Selection.Contains(ssDepth);
    for (int i = 0; i < FParams.size(); ++i) {
        const TSensDescr& d = FParams[i];
        const QString path = byStream ? d.StreamName + QLatin1Char('\\') + d.Group : d.Group;
        TTreeNode* node = tvParams->AddChild(GroupNode(path), d.Name);
        // A valid Data is what marks a leaf everywhere else in the dialog; GroupNode never sets
        // it.
        node->Data = i;
        const int image = d.Flags.Contains(sfCalculated) ? pniFormula : pniParameter;
        node->SetImageIndex(image);
        node->SetSelectedIndex(image);
        node->SetStateIndex(SingleParam ? pnsNone : pnsUnchecked);
    }
    // Siblings with a higher image index come first, so formulas precede parameters, which precede
    // groups; nodes with the same image are ordered by locale-aware name.
    tvParams->CustomSort([](const TTreeNode& a, const TTreeNode& b) {
        if (a.ImageIndex() != b.ImageIndex()) return a.ImageIndex() > b.ImageIndex();
        return QString::localeAwareCompare(a.text(0), b.text(0)) < 0;
    });
}

// The filter hides what it does not match instead of dropping it, so checks
// made before a change of the filter are kept.
void TdlgSelectParam::ApplyFilter(const QString& filter) {
    // A leaf is visible when the filter is empty or its name contains the filter; a group is
    // visible when any child is.
    std::function<bool(QTreeWidgetItem*)> apply = [&](QTreeWidgetItem* item) {
        const auto* node = static_cast<TTreeNode*>(item);
        bool visible = false;
        if (node->Data.isValid()) {
            visible = filter.isEmpty() || FParams[node->Data.toInt()].Name.toUpper().contains(filter);
        } else {
            // The recursive call is written before the "||" so every child is visited and gets its
            // hidden state set, even after one match.
            for (int i = 0; i < item->childCount(); ++i) visible = apply(item->child(i)) || visible;
        }
        item->setHidden(!visible);
        return visible;
    };
    for (int i = 0; i < tvParams->topLevelItemCount(); ++i) apply(tvParams->topLevelItem(i));
}

void TdlgSelectParam::AppendFormulas() {
    TdmWells* wells = dmWells();
    // Formulas are added only when requested and the database is connected; otherwise the list is
    // just the sensor descriptions.
    if (!Selection.Contains(ssFormulas) || !wells || !wells->Connected()) return;
    // The stored formulas are offered while the database answers; the rest
    // of the list does not wait for it.
    try {
        for (const TFormulaRow& row : wells->Formulas(FFormulaSubset)) FParams.append(FormulaDescr(row));
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TdlgSelectParam.AppendFormulas: ") + ExceptionMessage(e));
        WellDatabaseCallFailed(ExceptionMessage(e));
    }
}

// Finds or creates the group node for a backslash path, creating parent groups first and reusing
// nodes through FGroups keyed by the upper-cased path. Trailing backslashes are dropped, so
// "S1\Gas\" finds or makes "S1", then "Gas" under it; "GAS" reuses the same node. An empty path
// gives no parent.
TTreeNode* TdlgSelectParam::GroupNode(QString path) {
    while (path.endsWith(QLatin1Char('\\'))) path.chop(1);
    if (path.isEmpty()) return nullptr;
    const QString key = path.toUpper();
    if (TTreeNode* known = FGroups.value(key)) return known;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('\\'));
    TTreeNode* parent = slash >= 0 ? GroupNode(path.left(slash)) : nullptr;
    TTreeNode* node = tvParams->AddChild(parent, path.mid(slash + 1));
    node->SetImageIndex(pniGroup);
    node->SetSelectedIndex(pniGroup);
    FGroups.insert(key, node);
    return node;
}

// Refilters without reloading, then opens every group so the remaining matches can be seen.
void TdlgSelectParam::tmrUpdateTreeTimer() {
    tmrUpdateTree->stop();
    tvParams->BeginUpdate();
    UpdateParamList(true);
    tvParams->expandAll();
    tvParams->EndUpdate();
    EnableOk(false);
}

bool TdlgSelectParam::AnyChecked() const {
    for (const TTreeNode* n : tvParams->Nodes())
        if (n->StateIndex() == pnsChecked) return true;
    return false;
}

// Unchecking one node keeps OK enabled while others stay checked.
void TdlgSelectParam::EnableOk(bool on) { OKBtn->setEnabled(on || AnyChecked()); }

void TdlgSelectParam::ToggleSelected() {
    TTreeNode* node = tvParams->Selected();
    // Nodes whose state index is not above zero carry no check box and are left alone.
    if (!node || node->StateIndex() <= 0) return;
    const bool checked = node->StateIndex() != pnsChecked;
    node->SetStateIndex(checked ? pnsChecked : pnsUnchecked);
    EnableOk(checked);
}

void TdlgSelectParam::TreeMouseDown(const QPoint& pos) {
    if (SingleParam) {
        const TTreeNode* node = tvParams->Selected();
        // Only a selected leaf (parameter or formula image, index above 1) enables OK; a selected
        // group disables it.
        OKBtn->setEnabled(node && node->ImageIndex() > 1);
        return;
    }
    // A press on the check image toggles it; a press on the text only selects.
    if (tvParams->StateImageAt(pos)) ToggleSelected();
}

bool TdlgSelectParam::eventFilter(QObject* watched, QEvent* event) {
    // Space on the tree toggles the selected node and is consumed, so the tree does not handle it
    // as well.
    if (watched == tvParams && event->type() == QEvent::KeyPress && !SingleParam &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        ToggleSelected();
        return true;
    }
    // From the filter the arrow goes down into the list it narrowed.
    if (watched == edFilter && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
        tvParams->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

TSensDescrArray TdlgSelectParam::GetSensDescriptions() const {
    TSensDescrArray result;
    // A node without a valid index into FParams yields nothing, so a selected group returns an
    // empty result.
    const auto descr = [this](const TTreeNode* n) -> const TSensDescr* {
        if (!n || !n->Data.isValid()) return nullptr;
        const int i = n->Data.toInt();
        return i >= 0 && i < FParams.size() ? &FParams[i] : nullptr;
    };
    if (SingleParam) {
        if (const TSensDescr* d = descr(tvParams->Selected())) result.append(*d);
        return result;
    }
    // Checks live on the nodes; the filter only hides what it does not
    // match, so checked nodes outside the filter are still counted.
    for (const TTreeNode* n : tvParams->Nodes())
        if (n->StateIndex() == pnsChecked)
            if (const TSensDescr* d = descr(n)) result.append(*d);
    return result;
}

void TdlgSelectParam::btnFormulaEditorClick() {
    TdmWells* wells = dmWells();
    if (!wells) return;
    TFormulaRow row;
    row.SUBSET = FFormulaSubset;
    TdlgFormulaProperties& dlg = dlgFormulaProperties();
    // The editor gets this dialog's parser if one was set, otherwise the shared one, and the same
    // parameter source, so its parameter list matches this picker.
    dlg.FFormulaParser = FFormulaParser ? FFormulaParser : &RParser();
    dlg.FOnGetCustomParams = FOnGetCustomParams;
    // Starts as cancel, so only a completed edit can trigger a reload.
    int result = mrCancel;
    try {
        result = dlg.EditNewRow(row);
    } catch (const std::exception& e) {
        // The picker stays: the user may go on without the formula.
        DebugLog(QStringLiteral("TdlgSelectParam.btnFormulaEditorClick: ") + ExceptionMessage(e));
        MessageDlg(QStringLiteral("Формула не добавлена: ") + ExceptionMessage(e), mtError, mbOK);
        return;
    }
    // A full reload brings the new formula into the tree and still restores the user's checks and
    // open groups.
    if (result == mrOk) UpdateParamList(false);
}
