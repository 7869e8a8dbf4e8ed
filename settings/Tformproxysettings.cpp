/*
 * Builds the proxy dialog, whose check box turns the four edit fields on and off, white or in the
 * buttons' face colour. The constructor with values sets the box after the fields are built, so
 * the toggled connection enables them when the proxy is on; SetCredentials fills the user name and
 * password. OK copies every field into the F members before accept, so the caller reads them once
 * ShowModal returns Accepted, while Cancel leaves them as they were.
 */
#include "settings/Tformproxysettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "settings/Formdesign.h"
#include "settings/Trznumericedit.h"
#include "translate/Ttranslator.h"

// The design text LoadDesign reads once every component exists.
std::string_view FormProxySettingsTranslations();

namespace kv {

TFormProxySettings::TFormProxySettings(QWidget* owner, const TLanguage& lang)
    : TDesignedForm(owner, "FormProxySettings") {
    CreateComponents();
    FProxyServer.clear();
    SetLanguage(lang);
}

TFormProxySettings::TFormProxySettings(QWidget* owner, const bool& useProxy,
                                       const std::string& server, const int& port,
                                       const TLanguage& lang)
    : TFormProxySettings(owner, lang) {
    // toggled fires only when the state changes; for false the fields stay off, as
    // CreateComponents left them.
    CheckBoxUseProxy->setChecked(useProxy);
    EditProxyServer->setText(Q(server));
    RzNumericEditProxyPort->setValue(port);
}

void TFormProxySettings::CreateComponents() {
    auto make = [&](auto* component, const char* name) { return Designed(component, name); };
    CheckBoxUseProxy = make(new QCheckBox(this), "CheckBoxUseProxy");
    Label1 = make(new QLabel(this), "Label1");
    EditProxyServer = make(new QLineEdit(this), "EditProxyServer");
    Label2 = make(new QLabel(this), "Label2");
    RzNumericEditProxyPort = make(new TRzNumericEdit(this), "RzNumericEditProxyPort");
    Label3 = make(new QLabel(this), "Label3");
    EditProxyUserName = make(new QLineEdit(this), "EditProxyUserName");
    Label4 = make(new QLabel(this), "Label4");
    EditProxyPassword = make(new QLineEdit(this), "EditProxyPassword");
    EditProxyPassword->setEchoMode(QLineEdit::Password);
    ButtonOk = make(new QPushButton(this), "ButtonOk");
    ButtonCancel = make(new QPushButton(this), "ButtonCancel");
    for (QLabel* label : {Label1, Label2, Label3, Label4}) {
        label->setProperty("autoSize", true);
    }

    // Designed off: the fields wait for the box.
    const QColor face = palette().color(QPalette::Button);
    // Starts in the same off state that CheckBoxUseProxyClick sets for an unticked box.
    for (QWidget* field : Fields()) {
        field->setEnabled(false);
        SetFieldColour(field, face);
    }
    ButtonOk->setDefault(true);
    setTabOrder(CheckBoxUseProxy, EditProxyServer);
    setTabOrder(EditProxyServer, RzNumericEditProxyPort);
    setTabOrder(RzNumericEditProxyPort, EditProxyUserName);
    setTabOrder(EditProxyUserName, EditProxyPassword);
    setTabOrder(EditProxyPassword, ButtonOk);
    setTabOrder(ButtonOk, ButtonCancel);
    CheckBoxUseProxy->setFocus();

    // Every change of the box counts, by the user or by the constructor.
    connect(CheckBoxUseProxy, &QCheckBox::toggled, this, [this] { CheckBoxUseProxyClick(); });
    // The fields are copied before accept so that they are in place when exec returns.
    connect(ButtonOk, &QPushButton::clicked, this, [this] {
        ButtonOkClick();
        accept();
    });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Last, after all components are created and named.
    LoadDesign(FormProxySettingsTranslations());
}

void TFormProxySettings::SetFieldColour(QWidget* field, const QColor& colour) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, colour);
    field->setPalette(palette);
}

void TFormProxySettings::SetLanguage(const TLanguage& lang) {
    TranslateTo(lang);
    FLanguage = lang;
}

void TFormProxySettings::CheckBoxUseProxyClick() {
    const bool use = CheckBoxUseProxy->isChecked();
    // White when the fields can be edited, otherwise the same face colour they had at the start.
    const QColor colour = use ? QColor(Qt::white) : palette().color(QPalette::Button);
    for (QWidget* field : Fields()) {
        SetFieldColour(field, colour);
        field->setEnabled(use);
    }
}

void TFormProxySettings::ButtonOkClick() {
    FUseProxy = CheckBoxUseProxy->isChecked();
    FProxyServer = EditProxyServer->text().toStdString();
    // A port still being typed counts with what it shows.
    RzNumericEditProxyPort->interpretText();
    FProxyPort = RzNumericEditProxyPort->value();
    FProxyUserName = EditProxyUserName->text().toStdString();
    FProxyPassword = EditProxyPassword->text().toStdString();
}

// Only the edit fields change; FProxyUserName and FProxyPassword stay as they are until OK.
void TFormProxySettings::SetCredentials(const std::string& userName, const std::string& password) {
    EditProxyUserName->setText(Q(userName));
    EditProxyPassword->setText(Q(password));
}

// Listed in tab order.
std::vector<QWidget*> TFormProxySettings::Fields() const {
    return {EditProxyServer, RzNumericEditProxyPort, EditProxyUserName, EditProxyPassword};
}

}  // namespace kv
