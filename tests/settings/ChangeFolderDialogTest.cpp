// The change-folder seam answered by the installed change-path dialog, offscreen.

#include <QComboBox>
#include <QPushButton>
#include <QtTest/QtTest>

#include "DialogTestSupport.h"
#include "common/Changefolder.h"
#include "settings/Changefolderdialog.h"
#include "settings/Tchangepathform.h"

namespace {

class ChangeFolderDialogTest : public kvtest::DialogTest {
  protected:
    void TearDown() override {
        kv::SetChangeFolderHandler(nullptr);
        DialogTest::TearDown();
    }
};

// What the user saw in the dialog, and the clicks that answer it.
struct Seen {
    std::string Title, EditText;
    std::vector<std::string> Items;
    int Shown = 0;
};

TEST_F(ChangeFolderDialogTest, TheInstalledHandlerShowsTheChangePathFormAndReturnsItsAnswer) {
    const std::string tables = Folder("tables");
    File("tables/FMSTATIO.DBF");
    const std::string empty = Folder("empty");
    struct Case {
        kv::TLanguage Language;
        std::vector<std::string> Typed;  // texts entered before each click on OK
        bool Cancel;                     // then Cancel instead of a last OK
        bool Answer;
        std::string Title;
        std::vector<std::string> Boxes;
    };
    const Case cases[] = {
        {kv::lgEnglish, {tables + "/"}, false, true, "Change directory :", {}},
        {kv::lgFrench, {tables}, false, true, "Changer le répertoire :", {}},
        // A folder without tables keeps the dialog open; the user then cancels.
        {kv::lgEnglish,
         {empty},
         true,
         false,
         "Change directory :",
         {"Velmora|Directory " + empty + " does not contains any *.dbf files.|0"}},
    };
    kv::InstallChangeFolderDialog();
    for (const Case& c : cases) {
        Seen seen;
        Boxes.clear();
        Modal = [&](QDialog& box) {
            auto* form = dynamic_cast<kv::TChangePathForm*>(&box);
            EXPECT_NE(form, nullptr);
            if (form == nullptr)
                return int(QDialog::Rejected);
            ++seen.Shown;
            box.show();
            seen.Title = box.windowTitle().toStdString();
            seen.EditText = form->ComboBoxPath->currentText().toStdString();
            for (int i = 0; i < form->ComboBoxPath->count(); ++i)
                seen.Items.push_back(form->ComboBoxPath->itemText(i).toStdString());
            for (const std::string& text : c.Typed) {
                form->ComboBoxPath->setEditText(QString::fromStdString(text));
                QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
            }
            if (c.Cancel)
                QTest::mouseClick(form->ButtonCancel, Qt::LeftButton);
            return box.result();
        };
        kv::TChangeFolderRequest request;
        request.Current = "/old/folder/";
        request.Recent = {"/recent/one", "/recent/two"};
        request.Language = c.Language;
        std::string chosen = "unchanged";
        EXPECT_EQ(kv::AskChangeFolder(request, chosen), c.Answer);
        EXPECT_EQ(seen.Shown, 1);
        EXPECT_EQ(seen.Title, c.Title);
        EXPECT_EQ(seen.EditText, "/old/folder/");
        EXPECT_EQ(seen.Items, std::vector<std::string>({"/recent/one", "/recent/two"}));
        EXPECT_EQ(chosen, c.Answer ? tables : "unchanged");  // trailing separator dropped
        EXPECT_EQ(Boxes, c.Boxes);
    }
}

// Without the dialog (headless, tests) the seam answers Cancel at once: a library asking again
// and again would never loop on it.
TEST_F(ChangeFolderDialogTest, WithoutTheDialogTheAnswerIsCancel) {
    kv::SetChangeFolderHandler(nullptr);
    std::string chosen = "unchanged";
    EXPECT_FALSE(kv::AskChangeFolder({}, chosen));
    EXPECT_EQ(chosen, "unchanged");
}

}  // namespace
