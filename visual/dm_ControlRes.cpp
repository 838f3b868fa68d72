/*
 * Builds one shared module that holds the common image list and three popup menus, for charts,
 * scale strips and sensor-value grids. It wires each menu item to a member command through Run,
 * which logs exceptions. Commands find what they act on from the sender: the action leads to its
 * menu, and the menu to the component it popped up over. Each popup handler enables items for that
 * component. The scale and values menus also pull in actions from the registered context handlers.
 * A Qt startup routine creates the module once a GUI application exists, frees it as the
 * application ends, and hands the values menu to new sensor grids.
 */
#include "dm_ControlRes.h"

#include "DebugOutput.h"
#include "Kurvex.h"
#include "Menus.h"
#include "WKContextHandling.h"
#include "WKSensGrid.h"
#include "fr_ChartSeries.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

// Set by CreateControlRes and cleared in the destructor, so the menu accessors below return null
// before creation and after teardown.
TdmControlRes* dmControlRes = nullptr;

namespace {
// The object name comes from a Latin-1 literal, and the new action is parented to the menu's
// QMenu.
QAction* AddItem(TPopupMenu* Menu, const char* Name, const QString& Caption, const QIcon& Icon = {}) {
    auto* a = new QAction(Icon, Caption, Menu->Menu());
    a->setObjectName(QString::fromLatin1(Name));
    Menu->Menu()->addAction(a);
    return a;
}

QAction* AddSeparator(TPopupMenu* Menu, const char* Name) {
    QAction* a = Menu->Menu()->addSeparator();
    a->setObjectName(QString::fromLatin1(Name));
    return a;
}

// Parented to the module, so the menus are destroyed with it.
TPopupMenu* NewMenu(TdmControlRes* Owner, const char* Name) {
    auto* m = new TPopupMenu(Owner);
    m->SetName(QString::fromLatin1(Name));
    return m;
}

// A popup menu as the core's context handlers fill it: their images follow
// the menu's own, and their actions themselves become the menu's items, so
// that an item shows the state its handler gives the action (a handler
// brings its actions up to date when a menu holding them shows) and runs it.
class TContextMenuAdapter : public IWKContextMenu {
public:
    // Copies the icons once, so an index from a handler picks from the same images the module's
    // list holds.
    TContextMenuAdapter(TPopupMenu& Menu, const TImageListEx& Images) : FMenu(Menu) {
        for (int i = 0; i < Images.Count(); ++i) FImages.append(Images.Icon(i));
    }
    TWKImageList* Images() override { return &FImages; }
    void AddItem(QAction* Action, int ImageIndex) override {
        // An action already in the menu is skipped. Repeated popups therefore neither duplicate it
        // nor move it.
        if (FMenu.Menu()->actions().contains(Action)) return;
        // Only fills in an icon when the action has none and the index is in range; otherwise the
        // action keeps its own look.
        if (Action->icon().isNull() && ImageIndex >= 0 && ImageIndex < FImages.size())
            Action->setIcon(FImages[ImageIndex]);
        FMenu.Menu()->addAction(Action);
    }

private:
    TPopupMenu& FMenu;
    TWKImageList FImages;
};
}  // namespace

// The image list must be filled before CreateMenus, which copies its icons.
TdmControlRes::TdmControlRes(QObject* AOwner) : TComponent(AOwner) {
    SetName(QStringLiteral("dmControlRes"));
    ilCommon = new TImageList(this);
    ilCommon->SetName(QStringLiteral("ilCommon"));
    ilCommon->SetColorDepth(TCustomImageList::cd32Bit);
    FillCommonImages(*ilCommon);
    CreateMenus();
    RegisterRoot(this);
}

TdmControlRes::~TdmControlRes() {
    UnregisterRoot(this);
    // Clears the global only if it still points here, so a later instance is not cut off.
    if (dmControlRes == this) dmControlRes = nullptr;
}

void TdmControlRes::CreateMenus() {
    TImageListEx icons;
    icons.Assign(*ilCommon);
    // Components and items in the module's order; each menu then orders its own.
    pmValues = NewMenu(this, "pmValues");
    miAddValues = new QAction(icons.Icon(1), QStringLiteral("Добавить параметры..."), pmValues->Menu());
    miRemoveValue = new QAction(icons.Icon(2), QStringLiteral("Удалить параметр"), pmValues->Menu());
    miProperties = new QAction(icons.Icon(0), QStringLiteral("Свойства таблицы..."), pmValues->Menu());
    miGridItemProperties = new QAction(icons.Icon(7), QStringLiteral("Свойства параметра..."), pmValues->Menu());
    // The four actions are created in one order and added in another, so the properties item leads
    // the menu.
    pmValues->Menu()->addActions({miProperties, miAddValues, miGridItemProperties, miRemoveValue});
    N3 = AddSeparator(pmValues, "N3");
    pmValues->Menu()->setDefaultAction(miProperties);

    pmChart = NewMenu(this, "pmChart");
    miSC = AddItem(pmChart, "miSC", QStringLiteral("Настройка диаграммы..."), icons.Icon(0));
    miAddSeries = AddItem(pmChart, "miAddSeries", QStringLiteral("Добавить графики..."), icons.Icon(3));
    miAddDigitalSeries = AddItem(pmChart, "miAddDigitalSeries", QStringLiteral("Добавить цифровые отметки..."));
    miClearLabels = AddItem(pmChart, "miClearLabels", QStringLiteral("Удалить метки значений"), icons.Icon(8));
    miClearLabels->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    miHideScales = AddItem(pmChart, "miHideScales", QStringLiteral("Скрыть/Показать шкалы"), icons.Icon(5));
    miHideScales->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    miStat = AddItem(pmChart, "miStat", QStringLiteral("Статиcтика..."), icons.Icon(9));
    miAddComment = AddItem(pmChart, "miAddComment", QStringLiteral("Добавить комментарий..."), icons.Icon(10));
    N1 = AddSeparator(pmChart, "N1");
    miAddField = AddItem(pmChart, "miAddField", QStringLiteral("Добавить поле"), icons.Icon(1));
    miDeleteField = AddItem(pmChart, "miDeleteField", QStringLiteral("Удалить поле"), icons.Icon(2));
    pmChart->Menu()->setDefaultAction(miSC);

    pmScale = NewMenu(this, "pmScale");
    ChartProperties = AddItem(pmScale, "ChartProperties", QStringLiteral("Свойства шкалы..."), icons.Icon(0));
    ChartProperties->setToolTip(QStringLiteral("Диалог настроек графика"));
    miSeriesProperties = AddItem(pmScale, "miSeriesProperties", QStringLiteral("Свойства графика..."), icons.Icon(0));
    miAddScaleParam = AddItem(pmScale, "miAddScaleParam", QStringLiteral("Добавить графики на шкалу..."), icons.Icon(1));
    miFindMinMax = AddItem(pmScale, "miFindMinMax", QStringLiteral("Поиск минимума и максимума"), icons.Icon(4));
    miFindMinMax->setToolTip(QStringLiteral("Поиск диапазона шкалы"));
    miDeleteSeries = AddItem(pmScale, "miDeleteSeries", QStringLiteral("Удалить график"), icons.Icon(2));
    miDeleteSeries->setToolTip(QStringLiteral("Удаление графика"));
    N5 = AddSeparator(pmScale, "N5");
    // These four were made directly with new QAction rather than through AddItem, so they get
    // their object names here.
    miAddValues->setObjectName(QStringLiteral("miAddValues"));
    miRemoveValue->setObjectName(QStringLiteral("miRemoveValue"));
    miProperties->setObjectName(QStringLiteral("miProperties"));
    miGridItemProperties->setObjectName(QStringLiteral("miGridItemProperties"));

    // Each menu calls its handler as it opens, before the items are shown.
    pmChart->OnPopup = [this](TPopupMenu* m) { pmChartPopup(m); };
    pmScale->OnPopup = [this](TPopupMenu* m) { pmScalePopup(m); };
    pmValues->OnPopup = [this](TPopupMenu* m) { pmValuesPopup(m); };

    // Each entry pairs an item with the name Run logs under and the member it calls. Adding a
    // command means one new row here.
    const std::pair<QAction*, std::pair<const char*, void (TdmControlRes::*)(QObject*)>> commands[] = {
        {miSC, {"miSCClick", &TdmControlRes::miSCClick}},
        {miAddSeries, {"miAddSeriesClick", &TdmControlRes::miAddSeriesClick}},
        {miAddDigitalSeries, {"miAddDigitalSeriesClick", &TdmControlRes::miAddDigitalSeriesClick}},
        {miClearLabels, {"miClearLabelsClick", &TdmControlRes::miClearLabelsClick}},
        {miHideScales, {"miHideScalesClick", &TdmControlRes::miHideScalesClick}},
        {miStat, {"miStatClick", &TdmControlRes::miStatClick}},
        {miAddComment, {"miAddCommentClick", &TdmControlRes::miAddCommentClick}},
        {miAddField, {"miAddFieldClick", &TdmControlRes::miAddFieldClick}},
        {miDeleteField, {"miDeleteFieldClick", &TdmControlRes::miDeleteFieldClick}},
        {ChartProperties, {"ChartPropertiesClick", &TdmControlRes::ChartPropertiesClick}},
        {miSeriesProperties, {"miSeriesPropertiesClick", &TdmControlRes::miSeriesPropertiesClick}},
        {miAddScaleParam, {"miAddScaleParamClick", &TdmControlRes::miAddScaleParamClick}},
        {miFindMinMax, {"miFindMinMaxClick", &TdmControlRes::miFindMinMaxClick}},
        {miDeleteSeries, {"miDeleteSeriesClick", &TdmControlRes::miDeleteSeriesClick}},
        {miProperties, {"miPropertiesClick", &TdmControlRes::miPropertiesClick}},
        {miAddValues, {"miAddValuesClick", &TdmControlRes::miAddValuesClick}},
        {miGridItemProperties, {"miGridItemPropertiesClick", &TdmControlRes::miGridItemPropertiesClick}},
        {miRemoveValue, {"miRemoveValueClick", &TdmControlRes::miRemoveValueClick}},
    };
    for (const auto& [action, command] : commands) {
        const auto [name, method] = command;
        // Captures the action itself so the command receives it as Sender, and GetMenu can trace
        // it back to its menu.
        connect(action, &QAction::triggered, this, [this, action, name, method] { Run(name, action, method); });
    }
}

// A std::exception from a command is written to the debug log and goes no further. Other exception
// types are not caught.
void TdmControlRes::Run(const char* Name, QAction* Sender, void (TdmControlRes::*Command)(QObject*)) {
    try {
        (this->*Command)(Sender);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TdmControlRes.%1: %2").arg(QString::fromLatin1(Name), QString::fromUtf8(e.what())));
    }
}

// --- finding what a command works on ---

TPopupMenu* TdmControlRes::GetMenu(QObject* Sender) const {
    // A sender that is already a popup menu is used directly; an action is matched to whichever of
    // the three menus holds it.
    if (auto* m = qobject_cast<TPopupMenu*>(Sender)) return m;
    auto* a = qobject_cast<QAction*>(Sender);
    if (!a) return nullptr;
    for (TPopupMenu* m : {pmChart, pmScale, pmValues})
        if (m->Menu()->actions().contains(a)) return m;
    return nullptr;
}

QObject* TdmControlRes::GetPopupComponent(QObject* Sender) const {
    TPopupMenu* m = GetMenu(Sender);
    return m ? m->PopupComponent() : nullptr;
}

TGraphion* TdmControlRes::GetChart(QObject* Sender) const {
    QObject* c = GetPopupComponent(Sender);
    // With no popup component, for instance when the sender belongs to no menu, it falls back to
    // the focused widget if that is a chart.
    if (!c) return qobject_cast<TGraphion*>(QApplication::focusWidget());
    if (auto* chart = qobject_cast<TGraphion*>(c)) return chart;
    if (auto* strip = qobject_cast<TScaleControl*>(c)) return strip->Chart();
    if (auto* client = qobject_cast<TFieldClientBox*>(c)) return client->GetChart();
    return nullptr;
}

TChartField* TdmControlRes::GetField(QObject* Sender) const {
    // A chart passed directly yields its first field, or null when it has none.
    if (auto* chart = qobject_cast<TGraphion*>(Sender))
        return chart->Fields().Count() > 0 ? chart->Fields().Items(0) : nullptr;
    QObject* c = GetPopupComponent(Sender);
    if (auto* client = qobject_cast<TFieldClientBox*>(c)) return client->GetField();
    // A popup over the chart itself, rather than over a field, returns the result of
    // Fields().Add().
    if (auto* chart = qobject_cast<TGraphion*>(c)) return chart->Fields().Add();
    return nullptr;
}

TSeries* TdmControlRes::GetScaleSeries(TScaleControl* Strip) const {
    // Only a strip that has a parent scale and sits directly inside a field control counts; the X
    // strip fails that test. Its first curve is returned.
    if (!Strip || !Strip->ParentScale() || !qobject_cast<TFieldControl*>(Strip->parentWidget())) return nullptr;
    TGraphion* chart = Strip->Chart();
    if (!chart) return nullptr;
    std::vector<TSeries*> list;
    chart->GetScaleSeries(Strip->ParentScale(), list);
    return list.empty() ? nullptr : list.front();
}

TScaleControl* TdmControlRes::PopupStrip(QObject* Sender) const {
    return qobject_cast<TScaleControl*>(GetPopupComponent(Sender));
}

TSensGrid* TdmControlRes::PopupGrid(QObject* Sender, QPoint& Point) const {
    TPopupMenu* m = GetMenu(Sender);
    auto* grid = m ? qobject_cast<TSensGrid*>(m->PopupComponent()) : nullptr;
    if (grid) Point = m->PopupPoint();  // the grid's item look-ups take screen points
    return grid;
}

void TdmControlRes::ExcludeSelected(TCustomGrid& Grid) {
    // Clears only the flag that draws the focused cell as selected and keeps every other grid
    // option, then repaints.
    Grid.SetOptions(Grid.Options() & ~TCustomGrid::TGridOptions(TCustomGrid::goDrawFocusSelected));
    Grid.update();
}

// --- opening the menus ---

void TdmControlRes::pmChartPopup(TPopupMenu* Menu) {
    // The add items need a field client under the cursor. Deleting a field needs the chart to have
    // at least two fields, so one always remains.
    try {
        auto* client = qobject_cast<TFieldClientBox*>(Menu->PopupComponent());
        const TGraphion* chart = client ? client->GetChart() : nullptr;
        miAddSeries->setEnabled(client != nullptr);
        miAddDigitalSeries->setEnabled(client != nullptr);
        miDeleteField->setEnabled(chart && chart->Fields().Count() > 1);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TdmControlRes.pmChartPopup: %1").arg(QString::fromUtf8(e.what())));
    }
}

// On every popup: the actions of a handler that started after an earlier
// popup join the menu, and those of a handler that ended have left it with
// their actions; an action already in the menu stays where it is.
void TdmControlRes::PopulateContextItems(TPopupMenu& Menu) {
    // Rebuilt on every popup, so the adapter's icons match the current image list.
    TImageListEx images;
    images.Assign(*ilCommon);
    TContextMenuAdapter adapter(Menu, images);
    WKContextHandlers().CreatePopupItems(adapter, QStringLiteral("Sensors"));
}

void TdmControlRes::pmScalePopup(TPopupMenu* Menu) {
    // Marks that this menu has been shown once.
    FScaleMenuPopulated = true;
    PopulateContextItems(*Menu);
    auto* strip = qobject_cast<TScaleControl*>(Menu->PopupComponent());
    // The strip counts only when its parent is a field control, the same test GetScaleSeries uses;
    // the X strip fails it.
    const bool value = strip && qobject_cast<TFieldControl*>(strip->parentWidget());
    std::vector<TSeries*> list;
    if (value)
        if (TGraphion* chart = strip->Chart()) chart->GetScaleSeries(strip->ParentScale(), list);
    const bool firstIsLine = !list.empty() && qobject_cast<TWKChartSeries*>(list.front());
    miDeleteSeries->setEnabled(value);
    // Curves can be added when the scale is empty or when its first curve is a chart line series.
    miAddScaleParam->setEnabled(value && (list.empty() || firstIsLine));
    miSeriesProperties->setEnabled(value && list.size() > 1);
    // One caption when zero or one curve would go, the other for two or more.
    miDeleteSeries->setText(list.size() < 2 ? SDeleteScale : SDeleteScaleSeries);
    miFindMinMax->setEnabled(value && firstIsLine);
    const QList<QAction*> items = Menu->Menu()->actions();
    // On a strip that does not count, every item but the first is hidden, so only the scale
    // properties item remains. Context items appended after it are hidden too.
    for (int i = 1; i < items.size(); ++i) items[i]->setVisible(value);
}

void TdmControlRes::pmValuesPopup(TPopupMenu* Menu) {
    FValuesPopulated = true;
    PopulateContextItems(*Menu);
    QPoint p;
    TSensGrid* grid = PopupGrid(Menu, p);
    // IndexFromPoint is given the screen point the menu opened at. An index counts only if it
    // falls within the grid's sensor list.
    const int index = grid ? grid->IndexFromPoint(p) : -1;
    const bool onItem = grid && index >= 0 && index < grid->SensorList()->Count();
    miRemoveValue->setEnabled(onItem);
    miGridItemProperties->setEnabled(onItem);
    // The context items are shared with the scale menu, which hides them on the X strip.
    for (QAction* item : Menu->Menu()->actions()) item->setVisible(true);
}

// --- the module's life ---

TPopupMenu* ChartMenu() { return dmControlRes ? dmControlRes->pmChart : nullptr; }
// These return null until the module exists, so callers must check the result.
TPopupMenu* ScaleMenu() { return dmControlRes ? dmControlRes->pmScale : nullptr; }
TPopupMenu* ValuesMenu() { return dmControlRes ? dmControlRes->pmValues : nullptr; }

namespace {
// Registered as a post routine, so the module is freed during application teardown, and its
// destructor clears the global.
void FreeControlRes() { delete dmControlRes; }

void CreateControlRes() {
    // Runs once and only under a GUI application; a console application or a second call leaves
    // things unchanged.
    if (dmControlRes || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    dmControlRes = new TdmControlRes;
    // Paired with the creation above, so a module that was built is always deleted.
    qAddPostRoutine(FreeControlRes);
    // New sensor grids take the values menu as their popup.
    SetSensGridValuesMenu([]() -> TComponent* { return ValuesMenu(); });
}
}  // namespace

// Qt calls CreateControlRes right after the application object is constructed.
Q_COREAPP_STARTUP_FUNCTION(CreateControlRes)
