// Every text of the settings, proxy, directory and change-folder dialogs shows whole, in both
// languages, in the forms' font.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <memory>

#include "settings/Tchangepathform.h"
#include "settings/Tdirectoryform.h"
#include "settings/Tformproxysettings.h"
#include "settings/Tformupdatezelboptions.h"
#include "support/FormTextFit.h"
#include "translate/Ttranslator.h"

namespace {

// Parameterised fixture. Each TEST_P runs once for every language listed in the instantiation at
// the end, and GetParam() is the language the form under test was built in.
class SettingsFormTextFitTest : public testing::TestWithParam<kv::TLanguage> {
  protected:
    // The form is shown and pending events are processed so its layout and geometry are final
    // before anything is measured. kvtest::FontProblem must report nothing. Then every cut text
    // FormTextFit finds is gathered into one message, one indented line per problem, so a single
    // failure lists them all. The form is hidden again so the next Check in the same test starts
    // from a hidden window.
    void Check(QWidget& form) {
        form.show();
        QApplication::processEvents();
        // The object name plus " (en)" or " (fr)" tags each failure and each problem, so a report
        // names both the form and the language it came from.
        const std::string where =
            form.objectName().toStdString() + (GetParam() == kv::lgEnglish ? " (en)" : " (fr)");
        EXPECT_EQ(kvtest::FontProblem(form), "") << where;
        kvtest::FormTextFit fit(where);
        fit.CheckForm(form);
        std::string problems;
        for (const std::string& problem : fit.Problems) {
            problems += "\n  " + problem;
        }
        EXPECT_TRUE(fit.Problems.empty()) << problems;
        form.hide();
    }
};

TEST_P(SettingsFormTextFitTest, TheSettingsDialog) {
    // A long folder path gives the folder field real text to measure.
    kv::TUpdateZelbOptions options;  // defaults: the registry is not read
    options.Language = GetParam();
    options.DatabaseDir = "/home/engineer/broadcast/";
    kv::TFormUpdateZelbOptions settings(nullptr, options);
    Check(settings);
}

TEST_P(SettingsFormTextFitTest, TheProxyDialog) {
    // With the proxy on and server, port and credentials filled in, every field of the dialog
    // holds text. The second dialog, built from the language alone, is checked as well, so the
    // layout from that constructor must fit too.
    kv::TFormProxySettings proxy(nullptr, true, "proxy.orvant.example", 8080, GetParam());
    proxy.SetCredentials("jtremblay", "sample");
    Check(proxy);
    kv::TFormProxySettings off(nullptr, GetParam());
    Check(off);
}

TEST_P(SettingsFormTextFitTest, TheDirectoryDialogWithItsNetworkButton) {
    kv::TDirectoryForm directory(nullptr, GetParam());
    // The network servers button is made visible before the check, so its caption is measured with
    // the rest of the form.
    directory.SetShowNetworkServers(true);
    Check(directory);
}

TEST_P(SettingsFormTextFitTest, TheChangeFolderDialog) {
    kv::TChangePathForm change(nullptr, GetParam());
    // The folder combo box gets edit text, so there is something in it to measure.
    change.ComboBoxPath->setEditText("/home/engineer/broadcast");
    Check(change);
}

// The check itself: every kind of control it measures is reported when its text is cut, and
// passes once the control is large enough.
TEST(FormTextFitCheck, ReportsEachKindOfCutTextAndPassesWholeOnes) {
    QDialog form;
    SetDesignStyle(&form);
    // The form is 300 wide. The last case puts an "OK" label at x=280 with width 40, so it ends at
    // 320, past the form's edge. The check must report it even though the label alone is wide
    // enough. Moved to x=200, it ends at 240, inside the form, and passes.
    form.resize(300, 200);
    auto* wrapped = new QLabel(
        "Si vous avez seulement besoin des fichiers DBF sans les index, décocher les 2 cases",
        &form);
    // With word wrap, the text needs height rather than width. At width 200, a height of 26 cuts
    // it and a height of 45 holds it.
    wrapped->setWordWrap(true);
    struct Case {
        QWidget* Control;
        QRect Cut, Whole;
    };
    // Each case pairs a Cut rectangle, which must give exactly one problem, with a Whole
    // rectangle, which must give none. The "Annuler" button changes only in height (12 against
    // 25), so the check must measure height as well as width.
    const std::vector<Case> cases = {
        {new QPushButton("&Réinitialiser URL défaut", &form), {0, 0, 100, 25}, {0, 0, 160, 25}},
        {new QPushButton("Annuler", &form), {0, 0, 75, 12}, {0, 0, 75, 25}},
        {new QCheckBox("Création des fichiers .NDX", &form), {0, 0, 120, 20}, {0, 0, 250, 20}},
        {new QLabel("Base de données :", &form), {0, 0, 60, 16}, {0, 0, 120, 16}},
        {wrapped, {0, 0, 200, 26}, {0, 0, 200, 45}},
        {new QGroupBox("Configuration courante :", &form), {0, 0, 90, 50}, {0, 0, 200, 50}},
        {new QLabel("OK", &form), {280, 0, 40, 16}, {200, 0, 40, 16}},  // cut by the form
    };
    form.show();
    for (const Case& c : cases) {
        // Naming the control gives the problem text something to name it by.
        c.Control->setObjectName("Control");
        c.Control->setGeometry(c.Cut);
        kvtest::FormTextFit cut("cut");
        cut.CheckControl(*c.Control);
        EXPECT_EQ(cut.Problems.size(), 1u) << c.Control->metaObject()->className();
        c.Control->setGeometry(c.Whole);
        kvtest::FormTextFit whole("whole");
        whole.CheckControl(*c.Control);
        // The streamed message is only evaluated when the expectation fails, so front() runs only
        // when Problems holds at least one entry.
        EXPECT_TRUE(whole.Problems.empty()) << whole.Problems.front();
    }
}

// The name generator gives the instances readable suffixes, English and French, in place of
// parameter indexes.
INSTANTIATE_TEST_SUITE_P(BothLanguages, SettingsFormTextFitTest,
                         testing::Values(kv::lgEnglish, kv::lgFrench),
                         [](const testing::TestParamInfo<kv::TLanguage>& info) {
                             return std::string(info.param == kv::lgEnglish ? "English" : "French");
                         });

}  // namespace
