/*
 * Main dialog of the updater. Its widgets are built in code and take their captions and geometry
 * from a design text. The dialog stays compact until Start, then grows to show one row per update
 * step. ButtonStartClick runs FRun->Run() synchronously inside the click handler, while
 * ProcessMessages pumps Qt events so Cancel, Quit and close requests still arrive. Closing the
 * dialog during a run only sets FCloseRequested, which the end of ButtonStartClick acts on. The
 * methods after the run's-view divider set the row images, texts, progress and message that the
 * run shows.
 */
#include "app/Tformupdatezelb.h"

#include <signal.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>

#include "app/Tformupdatezelbabout.h"
#include "common/Diskdirectoryutil.h"
#include "common/Getprojectversionnumber.h"
#include "common/Maskedaddress.h"
#include "common/Processmessages.h"
#include "common/Showmsg.h"
#include "settings/Tformupdatezelboptions.h"
#include "translate/Modal.h"
#include "translate/Qtext.h"
#include "translate/Qttranslations.h"
#include "translate/Telidedlabel.h"
#include "translate/Timage.h"
#include "translate/Ttranslator.h"

// Its text is the design that LoadDesign reads at the end of CreateComponents.
std::string_view FormUpdateZelbTranslations();

namespace kv {
namespace {

constexpr int kClientWidth = 483;
constexpr int kCompactHeight = 135;
constexpr int kExpandedHeight = 385;
// In the compact form the 29-pixel button panel spans 103 to 132, inside the 135-pixel client
// height.
constexpr int kButtonsTopCompact = 103;
// In the expanded form the buttons span 356 to 385, which is exactly kExpandedHeight; PanelUpdate
// ends at 356.
constexpr int kButtonsTopExpanded = 356;
constexpr int kRunButtonLeft = 4;

// Draws the row icons at run time: a green check when check is true, a red cross otherwise, on a
// transparent 16×16 pixmap that matches the size of the row images.
QPixmap Picture(bool check) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (check) {
        painter.setPen(QPen(QColor(0, 150, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({{2.5, 8.5}, {6.5, 12.5}, {13.5, 3.5}}));
    } else {
        painter.setPen(QPen(QColor(210, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        painter.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    }
    return pixmap;
}

// font() returns a copy, so the changed font has to be set back on the widget.
void SetBold(QWidget* widget, bool bold) {
    QFont font = widget->font();
    font.setBold(bold);
    widget->setFont(font);
}

}  // namespace

TFormUpdateZelb::TFormUpdateZelb(QWidget* owner, std::string programFile, TRunFactory makeRun)
    : TDesignedForm(owner, "FormUpdateZelb", false),
      ProgramFile(programFile.empty() ? GetOwnExecutablePath() : std::move(programFile)) {
    // Help2Click opens the help through this member rather than calling QDesktopServices directly.
    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // ProcessMessages now lets Qt handle pending events; the hook that was in place before is kept
    // for the destructor.
    PreviousProcessMessages = SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
    // The trailing slash lets file names be appended directly, e.g. /opt/app/prog gives /opt/app/
    // and the help path /opt/app/ plus the help file name.
    ProgramFolder = std::filesystem::path(ProgramFile).parent_path().string() + "/";

    // Every widget pointer used below, Help2 first of all, exists only after this call.
    CreateComponents();

    // Help is offered only when the help file is there.
    Help2->setVisible(false);
    if (FileExistsNoMsg(ProgramFolder + "Velmora.html")) {
        HelpFile = ProgramFolder + "Velmora.html";
        Help2->setVisible(true);
    }

    int major = 0, minor = 0, release = 0, build = 0;
    GetProjectVersionNumber(ProgramFile, major, minor, release, build);
    setWindowTitle(Q("Velmora v" + std::to_string(major) + "." + std::to_string(minor)));

    // Options come first because the report and the run keep references to *FOptions and *FReport;
    // the unique_ptrs keep those addresses fixed for the form's life.
    FOptions = std::make_unique<TUpdateZelbOptions>();
    FOptions->Load();
    FReport = std::make_unique<TRunReport>(this, FLog);
    FRun = makeRun ? makeRun(*FOptions, *FReport, ProgramFolder)
                   : std::make_unique<TUpdateRun>(*FOptions, *FReport, ProgramFolder);
    // SetLanguage sets FLanguage, which InitializeForm needs to pick the running captions of the
    // Ndx and Mdx rows.
    SetLanguage(FOptions->Language);
    InitializeForm();

    // Compact: only the settings and the buttons until the first run.
    PanelUpdate->hide();
    ButtonStart->show();
    ButtonCancel->hide();
    PanelButtons->move(0, kButtonsTopCompact);
    SetClientHeight(kCompactHeight);
    // Enter starts the update.
    ButtonStart->setDefault(true);
}

// Puts back the hook that was saved in the constructor, so ProcessMessages no longer processes
// events on this form's behalf.
TFormUpdateZelb::~TFormUpdateZelb() {
    SetProcessMessagesHook(PreviousProcessMessages);
}

void TFormUpdateZelb::CreateComponents() {
    // Index 0 is the check and index 1 the cross; RowFinished relies on this order.
    ImageList1 = {Picture(true), Picture(false)};

    auto make = [&](auto* component, const char* name) { return Designed(component, name); };

    MainMenu1 = make(new QMenuBar(this), "MainMenu1");
    auto menu = [&](QMenu*& submenu, QAction*& item, const char* name) {
        // Captions start empty; the design text supplies them.
        submenu = MainMenu1->addMenu("");
        item = make(submenu->menuAction(), name);
    };
    auto command = [&](QMenu* submenu, QAction*& item, const char* name,
                       void (TFormUpdateZelb::*handler)()) {
        item = make(submenu->addAction(""), name);
        // Capturing a member-function pointer lets one lambda shape serve every menu command.
        connect(item, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    menu(FileMenu, File1, "File1");
    command(FileMenu, Update1, "Update1", &TFormUpdateZelb::ButtonStartClick);
    command(FileMenu, Exit1, "Exit1", &TFormUpdateZelb::ButtonQuitClick);
    menu(OptionsMenu, Options1, "Options1");
    command(OptionsMenu, Settings2, "Settings2", &TFormUpdateZelb::ButtonOptionsClick);
    // The language submenu hangs under Options, not the menu bar, so the menu helper cannot build
    // it.
    LanguageMenu = OptionsMenu->addMenu("");
    Language1 = make(LanguageMenu->menuAction(), "Language1");
    command(LanguageMenu, English1, "English1", &TFormUpdateZelb::English1Click);
    command(LanguageMenu, French1, "French1", &TFormUpdateZelb::French1Click);
    // Checkable so that SetLanguage can tick the current language.
    English1->setCheckable(true);
    French1->setCheckable(true);
    menu(HelpMenu, Help1, "Help1");
    command(HelpMenu, Help2, "Help2", &TFormUpdateZelb::Help2Click);
    // The menu shows F1 beside Help; the key itself is the form's (FormKeyUp), so the shortcut
    // only acts while the menu is open and one press never opens the help twice.
    Help2->setShortcut(QKeySequence(Qt::Key_F1));
    Help2->setShortcutContext(Qt::WidgetShortcut);
    command(HelpMenu, About1, "About1", &TFormUpdateZelb::About1Click);

    PanelMain = make(new QFrame(this), "PanelMain");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(PanelMain);
    // With a fixed-size constraint the dialog follows PanelMain's fixed size, so SetClientHeight
    // resizes the whole window.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    PanelSettings = make(new QFrame(PanelMain), "PanelSettings");
    PanelSettings->setGeometry(0, 0, kClientWidth, 97);
    GroupBox1 = make(new QGroupBox(PanelSettings), "GroupBox1");
    Label3 = make(new QLabel(GroupBox1), "Label3");
    // The address and the folder are the user's: what does not fit loses its middle.
    LabelAddress = make(new TElidedLabel(GroupBox1), "LabelAddress");
    Label1 = make(new QLabel(GroupBox1), "Label1");
    LabelBroadcastingDatabase = make(new TElidedLabel(GroupBox1), "LabelBroadcastingDatabase");
    ButtonOptions = make(new QPushButton(GroupBox1), "ButtonOptions");
    Label1->setProperty("autoSize", true);
    Label3->setProperty("autoSize", true);

    PanelUpdate = make(new QFrame(PanelMain), "PanelUpdate");
    // Height 356 − 97 = 259: the panel fills the gap between the settings and the expanded button
    // row.
    PanelUpdate->setGeometry(0, 97, kClientWidth, kButtonsTopExpanded - 97);
    GroupBox2 = make(new QGroupBox(PanelUpdate), "GroupBox2");
    const char* imageNames[] = {"ImageActionPrepareSystem", "ImageActionDownload",
                                "ImageActionUnzip",         "ImageActionCreateNdx",
                                "ImageActionCreateMdx",     "ImageActionMoveFiles"};
    const char* labelNames[] = {"LabelActionPrepareSystem", "LabelActionDownload",
                                "LabelActionUnzip",         "LabelActionCreateNdx",
                                "LabelActionCreateMdx",     "LabelActionMoveFiles"};
    // The arrays are indexed by TUpdateRow, so both name lists must follow the order of the ur
    // values.
    for (int row = 0; row < urRowCount; ++row) {
        RowImages[row] = make(new TImage(GroupBox2), imageNames[row]);
        // Rows sit 24 pixels apart from y = 20, e.g. the last row at 20 + 24·5 = 140.
        RowImages[row]->setGeometry(12, 20 + 24 * row, 16, 16);
        RowLabels[row] = make(new QLabel(GroupBox2), labelNames[row]);
    }
    // The named members are aliases of the same widgets that are held in RowImages and RowLabels.
    ImageActionPrepareSystem = RowImages[urPrepareSystem];
    ImageActionDownload = RowImages[urDownload];
    ImageActionUnzip = RowImages[urUnzip];
    ImageActionCreateNdx = RowImages[urCreateNdx];
    ImageActionCreateMdx = RowImages[urCreateMdx];
    ImageActionMoveFiles = RowImages[urMoveFiles];
    LabelActionPrepareSystem = RowLabels[urPrepareSystem];
    LabelActionDownload = RowLabels[urDownload];
    LabelActionUnzip = RowLabels[urUnzip];
    LabelActionCreateNdx = RowLabels[urCreateNdx];
    LabelActionCreateMdx = RowLabels[urCreateMdx];
    LabelActionMoveFiles = RowLabels[urMoveFiles];
    // The longest French caption takes two lines; the row below it is the group's last.
    LabelActionMoveFiles->setWordWrap(true);
    LabelActionMoveFiles->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The progress wraps rather than lose its rate; it is as high as two lines.
    LabelDownloadProgress = make(new QLabel(GroupBox2), "LabelDownloadProgress");
    LabelDownloadProgress->setWordWrap(true);
    GroupBox3 = make(new QGroupBox(PanelUpdate), "GroupBox3");
    // A failure longer than the area keeps its first line and its reason in view.
    LabelMessage = make(new TElidedLabel(GroupBox3), "LabelMessage");
    LabelMessage->setWordWrap(true);
    LabelMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    PanelButtons = make(new QFrame(PanelMain), "PanelButtons");
    PanelButtons->setGeometry(0, kButtonsTopCompact, kClientWidth, 29);
    ButtonStart = make(new QPushButton(PanelButtons), "ButtonStart");
    ButtonCancel = make(new QPushButton(PanelButtons), "ButtonCancel");
    ButtonQuit = make(new QPushButton(PanelButtons), "ButtonQuit");
    for (QPushButton* button : {ButtonStart, ButtonCancel, ButtonQuit, ButtonOptions}) {
        // Only the button explicitly made default reacts to Enter: Start after construction, then
        // Quit or Start after each run.
        button->setAutoDefault(false);
    }
    connect(ButtonStart, &QPushButton::clicked, this, [this] { ButtonStartClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
    connect(ButtonQuit, &QPushButton::clicked, this, [this] { ButtonQuitClick(); });
    connect(ButtonOptions, &QPushButton::clicked, this, [this] { ButtonOptionsClick(); });

    // The form's design: captions and geometry of the English column of its translations.
    LoadDesign(FormUpdateZelbTranslations());
}

// The layout sizes the window around PanelMain, so its height stands for the client height.
int TFormUpdateZelb::ClientHeight() const {
    return PanelMain->height();
}

void TFormUpdateZelb::SetClientHeight(int height) {
    PanelMain->setFixedSize(kClientWidth, height);
}

bool TFormUpdateZelb::IsNormalState() const {
    return !isMinimized() && !isMaximized();
}

// Resets what an earlier run left behind: bold row labels, images, progress, message, and the
// buttons that InstallingChanged or ButtonStartClick disabled.
void TFormUpdateZelb::InitializeForm() {
    LabelBroadcastingDatabase->setText(FOptions->DatabaseDir.empty()
                                           ? Q(Tr("Not setted", "Non défini"))
                                           : Q(FOptions->DatabaseDir));
    LabelAddress->setText(Q(MaskedAddress(FOptions->UpdateWebAddress)));
    for (QLabel* label : RowLabels) {
        SetBold(label, false);
    }
    LabelDownloadProgress->hide();
    LabelDownloadProgress->clear();
    // RowText may have replaced these captions during an earlier run.
    LabelActionCreateNdx->setText(Q(RunningRowCaption(urCreateNdx, FLanguage)));
    LabelActionCreateMdx->setText(Q(RunningRowCaption(urCreateMdx, FLanguage)));
    SetBold(LabelMessage, false);
    LabelMessage->clear();
    for (QPushButton* button : {ButtonCancel, ButtonStart, ButtonQuit, ButtonOptions}) {
        button->setEnabled(true);
    }
    for (TImage* image : RowImages) {
        image->hide();
        image->clear();
    }
    // Repaints at once, since this can run in the middle of a click handler before the event loop
    // resumes.
    ProcessMessages();
}

void TFormUpdateZelb::ButtonStartClick() {
    if (FRun->Running()) {
        return;  // Start is hidden during a run; this guards the menu command too
    }
    InitializeForm();
    MainMenu1->hide();
    // A minimized or maximized window keeps its size; only a normal window grows and is re-centred
    // on its screen.
    if (IsNormalState()) {
        SetClientHeight(kExpandedHeight);
        adjustSize();
        if (QScreen* desktop = screen()) {
            move(desktop->availableGeometry().center() - rect().center());
        }
    }
    PanelUpdate->show();
    PanelButtons->move(0, kButtonsTopExpanded);
    ButtonStart->move(kRunButtonLeft, ButtonStart->y());
    ButtonCancel->move(kRunButtonLeft, ButtonCancel->y());
    ButtonStart->hide();
    ButtonOptions->setEnabled(false);
    ButtonCancel->show();
    for (QAction* item : {File1, Options1, Help1}) {
        item->setEnabled(false);
    }
    // This cursor is paired with restoreOverrideCursor in Closing, which also runs if Run throws.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Paints the expanded form before the run takes over the thread.
    ProcessMessages();

    try {
        FLog.Open(TRunLog::DefaultPath());
    } catch (const Exception&) {
        // The log never ends a run: a log that cannot be opened stays closed, the run goes on.
    }
    FReport->NewRun();
    FLog.Line("run started from the dialog: " + MaskedAddress(FOptions->UpdateWebAddress) + " -> " +
              FOptions->DatabaseDir);
    TRunOutcome outcome = TRunOutcome::Failed;
    {
        // The closing steps run whatever leaves the run.
        struct Closing {
            TFormUpdateZelb& Form;
            // As a destructor, this runs both when Run returns and when an exception leaves it, so
            // the controls and menus are never left disabled.
            ~Closing() {
                SetBold(Form.LabelMessage, true);
                Form.ButtonCancel->hide();
                Form.ButtonStart->show();
                Form.ButtonOptions->setEnabled(true);
                for (QAction* item : {Form.File1, Form.Options1, Form.Help1}) {
                    item->setEnabled(true);
                }
                Form.MainMenu1->show();
                if (Form.IsNormalState()) {
                    Form.SetClientHeight(kExpandedHeight);
                }
                QApplication::restoreOverrideCursor();
                ProcessMessages();
            }
        } closing{*this};
        // Blocks until the run ends; Cancel, Quit and close events are handled meanwhile through
        // the ProcessMessages hook.
        outcome = FRun->Run();
    }
    FLog.Line(std::string("outcome: ") +
              TRunReport::OutcomeWord(outcome, FRun->CancelToken().IsCancelled()) + " (" +
              std::to_string(FRun->BytesReceived()) + " bytes downloaded, " +
              std::to_string(FRun->InstalledFiles().size()) + " files installed)");
    // Closed after every run; the next Start opens the log again.
    FLog.Close();
    // After a success Quit is next, after anything else Start again; Enter presses it, and it
    // shows its focus frame as if the user had tabbed there (a style draws the frame only for a
    // focus the keyboard gave).
    QPushButton* next = outcome == TRunOutcome::Succeeded ? ButtonQuit : ButtonStart;
    next->setDefault(true);
    next->setFocus(Qt::TabFocusReason);
    setAttribute(Qt::WA_KeyboardFocusChange);
    // A close asked for during the run through Quit, the window's close button or Escape takes
    // effect only now, after the form has been restored.
    if (FCloseRequested) {
        FCloseRequested = false;
        done(QDialog::Rejected);
    }
    // A signal that arrived while the files were being installed was held until the folder was
    // whole again and the run had said so; now it takes its course.
    if (FRun->HeldSignal() != 0) {
        ::raise(FRun->HeldSignal());
    }
}

// This only raises the flag; the run stops at its next check of the token, and the handler for
// Start finishes the form.
void TFormUpdateZelb::ButtonCancelClick() {
    FRun->CancelToken().Cancel();
}

void TFormUpdateZelb::ButtonQuitClick() {
    // Cancels first so that a running run starts unwinding; the dialog closes only once Run has
    // returned.
    FRun->CancelToken().Cancel();
    if (FRun->Running()) {
        FCloseRequested = true;  // the run unwinds through the cancel flag, then the dialog closes
    } else {
        done(QDialog::Rejected);
    }
}

void TFormUpdateZelb::ButtonOptionsClick() {
    TFormUpdateZelbOptions settings(this, *FOptions);
    if (kv::ExecModal(settings) == QDialog::Accepted) {
        InitializeForm();  // the settings area shows the new address and folder
    }
}

void TFormUpdateZelb::closeEvent(QCloseEvent* event) {
    if (FRun->Running()) {
        // Without ignore() the window would close while Run is still on the stack below this
        // handler.
        FCloseRequested = true;  // closing the window waits for the run to end on its own
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape arrives here; during a run it is deferred like any other close.
void TFormUpdateZelb::reject() {
    if (FRun->Running()) {
        FCloseRequested = true;
        return;
    }
    QDialog::reject();
}

// TranslateTo can reset captions and geometry from the design, so the run-time layout and the
// texts set by the user or the run are saved first.
void TFormUpdateZelb::SetLanguage(const TLanguage& language) {
    const QString address = LabelAddress->text();
    const QString database = LabelBroadcastingDatabase->text();
    const QString message = LabelMessage->text();
    const int startLeft = ButtonStart->x();
    const int cancelLeft = ButtonCancel->x();
    const int buttonsTop = PanelButtons->y();
    const int clientHeight = ClientHeight();
    // The run-time layout and texts survive the switch, also when it fails half-way.
    struct Restore {
        TFormUpdateZelb& Form;
        // The references point at locals declared before restore, so they outlive its destructor.
        const QString &Address, &Database, &Message;
        int StartLeft, CancelLeft, ButtonsTop, ClientHeight;
        ~Restore() {
            Form.ButtonStart->move(StartLeft, Form.ButtonStart->y());
            Form.ButtonCancel->move(CancelLeft, Form.ButtonCancel->y());
            Form.PanelButtons->move(0, ButtonsTop);
            if (Form.IsNormalState()) {
                Form.SetClientHeight(ClientHeight);
            }
            Form.LabelAddress->setText(Address);
            Form.LabelBroadcastingDatabase->setText(Database);
            Form.LabelMessage->setText(Message);
        }
    } restore{*this, address, database, message, startLeft, cancelLeft, buttonsTop, clientHeight};
    TranslateTo(language);
    // The message boxes' buttons follow the interface's language too.
    UseQtTranslations(language);
    English1->setChecked(language == lgEnglish);
    French1->setChecked(language == lgFrench);
    FOptions->Language = language;
    FLanguage = language;
}

// F1 acts only when the help file was found and Help2 is shown.
void TFormUpdateZelb::FormKeyUp(int key) {
    if (key == Qt::Key_F1 && Help2->isVisible()) {
        Help2Click();
    }
}

void TFormUpdateZelb::keyReleaseEvent(QKeyEvent* event) {
    FormKeyUp(event->key());
    // The key still reaches the base class after the help is handled.
    QDialog::keyReleaseEvent(event);
}

void TFormUpdateZelb::Help2Click() {
    if (HelpFile.empty()) {
        return;
    }
    QUrl url = QUrl::fromLocalFile(Q(HelpFile));
    // The fragment depends on FLanguage, so English and French open at different anchors of the
    // same file.
    url.setFragment(FLanguage == lgEnglish ? "1" : "10");
    // OpenUrl returns false when no application could open the URL.
    if (!OpenUrl(url)) {
        // Without a web browser the user can still open the file by hand.
        ShowMsg(Tr("No web browser could open the help.\nThe help file is " + HelpFile,
                   "Aucun navigateur Web n'a pu ouvrir l'aide.\nLe fichier d'aide est " + HelpFile),
                Tr("Help", "Aide"), MB_OK | MB_ICONINFORMATION);
    }
}

void TFormUpdateZelb::About1Click() {
    TFormUpdateZelbAbout about(this);
    about.setWindowTitle(Q(Tr("About", "A propos")));
    about.LabelCopyright->setText(
        Q(Tr("Copyright \u00A9 2026 Orvant", "Droits r\u00E9serv\u00E9s \u00A9 2026 Orvant")));
    // The product name is the executable's file name without its extension.
    about.LabelProductName->setText(Q(std::filesystem::path(ProgramFile).stem().string()));
    int major = 0, minor = 0, release = 0, build = 0;
    // The version is read from the executable again, as in the constructor.
    GetProjectVersionNumber(ProgramFile, major, minor, release, build);
    about.LabelVersion->setText(Q("Version " + std::to_string(major) + "." + std::to_string(minor) +
                                  " release " + std::to_string(release)));
    kv::ExecModal(about);
}

// --- the run's view ---------------------------------------------------------------------------

void TFormUpdateZelb::RowStarted(TUpdateRow row) {
    SetBold(RowLabels[row], true);
}

void TFormUpdateZelb::RowFinished(TUpdateRow row, TRowPicture picture) {
    SetBold(RowLabels[row], false);
    // With no picture the image is cleared but still shown, so the row keeps a blank slot.
    if (picture == TRowPicture::None) {
        RowImages[row]->clear();
    } else {
        // The ImageList1 order maps Check to 0 and any other picture to 1.
        RowImages[row]->setPixmap(ImageList1[picture == TRowPicture::Check ? 0 : 1]);
    }
    RowImages[row]->show();
}

void TFormUpdateZelb::RowText(TUpdateRow row, const std::string& text) {
    RowLabels[row]->setText(Q(text));
}

void TFormUpdateZelb::ProgressText(const std::string& text) {
    LabelDownloadProgress->setText(Q(text));
    // An empty text hides the progress line rather than leave an empty two-line gap.
    LabelDownloadProgress->setVisible(!text.empty());
}

void TFormUpdateZelb::Message(const std::string& text) {
    LabelMessage->setText(Q(text));
}

int TFormUpdateZelb::Ask(const std::string& text, const std::string& caption, int flags) {
    // Goes through ShowMsg, so the handler installed there, such as the Qt box, decides how the
    // question is shown.
    return ShowMsg(text, caption, flags);  // the box of the active window: this dialog
}

void TFormUpdateZelb::Failure(const std::string& text, const std::string& caption) {
    // Only the icon bit is set, so the button type is zero; QtMessageBox shows a single Ok for it.
    Ask(text, caption, MB_ICONERROR);
}

void TFormUpdateZelb::InstallingChanged(bool installing) {
    // While files are being installed neither Cancel nor Quit can interrupt the run.
    ButtonCancel->setEnabled(!installing);
    ButtonQuit->setEnabled(!installing);
}

}  // namespace kv
