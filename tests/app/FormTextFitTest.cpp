// Every text of the update dialog and of the About box shows whole, in both languages: in the
// compact dialog, during and after a run, with the longest download progress and a long failure.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "app/Tformupdatezelb.h"
#include "app/Tformupdatezelbabout.h"
#include "common/Registry.h"
#include "common/Showmsg.h"
#include "support/FormTextFit.h"
#include "support/RunScript.h"
#include "support/ScopedModal.h"
#include "support/ScopedRegistry.h"

namespace {

using kv::TFormUpdateZelb;
using kvtest::FormTextFit;
using kvtest::RunScript;
using kvtest::TFitProblems;

std::string Join(const TFitProblems& problems) {
    std::string text;
    for (const std::string& problem : problems) {
        text += "\n  " + problem;
    }
    return text;
}

class FormTextFitTest : public testing::TestWithParam<kv::TLanguage> {
  protected:
    void SetUp() override {
        ::setenv("LANG", "en_CA.UTF-8", 1);
        Previous = kv::SetMessageBoxHandler(
            [](const std::string&, const std::string&, int) { return kv::IDOK; });
        kv::TRegistry reg;
        reg.OpenKey("Software\\Orvant\\Velmora", true);
        reg.WriteInteger("Language", static_cast<int>(GetParam()));
        reg.WriteInteger("CreateNdx", 0);  // its row shows the longer "(skipped)" caption
    }
    void TearDown() override { kv::SetMessageBoxHandler(Previous); }

    std::unique_ptr<TFormUpdateZelb> Make() {
        auto dialog =
            std::make_unique<TFormUpdateZelb>(nullptr, VELMORA_EXE, kvtest::ScriptedRuns(Script));
        dialog->OpenUrl = [](const QUrl&) { return true; };
        return dialog;
    }
    std::string Where(const char* state) const {
        return std::string(state) + (GetParam() == kv::lgEnglish ? " (en)" : " (fr)");
    }
    void Check(QWidget& form, const char* state) {
        FormTextFit fit(Where(state));
        fit.CheckForm(form);
        Problems.insert(Problems.end(), fit.Problems.begin(), fit.Problems.end());
    }
    void CheckOne(QWidget& control, const char* state) {
        FormTextFit fit(Where(state));
        fit.CheckControl(control);
        Problems.insert(Problems.end(), fit.Problems.begin(), fit.Problems.end());
    }

    kvtest::ScopedRegistry Registry{"textfit"};
    std::unique_ptr<RunScript> Script;
    kvtest::ScopedModal Modal;
    kv::MessageBoxHandler Previous;
    TFitProblems Problems;
};

TEST_P(FormTextFitTest, TheUpdateDialogShowsEveryTextWhole) {
    auto d = Make();
    d->show();
    EXPECT_EQ(kvtest::FontProblem(*d), "");
    Check(*d, "compact");

    // While the archive comes: its row in bold, and the longest progress the run writes (a
    // size of a million thousands, a rate of a hundred thousand thousands per second).
    Script->Rows[kv::urDownload] = [&](kv::TUpdateRun&) {
        d->ProgressText(
            kv::TUpdateRun::ProgressText(999999990.0, 999999990.0, 99999.99, d->Language()));
        CheckOne(*d->LabelActionDownload, "downloading");
        CheckOne(*d->LabelDownloadProgress, "downloading");
        d->ProgressText(kv::TUpdateRun::ProgressText(9999999990.0, 0.0, 99999.99, d->Language()));
        CheckOne(*d->LabelDownloadProgress, "downloading without a size");
        return kv::TRowPicture::Check;
    };
    QTest::mouseClick(d->ButtonStart, Qt::LeftButton);
    ASSERT_EQ(d->LabelMessage->text(), GetParam() == kv::lgEnglish ? "Update completed successfully"
                                                                   : "Mise à jour terminée");
    Check(*d, "after a run");
    // Each row in bold, as while its action runs.
    for (int row = 0; row < kv::urRowCount; ++row) {
        d->RowStarted(static_cast<kv::TUpdateRow>(row));
        CheckOne(*d->RowLabels[row], "running");
        d->RowFinished(static_cast<kv::TUpdateRow>(row), kv::TRowPicture::Check);
    }
    // The other language after a run keeps the run's texts and layout.
    d->SetLanguage(GetParam() == kv::lgEnglish ? kv::lgFrench : kv::lgEnglish);
    Check(*d, "after a run, other language");
    EXPECT_TRUE(Problems.empty()) << Join(Problems);
}

// User data longer than its label and a failure longer than the message area: shortened where
// drawn, whole in the tool tip; the failure keeps its first line and its reason in view.
TEST_P(FormTextFitTest, LongDataAndLongFailuresAreElidedWithTheWholeTextInTheToolTip) {
    auto d = Make();
    d->show();
    const std::string folder = "/home/engineer/" + std::string(30, 'x') + "/very/long/folder/" +
                               std::string(30, 'y') + "/broadcast/";
    d->Options().DatabaseDir = folder;
    d->Options().UpdateWebAddress = "http://broadcast.orvant.example/" + std::string(60, 'z') +
                                    "/infoback/plkt/dbf/baserad.zip";
    d->InitializeForm();
    std::string reason = "The last line: the system's reason.";
    std::string failure = "Unable to update the broadcasting folder.";
    for (int layer = 1; layer <= 6; ++layer) {
        failure += "\nLayer " + std::to_string(layer) + " has failed while it was copying " +
                   "a file of the extract into the broadcasting folder.";
    }
    failure += "\n" + reason;
    Script->Rows[kv::urMoveFiles] = RunScript::Fail(failure);
    QTest::mouseClick(d->ButtonStart, Qt::LeftButton);
    Check(*d, "long data, long failure");

    auto* message = qobject_cast<kv::TElidedLabel*>(d->LabelMessage);
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().endsWith(QString::fromStdString(reason)));  // held whole
    EXPECT_TRUE(message->ShownText().endsWith(QString::fromStdString(reason)))
        << message->ShownText().toStdString();
    for (QLabel* label : {d->LabelAddress, d->LabelBroadcastingDatabase}) {
        auto* value = qobject_cast<kv::TElidedLabel*>(label);
        ASSERT_NE(value, nullptr) << label->objectName().toStdString();
        EXPECT_NE(value->ShownText(), value->text());  // these do not fit
    }
    EXPECT_EQ(d->LabelBroadcastingDatabase->text().toStdString(), folder);

    // The elision follows a language switch (the French labels are narrower).
    d->SetLanguage(GetParam() == kv::lgEnglish ? kv::lgFrench : kv::lgEnglish);
    EXPECT_EQ(d->LabelBroadcastingDatabase->text().toStdString(), folder);
    Check(*d, "long data, other language");
    EXPECT_TRUE(Problems.empty()) << Join(Problems);
}

TEST_P(FormTextFitTest, TheAboutBoxShowsItsTextsWhole) {
    auto d = Make();
    int shown = 0;
    Modal = [&](QDialog& box) {
        ++shown;
        box.show();
        EXPECT_EQ(kvtest::FontProblem(box), "");
        Check(box, "about");
        return static_cast<int>(QDialog::Accepted);
    };
    d->About1->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(Problems.empty()) << Join(Problems);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, FormTextFitTest,
                         testing::Values(kv::lgEnglish, kv::lgFrench),
                         [](const testing::TestParamInfo<kv::TLanguage>& info) {
                             return std::string(info.param == kv::lgEnglish ? "English" : "French");
                         });

}  // namespace
