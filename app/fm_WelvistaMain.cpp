/*
 * Main window of the program: actions, menus, a toolbar with the desktop list, and a tab widget
 * whose pages hold docked monitoring forms. It tracks FActiveForm, the form the commands act on,
 * and switches between docked pages and free windows (multi-window mode). It stores its window
 * state in the registry file, and loads and saves desktops (sets of forms), reporting what a read
 * lost and keeping copies of partly read files. It opens the well database on workers. The
 * constructor builds actions, then menus, reads the window state and activates plug-ins. Services
 * and the default desktop come at first show (FormShow), and FormClose saves and frees them in
 * reverse.
 */
#include "fm_WelvistaMain.h"

#include "ContextMenuKeys.h"
#include "DebugOutput.h"
#include "DesktopFiles.h"
#include "DesktopLoadProgress.h"
#include "ExeInfo.h"
#include "FormFiles.h"
#include "ImgList.h"
#include "MainIcons.h"
#include "MainWindowHost.h"
#include "Messages.h"
#include "ModalDialogs.h"
#include "RegIniFile.h"
#include "SketchDLLMan.h"
#include "StringLists.h"
#include "UIServices.h"
#include "WKConsts.h"
#include "WKHints.h"
#include "WKSpecialImages.h"
#include "WKFormText.h"
#include "WKWells.h"
#include "dlg_InputString.h"
#include "fm_About.h"
#include "dlg_SelectWell.h"
#include "dm_Wells.h"
#include "fm_BaseMDIForm.h"
#include "fm_SaveDesktop.h"

#include <QActionEvent>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace {
// The border each of the three border commands sets, as its tag.
constexpr int TagNoBorder = TForm::bsNone;
// These tags are stored as the border actions' data; UpdateActions checks the action whose tag
// equals the active form's BorderStyle.
constexpr int TagSizeable = TForm::bsSizeable;
constexpr int TagSizeToolWin = TForm::bsSizeToolWin;

// An empty key leaves the action without a shortcut; the object name lets the action be found by
// name.
QAction* MakeAction(QObject* owner, const char* name, const QString& caption, const QKeySequence& key = {}) {
    auto* a = new QAction(caption, owner);
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty()) a->setShortcut(key);
    return a;
}

// Walks up the parent chain, so focus on any control inside a form counts as that form; null when
// no monitoring form encloses the widget.
TBaseMDIForm* MonitoringFormOf(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* f = qobject_cast<TBaseMDIForm*>(w)) return f;
    return nullptr;
}

// The setup entries of the data-source systems that offer one, under "Настройка".
void AddSketchSetupMenu(QMenu& menu) {
    const Welvista::TPluginManager& plugins = Welvista::PluginManager();
    const auto list = plugins.GetSysSetupList();
    for (int i = 0; i < list.size(); ++i) {
        QAction* a = menu.addAction(QStringLiteral("Настройка источника данных ") + list[i].first + QStringLiteral("..."));
        // The entry's data is its position in the setup list.
        a->setData(i);
        Welvista::TSystemLibrary* system = list[i].second;
        // The action is the connection's context, so the connection goes with it; a failing setup
        // is logged and shown, not passed on.
        QObject::connect(a, &QAction::triggered, a, [system] {
            try {
                system->Setup();
            } catch (const std::exception& e) {
                DebugLog(QStringLiteral("TfmMain.SketchSetupClick: ") + ExceptionMessage(e));
                MessageDlg(ExceptionMessage(e), mtError, mbOK);
            }
        });
    }
}

// Runs a command so that a failure shows its message and the window goes on.
template <typename F>
void Guarded(const char* where, F&& f) {
    // Only std::exception is caught here; any other exception passes to the caller.
    try {
        f();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TfmMain.%1: %2").arg(QLatin1String(where), ExceptionMessage(e)));
        MessageDlg(ExceptionMessage(e), mtError, mbOK);
    }
}
// A reading error of a desktop's form section for the user: the line numbers
// count within the section, not the file, and would only mislead.
QString SectionErrorText(const QString& message) {
    static const QRegularExpression line(QStringLiteral("^Line \\d+: "));
    return FormErrorText(QString(message).remove(line));
}
}  // namespace

// The order matters. Menus and the toolbar add the actions, so the actions come first.
// ReadWindowState sizes the multi-window strip from the menu bar and toolbar heights. FormCreate
// fills mmSetup. AddWellDatabaseCommand inserts before actSelectWell in mmFile.
TfmMain::TfmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("Welvista"));
    CreateActions();
    CreateMenusAndToolbar();
    resize(800, 600);
    SetMainWindow(this);
    FMenuHost = std::make_unique<TMainWindowMenuHost>(this);
    // The host is registered only after the menus exist, so it works on built menus.
    SetMainWindowHost(FMenuHost.get());
    InstallContextMenuKeys(this);
    OutputDebugString(QStringLiteral("Welvista: loaded"));
    ReadWindowState();
    OutputDebugString(QStringLiteral("Welvista: main loaded"));
    FormCreate();
    AddWellDatabaseCommand();
}

void TfmMain::AddWellDatabaseCommand() {
    actConnectWells = MakeAction(this, "actConnectWells", QStringLiteral("Подключить базу данных скважин"));
    mmFile->insertAction(actSelectWell, actConnectWells);
    connect(actConnectWells, &QAction::triggered, this, &TfmMain::ConnectWellDatabaseCommand);
    // The retry holds a guarded pointer, so a retry after the window is gone does nothing; the
    // destructor also clears it.
    SetWellDatabaseRetry([self = QPointer<TfmMain>(this)] {
        if (self) self->ConnectWellDatabaseCommand();
    });
}

void TfmMain::ConnectWellDatabaseCommand() { ConnectWellDatabase(true); }

void TfmMain::OpenWellDatabase() { ConnectWellDatabase(false); }

void TfmMain::ConnectWellDatabase(bool tellOpen) {
    // After FormClose no connection is started.
    if (FClosed) return;
    // A database that still answers is kept; one lost under its connection,
    // or one not open yet (the program's start), is opened. Both on the
    // module's workers: the window goes on, and modules that use the
    // database take it up when it opens. A command under way takes a second
    // one in.
    const QPointer<TfmMain> self(this);
    // The callback may arrive after the window was freed or closed, so it checks both before
    // touching anything.
    TdmWells::TConnectDone done = [self, tellOpen](TdmWells::TConnectAnswer answer, const QString& error) {
        if (!self || self->FClosed) return;
        // "Already connected" is told only for the user's command, not for the opening at start.
        if (answer == TdmWells::TConnectAnswer::AlreadyOpen && tellOpen) {
            MessageDlg(QStringLiteral("База данных скважин %1 уже подключена.").arg(WellDatabaseName()), mtInformation,
                       mbOK);
        } else if (answer == TdmWells::TConnectAnswer::Failed) {
            DebugLog(QStringLiteral("TfmMain.OpenWellDatabase: ") + error);
            ReportWellDatabaseUnavailable(error);
            // A module made for this opening goes again: the program works on without one until the user's command.
            if (self->FWellsOpening)
                QMetaObject::invokeMethod(
                    self,
                    [self] {
                        if (!self || !self->FWellsOpening || !self->FWells || self->FWells->Connecting()) return;
                        self->FWellsOpening = false;
                        self->FWells.reset();
                        self->UpdateActions();
                    },
                    Qt::QueuedConnection);
        }
        // A failure leaves FWellsOpening set so the queued step can drop the module; any other
        // answer ends the opening.
        if (answer != TdmWells::TConnectAnswer::Failed) self->FWellsOpening = false;
        self->UpdateActions();
    };
    // An existing module is asked to connect by command rather than being replaced.
    if (FWells) {
        FWells->ConnectByCommand(std::move(done));
        return;
    }
    // Marks the module as made by this opening, which the failure branch relies on.
    FWellsOpening = true;
    try {
        FWells = std::make_unique<TdmWells>(TdmWells::TOpenLater{}, std::move(done));
    } catch (const std::exception& e) {
        // If the module cannot be made, the failure is only logged and FWells stays empty, so the
        // next command tries from scratch.
        FWellsOpening = false;
        DebugLog(QStringLiteral("TfmMain.OpenWellDatabase: ") + ExceptionMessage(e));
    }
}

// Closes here if closeEvent never ran, then unregisters the retry. The global window and host are
// cleared only when they still point at this window.
TfmMain::~TfmMain() {
    if (!FClosed) FormClose();
    SetWellDatabaseRetry({});
    if (MainWindowHost() == FMenuHost.get()) SetMainWindowHost(nullptr);
    if (MainWindow() == this) SetMainWindow(nullptr);
}

void TfmMain::CreateActions() {
    actFileNew = MakeAction(this, "actFileNew", QStringLiteral("Новая форма..."), QKeySequence(QStringLiteral("Ctrl+N")));
    actFormOpen = MakeAction(this, "actFormOpen", QStringLiteral("&Открыть форму или набор форм..."),
                             QKeySequence(QStringLiteral("Ctrl+O")));
    actLoadData = MakeAction(this, "actLoadData", QStringLiteral("Открыть набор данных..."), QKeySequence(QStringLiteral("Ctrl+L")));
    actSelectWell = MakeAction(this, "actSelectWell", QStringLiteral("Выбор скважины..."), QKeySequence(QStringLiteral("Ctrl+W")));
    actSaveForm = MakeAction(this, "actSaveForm", QStringLiteral("Сохранить форму..."), QKeySequence(QStringLiteral("Ctrl+S")));
    actSaveDesktop = MakeAction(this, "actSaveDesktop", QStringLiteral("Сохранить набор форм..."),
                                QKeySequence(QStringLiteral("Ctrl+Alt+S")));
    actSaveDesktopFile = MakeAction(this, "actSaveDesktopFile", QStringLiteral("Сохранить набор форм в файл..."),
                                    QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    actDeleteDesktop = MakeAction(this, "actDeleteDesktop", QStringLiteral("Удалить набор форм..."));
    actFileChangeFormCaption = MakeAction(this, "actFileChangeFormCaption", QStringLiteral("Изменить заголовок формы..."),
                                          QKeySequence(QStringLiteral("Ctrl+R")));
    actFileClose = MakeAction(this, "actFileClose", QStringLiteral("Закрыть"));
    actFileExit = MakeAction(this, "actFileExit", QStringLiteral("Выход"));
    actViewNormalBorder = MakeAction(this, "actViewNormalBorder", QStringLiteral("Обычная рамка"), QKeySequence(QStringLiteral("Ctrl+2")));
    actViewNoBorder = MakeAction(this, "actViewNoBorder", QStringLiteral("Без рамки"), QKeySequence(QStringLiteral("Ctrl+1")));
    actViewSmallBorder = MakeAction(this, "actViewSmallBorder", QStringLiteral("Маленькая рамка"), QKeySequence(QStringLiteral("Ctrl+3")));
    actViewShowScales = MakeAction(this, "actViewShowScales", QStringLiteral("Скрыть/Показать шкалы"), QKeySequence(QStringLiteral("Ctrl+H")));
    actMDI = MakeAction(this, "actMDI", QStringLiteral("Многооконный интерфейс"));
    actAbout = MakeAction(this, "actAbout", QStringLiteral("О программе..."));

    // Each border action carries its style as data; SetActiveFormBorder casts it back to
    // TFormBorderStyle.
    actViewNormalBorder->setData(TagSizeable);
    actViewNoBorder->setData(TagNoBorder);
    actViewSmallBorder->setData(TagSizeToolWin);
    for (QAction* a : {actViewNormalBorder, actViewNoBorder, actViewSmallBorder}) a->setCheckable(true);
    actMDI->setCheckable(true);

    // Each command runs under Guarded with its name, so a failure is logged under that name and
    // shown; the window keeps running.
    connect(actFileNew, &QAction::triggered, this, [this] { Guarded("actFileNewExecute", [this] { NewForm(); }); });
    connect(actFormOpen, &QAction::triggered, this, [this] { Guarded("actFormOpenExecute", [this] { OpenFormCommand(); }); });
    connect(actLoadData, &QAction::triggered, this, [this] {
        Guarded("actLoadDataExecute", [this] {
            // Data is loaded only through the hook and only with an active form.
            if (FActiveForm && FormKindHooks().LoadData) FormKindHooks().LoadData(FActiveForm);
        });
    });
    connect(actSelectWell, &QAction::triggered, this, [this] { Guarded("actSelectWellExecute", [this] { SelectWell(); }); });
    connect(actSaveForm, &QAction::triggered, this, [this] { Guarded("actSaveFormExecute", [this] { SaveFormCommand(); }); });
    connect(actSaveDesktop, &QAction::triggered, this, [this] { Guarded("actSaveDesktopExecute", [this] { SaveDesktopCommand(); }); });
    connect(actSaveDesktopFile, &QAction::triggered, this,
            [this] { Guarded("actSaveDesktopFileExecute", [this] { SaveDesktopFileCommand(); }); });
    connect(actDeleteDesktop, &QAction::triggered, this,
            [this] { Guarded("actDeleteDesktopExecute", [this] { DeleteDesktopCommand(); }); });
    connect(actFileChangeFormCaption, &QAction::triggered, this,
            [this] { Guarded("actFileChangeFormCaptionExecute", [this] { ChangeCaptionCommand(); }); });
    // Closing is not guarded; UpdateActions then reflects the form's closing.
    connect(actFileClose, &QAction::triggered, this, [this] {
        if (FActiveForm) FActiveForm->Close();
        UpdateActions();
    });
    // Exit closes the window, which goes through closeEvent and FormClose.
    connect(actFileExit, &QAction::triggered, this, &QWidget::close);
    for (QAction* a : {actViewNormalBorder, actViewNoBorder, actViewSmallBorder})
        connect(a, &QAction::triggered, this, [this, a] { SetActiveFormBorder(a->data().toInt()); });
    connect(actViewShowScales, &QAction::triggered, this, [this] {
        Guarded("actViewShowScalesExecute", [this] {
            if (FActiveForm && FormKindHooks().ToggleScales) FormKindHooks().ToggleScales(FActiveForm);
        });
    });
    connect(actMDI, &QAction::triggered, this, [this] { Guarded("actMDIExecute", [this] { ToggleMultiWindow(); }); });
    connect(actAbout, &QAction::triggered, this, &TfmMain::About);
}

// actConnectWells stays null until AddWellDatabaseCommand has run; a value outside the cases gives
// null.
QAction* TfmMain::CommandAction(TMainCommand command) const {
    switch (command) {
    case TMainCommand::FileNew: return actFileNew;
    case TMainCommand::FormOpen: return actFormOpen;
    case TMainCommand::LoadData: return actLoadData;
    case TMainCommand::SelectWell: return actSelectWell;
    case TMainCommand::SaveForm: return actSaveForm;
    case TMainCommand::SaveDesktop: return actSaveDesktop;
    case TMainCommand::SaveDesktopFile: return actSaveDesktopFile;
    case TMainCommand::DeleteDesktop: return actDeleteDesktop;
    case TMainCommand::ChangeFormCaption: return actFileChangeFormCaption;
    case TMainCommand::FileClose: return actFileClose;
    case TMainCommand::FileExit: return actFileExit;
    case TMainCommand::NormalBorder: return actViewNormalBorder;
    case TMainCommand::NoBorder: return actViewNoBorder;
    case TMainCommand::SmallBorder: return actViewSmallBorder;
    case TMainCommand::ShowScales: return actViewShowScales;
    case TMainCommand::MultiWindow: return actMDI;
    case TMainCommand::About: return actAbout;
    case TMainCommand::ConnectWells: return actConnectWells;
    }
    return nullptr;
}

void TfmMain::CreateMenusAndToolbar() {
    tbMain = addToolBar(QStringLiteral("tbMain"));
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->setMovable(false);
    for (QAction* a : {actFileNew, actSelectWell, actFormOpen, actSaveForm, actSaveDesktop}) tbMain->addAction(a);
    tbMain->addSeparator();
    tbMain->addAction(actLoadData);
    tbMain->addSeparator();
    cbDesktops = new QComboBox(tbMain);
    cbDesktops->setObjectName(QStringLiteral("cbDesktops"));
    cbDesktops->setFixedWidth(160);
    tbMain->addWidget(cbDesktops);
    // activated fires only on the user's choice, not on setCurrentIndex, so FillDesktopList's
    // selection loads nothing.
    connect(cbDesktops, &QComboBox::activated, this, [this](int index) {
        Guarded("cbDesktopsChange", [this, index] { LoadDesktopByName(cbDesktops->itemText(index)); });
    });

    mmFile = menuBar()->addMenu(QStringLiteral("Файл"));
    mmFile->addActions({actFileNew, actFormOpen, actLoadData, actSelectWell});
    mmFile->addSeparator();
    mmFile->addActions({actSaveForm, actSaveDesktop, actSaveDesktopFile, actDeleteDesktop, actFileChangeFormCaption,
                        actFileClose});
    mmFile->addSeparator();
    mmFile->addAction(actFileExit);
    mmView = menuBar()->addMenu(QStringLiteral("Вид"));
    mmView->addActions({actViewNormalBorder, actViewNoBorder, actViewSmallBorder});
    mmView->addSeparator();
    mmView->addActions({actViewShowScales, actMDI});
    mmSetup = menuBar()->addMenu(QStringLiteral("Настройка"));
    mmHelp = menuBar()->addMenu(QStringLiteral("Помощь"));
    mmHelp->addAction(actAbout);
    for (QMenu* m : {mmFile, mmView, mmSetup, mmHelp})
        connect(m, &QMenu::aboutToShow, this, &TfmMain::UpdateActions);
    // Done after the menus are filled; the event filter catches actions added later.
    ShareShortcuts(menuBar());
    // Enabled once a plug-in or service put an entry under it.
    connect(mmSetup, &QMenu::aboutToShow, this, [this] { mmSetup->setEnabled(!mmSetup->isEmpty()); });

    pcDock = new QTabWidget(this);
    pcDock->setObjectName(QStringLiteral("pcDock"));
    pcDock->setMovable(true);  // pages are reordered by dragging their tabs
    // The tabs start hidden; ReadWindowState shows them through SetMultiWindow when the window is
    // not in multi-window mode.
    pcDock->setVisible(false);
    setCentralWidget(pcDock);
    pmDock = new QMenu(this);
    pmDock->addActions({actFileChangeFormCaption, actSelectWell});
    pmDock->addSeparator();
    pmDock->addAction(actFileClose);
    pcDock->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pcDock, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmDock->popup(pcDock->mapToGlobal(p)); });
    connect(pcDock, &QTabWidget::currentChanged, this, [this] {
        // A desktop's pages come one by one: the rule runs once at its end.
        if (FLoadingDesktop) return;
        ApplyActiveFormRule();
        if (FActiveForm) FActiveForm->Activate();
        UpdateActions();
    });
}

void TfmMain::FormCreate() {
    DebugLog(QStringLiteral("Welvista: FormCreate enter"));
    // The program's folder and its plug-ins beside the search path of the
    // libraries that plug-ins load.
    const QString path = qEnvironmentVariable("PATH");
    // The program folder and its Plugins folder are appended with ':' as separator, so paths
    // already set are searched first.
    qputenv("PATH", (path + QLatin1Char(':') + WKAppPath() + QLatin1Char(':') + WKAppPath() + QStringLiteral("Plugins/"))
                        .toLocal8Bit());
    // Focus changes decide the active form only through FormActivated, which takes only floating
    // forms.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FormActivated(now); });
    // A floating form with nothing that takes the focus becomes active with its window.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { FormActivated(QApplication::activeWindow()); });
    DebugLog(QStringLiteral("Welvista: activate plugins"));
    // A plug-in that cannot be loaded is told once the services run (FormShow).
    Welvista::PluginManager().OnLoadError = [this](const QString& message) { FStartWarnings << message; };
    Welvista::ActivatePlugins();
    Welvista::PluginManager().OnLoadError = nullptr;
    CreateImages();
    // Done after the plug-ins are active, so their systems' setup entries exist.
    AddSketchSetupMenu(*mmSetup);
    DebugLog(QStringLiteral("Welvista: FormCreate exit"));
}

void TfmMain::CreateImages() {
    FImages = std::make_unique<TCustomImageList>();
    FImages->SetWidth(16);
    FImages->SetHeight(16);
    FImages->SetColorDepth(TCustomImageList::cd32Bit);
    for (const QImage& image : MainCommandIcons()) FImages->Add(image);
    // With no disabled list made, the icons keep only their normal picture.
    FDisabledImages.reset(CreateSpecialImageList(FImages.get(), 0.0f, 0.1f, 1.0f, 0.5f));
    const std::pair<QAction*, TMainIcon> commands[] = {
        {actFileNew, miNewForm},     {actSelectWell, miSelectWell},   {actFormOpen, miOpenForm},
        {actSaveForm, miSaveForm},   {actSaveDesktop, miSaveDesktop}, {actLoadData, miLoadData}};
    for (const auto& [action, index] : commands) {
        QIcon icon(QPixmap::fromImage(FImages->Image(index)));
        if (FDisabledImages) icon.addPixmap(QPixmap::fromImage(FDisabledImages->Image(index)), QIcon::Disabled);
        action->setIcon(icon);
    }
    // Pictures only, the captions as tips: the desktop list fits at 800 pixels.
    tbMain->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tbMain->setIconSize(QSize(16, 16));
}

// Docked forms never become active through focus; the active-form rule sets them from the current
// page.
void TfmMain::FormActivated(QWidget* now) {
    // Only a monitoring form becomes the active one; other windows leave it.
    if (TBaseMDIForm* form = MonitoringFormOf(now); form && form->Floating()) {
        FActiveForm = form;
        UpdateActions();
    }
}

// The old main form's shortcuts worked from every window of the program: in
// multi-window mode the forms cover the strip and are the active windows.
// A modal dialog still shadows them.
void TfmMain::ShareShortcuts(QWidget* menuOrBar) {
    // The filter on the menu or bar catches actions added or changed later; ShareShortcut recurses
    // into submenus.
    menuOrBar->installEventFilter(this);
    for (QAction* a : menuOrBar->actions()) ShareShortcut(a);
}

void TfmMain::ShareShortcut(QAction* a) {
    a->setShortcutContext(Qt::ApplicationShortcut);
    if (QMenu* sub = a->menu()) ShareShortcuts(sub);
}

bool TfmMain::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::ActionAdded || e->type() == QEvent::ActionChanged)
        ShareShortcut(static_cast<QActionEvent*>(e)->action());
    return QMainWindow::eventFilter(watched, e);
}

// --- window state -----------------------------------------------------------------

void TfmMain::ReadWindowState() {
    // MDI is read before the section check, so without the section the default false applies.
    TRegIniFile reg(WelvistaRegistryKey);
    const bool multi = reg.ReadBool(MainFormSection, QStringLiteral("MDI"), false);
    actMDI->setChecked(multi);
    // initial true: the stored size is applied just below, so no default resize here.
    SetMultiWindow(multi, true);
    if (!reg.SectionExists(MainFormSection)) return;
    // Without a primary screen the rectangle is empty, so any stored Left or Top becomes 0.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    int left = reg.ReadInteger(MainFormSection, QStringLiteral("Left"), 0);
    // Values off the screen fall back to 0; e.g. Left 2500 on a 1920-pixel-wide screen gives 0. A
    // width of 100 or less becomes 100.
    if (left < 0 || left >= screen.width()) left = 0;
    int top = reg.ReadInteger(MainFormSection, QStringLiteral("Top"), 0);
    if (top < 0 || top >= screen.height()) top = 0;
    int width = reg.ReadInteger(MainFormSection, QStringLiteral("Width"), 100);
    if (width <= 100) width = 100;
    // The stored position is the frame's (as it was written), so the title
    // bar of a window at Top 0 is on the screen; the frame is fitted to the
    // screen that holds it once the window system framed it (FitFrameOnScreen).
    resize(width, height());
    move(left, top);
    FitFrameOnScreen();
    const int state = reg.ReadInteger(MainFormSection, QStringLiteral("State"), 0);
    // State 2 maximizes and 0 restores normal; 1 (minimized) leaves the state as it is.
    if (state == 2) setWindowState(Qt::WindowMaximized);
    else if (state == 0) setWindowState(Qt::WindowNoState);
}

// The frame's extra on each side of the client area; all zero until the window system has framed
// the window.
QMargins TfmMain::FrameMargins() const {
    const QRect frame = frameGeometry(), client = geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

// Shrinks the client to the space the frame margins leave on the screen's available area, but not
// below the minimum size, then moves the frame inside that area. E.g. on an area 1920 wide with
// 8-pixel side margins and width 2000, room is 1904, the fitted width is 1904, the whole frame is
// 1920 wide, and x is clamped to 0.
void TfmMain::FitFrameOnScreen() {
    // A maximized, minimized or full-screen window is placed by the window system.
    if (isMaximized() || isMinimized() || isFullScreen()) return;
    const QRect frame = frameGeometry();
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) screen = QGuiApplication::screenAt(frame.topLeft());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QMargins margins = FrameMargins();
    const QSize room(area.width() - margins.left() - margins.right(), area.height() - margins.top() - margins.bottom());
    const QSize fitted(std::max(std::min(width(), room.width()), minimumWidth()),
                       std::max(std::min(height(), room.height()), minimumHeight()));
    if (fitted != size()) resize(fitted);
    const QSize whole(fitted.width() + margins.left() + margins.right(), fitted.height() + margins.top() + margins.bottom());
    // std::max keeps clamp's upper bound at or above the lower one when the frame is wider or
    // taller than the area; the frame then goes to the area's left or top.
    const QPoint at(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - whole.width())),
                    std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - whole.height())));
    if (at != frame.topLeft()) move(at);
}

void TfmMain::WriteWindowState() {
    TRegIniFile reg(WelvistaRegistryKey);
    reg.Update([&] {
        reg.WriteBool(MainFormSection, QStringLiteral("MDI"), actMDI->isChecked());
        // Stored as 2 maximized, 1 minimized, 0 normal, the values ReadWindowState reads.
        const int state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
        reg.WriteInteger(MainFormSection, QStringLiteral("State"), state);
        // A maximized or minimized window stores its normal geometry, so it comes back to its
        // restored size.
        const QRect normal = state == 0 ? geometry() : normalGeometry();
        // The position is the frame's, as it is read back.
        const QPoint frame = normal.topLeft() - (geometry().topLeft() - frameGeometry().topLeft());
        reg.WriteInteger(MainFormSection, QStringLiteral("Left"), frame.x());
        reg.WriteInteger(MainFormSection, QStringLiteral("Top"), frame.y());
        reg.WriteInteger(MainFormSection, QStringLiteral("Width"), normal.width());
    });
}

// --- start and close -----------------------------------------------------------------

void TfmMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // Only the first show runs FormShow.
    if (FShown) return;
    FShown = true;
    FormShow();
}

void TfmMain::FormShow() {
    FShown = true;
    DebugLog(QStringLiteral("Welvista: FormShow enter"));
    // The version first: a warning of the start (no well database, a service
    // that failed) is then the newest hint, the one the hint panels show.
    TExeInfo info;
    AddHint(hcInformation, QStringLiteral("О программе"), QStringLiteral("Welvista v") + info.FileVersion());
    DebugLog(QStringLiteral("Welvista: Create primary services"));
    // Services are made before the bus registers and before the database and desktop, which use
    // them.
    PrimaryServices = std::make_unique<TPrimarySerivces>(QStringLiteral("Welvista"));
    DebugLog(QStringLiteral("Welvista: Create secondary services"));
    SecondaryServices = std::make_unique<TSecondaryServices>(QStringLiteral("Welvista"));
    FBus.Register();
    // The database opens on a worker; the services take it up when it opens.
    DebugLog(QStringLiteral("Welvista: open database"));
    // The database opens only if the Plugins folder exists.
    if (QDir(WKAppPath() + QStringLiteral("Plugins")).exists()) OpenWellDatabase();
    DebugLog(QStringLiteral("Welvista: start logging"));
    NotifyServices(seStartLogging, nullptr);
    DebugLog(QStringLiteral("Welvista: load desktops"));
    FillDesktopList(QString());
    // A default desktop that fails to load is shown as an error, and the start goes on.
    Guarded("FormShow", [this] { LoadDesktopByName(DefaultDesktopName); });
    UpdateActions();
    // Warnings of the start wait until now: they never hold up the services.
    for (const QString& warning : std::exchange(FStartWarnings, {}))
        Guarded("FormShow", [&warning] { MessageDlg(warning, mtCustom, mbOK); });
    DebugLog(QStringLiteral("Welvista: FormShow exit"));
}

void TfmMain::closeEvent(QCloseEvent* e) {
    FormClose();
    QMainWindow::closeEvent(e);
}

void TfmMain::FormClose() {
    // Runs once; FClosed also makes pending database callbacks return and keeps the destructor
    // from closing again.
    if (FClosed) return;
    FClosed = true;
    Guarded("FormClose", [this] { WriteWindowState(); });
    // A failed save is told and the close goes on: forms and services are
    // freed whatever became of the desktop. A window closed before it was
    // ever shown read no desktop: it has no arrangement to save over the user's.
    if (FShown) Guarded("FormClose", [this] { SaveDesktop(DefaultDesktopName); });
    FActiveForm = nullptr;
    const QList<TForm*> forms = Forms();
    // Forms are freed from last to first, before the services they may use; the services go in
    // reverse of their creation, and the well module last.
    for (int i = forms.size() - 1; i >= 0; --i) delete forms[i];
    RemoveEmptyPages();
    FBus.Unregister();
    SecondaryServices.reset();
    PrimaryServices.reset();
    FWells.reset();
}

// --- hosting modes -----------------------------------------------------------------

bool TfmMain::MultiWindow() const { return actMDI->isChecked(); }

// In multi-window mode the window becomes a strip exactly as high as the menu bar plus the
// toolbar, at least 340 wide, with the forms as their own windows.
void TfmMain::SetMultiWindow(bool multiWindow, bool initial) {
    pcDock->setVisible(!multiWindow);
    if (multiWindow) {
        setMinimumWidth(340);
        const int h = menuBar()->sizeHint().height() + tbMain->sizeHint().height();
        setMinimumHeight(h);
        setMaximumHeight(h);
        resize(width(), h);
    } else {
        setMinimumSize(0, 0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        if (!initial) {
            // Leaving the strip: a window under 400 high is restored to 800x600, and a maximized
            // one is maximized again so it fills the screen at its new limits. At start (initial)
            // none of this runs, because the stored state follows.
            if (height() < 400) resize(800, 600);
            if (isMaximized()) {
                showNormal();
                showMaximized();
            }
        }
    }
}

QList<TBaseMDIForm*> TfmMain::MonitoringForms() const {
    QList<TBaseMDIForm*> list;
    for (TForm* f : Forms())
        if (auto* m = qobject_cast<TBaseMDIForm*>(f)) list << m;
    return list;
}

// The page's form is its first child widget (the layout is not a widget); null for an empty page
// or a page whose first widget is not a monitoring form.
TBaseMDIForm* TfmMain::PageForm(int index) const {
    QWidget* page = pcDock->widget(index);
    if (!page) return nullptr;
    for (QObject* child : page->children())
        if (auto* w = qobject_cast<QWidget*>(child)) return qobject_cast<TBaseMDIForm*>(w);
    return nullptr;
}

void TfmMain::FloatForm(TBaseMDIForm* form, const QRect& rect) {
    form->SetAlign(TControl::alNone);
    form->SetBorderStyle(TForm::bsSizeable);
    form->SetDragKind(TForm::dkDrag);
    form->ManualFloat(rect);
}

void TfmMain::ToggleMultiWindow() {
    // The action has already toggled, so its checked state is the mode being entered.
    const bool multi = actMDI->isChecked();
    // Pages going away must not take the active form with them: floated, it
    // stays the one the commands act on.
    const QPointer<TBaseMDIForm> active = FActiveForm;
    // Floated forms cascade from (100,100) at 300x300, each 50 pixels lower and to the right of
    // the one before; the third lands at (200,200).
    QRect rect(100, 100, 300, 300);
    for (TBaseMDIForm* form : MonitoringForms()) {
        if (multi) {
            FloatForm(form, rect);
            rect.translate(50, 50);
        } else {
            DockForm(form);
        }
    }
    // Drops the pages the floated forms left empty.
    RemoveEmptyPages();
    SetMultiWindow(multi, false);
    // A guarded pointer, so a form freed meanwhile gives null; docked, the current page's form
    // becomes active.
    if (multi) FActiveForm = active;
    else ApplyActiveFormRule();
    UpdateActions();
}

void TfmMain::DockForm(TBaseMDIForm* form) {
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // Docked into a page with a zero-margin layout so it fills the tab.
    form->ManualDock(page);
    // A docked form fills its page, and its stored text says so: a form file
    // saved now opens as a free window of its own in multi-window mode.
    form->SetAlign(TControl::alClient);
    layout->addWidget(form);
    const int index = pcDock->addTab(page, form->Caption());
    // Keeps the tab text in step with the form's title; the page is the context, so the connection
    // ends with the page.
    connect(form, &QWidget::windowTitleChanged, page, [this, page](const QString& title) {
        const int i = pcDock->indexOf(page);
        if (i >= 0) pcDock->setTabText(i, title);
    });
    // A freed form leaves no empty page behind.
    connect(form, &QObject::destroyed, page, [page] { page->deleteLater(); });
    // The new page becomes current and the tab bar is shown.
    pcDock->setCurrentIndex(index);
    pcDock->tabBar()->setVisible(true);
}

int TfmMain::PageCount() const { return pcDock->count(); }

int TfmMain::CurrentPage() const { return pcDock->currentIndex(); }

void TfmMain::ShowPage(int index) { pcDock->setCurrentIndex(index); }

void TfmMain::ShowPageOf(const TBaseMDIForm* form) { pcDock->setCurrentWidget(form->parentWidget()); }

// True also before the first show, when the tabs would be visible once the window is shown.
bool TfmMain::PagesShown() const { return pcDock->isVisibleTo(this); }

void TfmMain::RemoveEmptyPages() {
    // Runs backwards, so deleting a page does not shift the indices still to be visited.
    for (int i = pcDock->count() - 1; i >= 0; --i)
        if (!PageForm(i)) delete pcDock->widget(i);
}

void TfmMain::ApplyActiveFormRule() {
    // In multi-window mode the tabs are hidden and FActiveForm is left as focus set it; docked, it
    // is the current page's form, or null with no pages.
    if (!pcDock->isVisible() && !pcDock->isVisibleTo(this)) return;
    FActiveForm = pcDock->currentIndex() >= 0 ? PageForm(pcDock->currentIndex()) : nullptr;
}

bool TfmMain::event(QEvent* e) {
    if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && isVisible()) {
        // The window system framed the window (or changed its frame): the
        // frame now known is fitted on the screen once.
        if (const QMargins margins = FrameMargins(); margins != FFrameMargins) {
            FFrameMargins = margins;
            FitFrameOnScreen();
        }
    }
    if (TWKMessage::IsWKMessage(e)) {
        auto* msg = static_cast<TWKMessage*>(e);
        // Only the sent messages carry a form that surely still exists; a
        // posted 1046 may arrive after its form was freed and is not looked at.
        if (msg->Msg() != WM_FORMCLOSING && msg->Msg() != WM_FORMSHOWING) return true;
        auto* form = qobject_cast<TBaseMDIForm*>(msg->LParam().value<QObject*>());
        if (msg->Msg() == WM_FORMCLOSING) {
            // A closing form stops being the active one, so no command acts on it.
            if (form && form == FActiveForm) FActiveForm = nullptr;
            msg->Handled = true;
            return true;
        }
        if (msg->Msg() == WM_FORMSHOWING) {
            // A floating form shown while forms are docked gets a page. While a desktop or form
            // file loads, the loader docks it itself.
            if (form && !FLoadingDesktop && !MultiWindow() && form->Floating()) DockForm(form);
            msg->Handled = true;
        }
        return true;
    }
    return QMainWindow::event(e);
}

// --- commands -----------------------------------------------------------------

void TfmMain::UpdateActions() {
    TBaseMDIForm* form = FActiveForm;
    const auto& hooks = FormKindHooks();
    // Loading data is offered only for review forms, and well selection only for other forms.
    const bool review = form && hooks.IsReviewForm && hooks.IsReviewForm(form);
    actLoadData->setEnabled(review);
    actSelectWell->setEnabled(form && !review);
    actSaveForm->setEnabled(form);
    actSaveDesktop->setEnabled(!MonitoringForms().isEmpty());
    actDeleteDesktop->setEnabled(cbDesktops->count() > 1);
    actFileChangeFormCaption->setEnabled(form);
    actFileClose->setEnabled(form);
    for (QAction* a : {actViewNormalBorder, actViewNoBorder, actViewSmallBorder}) {
        // Border commands work only in multi-window mode; the checked one matches the active
        // form's border style.
        a->setEnabled(MultiWindow() && form);
        a->setChecked(form && int(form->BorderStyle()) == a->data().toInt());
    }
    actViewShowScales->setEnabled(form && hooks.HasChart && hooks.HasChart(form));
    // Offered while there is no open database to keep.
    if (actConnectWells) actConnectWells->setEnabled(!FWells || !FWells->Connected());
}

void TfmMain::SetActiveFormBorder(int borderStyle) {
    if (FActiveForm) FActiveForm->SetBorderStyle(TForm::TFormBorderStyle(borderStyle));
    UpdateActions();
}

void TfmMain::NewForm() {
    // With no hook installed the command does nothing but refresh.
    if (FormKindHooks().NewForm) FormKindHooks().NewForm(*this);
    ApplyActiveFormRule();
    UpdateActions();
}

void TfmMain::OpenFormCommand() {
    TFileDialogOptions o;
    o.DefaultExt = QStringLiteral(".sf2");
    o.Filter = QStringLiteral("Формы Welvista|*.sf2;*.wkf;*.sd2");
    o.MustExist = true;
    // The chosen file is dispatched by its extension in OpenFile.
    if (UIServices().OpenFileDialog(o)) OpenFile(o.FileName);
}

bool TfmMain::ChooseComplexFormFile(QString& fileName) {
    TFileDialogOptions o;
    o.DefaultExt = QStringLiteral("wkf");
    o.Filter = QStringLiteral("Формы Boremont (*.wkf)|*.wkf");
    o.MustExist = true;
    // Returns false on cancel, leaving fileName untouched.
    if (!UIServices().OpenFileDialog(o)) return false;
    fileName = o.FileName;
    return true;
}

void TfmMain::SaveFormCommand() {
    // Without an active form nothing is asked.
    if (!FActiveForm) return;
    TFileDialogOptions o;
    o.Title = QStringLiteral("Сохранить форму");
    o.DefaultExt = QStringLiteral(".sf2");
    o.Filter = QStringLiteral("Формы Welvista (*.sf2)|*.sf2");
    o.OverwritePrompt = true;
    if (UIServices().SaveFileDialog(o)) SaveFormAs(o.FileName);
}

void TfmMain::SaveFormAs(const QString& fileName) {
    if (FActiveForm) SaveFormFile(FActiveForm, fileName);
}

void TfmMain::SaveDesktopCommand() {
    TfmSaveDesktop dialog(this);
    QStringList names;
    // The dialog is offered the names already listed.
    for (int i = 0; i < cbDesktops->count(); ++i) names << cbDesktops->itemText(i);
    dialog.SetNames(names);
    if (ShowModal(dialog) != mrOk) return;
    SaveDesktop(dialog.DesktopName());
    // Listed under the name it was saved as.
    FillDesktopList(CleanDesktopName(dialog.DesktopName()));
    UpdateActions();
}

void TfmMain::SaveDesktopFileCommand() {
    TFileDialogOptions o;
    o.DefaultExt = QStringLiteral("sd2");
    o.Filter = QStringLiteral("Файлы наборов форм  (*.sd2)|*.sd2");
    // The user's folder of desktops, where the desktop list finds them.
    o.InitialDir = DesktopsFolder();
    o.OverwritePrompt = true;
    if (UIServices().SaveFileDialog(o)) SaveDesktopToFile(o.FileName);
}

void TfmMain::DeleteDesktopCommand() {
    TfmSaveDesktop dialog(this);
    QStringList names;
    for (int i = 0; i < cbDesktops->count(); ++i) names << cbDesktops->itemText(i);
    // The dialog starts at the current desktop.
    dialog.PrepareForDeletion(names, cbDesktops->currentIndex());
    if (ShowModal(dialog) != mrOk) return;
    DeleteDesktop(dialog.DesktopName());
    // An empty preference keeps the current name if it is still listed.
    FillDesktopList(QString());
    UpdateActions();
}

void TfmMain::ChangeCaptionCommand() {
    if (!FActiveForm) return;
    QString caption;
    // Cancelling leaves the caption as it was.
    if (TdlgInputString::Input(QStringLiteral("Изменение заголовка формы"), QStringLiteral("Заголовок формы"),
                               FActiveForm->ShortCaption(), caption))
        FActiveForm->SetShortCaption(caption);
}

void TfmMain::SelectWell() {
    TBaseMDIForm* form = FActiveForm;
    if (!form) return;
    TdlgSelectWell dialog(Wells(), form->WellID(), this);
    if (ShowModal(dialog) != mrOk) return;
    // The chosen well is written to the form, then the wells of all forms are activated and the
    // services rebind their streams.
    const TWellChoice choice = WellChoiceOf(dialog.SelectedWell());
    form->SetWellName(choice.WellName);
    form->SetWellID(choice.WellID);
    ActivateFormWells();
    NotifyServices(seBindStreams, nullptr);
}

void TfmMain::ActivateFormWells() {
    QStringList ids;
    for (TBaseMDIForm* form : MonitoringForms())
        if (!form->WellID().isEmpty()) ids << form->WellID();
    if (Wells().ActivateWells(ids)) NotifyServices(seRequestWells, nullptr);
}

void TfmMain::OnWellsChanged(const QString&) { ActivateFormWells(); }

void TfmMain::About() {
    TExeInfo info;
    TfmAbout about(info, this);
    ShowModal(about);
}

// --- desktops and files -----------------------------------------------------------

void TfmMain::FillDesktopList(const QString& preferred) {
    // Keeps the current name when no preference is given; if the wanted name is no longer listed,
    // the first name stays current.
    const QString wanted = preferred.isEmpty() ? cbDesktops->currentText() : preferred;
    cbDesktops->clear();
    cbDesktops->addItems(DesktopNames(DesktopsFolder()));
    const int index = cbDesktops->findText(wanted);
    if (index >= 0) cbDesktops->setCurrentIndex(index);
}

void TfmMain::LoadDesktopByName(const QString& name) {
    // A load that raises leaves the list's current entry unchanged.
    LoadDesktopFile(DesktopsFolder() + name + DesktopExt);
    const int index = cbDesktops->findText(name);
    if (index >= 0) cbDesktops->setCurrentIndex(index);
}

void TfmMain::FreeMonitoringForms() {
    // No pointer to a freed form remains active, before or after the deletion.
    FActiveForm = nullptr;
    const QList<TBaseMDIForm*> forms = MonitoringForms();
    for (int i = forms.size() - 1; i >= 0; --i) delete forms[i];
    RemoveEmptyPages();
    FActiveForm = nullptr;
}

void TfmMain::LoadDesktopFile(const QString& fileName) {
    // The current forms are freed before the file is read, so a file that cannot be read leaves no
    // forms.
    FreeMonitoringForms();
    const TDesktopContent content = ReadDesktopFile(fileName);
    FLoadingDesktop = true;
    QStringList losses = content.Problems;
    try {
        // This ActivePage value marks a multi-window desktop; the mode is switched to match before
        // the forms come in.
        const bool multi = content.ActivePage == MultiWindowActivePage;
        if (multi != MultiWindow()) {
            actMDI->setChecked(multi);
            ToggleMultiWindow();
        }
        const int count = int(content.Forms.size());
        TDesktopLoadProgress progress(this, fileName, count);
        // A shown tab bar lays out all of its tabs for each new one: many
        // pages come in hidden and show once.
        const bool hidePages = !multi && count >= FormsWithProgress;
        if (hidePages) pcDock->setVisible(false);
        const auto showPages = qScopeGuard([this, hidePages] {
            if (hidePages) pcDock->setVisible(!MultiWindow());
        });
        // Sections are read from last to first. CurrentDesktop writes pages from last to first, so
        // docked pages come back in their saved order.
        for (int i = count - 1; i >= 0; --i) {
            // The count read so far is count-1-i: with 10 forms, a stop at i = 6 reports 3 of 10.
            if (FStopAsked || progress.Stopped(count - 1 - i)) {
                // What came in stays; the file is kept as a partly read one.
                // Cut short by the program's stop, it is not saved over at
                // all: the user never saw what came in.
                if (FStopAsked) FStoppedDesktops.insert(QFileInfo(fileName).absoluteFilePath());
                losses << QStringLiteral("чтение остановлено: прочитано форм %1 из %2").arg(count - 1 - i).arg(count);
                break;
            }
            try {
                QStringList problems;
                // Lines are joined with CRLF, the separator CurrentDesktop split them by.
                TBaseMDIForm* form = ReadMonitoringForm(content.Forms[i].join(QStringLiteral("\r\n")), &problems);
                for (const QString& problem : problems)
                    losses << QStringLiteral("форма «%1», %2").arg(form->ShortCaption(), SectionErrorText(problem));
                if (multi) form->ShowForm();
                else DockForm(form);
            } catch (const std::exception& e) {
                // One bad section costs only its own form.
                DebugLog(QStringLiteral("TfmMain.LoadDesktopFile: [%1] %2").arg(i).arg(ExceptionMessage(e)));
                // The section's first line names the failed form; value() gives an empty string
                // for an empty section.
                losses << QStringLiteral("форма [%1] %2: %3")
                              .arg(i)
                              .arg(content.Forms[i].value(0), SectionErrorText(ExceptionMessage(e)));
            }
        }
        // An active page outside the loaded pages falls back to the first page.
        if (!multi && pcDock->count() > 0)
            pcDock->setCurrentIndex(content.ActivePage >= 0 && content.ActivePage < pcDock->count() ? content.ActivePage : 0);
        ActivateFormWells();
    } catch (...) {
        // On any failure the loading flag is cleared and the active form set from the pages before
        // the error goes on to the caller.
        FLoadingDesktop = false;
        ApplyActiveFormRule();
        throw;
    }
    FLoadingDesktop = false;
    ApplyActiveFormRule();
    // The form of the page made current, as its page change would have it.
    if (!MultiWindow() && FActiveForm) FActiveForm->Activate();
    UpdateActions();
    ReportDesktopLosses(fileName, losses);
}

void TfmMain::RequestStop() { FStopAsked = true; }

void TfmMain::ReportDesktopLosses(const QString& fileName, const QStringList& losses) {
    const QString file = QFileInfo(fileName).absoluteFilePath();
    // A clean read drops an earlier uncopied mark, so the file may be saved over again.
    if (losses.isEmpty()) {
        FUncopiedDesktops.remove(file);
        return;
    }
    QString kept;
    try {
        kept = QStringLiteral("Исходный файл сохранён как %1.").arg(KeepDesktopCopy(fileName));
    } catch (const std::exception& e) {
        // If the copy fails, the file is marked so that WriteDesktop must copy it before writing
        // over it.
        FUncopiedDesktops.insert(file);
        kept = QStringLiteral("Копию исходного файла сделать не удалось (%1); файл не будет перезаписан.")
                   .arg(ExceptionMessage(e));
    }
    // A desktop of thousands of broken forms is told in a message that fits a screen.
    MessageDlg(QStringLiteral("Набор форм %1 прочитан не полностью:\n%2\n%3")
                   .arg(fileName, FirstLinesForMessage(losses).join(QLatin1Char('\n')), kept),
               mtWarning, mbOK);
}

void TfmMain::SaveDesktop(const QString& name) { WriteDesktop(DesktopFileName(name)); }

void TfmMain::SaveDesktopToFile(const QString& fileName) { WriteDesktop(fileName); }

void TfmMain::WriteDesktop(const QString& file) {
    const QString absolute = QFileInfo(file).absoluteFilePath();
    // A desktop whose reading was stopped is skipped, with only a log line.
    if (FStoppedDesktops.contains(absolute)) {
        DebugLog(QStringLiteral("TfmMain.WriteDesktop: %1 not saved, its reading was stopped").arg(file));
        return;
    }
    // The content is gathered before the copy; if the copy fails, the error raised means nothing
    // is written.
    const TDesktopContent content = CurrentDesktop();
    if (FUncopiedDesktops.contains(absolute)) {
        // The original goes aside first, or nothing is written over it.
        try {
            KeepDesktopCopy(file);
        } catch (const std::exception& e) {
            throw Exception(QStringLiteral("Набор форм %1 не сохранён: он был прочитан не полностью, а копию "
                                           "исходного файла сделать не удалось (%2).")
                                .arg(file, ExceptionMessage(e)));
        }
        // One successful copy lifts the mark for later saves.
        FUncopiedDesktops.remove(absolute);
    }
    WriteDesktopFile(file, content);
}

TDesktopContent TfmMain::CurrentDesktop() const {
    TDesktopContent content;
    QList<TBaseMDIForm*> forms;
    if (MultiWindow()) {
        content.ActivePage = MultiWindowActivePage;
        forms = MonitoringForms();
    } else {
        // -1 when the tabs are hidden and would stay hidden.
        content.ActivePage = pcDock->isVisible() || pcDock->isVisibleTo(this) ? pcDock->currentIndex() : -1;
        for (int i = pcDock->count() - 1; i >= 0; --i)
            if (TBaseMDIForm* f = PageForm(i)) forms << f;
    }
    for (TBaseMDIForm* form : forms)
        content.Forms << MonitoringFormText(form).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    return content;
}

// Builds the name the same way LoadDesktopByName does.
void TfmMain::DeleteDesktop(const QString& name) { QFile::remove(DesktopsFolder() + name + DesktopExt); }

void TfmMain::OpenFile(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toUpper();
    // A desktop replaces all current forms; a .wkf goes through the composite-form hook, which
    // must exist.
    if (ext == QStringLiteral("SD2")) {
        LoadDesktopFile(fileName);
    } else if (ext == QStringLiteral("WKF")) {
        if (!FormKindHooks().CreateComplexForm)
            throw Exception(QStringLiteral("Составные формы здесь не открываются: %1").arg(fileName));
        TBaseMDIForm* form = nullptr;
        try {
            // The hook's failure is re-raised with the file's name in the message.
            form = FormKindHooks().CreateComplexForm(fileName);
        } catch (const std::exception& e) {
            throw Exception(FormFileErrorText(fileName, ExceptionMessage(e)));
        }
        form->SetShortCaption(QFileInfo(fileName).completeBaseName());
        form->ShowForm();
    } else {
        // Set while the form is built, so the form-showing message does not dock it; this code
        // docks or floats it itself.
        FLoadingDesktop = true;
        try {
            const QString text = ReadFormFileText(fileName);
            QStringList problems;
            TBaseMDIForm* form = nullptr;
            try {
                form = ReadMonitoringForm(text, &problems);
            } catch (const std::exception& e) {
                throw Exception(FormFileErrorText(fileName, ExceptionMessage(e)));
            }
            TellFormProblems(fileName, problems);
            if (MultiWindow()) {
                // Saved while docked: a free window of its own.
                if (form->Align() == TControl::alClient) FloatForm(form, QRect(100, 100, 400, 400));
                form->ShowForm();
            } else {
                DockForm(form);
            }
        } catch (...) {
            FLoadingDesktop = false;
            ApplyActiveFormRule();
            throw;
        }
        FLoadingDesktop = false;
    }
    ApplyActiveFormRule();
    UpdateActions();
}
