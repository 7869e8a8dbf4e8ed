/*
 * Shows and edits the caller's TUpdateZelbOptions record through a pointer, so the record must
 * outlive the dialog. The constructor fills the fields from the record. OK checks the key, then
 * the folder, offering to create the folder, and writes the fields back and accepts only when both
 * checks pass. Browse and the proxy button open the folder chooser and the proxy dialog modally;
 * OK, Browse and proxy run through RunHandler, which the header says shows a thrown kv::Exception
 * in a box. The language, and the proxy settings on the proxy dialog's OK, go into the record at
 * once, whatever later closes this dialog.
 */
#include "settings/Tformupdatezelboptions.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cerrno>
#include <filesystem>
#include <string_view>

#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Minisign.h"
#include "common/Showmsg.h"
#include "settings/Formdesign.h"
#include "settings/Tdirectoryform.h"
#include "settings/Tfilelistbox.h"
#include "settings/Tformproxysettings.h"
#include "translate/Modal.h"
#include "translate/Ttranslator.h"

std::string_view FormUpdateZelbOptionsTranslations();

namespace kv {

// With home "/home/u" this gives "/home/u/broadcast/", which already ends with the '/' that OK
// adds.
std::string DefaultBroadcastFolder() {
    return QDir::homePath().toStdString() + "/broadcast/";
}

namespace {

// The key line of a pasted public key, without blanks: the text's first line that is neither
// blank nor the .pub file's "untrusted comment: " line ("" when there is none). ParseMinisignKey
// reads the same line and refuses a text with more than one.
std::string PublicKeyLine(const std::string& text) {
    const std::string_view blanks = " \t\r";
    std::string_view rest = text;
    while (!rest.empty()) {
        // With no '\n' left, npos makes this line the rest of the text and empties rest, which
        // ends the loop.
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // Lines of only spaces, tabs or carriage returns are skipped, so CRLF text and blank lines
        // between the comment and the key are passed over.
        const std::size_t first = line.find_first_not_of(blanks);
        if (first == std::string_view::npos) {
            continue;
        }
        // Trims both ends: "  ABC \r" becomes "ABC".
        line = line.substr(first, line.find_last_not_of(blanks) - first + 1);
        // A starts-with test: rfind from position 0 can match only at the start.
        if (line.rfind("untrusted comment: ", 0) != 0) {
            return std::string(line);
        }
    }
    return "";
}

}  // namespace

TFormUpdateZelbOptions::TFormUpdateZelbOptions(QWidget* owner, TUpdateZelbOptions& options)
    : TDesignedForm(owner, "FormUpdateZelbOptions"), FOptions(&options) {
    CreateComponents();
    // SetLanguage also writes the language back into the record, here the same value.
    SetLanguage(options.Language);
    // An empty folder setting shows the default instead, which OK then stores.
    EditBroadcastPath->setText(
        Q(options.DatabaseDir.empty() ? DefaultBroadcastFolder() : options.DatabaseDir));
    EditAddress->setText(Q(options.UpdateWebAddress));
    EditPublicKey->setText(Q(options.UpdatePublicKey));
    CheckBoxCreateNdx->setChecked(options.CreateNdx);
    CheckBoxCreateMdx->setChecked(options.CreateMdx);
    setWindowTitle(Q(Tr("Settings", "Configuration")));
}

void TFormUpdateZelbOptions::CreateComponents() {
    auto make = [&](auto* component, const char* name) { return Designed(component, name); };
    GroupBox1 = make(new QGroupBox(this), "GroupBox1");
    Label3 = make(new QLabel(GroupBox1), "Label3");
    EditAddress = make(new QLineEdit(GroupBox1), "EditAddress");
    ButtonResetUrl = make(new QPushButton(GroupBox1), "ButtonResetUrl");
    ButtonProxySettings = make(new QPushButton(GroupBox1), "ButtonProxySettings");
    Label8 = make(new QLabel(GroupBox1), "Label8");
    EditPublicKey = make(new QLineEdit(GroupBox1), "EditPublicKey");
    GroupBox2 = make(new QGroupBox(this), "GroupBox2");
    Label1 = make(new QLabel(GroupBox2), "Label1");
    EditBroadcastPath = make(new QLineEdit(GroupBox2), "EditBroadcastPath");
    ButtonBrowse = make(new QPushButton(GroupBox2), "ButtonBrowse");
    Label5 = make(new QLabel(GroupBox2), "Label5");
    Label2 = make(new QLabel(GroupBox2), "Label2");
    Label4 = make(new QLabel(GroupBox2), "Label4");
    CheckBoxCreateNdx = make(new QCheckBox(GroupBox2), "CheckBoxCreateNdx");
    CheckBoxCreateMdx = make(new QCheckBox(GroupBox2), "CheckBoxCreateMdx");
    Label7 = make(new QLabel(GroupBox2), "Label7");
    Label6 = make(new QLabel(GroupBox2), "Label6");
    ButtonOk = make(new QPushButton(this), "ButtonOk");
    ButtonCancel = make(new QPushButton(this), "ButtonCancel");

    for (QLabel* label : {Label1, Label3, Label4, Label5, Label7, Label8}) {
        label->setProperty("autoSize", true);
    }
    for (QLabel* label : {Label2, Label6}) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    ButtonOk->setDefault(true);

    // The chain starts at OK, which also takes the focus.
    setTabOrder(ButtonOk, ButtonCancel);
    setTabOrder(ButtonCancel, EditAddress);
    setTabOrder(EditAddress, ButtonResetUrl);
    setTabOrder(ButtonResetUrl, ButtonProxySettings);
    setTabOrder(ButtonProxySettings, EditPublicKey);
    setTabOrder(EditPublicKey, EditBroadcastPath);
    setTabOrder(EditBroadcastPath, ButtonBrowse);
    setTabOrder(ButtonBrowse, CheckBoxCreateNdx);
    setTabOrder(CheckBoxCreateNdx, CheckBoxCreateMdx);
    ButtonOk->setFocus();

    // Handlers that can throw or show messages go through RunHandler; resetting the address only
    // sets text.
    connect(ButtonOk, &QPushButton::clicked, this,
            [this] { RunHandler([this] { ButtonOkClick(); }); });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonBrowse, &QPushButton::clicked, this,
            [this] { RunHandler([this] { ButtonBrowseClick(); }); });
    connect(ButtonResetUrl, &QPushButton::clicked, this, [this] { ButtonResetUrlClick(); });
    connect(ButtonProxySettings, &QPushButton::clicked, this,
            [this] { RunHandler([this] { ButtonProxySettingsClick(); }); });

    LoadDesign(FormUpdateZelbOptionsTranslations());
}

void TFormUpdateZelbOptions::SetLanguage(const TLanguage& lang) {
    TranslateTo(lang);
    FOptions->Language = lang;
}

void TFormUpdateZelbOptions::ButtonOkClick() {
    // Checked first, so that a refused key leaves no folder created behind it.
    const std::string key = EditPublicKey->text().toStdString();
    TMinisignKey parsed;
    std::string why;
    // Text of only blanks or line breaks counts as no key and is accepted.
    const bool noKey = key.find_first_not_of(" \t\r\n") == std::string::npos;
    if (!noKey && !ParseMinisignKey(key, parsed, &why)) {
        ShowMsg(
            Tr("The publisher's public key is not a valid minisign public key: " + why,
               "La clé publique de l'éditeur n'est pas une clé publique minisign valide : " + why),
            ApplicationTitle(), MB_OK);
        EditPublicKey->setFocus();
        return;
    }
    std::string folder = EditBroadcastPath->text().toStdString();
    // An empty folder is refused before anything on disk is touched.
    if (folder.empty()) {
        ShowMsg(Tr("Please select a broadcasting folder.",
                   "Sélectionnez un répertoire contenant la base de données"),
                ApplicationTitle(), MB_OK);
        EditBroadcastPath->setFocus();
        return;
    }
    // The stored folder always ends with '/': "/data/bc" becomes "/data/bc/".
    if (folder.back() != '/') {
        folder += '/';
    }
    if (!DirectoryExistsNoMsg(folder)) {
        const int answer = ShowMsg(
            Tr("The directory " + folder + " does not exist.\nDo you want to create it?",
               "Le répertoire " + folder + " n'existe pas.\nDésirez-vous le créer?"),
            Tr("Confirm Creation", "Confirmation de la création"), MB_YESNO | MB_ICONQUESTION);
        // Any answer but Yes leaves the dialog open and the record unchanged.
        if (answer != IDYES) {
            return;
        }
        std::error_code error;
        // Creates missing parents too, and reports through error instead of throwing.
        std::filesystem::create_directories(folder, error);
        if (error || !DirectoryExistsNoMsg(folder)) {
            // When no error was reported but the folder is still not there, ENOTDIR's message is
            // shown.
            const int code = error ? error.value() : ENOTDIR;
            throw Exception(Tr("Unable to create directory ", "Incapable de créer le répertoire ") +
                            folder + "\n" + SystemErrorText(code));
        }
    }
    // Reached only after both checks, so no early return leaves the record half written.
    FOptions->DatabaseDir = folder;
    FOptions->UpdateWebAddress = EditAddress->text().toStdString();
    // No key accepts unsigned archives.
    FOptions->UpdatePublicKey = noKey ? "" : PublicKeyLine(key);
    FOptions->CreateNdx = CheckBoxCreateNdx->isChecked();
    FOptions->CreateMdx = CheckBoxCreateMdx->isChecked();
    accept();
}

void TFormUpdateZelbOptions::ButtonBrowseClick() {
    TDirectoryForm directory(parentWidget(), FOptions->Language);
    directory.setWindowTitle(Q(Tr("Choose Broadcast Database Folder:",
                                  "Sélectionner le répertoire de la base de données")));
    directory.Directory = EditBroadcastPath->text().toStdString();
    // "*.*" becomes "*" in MaskPatterns, so every file of the folder is listed.
    directory.ListBoxFile->SetMask("*.*");
    // Only the field changes; the record takes the folder when this dialog is left with OK.
    if (kv::ExecModal(directory) == QDialog::Accepted) {
        EditBroadcastPath->setText(Q(directory.Directory));
    }
}

void TFormUpdateZelbOptions::ButtonResetUrlClick() {
    // Only the field changes; the record keeps its address until OK.
    EditAddress->setText(Q(FOptions->GetDefaultZipUrl()));
}

void TFormUpdateZelbOptions::ButtonProxySettingsClick() {
    TFormProxySettings proxy(this, FOptions->UseHttpProxy, FOptions->HttpProxyServer,
                             FOptions->HttpProxyPort, FOptions->Language);
    proxy.SetCredentials(FOptions->HttpProxyUserName, FOptions->HttpProxyPassword);
    // On OK the record takes all five proxy values at once, even if this dialog is later
    // cancelled; on Cancel nothing changes.
    if (kv::ExecModal(proxy) == QDialog::Accepted) {
        FOptions->UseHttpProxy = proxy.FUseProxy;
        FOptions->HttpProxyServer = proxy.FProxyServer;
        FOptions->HttpProxyPort = proxy.FProxyPort;
        FOptions->HttpProxyUserName = proxy.FProxyUserName;
        FOptions->HttpProxyPassword = proxy.FProxyPassword;
    }
}

}  // namespace kv
