/*
 * Shows the network's items in a tree, either by connection (the network's own hierarchy) or
 * grouped by location, with a tool bar and a context menu of item operations. RebuildTree clears
 * and refills the tree while holding Ring0 and records each pair of shown item and node in
 * FNetNodesCache. SetStates reads that cache to draw state overlays, and UpdateActions reads it to
 * enable the operations the selected item allows; both work between the network's BeginUsing and
 * EndUsing. Idle and poll calls refresh overlays and actions, and a network-change notification
 * rebuilds the tree. Filter options hide nodes or devices and lift their children a level up, and
 * a find box searches node texts.
 */
#include "fr_NetTree.h"

#include "ClassRegistry.h"
#include "ModalDialogs.h"
#include "UIServices.h"
#include "WKConsts.h"
#include "WKDataStructures.h"
#include "WKNet.h"
#include "dlg_SelectLocation.h"
#include "dlg_SetupNetTree.h"
#include "fr_Align.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Per-node data roles: the network item as a QObject pointer, the overlay index (absent when there
// is none) and the base image index. Icons are rebuilt from the last two.
constexpr int ItemRole = Qt::UserRole;
constexpr int OverlayRole = Qt::UserRole + 1;
constexpr int ImageRole = Qt::UserRole + 2;
// NetworkImage draws indices 0..20; indices 11 and 18 fall to the default case and stay
// transparent.
constexpr int ImageCount = 21;

const QString SStation = QStringLiteral("Станция");
const QString SUnknownLocation = QStringLiteral("Неизвестное положение");

// A 13-pixel disc with a darker outline and a centred white mark. It is used for the attach,
// detach, properties and information pictures.
void Disc(QPainter& p, const QColor& fill, const QString& mark) {
    p.setBrush(fill);
    p.setPen(fill.darker(150));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("Tahoma"), 8, QFont::Bold));
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, mark);
}

// The pictures of the tree and its tool bar, drawn here so that they scale
// with nothing but the painter: levels 1-4, operations, groups, overlays.
QPixmap NetworkImage(int index) {
    QPixmap pm(16, 16);
    // Transparent, so that an overlay drawn onto a base image covers only its own strokes.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
        // The overlay pictures (0, 13, 17 and 19) keep to the lower right corner, roughly from 8
        // to 16, so that they mark a corner of the base image they are drawn over.
        case 0:  // error overlay: a red cross
            p.setPen(QPen(QColor(0xD0, 0x10, 0x10), 2.5));
            p.drawLine(QPointF(9, 9), QPointF(15, 15));
            p.drawLine(QPointF(15, 9), QPointF(9, 15));
            break;
        case 1:  // server: a tower
            p.setBrush(QColor(0x60, 0x70, 0x90));
            p.setPen(QColor(0x30, 0x38, 0x48));
            p.drawRect(QRectF(4.5, 1.5, 7, 13));
            p.setPen(QColor(0x90, 0xF0, 0x90));
            for (int y : {4, 7, 10}) p.drawLine(6, y, 10, y);
            break;
        case 2:  // node: a box with a port
            p.setBrush(QColor(0x50, 0x90, 0xC0));
            p.setPen(QColor(0x20, 0x40, 0x60));
            p.drawRoundedRect(QRectF(1.5, 4.5, 13, 8), 2, 2);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(10, 7, 2.5, 3));
            break;
        case 3:  // device: a chip
            p.setBrush(QColor(0x40, 0x40, 0x40));
            p.setPen(QColor(0x90, 0x90, 0x90));
            p.drawRect(QRectF(3.5, 3.5, 9, 9));
            for (int i : {5, 8, 11}) {
                p.drawLine(i, 1, i, 3);
                p.drawLine(i, 13, i, 15);
            }
            break;
        case 4:  // sensor: a gauge
            p.setBrush(QColor(0xF0, 0xF0, 0xE0));
            p.setPen(QColor(0x40, 0x40, 0x40));
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            p.setPen(QPen(QColor(0xC0, 0x20, 0x20), 1.5));
            p.drawLine(QPointF(8, 8), QPointF(12, 4));
            break;
        case 5: {  // find: a magnifier
            p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
            p.setBrush(QColor(0xC0, 0xE0, 0xFF));
            p.drawEllipse(QRectF(2, 2, 8, 8));
            p.drawLine(QPointF(9, 9), QPointF(14, 14));
            break;
        }
        case 6:  // attach
            Disc(p, QColor(0x20, 0x90, 0x30), QStringLiteral("+"));
            break;
        case 7:  // detach
            Disc(p, QColor(0xB0, 0x30, 0x20), QStringLiteral("−"));
            break;
        case 8:  // calibration: a ruler
            p.setBrush(QColor(0xF0, 0xD0, 0x40));
            p.setPen(QColor(0x70, 0x50, 0x00));
            p.drawRect(QRectF(1.5, 5.5, 13, 5));
            // Ticks stand every 2 pixels from 3 to 13; those where x % 4 == 3 (3, 7 and 11) reach
            // down to 9, the others to 8.
            for (int x = 3; x < 14; x += 2) p.drawLine(x, 6, x, x % 4 == 3 ? 9 : 8);
            break;
        case 9:  // properties
            Disc(p, QColor(0x50, 0x50, 0x80), QStringLiteral("≡"));
            break;
        case 10: {  // filter: a funnel
            QPainterPath f;
            f.moveTo(1.5, 2.5);
            f.lineTo(14.5, 2.5);
            f.lineTo(9.5, 8.5);
            f.lineTo(9.5, 14.5);
            f.lineTo(6.5, 12.5);
            f.lineTo(6.5, 8.5);
            f.closeSubpath();
            p.setBrush(QColor(0x70, 0xA0, 0xE0));
            p.setPen(QColor(0x20, 0x40, 0x80));
            p.drawPath(f);
            break;
        }
        case 12: {  // location: a pin
            QPainterPath pin;
            pin.moveTo(8, 15);
            pin.cubicTo(2, 8, 3, 1.5, 8, 1.5);
            pin.cubicTo(13, 1.5, 14, 8, 8, 15);
            p.setBrush(QColor(0xD0, 0x30, 0x30));
            p.setPen(QColor(0x70, 0x10, 0x10));
            p.drawPath(pin);
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(6, 4.5, 4, 4));
            break;
        }
        case 13: {  // power failure overlay: a flash
            QPainterPath flash;
            flash.moveTo(12, 7);
            flash.lineTo(9, 12);
            flash.lineTo(12, 12);
            flash.lineTo(10, 16);
            flash.lineTo(15, 10.5);
            flash.lineTo(12, 10.5);
            flash.lineTo(14, 7);
            flash.closeSubpath();
            p.setBrush(QColor(0xFF, 0xC0, 0x00));
            p.setPen(QColor(0x80, 0x40, 0x00));
            p.drawPath(flash);
            break;
        }
        case 14:
        case 15: {  // location groups: a folder, with "?" for the unknown place
            p.setBrush(QColor(0xF0, 0xC8, 0x50));
            p.setPen(QColor(0x90, 0x70, 0x10));
            p.drawRect(QRectF(1.5, 4.5, 13, 9));
            p.drawRect(QRectF(1.5, 2.5, 5, 2));
            if (index == 15) {
                p.setPen(QColor(0x40, 0x20, 0x00));
                p.setFont(QFont(QStringLiteral("Tahoma"), 7, QFont::Bold));
                p.drawText(QRect(1, 4, 14, 10), Qt::AlignCenter, QStringLiteral("?"));
            }
            break;
        }
        case 16:  // view mode: a small tree
            p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
            p.drawLine(4, 3, 4, 13);
            p.drawLine(4, 8, 9, 8);
            p.drawLine(4, 13, 9, 13);
            p.setBrush(QColor(0x50, 0x90, 0xC0));
            p.drawRect(QRectF(1.5, 1.5, 5, 3));
            p.drawRect(QRectF(9.5, 6.5, 5, 3));
            p.drawRect(QRectF(9.5, 11.5, 5, 3));
            break;
        case 17: {  // warning overlay: a yellow triangle
            QPainterPath t;
            t.moveTo(12, 7);
            t.lineTo(16, 15.5);
            t.lineTo(8, 15.5);
            t.closeSubpath();
            p.setBrush(QColor(0xFF, 0xD0, 0x00));
            p.setPen(QColor(0x80, 0x60, 0x00));
            p.drawPath(t);
            break;
        }
        case 19:  // fixed overlay: a green tick
            p.setPen(QPen(QColor(0x10, 0x90, 0x20), 2.5));
            p.drawLine(QPointF(8.5, 12), QPointF(11, 14.5));
            p.drawLine(QPointF(11, 14.5), QPointF(15.5, 8.5));
            break;
        case 20:  // information
            Disc(p, QColor(0x2F, 0x6F, 0xD0), QStringLiteral("i"));
            break;
        default:
            break;
    }
    return pm;
}

QIcon NodeIcon(const std::vector<QPixmap>& images, int image, int overlay) {
    // An out-of-range image gives an empty icon. An overlay of -1 gives the plain picture;
    // otherwise overlay indexes TNetTree::OverlayImages, which picks the picture drawn over a copy
    // of the base.
    if (image < 0 || image >= int(images.size())) return {};
    if (overlay < 0) return QIcon(images[image]);
    QPixmap pm = images[image];
    QPainter p(&pm);
    p.drawPixmap(0, 0, images[TNetTree::OverlayImages[overlay]]);
    return QIcon(pm);
}

// The disabled look of the tool bar's pictures: grey, half transparent.
QIcon ToolIcon(const QPixmap& image) {
    QIcon icon(image);
    QImage grey = image.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb c = grey.pixel(x, y);
            // The grey level is mostly a fixed 160, with 10% of the pixel's own grey: black
            // becomes 144 and white becomes 169. Alpha is halved.
            const int g = 0.1 * qGray(c) + 0.9 * 160;
            grey.setPixel(x, y, qRgba(g, g, g, qAlpha(c) / 2));
        }
    icon.addPixmap(QPixmap::fromImage(grey), QIcon::Disabled);
    return icon;
}

}  // namespace

TNetTree::TNetTree(QObject* owner) : TControl(owner) {
    // The images are built first because the actions and every node icon index into ilNetwork.
    for (int i = 0; i < ImageCount; ++i) ilNetwork.push_back(NetworkImage(i));

    tvNetwork = new QTreeWidget(this);
    tvNetwork->setObjectName(QStringLiteral("tvNetwork"));
    tvNetwork->setHeaderHidden(true);
    tvNetwork->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvNetwork->setContextMenuPolicy(Qt::CustomContextMenu);
    tvNetwork->setExpandsOnDoubleClick(false);
    // The viewport filter handles focus on click; the tree filter catches the Enter key.
    tvNetwork->viewport()->installEventFilter(this);
    tvNetwork->installEventFilter(this);

    // An empty hint makes the caption serve as both tool tip and status tip.
    auto action = [this](QAction*& a, const QString& name, const QString& caption, const QString& hint, int image) {
        a = new QAction(caption, this);
        a->setObjectName(name);
        a->setToolTip(hint.isEmpty() ? caption : hint);
        a->setStatusTip(hint.isEmpty() ? caption : hint);
        a->setIcon(ToolIcon(ilNetwork[image]));
    };
    action(actInformation, "actInformation", "Информация", "Состояние элемента сети", 20);
    action(actFindNetItem, "actFindNetItem", "Поиск датчиков", {}, 5);
    action(actAttachNetItem, "actAttachNetItem", "Подключение элемента", {}, 6);
    action(actDetachNetItem, "actDetachNetItem", "Отключение элемента", {}, 7);
    action(actNetItemCalibration, "actNetItemCalibration", "Калибровка", {}, 8);
    action(actNetItemProperties, "actNetItemProperties", "Свойства", "Свойства элемента", 9);
    action(actSetLocation, "actSetLocation", "Установить положение", "Задать положение элемента сети", 12);
    action(actFilter, "actFilter", "Показать все элементы", {}, 10);
    action(actHideNodes, "actHideNodes", "Скрыть/Показать датчики", {}, 2);
    action(actHideDevices, "actHideDevices", "Скрыть/Показать устройства", {}, 3);
    // The tree-mode action has no caption, only its picture and its tip.
    action(actSetTreeMode, "actSetTreeMode", {}, "Отображать по подключению / по положению", 16);
    actHideNodes->setCheckable(true);
    actHideDevices->setCheckable(true);
    actSetTreeMode->setCheckable(true);

    pmNetwork = new QMenu(this);
    pmNetwork->addAction(actInformation);
    pmNetwork->setDefaultAction(actInformation);
    pmNetwork->addAction(actNetItemProperties);
    pmNetwork->addAction(actFindNetItem);
    pmNetwork->addAction(actAttachNetItem);
    pmNetwork->addAction(actDetachNetItem);
    pmNetwork->addAction(actNetItemCalibration);
    pmNetwork->addAction(actSetLocation);
    pmFilter = new QMenu(this);
    pmFilter->addAction(actHideNodes);
    pmFilter->addAction(actHideDevices);

    tbNetwork = new QToolBar(this);
    tbNetwork->setObjectName(QStringLiteral("tbNetwork"));
    tbNetwork->setIconSize(QSize(16, 16));
    for (QAction* a : {actInformation, actFindNetItem, actAttachNetItem, actDetachNetItem, actNetItemCalibration,
                       actNetItemProperties, actSetLocation})
        tbNetwork->addAction(a);
    tbNetwork->addSeparator();
    tbNetwork->addAction(actFilter);
    // As a split button, a click on the filter button runs actFilter, which shows everything,
    // while its arrow opens the hide menu.
    if (auto* b = qobject_cast<QToolButton*>(tbNetwork->widgetForAction(actFilter))) {
        b->setMenu(pmFilter);
        b->setPopupMode(QToolButton::MenuButtonPopup);
    }
    tbNetwork->addAction(actSetTreeMode);
    tbNetwork->addSeparator();
    beFind = new QLineEdit(tbNetwork);
    beFind->setObjectName(QStringLiteral("beFind"));
    beFind->setToolTip(QStringLiteral("Поиск элемента в дереве подключений"));
    beFind->setClearButtonEnabled(true);
    // The leading search icon searches onward from the selection, as Return does.
    QAction* findButton = beFind->addAction(QIcon(ilNetwork[5]), QLineEdit::LeadingPosition);
    tbNetwork->addWidget(beFind);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbNetwork);
    layout->addWidget(tvNetwork, 1);

    // The six item operations share RunItemAction; setting the location has its own handler
    // because it runs a dialog first.
    for (QAction* a : {actInformation, actFindNetItem, actAttachNetItem, actDetachNetItem, actNetItemCalibration,
                       actNetItemProperties})
        connect(a, &QAction::triggered, this, [this, a] { RunItemAction(a); });
    connect(actSetLocation, &QAction::triggered, this, [this] { SetLocationClick(); });
    connect(actFilter, &QAction::triggered, this, [this] {
        // Clears both hide flags, so every item is shown again.
        FOptions = {};
        RebuildTree(true);
    });
    connect(actHideNodes, &QAction::triggered, this, [this] {
        // XOR toggles only the nodes flag and leaves the devices flag as it is.
        FOptions ^= nvHideNodes;
        RebuildTree(true);
    });
    connect(actHideDevices, &QAction::triggered, this, [this] {
        FOptions ^= nvHideDevices;
        RebuildTree(true);
    });
    connect(actSetTreeMode, &QAction::triggered, this,
            [this] { SetViewMode(FViewMode == vmByConnection ? vmByLocation : vmByConnection); });
    // Typing searches from the top of the tree, while Return and the search icon look for the next
    // match after the current node.
    connect(beFind, &QLineEdit::textChanged, this, [this] { FindTreeItem(false); });
    connect(beFind, &QLineEdit::returnPressed, this, [this] { FindTreeItem(true); });
    connect(findButton, &QAction::triggered, this, [this] { FindTreeItem(true); });
    connect(tvNetwork, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    connect(tvNetwork, &QTreeWidget::itemDoubleClicked, this, [this] {
        // Marks the next collapse to be undone, so the double click keeps the node open, then runs
        // the information action if the selected item allows it.
        FNoCollapse = true;
        UpdateActions();
        if (actInformation->isEnabled()) actInformation->trigger();
    });
    connect(tvNetwork, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* node) {
        // Only one collapse is reverted: the flag is cleared before re-expanding, so later
        // collapses work normally.
        if (!FNoCollapse) return;
        FNoCollapse = false;
        node->setExpanded(true);
    });
    connect(tvNetwork, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QTreeWidgetItem* node = tvNetwork->itemAt(pos);
        // A right click off any node shows no menu. On a node it makes that node current and
        // refreshes enabling before the popup.
        if (!node) return;
        tvNetwork->setCurrentItem(node);
        UpdateActions();
        pmNetwork->popup(tvNetwork->viewport()->mapToGlobal(pos));
    });

    SetBounds(0, 0, 250, 300);
    // Built at once and again in Loaded, when the loaded settings may differ.
    RebuildTree(true);
}

TNetTree::~TNetTree() = default;

void TNetTree::Loaded() {
    TControl::Loaded();
    RebuildTree(true);
}

void TNetTree::SetViewMode(TNetViewMode Value) {
    FViewMode = Value;
    RebuildTree(true);
}

TNetworkItem* TNetTree::NodeItem(const QTreeWidgetItem* node) {
    if (!node) return nullptr;
    // Group nodes carry no item data, so this gives null for them.
    return qobject_cast<TNetworkItem*>(node->data(0, ItemRole).value<QObject*>());
}

int TNetTree::NodeOverlay(const QTreeWidgetItem* node) {
    const QVariant v = node ? node->data(0, OverlayRole) : QVariant();
    // Gives -1 for a null node or a node with no overlay stored.
    return v.isValid() ? v.toInt() : -1;
}

TNetworkItem* TNetTree::SelectedItem() const {
    QTreeWidgetItem* node = tvNetwork->currentItem();
    if (!node) return nullptr;
    // The node's item only while the cache still holds it alive.
    for (const auto& [item, cached] : FNetNodesCache)
        if (cached == node) return item.data();
    return nullptr;
}

// The image index is stored so that SetOverlay can rebuild the icon with any overlay.
QTreeWidgetItem* TNetTree::NewNode(QTreeWidgetItem* parent, const QString& text, int image) {
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvNetwork);
    node->setText(0, text);
    node->setData(0, ImageRole, image);
    node->setIcon(0, NodeIcon(ilNetwork, image, -1));
    return node;
}

void TNetTree::SetOverlay(QTreeWidgetItem* node, int overlay) {
    // An unchanged overlay skips rebuilding the icon, since SetStates calls this for every cached
    // node on each idle pass.
    if (NodeOverlay(node) == overlay) return;
    node->setData(0, OverlayRole, overlay < 0 ? QVariant() : QVariant(overlay));
    node->setIcon(0, NodeIcon(ilNetwork, node->data(0, ImageRole).toInt(), overlay));
}

void TNetTree::AddItem(QTreeWidgetItem* parent, TNetworkItem* item, TNetworkItem* selected) {
    // A hidden item gets no node and no cache entry, and its children are added to its parent node
    // instead, so the tree skips one level rather than dropping the branch.
    const bool hidden = (qobject_cast<TWKNode*>(item) && FOptions.testFlag(nvHideNodes)) ||
                        (qobject_cast<TWKDevice*>(item) && FOptions.testFlag(nvHideDevices)) ||
                        item->GetOptions().Contains(niHidden);
    AddChildren(hidden ? parent : ItemNode(parent, item, selected), item, selected);
}

QTreeWidgetItem* TNetTree::ItemNode(QTreeWidgetItem* parent, TNetworkItem* item, TNetworkItem* selected) {
    QTreeWidgetItem* node = NewNode(parent, item->FName, item->GetNetIndex());
    node->setData(0, ItemRole, QVariant::fromValue<QObject*>(item));
    // Reselects the item that was selected before the rebuild; signals are blocked meanwhile.
    if (item == selected) tvNetwork->setCurrentItem(node);
    // One cache entry for each shown item, which SelectedItem and SetStates rely on.
    FNetNodesCache.emplace_back(item, node);
    return node;
}

void TNetTree::AddChildren(QTreeWidgetItem* parent, TNetworkItem* item, TNetworkItem* selected) {
    for (int i = 0; i < item->Count(); ++i) AddItem(parent, item->GetNetworkItem(i), selected);
}

QTreeWidgetItem* TNetTree::LocationGroup(const QString& location) {
    // An empty location goes to the unknown-place group, whose folder picture carries "?" (image
    // 15); named places use image 14. Groups are created on first use, in the order met.
    const QString text = location.isEmpty() ? SUnknownLocation : location;
    // Among the top-level group nodes only: an equipment item named like a
    // place must not become a group.
    for (int i = 0; i < tvNetwork->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tvNetwork->topLevelItem(i);
        if (!NodeItem(top) && top->text(0) == text) return top;
    }
    return NewNode(nullptr, text, location.isEmpty() ? 15 : 14);
}

void TNetTree::AddByLocation(TNetworkItem* item, TNetworkItem* selected) {
    auto* node = qobject_cast<TWKNode*>(item);
    // Items that are not nodes, and nodes marked as hubs, are walked through into their children.
    // Of these, only servers get an entry of their own, under the station group, and that entry
    // has no children.
    if (!node || item->GetOptions().Contains(niHub)) {
        if (qobject_cast<TWKServer*>(item)) ItemNode(LocationGroup(SStation), item, selected);
        for (int i = 0; i < item->Count(); ++i) AddByLocation(item->GetNetworkItem(i), selected);
        return;
    }
    // A plain node goes under its location group together with its whole subtree, with the hide
    // filters applied.
    AddItem(LocationGroup(node->GetLocation()), item, selected);
}

void TNetTree::RebuildTree(bool Expand) {
    // Updates are off and signals blocked, so that clearing and refilling the tree emits no
    // currentItemChanged for each node.
    tvNetwork->setUpdatesEnabled(false);
    const QSignalBlocker blocker(tvNetwork);
    const bool hasNetwork = Network != nullptr;
    // Ring0 is left after the try block, so a std::exception thrown while building still releases
    // it.
    if (hasNetwork) Ring0().Enter();
    try {
        setEnabled(hasNetwork);
        // Read before clear(), which destroys the nodes the cache points to.
        TNetworkItem* selected = SelectedItem();
        tvNetwork->clear();
        // The cache is cleared together with the tree, because its node pointers are freed by
        // clear().
        FNetNodesCache.clear();
        if (hasNetwork) {
            if (FViewMode == vmByConnection)
                AddChildren(nullptr, Network, selected);
            else
                for (int i = 0; i < Network->Count(); ++i) AddByLocation(Network->GetNetworkItem(i), selected);
        }
        if (Expand) tvNetwork->expandAll();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TNetTree.RebuildTree: ") + QString::fromUtf8(e.what()));
    }
    if (hasNetwork) Ring0().Leave();
    tvNetwork->setUpdatesEnabled(true);
    actSetTreeMode->setChecked(FViewMode == vmByLocation);
    UpdateFilterCaptions();
    // Freshly made nodes have no overlay, so states are applied after every rebuild.
    if (hasNetwork) SetStates();
    UpdateActions();
}

void TNetTree::UpdateFilterCaptions() {
    actHideNodes->setChecked(FOptions.testFlag(nvHideNodes));
    actHideDevices->setChecked(FOptions.testFlag(nvHideDevices));
    // Without a network the check marks still follow the flags, but the captions are left as they
    // are.
    if (!Network) return;
    actHideNodes->setText(FOptions.testFlag(nvHideNodes) ? QStringLiteral("Показать датчики")
                                                         : QStringLiteral("Скрыть датчики"));
    actHideDevices->setText(FOptions.testFlag(nvHideDevices) ? QStringLiteral("Показать устройства")
                                                             : QStringLiteral("Скрыть устройства"));
}

void TNetTree::SetStates() {
    if (!Network) return;
    Network->BeginUsing();
    for (const auto& [item, node] : FNetNodesCache) {
        if (!item) continue;
        const TNetworkItemState s = item->FState;
        int overlay = -1;
        // Only one overlay per node, in order of priority: power failure, warning, fixed, then
        // error. A state with both warning and error gets overlay 2.
        if (s.Contains(nsPowerFailure))
            overlay = 1;
        else if (s.Contains(nsWarning))
            overlay = 2;
        else if (s.Contains(nsFixed))
            overlay = 3;
        else if (s.Contains(nsError))
            overlay = 0;
        SetOverlay(node, overlay);
    }
    Network->EndUsing();
}

void TNetTree::UpdateActions() {
    // Each item action is enabled only when the selected item's options contain the flag paired
    // with it.
    const std::pair<QAction*, TNetworkItemOption> itemActions[] = {
        {actInformation, niAllowCheck},          {actFindNetItem, niAllowFind},
        {actAttachNetItem, niAllowAttach},       {actDetachNetItem, niAllowDetach},
        {actNetItemCalibration, niAllowCalibration}, {actNetItemProperties, niAllowSetup},
        {actSetLocation, niAllowSetLocation}};
    const bool hasNetwork = Network != nullptr;
    // The view actions depend only on whether a network exists.
    for (QAction* a : {actFilter, actHideNodes, actHideDevices, actSetTreeMode}) a->setEnabled(hasNetwork);
    if (!hasNetwork) {
        for (const auto& [a, option] : itemActions) a->setEnabled(false);
        return;
    }
    Network->BeginUsing();
    const QPointer<TNetworkItem> item = SelectedItem();
    // IsValidItem confirms, under the enumeration lock, that the item still belongs to the
    // network.
    const bool valid = item && Network->IsValidItem(item);
    const TNetworkItemOptions options = valid ? item->GetOptions() : TNetworkItemOptions();
    for (const auto& [a, option] : itemActions) a->setEnabled(valid && options.Contains(option));
    Network->EndUsing();
}

void TNetTree::RunItemAction(QAction* action) {
    if (!Network) return;
    // Refreshed so that an action reached by double click, menu or key runs only if the current
    // selection allows it now.
    UpdateActions();
    if (!action->isEnabled()) return;
    // The item is checked under the tree's enumeration lock; the operation
    // runs after it is left, since attach, detach, calibration and setup take
    // Ring0, which is never taken while holding that lock. Items are freed on
    // this thread only, so the item outlives the call; the pointer guards it.
    const QPointer<TNetworkItem> item = SelectedItem();
    Network->BeginUsing();
    const bool valid = item && Network->IsValidItem(item);
    Network->EndUsing();
    if (!valid) return;
    try {
        if (action == actInformation)
            item->Check();
        else if (action == actFindNetItem)
            Network->Find(item);
        else if (action == actAttachNetItem)
            Network->AttachTo(item);
        else if (action == actDetachNetItem)
            Network->Detach(item);
        else if (action == actNetItemCalibration)
            item->Calibrate();
        else if (action == actNetItemProperties)
            Network->Setup(item);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TNetTree.RunItemAction: ") + QString::fromUtf8(e.what()));
        // The error is both logged and shown to the user; the tree keeps running.
        UIServices().MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
    }
    // The operation may have changed the item's options, so enabling is recomputed.
    UpdateActions();
}

void TNetTree::SetLocationClick() {
    if (!Network) return;
    const QPointer<TNetworkItem> item = SelectedItem();
    try {
        TdlgSelectLocation dlg;
        // The guarded pointer is checked after the modal dialog, since the item may be freed while
        // it runs.
        if (ShowModal(dlg) != mrOk || !item) return;
        QString location = dlg.LocationName();
        // A name beginning with '[' is stored as an empty location, which places the item in the
        // unknown-place group.
        if (location.startsWith('[')) location.clear();
        // EndUpdate(true) runs on both paths; the exception is rethrown to the outer handler,
        // which logs and shows it.
        Network->BeginUpdate();
        try {
            if (item) item->Notify(seSetLocation, &location);
        } catch (...) {
            Network->EndUpdate(true);
            throw;
        }
        Network->EndUpdate(true);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TNetTree.SetLocationClick: ") + QString::fromUtf8(e.what()));
        UIServices().MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
    }
}

bool TNetTree::FindTreeItem(bool FromSelected) {
    // Case-insensitive substring match, made by upper-casing both the query and each node text.
    const QString text = beFind->text().toUpper();
    if (text.isEmpty()) return false;
    QTreeWidgetItemIterator it(tvNetwork);
    // The search starts after the current node and does not wrap, so after the last match it
    // returns false.
    if (FromSelected && tvNetwork->currentItem()) {
        while (*it && *it != tvNetwork->currentItem()) ++it;
        if (*it) ++it;
    }
    for (; *it; ++it)
        if ((*it)->text(0).toUpper().contains(text)) {
            tvNetwork->setCurrentItem(*it);
            tvNetwork->scrollToItem(*it);
            return true;
        }
    return false;
}

void TNetTree::OnIdle(TWKServices*) {
    if (!Network) return;
    // Overlays and action enabling are refreshed on every idle pass and poll.
    SetStates();
    UpdateActions();
}

void TNetTree::OnPoll(TWKServices* Group) { OnIdle(Group); }

void TNetTree::Notify(TServiceEvent Event, void* Sender) {
    // Rebuilds only for a network change while a network exists; every event still passes on to
    // the base notification.
    if (Event == seNetworkChange && Network) RebuildTree(true);
    IWKNotification::Notify(Event, Sender);
}

void TNetTree::Setup() {
    TdlgSetupNetTree dlg;
    dlg.frAlign->SetCtlAlign(Align());
    if (ShowModal(dlg) != mrOk) return;
    SetAlign(dlg.frAlign->GetCtlAlign());
}

bool TNetTree::eventFilter(QObject* watched, QEvent* e) {
    if (watched == tvNetwork->viewport() && e->type() == QEvent::MouseButtonPress) {
        // A click in the tree's viewport gives the tree focus, so that later key presses reach its
        // filter.
        tvNetwork->setFocus(Qt::MouseFocusReason);
    } else if (watched == tvNetwork && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        // Enter runs the properties operation when the item allows it, and the key is consumed
        // either way.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            UpdateActions();
            if (actNetItemProperties->isEnabled()) actNetItemProperties->trigger();
            return true;
        }
    }
    return TControl::eventFilter(watched, e);
}

WK_REGISTER_CLASS(TNetTree)
