/*
 * Main window of the form editor: a strip with a menu and a toolbar, plus the edit window that
 * shows the designed panel pnlMain. Outside Wayland the edit window is a top-level window of its
 * own, and PlaceWindows keeps the strip at the top of the screen and the edit window below it;
 * under Wayland it is the strip's central widget. The TFormDesigner edMain edits pnlMain, and its
 * callbacks feed UpdateActions, the modified flag and component insertion. Each action runs
 * through Guarded, which reports errors and refreshes which actions are enabled. FFileName,
 * FModified and FIncompleteFile record the open file, unsaved changes and a file that was read
 * only in part, so New, Open and Exit can ask before work is lost.
 */
#include "fm_DesignMain.h"

#include "ContextMenuKeys.h"
#include "ClassRegistry.h"
#include "ComponentStreaming.h"
#include "WKConsts.h"
#include "DesignFormFile.h"
#include "DesignerIcons.h"
#include "DsgnSurface.h"
#include "DsgnSurfacePanel.h"
#include "ModalDialogs.h"
#include "ScrollBox.h"
#include "StdCtrls.h"
#include "WKControlDesign.h"
#include "WKFormText.h"
#include "WKSensorLabel.h"
#include "dlg_SelectComp.h"
#include "dlg_SelectFormType.h"
#include "dm_Service.h"
#include "fm_Designed.h"
#include "EditControls.h"
#include "Messages.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>
#include <QWindow>
#include <algorithm>

namespace {
// A negative image index leaves the action without an icon; an empty hint or key leaves tooltip or
// shortcut unset.
QAction* MakeAction(QObject* parent, const char* name, const QString& caption, int image, const QString& hint = {},
                    const QKeySequence& key = {}) {
    auto* a = new QAction(caption, parent);
    a->setObjectName(QLatin1String(name));
    if (image >= 0) a->setIcon(DesignerIcon(image));
    if (!hint.isEmpty()) {
        a->setToolTip(hint);
        a->setStatusTip(hint);
    }
    if (!key.isEmpty()) {
        a->setShortcut(key);
        // The edit window is a window of its own: the keys work there too.
        a->setShortcutContext(Qt::ApplicationShortcut);
    }
    return a;
}

// The strip is never higher than this.
constexpr int MaxStripHeight = 100;
}  // namespace

// Runs f and turns any std::exception into a log line and an error box, so one failing command
// does not end the program; actions are refreshed whether or not it failed.
template <typename F>
void TfmDesignMain::Guarded(const char* where, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TfmDesignMain.%1: %2").arg(QLatin1String(where), ExceptionMessage(e)));
        MessageDlg(ExceptionMessage(e), mtError, mbOK);
    }
    UpdateActions();
}

bool TfmDesignMain::SeparateEditWindow() {
    // PlaceWindows positions windows on the screen, which a Wayland client cannot do, so there the
    // edit window is embedded instead.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

TfmDesignMain::TfmDesignMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("fmDesignMain"));
    setWindowTitle(QStringLiteral("Редактор форм"));
    // The program's window: its questions and messages carry its title.
    SetMainWindow(this);
    InstallContextMenuKeys(this);
    CreateActions();
    CreateMenusAndToolbar();
    // A separate edit window is owned through FDesignedWindow; an embedded one becomes the central
    // widget and is freed with this window.
    if (SeparateEditWindow()) {
        FDesignedWindow = std::make_unique<TfmDesigned>();
        fmDesigned = FDesignedWindow.get();
    } else {
        fmDesigned = new TfmDesigned(nullptr);
        setCentralWidget(fmDesigned);
        resize(800, 600);
    }
    // Closing the edit window closes the strip, so the unsaved-changes question is asked.
    fmDesigned->OnCloseRequest = [this] { close(); };
    CreateDesigner();
    UpdateActions();
}

TfmDesignMain::~TfmDesignMain() {
    // The surface lets go of pnlMain before the edit window goes.
    edMain->SetActive(false);
    delete edMain;
    FDesignedWindow.reset();
    if (MainWindow() == this) SetMainWindow(nullptr);
}

void TfmDesignMain::CreateActions() {
    actNew = MakeAction(this, "actNew", QStringLiteral("Новая форма"), 0);
    actFileOpen = MakeAction(this, "actFileOpen", QStringLiteral("&Открыть..."), 3, QStringLiteral("Открыть форму"),
                             QKeySequence(QStringLiteral("Ctrl+O")));
    actFileSaveAs = MakeAction(this, "actFileSaveAs", QStringLiteral("Сохранить..."), 4,
                               QStringLiteral("Сохранить форму"), QKeySequence(QStringLiteral("Ctrl+S")));
    actAdd = MakeAction(this, "actAdd", QStringLiteral("Добавить компонент..."), 1, {},
                        QKeySequence(QStringLiteral("Ctrl+I")));
    actDelete = MakeAction(this, "actDelete", QStringLiteral("Удалить компоненты"), 2);
    actSetup = MakeAction(this, "actSetup", QStringLiteral("Свойства компонента"), 5);
    actExit = MakeAction(this, "actExit", QStringLiteral("Выход"), -1);
    connect(actNew, &QAction::triggered, this, [this] { Guarded("actNewExecute", [this] { NewForm(); }); });
    connect(actFileOpen, &QAction::triggered, this,
            [this] { Guarded("actFileOpenExecute", [this] { OpenFormFile(); }); });
    connect(actFileSaveAs, &QAction::triggered, this,
            [this] { Guarded("actFileSaveAsExecute", [this] { SaveFormFile(); }); });
    connect(actAdd, &QAction::triggered, this, [this] { Guarded("actAddExecute", [this] { AddComponent(); }); });
    connect(actDelete, &QAction::triggered, this,
            [this] { Guarded("actDeleteExecute", [this] { DeleteComponents(); }); });
    connect(actSetup, &QAction::triggered, this, [this] { Guarded("actSetupExecute", [this] { SetupComponent(); }); });
    connect(actExit, &QAction::triggered, this, &QWidget::close);
}

void TfmDesignMain::CreateMenusAndToolbar() {
    mmFile = menuBar()->addMenu(QStringLiteral("Файл"));
    mmFile->setObjectName(QStringLiteral("mmFile"));
    mmFile->addActions({actNew, actFileOpen, actFileSaveAs});
    mmFile->addSeparator();
    mmFile->addAction(actExit);
    mmEdit = menuBar()->addMenu(QStringLiteral("Правка"));
    mmEdit->setObjectName(QStringLiteral("mmEdit"));
    mmEdit->addActions({actAdd, actDelete});
    mmEdit->addSeparator();
    mmEdit->addAction(actSetup);
    tbMain = addToolBar(QStringLiteral("tbMain"));
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->setMovable(false);
    tbMain->addActions({actNew, actFileOpen, actFileSaveAs});
    tbMain->addSeparator();
    tbMain->addActions({actAdd, actDelete, actSetup});
}

void TfmDesignMain::CreateDesigner() {
    edMain = new TFormDesigner();
    edMain->SetName(QStringLiteral("edMain"));
    edMain->SetDesignPanel(fmDesigned->FormDesignPanel);
    edMain->SetDesignControl(fmDesigned->pnlMain);
    edMain->SetShowingHints({htSize, htMove, htInsert});
    edMain->SetClipboardFormat(QStringLiteral("Designer Format"));
    // Inserts whatever class AddComponent chose; ControlClass is null when nothing is waiting to
    // be inserted.
    edMain->OnControlInserting = [this](const TClassInfo*& cls) { cls = ControlClass; };
    edMain->OnControlInserted = [this](TControl* control) {
        // A self-sizing label takes the size it will have wherever the form
        // is read, not the dragged one; a parameter value shows "?" there
        // until its first value, never no text at all.
        if (auto* value = qobject_cast<TWKSensorLabel*>(control)) value->SetCaption(QStringLiteral("?"));
        if (auto* label = qobject_cast<TCustomLabel*>(control)) label->AdjustBounds();
        if (auto* ex = qobject_cast<IControlDesignEx*>(control)) ex->SetIsDateTime(FIsDateTime);
        // One choice in the dialog inserts one control; the next click on the surface inserts
        // nothing more.
        ControlClass = nullptr;
        UpdateActions();
    };
    edMain->OnDesignFormClose = [this](TCloseAction& action) {
        // The designed form never closes on its own; closing the strip asks about unsaved changes
        // first.
        action = caNone;
        close();
    };
    edMain->OnDblClick = [this] {
        // Refreshes first so the check below sees the selection made by the double click.
        UpdateActions();
        if (actSetup->isEnabled()) actSetup->trigger();
    };
    edMain->OnChangeSelection = [this] { UpdateActions(); };
    edMain->OnModified = [this] {
        FModified = true;
        UpdateActions();
    };
}

TControl* TfmDesignMain::SelectedSetupControl() const {
    // Setup needs exactly one selected control, and it must implement IControlDesign.
    if (!edMain->Active() || edMain->SelectedControls().Count() != 1) return nullptr;
    TControl* c = edMain->SelectedControls().Items(0)->Control();
    return qobject_cast<IControlDesign*>(c) ? c : nullptr;
}

void TfmDesignMain::UpdateActions() {
    const bool active = edMain->Active();
    TFormDesignerSelectedControls& sel = edMain->SelectedControls();
    // The first item being pnlMain means the root is selected, and the root cannot be deleted.
    actDelete->setEnabled(active && sel.Count() > 0 && sel.Items(0)->Control() != fmDesigned->pnlMain);
    actSetup->setEnabled(SelectedSetupControl() != nullptr);
}

bool TfmDesignMain::CanDiscardForm() {
    if (!FModified) return true;
    const QString name = FFileName.isEmpty() ? QStringLiteral("без имени") : FFileName;
    switch (MessageDlg(QStringLiteral("Сохранить изменения в форме %1?").arg(name), mtConfirmation,
                       mbYes | mbNo | mbCancel)) {
        case mrYes: {
            bool saved = false;
            // Yes discards only after a successful save; a cancelled dialog or a failed save
            // returns false, and Guarded has already reported the error.
            Guarded("SaveBeforeDiscard", [&] { saved = SaveFormFile(); });
            return saved;
        }
        case mrNo: return true;
        // Cancel or any other answer keeps the form.
        default: return false;
    }
}

void TfmDesignMain::NewForm() {
    if (!CanDiscardForm()) return;
    TdlgSelectFormType dlg(this);
    if (ShowModal(dlg) != mrOk) return;
    // The first choice in the dialog makes a date-and-time form; each control inserted later is
    // told which kind it is.
    FIsDateTime = dlg.rgType->ItemIndex() == 0;
    // Only the root is left selected, so no handle points at a child about to be destroyed.
    if (edMain->Active()) edMain->SelectedControls().ClearExcept(fmDesigned->pnlMain);
    fmDesigned->pnlMain->DestroyComponents();
    if (edMain->Active()) edMain->Modified();
    // Cleared after Modified(), whose OnModified callback would otherwise leave the new form
    // flagged as changed.
    FModified = false;
    FFileName.clear();
    FIncompleteFile.clear();
}

void TfmDesignMain::AddComponent() {
    TdlgSelectComp dlg(this);
    if (ShowModal(dlg) != mrOk || dlg.Result.isEmpty()) return;
    // Cleared first, so a failed lookup leaves no class waiting to be inserted.
    ControlClass = nullptr;
    // Uses the service module when it exists and the class registry otherwise.
    const TClassInfo* cls = dmService ? dmService->GetMetaClass(dlg.Result) : ResolveClass(dlg.Result);
    if (!cls) throw EClassNotFound(QStringLiteral("Class %1 not found").arg(dlg.Result));
    ControlClass = cls;
}

void TfmDesignMain::DeleteComponents() {
    UpdateActions();
    if (actDelete->isEnabled()) edMain->DeleteSelectedControls();
}

void TfmDesignMain::SetupComponent() {
    TControl* c = SelectedSetupControl();
    if (!c) return;
    // The dialog tells nothing of what it changed: the form's text does.
    const TStreamObject before = WriteComponentTree(fmDesigned->pnlMain);
    qobject_cast<IControlDesign*>(c)->Setup();
    edMain->Modified();
    // Compares the whole component tree before and after the dialog.
    if (!(WriteComponentTree(fmDesigned->pnlMain) == before)) FModified = true;
}

void TfmDesignMain::OpenFormFile() {
    if (!CanDiscardForm()) return;
    TFileDialogOptions o;
    o.DefaultExt = QStringLiteral("wkf");
    o.Filter = QStringLiteral("Формы Boremont и Welvista (*.wkf, *.sf2)|*.wkf;*.sf2");
    if (UIServices().OpenFileDialog(o)) OpenFile(o.FileName);
}

bool TfmDesignMain::SaveFormFile() {
    TFileDialogOptions o;
    o.DefaultExt = QStringLiteral("wkf");
    o.Filter = QStringLiteral("Формы Boremont (*.wkf)|*.wkf");
    o.FileName = FFileName;
    return UIServices().SaveFileDialog(o) && SaveFile(o.FileName);
}

void TfmDesignMain::OpenFile(const QString& fileName) {
    // Read and checked whole first: a bad file leaves the surface as it was.
    TStreamObject tree;
    try {
        tree = ReadDesignedFormTree(fileName);
    } catch (const std::exception& e) {
        throw Exception(FormFileErrorText(fileName, ExceptionMessage(e)));
    }
    // The designer is turned off while pnlMain is rebuilt and turned back on in FormShow.
    edMain->SetActive(false);
    QStringList problems;
    try {
        LoadDesignedForm(fmDesigned->pnlMain, tree, &problems);
    } catch (const std::exception& e) {
        // Turns the designer back on before the error escapes, even though the load failed part
        // way.
        FormShow();
        throw Exception(FormFileErrorText(fileName, ExceptionMessage(e)));
    }
    // Kept as an absolute path so SaveFile can recognise the same file under another spelling.
    FIncompleteFile = problems.isEmpty() ? QString() : QFileInfo(fileName).absoluteFilePath();
    FModified = false;
    FFileName = fileName;
    FormShow();
    if (problems.isEmpty()) return;
    QStringList lines;
    for (const QString& problem : problems) lines << FormErrorText(problem);
    MessageDlg(QStringLiteral("Форма %1 прочитана не полностью, эти настройки пропущены или изменены:\n%2\n"
                              "Если сохранить форму в этот же файл, они будут потеряны.")
                   .arg(fileName, lines.join(QLatin1Char('\n'))),
               mtWarning, mbOK);
}

bool TfmDesignMain::SaveFile(const QString& fileName) {
    const bool overIncomplete = !FIncompleteFile.isEmpty() && QFileInfo(fileName).absoluteFilePath() == FIncompleteFile;
    // Writing over a file that was read only in part asks first; No returns false without saving.
    if (overIncomplete &&
        MessageDlg(QStringLiteral("Файл %1 был прочитан не полностью: настройки, которые не удалось прочитать, "
                                  "будут потеряны. Записать форму поверх него?")
                       .arg(fileName),
                   mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    SaveForm(fmDesigned->pnlMain, fileName);
    // Once saved, the file holds exactly what is on the surface, so the warning is dropped.
    if (overIncomplete) FIncompleteFile.clear();
    FModified = false;
    FFileName = fileName;
    return true;
}

int TfmDesignMain::StripHeight() const {
    const int menu = menuBar()->isVisible() ? menuBar()->sizeHint().height() : 0;
    // The menu bar counts only while it is visible; the sum is capped at MaxStripHeight.
    return std::min(MaxStripHeight, menu + tbMain->sizeHint().height());
}

void TfmDesignMain::PlaceWindows() {
    // FPlacing stops the move and resize events this method causes from calling it again.
    if (!SeparateEditWindow() || FPlacing) return;
    FPlacing = true;
    const QRect screenRect = screen()->availableGeometry();
    move(screenRect.topLeft());
    // The frame adds to the client width, so the client is narrowed until the frame spans the
    // screen.
    resize(screenRect.width() - (frameGeometry().width() - width()), StripHeight());
    // The edit window's frame, not only its client area, goes below the strip
    // and across the screen.
    const int top = frameGeometry().top() + frameGeometry().height();
    const QRect frame = fmDesigned->frameGeometry(), client = fmDesigned->geometry();
    // The gaps between frame and client: a frame (0, 0, 1000 x 730) around a client (8, 30, 984 x
    // 692) gives ml 8, mt 30, dw 16 and dh 38.
    const int ml = client.left() - frame.left(), mt = client.top() - frame.top();
    const int dw = frame.width() - client.width(), dh = frame.height() - client.height();
    fmDesigned->SetBounds(screenRect.left() + ml, top + mt, screenRect.width() - dw,
                          std::max(200, screenRect.bottom() + 1 - top) - dh);
    FPlacing = false;
}

void TfmDesignMain::WatchFrames() {
    // Watches the native windows, whose Expose, Move and Resize events show when their frames are
    // known or changed.
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(fmDesigned)})
        if (QWindow* window = w->windowHandle()) window->installEventFilter(this);
}

bool TfmDesignMain::eventFilter(QObject* watched, QEvent* e) {
    const bool strip = watched == windowHandle();
    switch (e->type()) {
        case QEvent::Expose:
            // Either window becoming exposed is the first moment its frame size is known, so both
            // are placed again.
            if (static_cast<QWindow*>(watched)->isExposed()) PlaceWindows();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // Only the strip: the user may move the edit window away.
            if (strip && isVisible()) PlaceWindows();
            break;
        default: break;
    }
    // Never consumes an event; every event still reaches its window.
    return QMainWindow::eventFilter(watched, e);
}

void TfmDesignMain::FormShow() {
    // Shown first: its frame is known once it is a window on the screen.
    if (FDesignedWindow) fmDesigned->show();
    WatchFrames();
    PlaceWindows();
    // Runs both at first show and after a file is opened, which switched the designer off.
    if (!edMain->Active()) {
        edMain->SetDesignControl(fmDesigned->pnlMain);
        edMain->SetActive(true);
    }
    UpdateActions();
}

void TfmDesignMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    FormShow();
}

void TfmDesignMain::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    // Places the windows again when the strip's height has been changed away from StripHeight, but
    // not in the resizes PlaceWindows makes itself.
    if (SeparateEditWindow() && !FPlacing && isVisible() && height() != StripHeight()) PlaceWindows();
}

void TfmDesignMain::closeEvent(QCloseEvent* e) {
    // Cancelling the unsaved-changes question leaves both windows open.
    if (!CanDiscardForm()) {
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
    // The edit window goes with the strip, so the program ends with it.
    if (e->isAccepted() && FDesignedWindow) fmDesigned->hide();
}
