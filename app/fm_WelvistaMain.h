#pragma once
// The main window of the workstation: the toolbar and menus of its commands,
// the monitoring forms as pages of pcDock (docked mode) or as free windows
// (multi-window mode), the active form the form commands act on, the well
// choice of a form, desktops and form files, the window state in
// "Software\Korva\Welvista", and the start (FormShow) and close (FormClose)
// of the service groups.
#include "DesktopFiles.h"
#include "FormsHost.h"
#include "fm_BaseMDIForm.h"
#include "WKBusRegistration.h"
#include "WKServices.h"

#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QSet>
#include <memory>

#pragma GCC visibility push(default)

class QAction;
class QComboBox;
class QMenu;
class QTabWidget;
class QToolBar;
class TBaseMDIForm;
class TCustomImageList;
class TdmWells;
class TMainWindowMenuHost;

// The commands of the main window's menus and toolbar.
enum class TMainCommand {
    FileNew, FormOpen, LoadData, SelectWell, SaveForm, SaveDesktop, SaveDesktopFile, DeleteDesktop,
    ChangeFormCaption, FileClose, FileExit, NormalBorder, NoBorder, SmallBorder, ShowScales, MultiWindow, About,
    ConnectWells
};

class TfmMain : public QMainWindow, public IWKNotification, public IWKFormsHost {
    Q_OBJECT
public:
    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    // The action of a command, as its menu and toolbar show it.
    QAction* CommandAction(TMainCommand command) const;
    QMenu* FileMenu() const { return mmFile; }
    // The menu plug-ins add the setup of their systems to.
    QMenu* SetupMenu() const { return mmSetup; }
    // The desktop list on the toolbar.
    const QComboBox* DesktopList() const { return cbDesktops; }
    // The commands' pictures and their disabled look.
    const TCustomImageList* CommandImages() const { return FImages.get(); }
    const TCustomImageList* DisabledCommandImages() const { return FDisabledImages.get(); }

    TBaseMDIForm* ActiveForm() const { return FActiveForm; }
    bool MultiWindow() const;
    bool LoadingDesktop() const { return FLoadingDesktop; }
    // The program is asked to stop (a stop signal): a desktop load under way
    // ends after the form it reads; the forms read so far stay.
    void RequestStop();
    // Enables and ticks the commands by their rules (the old idle update).
    void UpdateActions();

    // The start of the program's work and its end, in the documented order.
    void FormShow();
    void FormClose();

    // Hosting modes: pcDock shown exactly in docked mode.
    void SetMultiWindow(bool multiWindow, bool initial);
    // The multi-window command: moves the open forms, then switches.
    void ToggleMultiWindow();
    void DockForm(TBaseMDIForm* form);
    // The monitoring forms in the application's order of forms.
    QList<TBaseMDIForm*> MonitoringForms() const;
    // The form of a page (its first control when that is a monitoring form).
    TBaseMDIForm* PageForm(int index) const;
    int PageCount() const;
    int CurrentPage() const;
    void ShowPage(int index);
    // Shows the page that holds a docked form.
    void ShowPageOf(const TBaseMDIForm* form);
    // Whether the pages show in the window (docked mode).
    bool PagesShown() const;

    // Desktops and form files.
    void FillDesktopList(const QString& preferred);
    void LoadDesktopByName(const QString& name);
    void LoadDesktopFile(const QString& fileName);
    // A named desktop goes to the desktops folder under its cleaned name; a
    // file chosen in the file dialog is written as it is.
    void SaveDesktop(const QString& name);
    void SaveDesktopToFile(const QString& fileName);
    void DeleteDesktop(const QString& name);
    void SaveFormAs(const QString& fileName);
    void OpenFile(const QString& fileName) override;

    // Commands that ask the user.
    void NewForm();
    void OpenFormCommand();
    void SaveFormCommand();
    void SaveDesktopCommand();
    void SaveDesktopFileCommand();
    void DeleteDesktopCommand();
    void ChangeCaptionCommand();
    void SelectWell();
    void SetActiveFormBorder(int borderStyle);
    void About();

    // Opens the well database when the program has none or its database
    // no longer answers (at start, and as the command after it was
    // unavailable or lost); a failure is told as a hint. The database is
    // opened on the well module's workers: the window goes on meanwhile, and
    // the outcome is told when it comes.
    void OpenWellDatabase();
    // The user's command (the File menu, the unavailable database's hint):
    // opens the database, or says that it is open and answers.
    void ConnectWellDatabaseCommand();

    // Collects the wells of the open forms and activates them; services
    // are told to request wells again when that changed the active set.
    void ActivateFormWells();

    // IWKNotification: the server's wells changed: the forms' wells are activated again.
    void OnWellsChanged(const QString& ServerWells) override;

    // IWKFormsHost
    QRect HostBounds() const override { return frameGeometry(); }
    QWidget* HostWindow() override { return this; }
    bool ChooseComplexFormFile(QString& fileName) override;
    void ApplyActiveFormRule() override;

    // The window state section of the settings.
    void ReadWindowState();
    // Moves and, when it is wider or taller, narrows the normal window so
    // that its whole frame is on the screen that holds most of it.
    void FitFrameOnScreen();
    // The window system's frame around the client area (none before it framed it).
    QMargins FrameMargins() const;
    void WriteWindowState();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // Owned by the window (Qt parent-child); plug-ins find the toolbar by its name.
    QToolBar* tbMain = nullptr;
    QComboBox* cbDesktops = nullptr;
    QTabWidget* pcDock = nullptr;
    QMenu* mmFile = nullptr;
    QMenu* mmView = nullptr;
    QMenu* mmSetup = nullptr;
    QMenu* mmHelp = nullptr;
    QMenu* pmDock = nullptr;

    QAction* actFileNew = nullptr;
    QAction* actFormOpen = nullptr;
    QAction* actLoadData = nullptr;
    QAction* actSelectWell = nullptr;
    QAction* actSaveForm = nullptr;
    QAction* actSaveDesktop = nullptr;
    QAction* actSaveDesktopFile = nullptr;
    QAction* actDeleteDesktop = nullptr;
    QAction* actFileChangeFormCaption = nullptr;
    QAction* actFileClose = nullptr;
    QAction* actFileExit = nullptr;
    QAction* actViewNormalBorder = nullptr;
    QAction* actViewNoBorder = nullptr;
    QAction* actViewSmallBorder = nullptr;
    QAction* actViewShowScales = nullptr;
    QAction* actMDI = nullptr;
    QAction* actAbout = nullptr;
    QAction* actConnectWells = nullptr;

    void CreateActions();
    void CreateMenusAndToolbar();
    void CreateImages();
    // Every command of the menu bar, plug-ins' included, gets its shortcut
    // from every window of the program.
    void ShareShortcuts(QWidget* menuOrBar);
    void ShareShortcut(QAction* a);
    void FormCreate();
    void FreeMonitoringForms();
    void RemoveEmptyPages();
    void FloatForm(TBaseMDIForm* form, const QRect& rect);
    TDesktopContent CurrentDesktop() const;
    void FormActivated(QWidget* now);
    void AddWellDatabaseCommand();
    // OpenWellDatabase, and the user's command when tellOpen: then a database
    // that answers is said to be open.
    void ConnectWellDatabase(bool tellOpen);
    // Keeps a desktop that lost forms or controls on loading and tells the
    // user once what was lost and where the original is.
    void ReportDesktopLosses(const QString& fileName, const QStringList& losses);
    // Writes the current desktop to file, keeping a damaged original aside first.
    void WriteDesktop(const QString& file);

    QPointer<TBaseMDIForm> FActiveForm;
    bool FLoadingDesktop = false;
    bool FStopAsked = false;
    // Desktop files that did not load whole and could not be copied aside:
    // they are not saved over.
    QSet<QString> FUncopiedDesktops;
    // Desktop files whose reading the program's stop cut short: left as they are.
    QSet<QString> FStoppedDesktops;
    bool FShown = false;
    // Warnings of the start told once the services run.
    QStringList FStartWarnings;
    // The frame last fitted on the screen (none while the window is unframed).
    QMargins FFrameMargins;
    bool FClosed = false;
    std::unique_ptr<TMainWindowMenuHost> FMenuHost;
    std::unique_ptr<TdmWells> FWells;
    // FWells was made without its database (at start, or by the command),
    // which has not opened yet.
    bool FWellsOpening = false;
    std::unique_ptr<TCustomImageList> FImages;
    std::unique_ptr<TCustomImageList> FDisabledImages;
    // On the bus from the creation of the services to their end.
    TBusRegistration FBus{this, TBusRegistration::TWhen::Later};
};

// The settings key of the main window and its section.
inline const QString WelvistaRegistryKey = QStringLiteral("Software\\Korva\\Welvista");
inline const QString MainFormSection = QStringLiteral("MainForm");

#pragma GCC visibility pop
