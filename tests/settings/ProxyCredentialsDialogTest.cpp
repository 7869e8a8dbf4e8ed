// The proxy dialog's user name and password fields.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "DialogTestSupport.h"
#include "settings/Tformproxysettings.h"
#include "settings/Tformupdatezelboptions.h"
#include "settings/Trznumericedit.h"

namespace {

using kv::TFormProxySettings;

// The fixture uses DialogTest unchanged. DialogTest also supplies the Modal hook used in the last
// test.
class ProxyCredentialsDialogTest : public kvtest::DialogTest {};

TEST_F(ProxyCredentialsDialogTest, CaptionsInBothLanguagesAndAHiddenPassword) {
    // Built with the proxy on. The captions follow the constructor's language, and the password
    // field echoes as dots.
    TFormProxySettings english(nullptr, true, "proxy.lan", 3128, kv::lgEnglish);
    EXPECT_EQ(english.Label3->text(), "User name :");
    EXPECT_EQ(english.Label4->text(), "Password :");
    EXPECT_EQ(english.EditProxyPassword->echoMode(), QLineEdit::Password);
    TFormProxySettings french(nullptr, true, "proxy.lan", 3128, kv::lgFrench);
    EXPECT_EQ(french.Label3->text(), "Nom d'usager :");
    EXPECT_EQ(french.Label4->text(), "Mot de passe :");
    // Below the port, above the buttons, beside their labels.
    EXPECT_GT(french.EditProxyUserName->y(), french.RzNumericEditProxyPort->y());
    // The credential fields sit in order below the port field. The OK button starts below the
    // password field's bottom edge and ends within the dialog's height, so it is not clipped.
    EXPECT_GT(french.EditProxyPassword->y(), french.EditProxyUserName->y());
    EXPECT_GT(french.ButtonOk->y(),
              french.EditProxyPassword->y() + french.EditProxyPassword->height());
    EXPECT_LE(french.ButtonOk->y() + french.ButtonOk->height(), french.height());
}

TEST_F(ProxyCredentialsDialogTest, TheFieldsFollowTheBoxAndOkTakesThem) {
    // The proxy is off at construction, so both fields start disabled even though SetCredentials
    // has already filled them. Ticking the box enables them and keeps the user name that was set.
    TFormProxySettings d(nullptr, false, "proxy.lan", 3128, kv::lgEnglish);
    d.SetCredentials("jean", "old");
    d.show();
    EXPECT_FALSE(d.EditProxyUserName->isEnabled());
    EXPECT_FALSE(d.EditProxyPassword->isEnabled());
    // The click at x=8, halfway down, lands on the box's indicator.
    QTest::mouseClick(d.CheckBoxUseProxy, Qt::LeftButton, {},
                      QPoint(8, d.CheckBoxUseProxy->height() / 2));
    EXPECT_TRUE(d.EditProxyUserName->isEnabled());
    EXPECT_TRUE(d.EditProxyPassword->isEnabled());
    EXPECT_EQ(d.EditProxyUserName->text(), "jean");
    // Selecting all first makes the typed text replace "old" instead of being appended to it.
    d.EditProxyPassword->selectAll();
    QTest::keyClicks(d.EditProxyPassword, "n3w secret");
    QTest::mouseClick(d.ButtonOk, Qt::LeftButton);
    // OK copies the fields into FProxyUserName and FProxyPassword.
    EXPECT_EQ(d.FProxyUserName, "jean");
    EXPECT_EQ(d.FProxyPassword, "n3w secret");
}

TEST_F(ProxyCredentialsDialogTest, TheSettingsDialogPassesTheCredentialsBothWays) {
    kv::TUpdateZelbOptions options;
    options.Language = kv::lgEnglish;
    options.DatabaseDir = Folder("base") + "/";
    options.UseHttpProxy = true;
    options.HttpProxyUserName = "jean";
    options.HttpProxyPassword = "old";
    kv::TFormUpdateZelbOptions settings(nullptr, options);
    settings.show();
    // The lambda gets the proxy dialog that the settings dialog opens, and its return value serves
    // as that dialog's result. It checks that the stored credentials were passed in, types new
    // ones and presses OK.
    Modal = [&](QDialog& box) {
        auto& proxy = dynamic_cast<TFormProxySettings&>(box);
        EXPECT_EQ(proxy.EditProxyUserName->text(), "jean");
        EXPECT_EQ(proxy.EditProxyPassword->text(), "old");
        proxy.show();
        proxy.EditProxyUserName->setText("paul");
        proxy.EditProxyPassword->setText("new");
        QTest::mouseClick(proxy.ButtonOk, Qt::LeftButton);
        return proxy.result();
    };
    QTest::mouseClick(settings.ButtonProxySettings, Qt::LeftButton);
    // The settings dialog's own OK is never pressed, yet the record already holds the new
    // credentials. The proxy dialog's OK writes them back at once.
    EXPECT_EQ(options.HttpProxyUserName, "paul");
    EXPECT_EQ(options.HttpProxyPassword, "new");
}

}  // namespace
