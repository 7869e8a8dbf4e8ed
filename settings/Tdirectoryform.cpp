/*
 * Lets the user pick a folder through a drive combo box, a folder tree with a file list, and an
 * edit box. The three are kept in step. Clicking the tree or picking a drive moves the edit text.
 * Typing an existing folder moves the tree, through MoveTree, which also selects the folder's
 * drive. On show, the form centres itself and opens at Directory or its nearest existing ancestor.
 * OK may create a missing folder, then sets Directory from the tree, with a trailing separator,
 * and accepts.
 */
#include "settings/Tdirectoryform.h"

#include <dirent.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <cerrno>
#include <filesystem>

#include "common/Diskdirectoryutil.h"
#include "common/Showmsg.h"
#include "settings/Formdesign.h"
#include "settings/Tdirectorylistbox.h"
#include "settings/Tfilelistbox.h"
#include "settings/Trzdrivecombobox.h"
#include "settings/Tselectfolder.h"
#include "translate/Modal.h"
#include "translate/Ttranslator.h"

std::string_view DirectoryFormTranslations();

namespace kv {
namespace {

// An empty string becomes "/"; "/home" becomes "/home/"; "/home/" is returned unchanged.
std::string WithSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// Gives 0 when the drive's root can be opened, otherwise the errno from opendir, which
// ComboBoxDriveChange turns into a message.
int OpenDriveRoot(const std::string& root) {
    DIR* dir = ::opendir(root.c_str());
    if (dir == nullptr) {
        return errno;
    }
    ::closedir(dir);
    return 0;
}

// The hourglass while the tree reads folders.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Falls back to "/" when the current folder cannot be read or is no longer a folder.
std::string CurrentFolder() {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    // The current folder may have been removed under the process.
    if (error || !DirectoryExistsNoMsg(current.string())) {
        return "/";
    }
    return current.string();
}

TDirectoryForm::TDirectoryForm(QWidget* owner, const TLanguage& language)
    : TDesignedForm(owner, "DirectoryForm") {
    // OpenDrive is set before the components are wired, because a drive change calls it.
    OpenDrive = OpenDriveRoot;
    CreateComponents();
    SetLanguage(language);
    // Makes FormShow replace a missing Directory before showing it.
    CheckOnShow = true;
    // The network-folder button stays hidden until SetShowNetworkServers(true).
    ButtonSelNetWork->hide();
}

void TDirectoryForm::CreateComponents() {
    // A fixed-size dialog without minimise or maximise buttons, kept above other windows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);

    auto make = [&](auto* component, const char* name) { return Designed(component, name); };
    Panel1 = make(new QFrame(this), "Panel1");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1);
    LabelDrive = make(new QLabel(Panel1), "LabelDrive");
    // The drive box lists the mounted file systems: it has no items of its own to translate.
    ComboBoxDrive = new TRzDriveComboBox(Panel1);
    ComboBoxDrive->setObjectName("ComboBoxDrive");
    ComboBoxDrive->setGeometry(8, 238, 200, 22);
    ButtonSelNetWork = make(new QPushButton(Panel1), "ButtonSelNetWork");
    LabelDirectory = make(new QLabel(Panel1), "LabelDirectory");
    ListBoxDirectory = make(new TDirectoryListBox(Panel1), "ListBoxDirectory");
    ListBoxDirectory->setGeometry(8, 24, 200, 190);
    LabelFileMask = make(new QLabel(Panel1), "LabelFileMask");
    ListBoxFile = make(new TFileListBox(Panel1), "ListBoxFile");
    ListBoxFile->setGeometry(216, 24, 201, 190);
    // Links the file list to the tree, so the file list follows the tree's folder.
    ListBoxDirectory->SetFileList(ListBoxFile);
    LabelSelected = make(new QLabel(Panel1), "LabelSelected");
    EditDir = make(new QLineEdit(Panel1), "EditDir");
    ButtonOk = make(new QPushButton(Panel1), "ButtonOk");
    ButtonCancel = make(new QPushButton(Panel1), "ButtonCancel");
    ButtonOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ButtonCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    ButtonOk->setDefault(true);
    for (QLabel* label : {LabelDrive, LabelDirectory, LabelFileMask, LabelSelected}) {
        label->setProperty("autoSize", true);
    }
    setTabOrder(ComboBoxDrive, ListBoxDirectory);
    setTabOrder(ListBoxDirectory, ListBoxFile);
    setTabOrder(ListBoxFile, ButtonSelNetWork);
    setTabOrder(ButtonSelNetWork, EditDir);
    setTabOrder(EditDir, ButtonOk);
    setTabOrder(ButtonOk, ButtonCancel);

    connect(ButtonOk, &QPushButton::clicked, this, [this] { ButtonOkClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonSelNetWork, &QPushButton::clicked, this, [this] { ButtonSelNetWorkClick(); });
    connect(ListBoxDirectory, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { ListBoxDirectoryClick(index); });
    // Uses activated rather than a change of index, so only the user's pick of a drive runs the
    // handler; SetDrive from the code does not.
    connect(ComboBoxDrive, &QComboBox::activated, this, [this] { ComboBoxDriveChange(); });
    connect(EditDir, &QLineEdit::textChanged, this, [this] { EditDirChange(); });

    LoadDesign(DirectoryFormTranslations());
}

void TDirectoryForm::SetLanguage(const TLanguage& language) {
    TranslateTo(language);
    FLanguage = language;
}

void TDirectoryForm::SetShowNetworkServers(const bool& show) {
    ButtonSelNetWork->setVisible(show);
}

// Walks up to the nearest existing ancestor. For example, "/home/x/missing" becomes
// "/home/x/missing/". That is missing, so it is cut to "/home/x/", which is returned if it exists.
// An empty dir starts from the current folder. A relative path with no separator left falls back
// to the current folder.
std::string TDirectoryForm::ValidatedDir(const std::string& dir) const {
    std::string text = WithSeparator(dir.empty() ? CurrentFolder() : dir);
    while (!DirectoryExistsNoMsg(text)) {
        text.pop_back();
        const std::size_t separator = text.find_last_of('/');
        // The root is the first character here, so a cut there is a cut to the root.
        text = separator != std::string::npos ? text.substr(0, separator + 1)
                                              : WithSeparator(CurrentFolder());
    }
    return text;
}

void TDirectoryForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* desktop = screen()) {
        // Centres the dialog on the available area of its screen, before the tree is filled.
        move(desktop->availableGeometry().center() - rect().center());
    }
    FormShow();
}

void TDirectoryForm::FormShow() {
    if (CheckOnShow && !DirectoryExistsNoMsg(Directory)) {
        Directory = CurrentFolder();
        if (!DirectoryExistsNoMsg(Directory)) {
            Directory = "/";
        }
    }
    // The tree opens at the nearest existing ancestor, while the edit box shows Directory as
    // given.
    MoveTree(ValidatedDir(Directory));
    EditDir->setText(Q(Directory));
    EditDir->setFocus();
    // OK stays disabled when Directory does not exist, which can happen only with CheckOnShow
    // false.
    ButtonOk->setEnabled(DirectoryExistsNoMsg(Directory));
}

void TDirectoryForm::MoveTree(const std::string& folder) {
    // The tree gets the cleaned folder and the drive that holds it, and the drive box is set to
    // match.
    const std::string clean = CleanFolder(folder);
    const std::string drive = ComboBoxDrive->DriveOf(clean);
    ListBoxDirectory->SetDirectory(clean, drive);
    ComboBoxDrive->SetDrive(drive);
}

void TDirectoryForm::ListBoxDirectoryClick(const QModelIndex& index) {
    WaitCursor wait;
    ListBoxDirectory->SetDirectory(ListBoxDirectory->PathAt(index), ListBoxDirectory->Drive());
    // Setting the text here does not move the tree again, because EditDirChange ignores changes
    // made while the edit box lacks focus.
    EditDir->setText(Q(ListBoxDirectory->Directory()));
    ButtonOk->setEnabled(true);
}

void TDirectoryForm::EditDirChange() {
    if (!EditDir->hasFocus()) {
        // Text set by code never moves the tree, which keeps the click and drive handlers from
        // starting a second move.
        return;  // only the user's typing moves the tree
    }
    WaitCursor wait;
    const std::string typed = EditDir->text().toStdString();
    // A partly typed path that is not yet a folder leaves the tree where it is.
    if (DirectoryExistsNoMsg(typed)) {
        MoveTree(typed);
    }
}

void TDirectoryForm::ComboBoxDriveChange() {
    const std::string drive = ComboBoxDrive->Drive();
    const int error = OpenDrive(drive);
    if (error != 0) {
        ShowMsg(SystemErrorText(error), "", MB_OK);
        // On failure the drive box goes back to the drive the tree is still showing, so the two
        // stay in step.
        ComboBoxDrive->SetDrive(ListBoxDirectory->Drive());
    } else {
        // The tree moves to the root of the new drive.
        ListBoxDirectory->SetDirectory(drive, drive);
    }
    if (!EditDir->hasFocus()) {
        EditDir->setText(Q(WithSeparator(ComboBoxDrive->Drive())));
    }
}

// The result is the tree's folder, not the edit text, so a folder created here is first moved to
// with MoveTree.
void TDirectoryForm::ButtonOkClick() {
    const std::string text = EditDir->text().toStdString();
    if (!DirectoryExistsNoMsg(text)) {
        const int answer = ShowMsg(
            Tr("The directory " + text + " does not exist.\nDo you want to create it?",
               "Le répertoire " + text + " n'existe pas.\nDésirez-vous le créer?"),
            Tr("Directory does not exist", "Répertoire non existant"), MB_YESNO | MB_ICONQUESTION);
        if (answer != IDYES) {
            return;
        }
        std::error_code error;
        std::filesystem::create_directories(text, error);
        if (error || !DirectoryExistsNoMsg(text)) {
            ShowMsg(Tr("Failed to create directory.\n", "Incapable de créer le répertoire.\n") +
                        SystemErrorText(error ? error.value() : ENOTDIR),
                    Tr("Error", "Erreur"), MB_OK | MB_ICONERROR);
            return;
        }
        MoveTree(text);
    }
    Directory = WithSeparator(ListBoxDirectory->Directory());
    accept();
}

void TDirectoryForm::ButtonSelNetWorkClick() {
    TSelectFolder browser(this);
    browser.Title = windowTitle().toStdString();
    browser.StatusText = NetworkStatusText;
    browser.DefaultFolder = ListBoxDirectory->Directory();
    // The browser's settings are passed through as set here; the form does not interpret them
    // itself.
    browser.BrowseKind = 4;
    browser.DontGoBelowDomain = false;
    browser.RootFolder.clear();
    // A pick is taken only when the browser returns 1 and the picked path is an existing folder.
    if (browser.ShowModal() == 1 && DirectoryExistsNoMsg(browser.SelectedPath)) {
        EditDir->setText(Q(browser.SelectedPath));
        MoveTree(browser.SelectedPath);
        ButtonOk->setEnabled(true);
    }
}

}  // namespace kv
