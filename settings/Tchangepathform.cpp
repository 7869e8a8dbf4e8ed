/*
 * Asks for a folder holding .dbf tables, through an editable combo box and a Browse button. Browse
 * opens TDirectoryForm filtered to *.DBF and shows it again until the pick passes ValidatePath or
 * is cancelled. OK checks the typed path the same way, trims trailing separators and only then
 * accepts. ValidatePath needs an existing folder, then at least one name ending in .dbf in any
 * case, which HasDbfFile finds.
 */
#include "settings/Tchangepathform.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <filesystem>

#include "common/Cp1252.h"
#include "common/Diskdirectoryutil.h"
#include "common/Showmsg.h"
#include "settings/Formdesign.h"
#include "settings/Tdirectoryform.h"
#include "settings/Tfilelistbox.h"
#include "translate/Modal.h"
#include "translate/Ttranslator.h"

// The design texts, loaded by LoadDesign once every component has been created.
std::string_view ChangePathFormTranslations();

namespace kv {

bool HasDbfFile(const std::string& folder) {
    std::error_code error;
    // An unreadable or missing folder, or an error part way through the listing, ends the loop and
    // gives false.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        // A name must be longer than its four-character extension: "a.DBF" becomes ".dbf" and
        // matches, while a bare ".dbf" does not.
        if (name.size() > 4) {
            const std::string extension = kv::LowerCase(name.substr(name.size() - 4));
            // Any kind of entry counts, as a match on the name with any attributes does.
            if (extension == ".dbf") {
                return true;
            }
        }
    }
    return false;
}

TChangePathForm::TChangePathForm(QWidget* owner, const TLanguage& language)
    : TDesignedForm(owner, "ChangePathForm") {
    // The components must exist before SetLanguage, which reads and restores the combo box text.
    CreateComponents();
    SetLanguage(language);
}

void TChangePathForm::CreateComponents() {
    auto make = [&](auto* component, const char* name) { return Designed(component, name); };
    LabelPath = make(new QLabel(this), "LabelPath");
    ComboBoxPath = make(new QComboBox(this), "ComboBoxPath");
    ButtonOk = make(new QPushButton(this), "ButtonOk");
    ButtonCancel = make(new QPushButton(this), "ButtonCancel");
    ButtonBrowse = make(new QPushButton(this), "ButtonBrowse");
    QFont bold = LabelPath->font();
    bold.setBold(true);
    LabelPath->setFont(bold);
    LabelPath->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ComboBoxPath->setEditable(true);
    ComboBoxPath->setGeometry(68, 9, 356, 22);
    // Typing and pressing Enter never adds the text to the recent list; the text stays only as the
    // edit text.
    ComboBoxPath->setInsertPolicy(QComboBox::NoInsert);
    ButtonOk->setDefault(true);
    setTabOrder(ComboBoxPath, ButtonOk);
    setTabOrder(ButtonOk, ButtonCancel);
    setTabOrder(ButtonCancel, ButtonBrowse);

    // OK goes through validation before accept, while Cancel rejects at once.
    connect(ButtonOk, &QPushButton::clicked, this, [this] { ButtonOkClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonBrowse, &QPushButton::clicked, this, [this] { ButtonBrowseClick(); });

    LoadDesign(ChangePathFormTranslations());
}

void TChangePathForm::SetLanguage(const TLanguage& language) {
    const QString path = ComboBoxPath->currentText();
    // The destructor puts the typed path back after TranslateTo, even if translating throws, so
    // changing language keeps the user's text.
    struct Restore {
        QComboBox* Box;
        const QString& Path;
        ~Restore() { Box->setEditText(Path); }
    } restore{ComboBoxPath, path};
    TranslateTo(language);
    FLanguage = language;
}

bool TChangePathForm::ValidatePath(const std::string& path) const {
    // A missing folder is reported before the .dbf check, so each refusal gives exactly one box.
    if (!DirectoryExistsNoMsg(path)) {
        ShowMsg(
            Tr("Directory " + path + " does not exist", "Le répertoire " + path + " n'existe pas"),
            ApplicationTitle(), MB_OK);
        return false;
    }
    if (!HasDbfFile(path)) {
        ShowMsg(Tr("Directory " + path + " does not contains any *.dbf files.",
                   "Le répertoire " + path + " ne contient aucun fichier dbf."),
                ApplicationTitle(), MB_OK);
        return false;
    }
    return true;
}

void TChangePathForm::ButtonBrowseClick() {
    TDirectoryForm directory(this, FLanguage);
    directory.ListBoxFile->SetMask("*.DBF");
    directory.Directory = ComboBoxPath->currentText().toStdString();
    // A refused folder reopens the directory dialog at the refused choice. Cancel leaves the combo
    // text unchanged.
    while (kv::ExecModal(directory) == QDialog::Accepted) {
        if (ValidatePath(directory.Directory)) {
            // The chosen folder keeps the trailing separator the directory dialog adds;
            // ButtonOkClick trims it later.
            ComboBoxPath->setEditText(Q(directory.Directory));
            break;
        }
    }
}

void TChangePathForm::ButtonOkClick() {
    std::string path = ComboBoxPath->currentText().toStdString();
    if (!ValidatePath(path)) {
        return;
    }
    // The root keeps its one separator: it is the root's whole name.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    ComboBoxPath->setEditText(Q(path));
    accept();
}

}  // namespace kv
