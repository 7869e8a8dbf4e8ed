/*
 * Drives TTranslator against a dialog that holds one component of each kind it handles, with
 * parallel string lists stored per row: a name in ComponentName and, for each language, a caption,
 * hint and geometry, where "N/A" marks a property the row does not have. As the tests show, a
 * switch records what the form shows into the lists of the language being left, swaps the first
 * and second lists, and applies the new first ones, so the first lists always belong to the
 * language shown. Other tests cover how rows follow components, how TTranslatorManager picks
 * kinds, the editor grid, and the stored byte form.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <map>

#include "common/Exceptions.h"
#include "translate/Timage.h"
#include "translate/Tstringmanager.h"
#include "translate/Ttranslator.h"
#include "translate/Ttranslatormanager.h"

namespace {

// A small form with one component of each kind the translator handles.
class TestForm : public QDialog {
  public:
    TestForm() {
        setObjectName("TestForm");
        setWindowTitle("Test form");
        resize(300, 200);
        Translator = new TTranslator(this);
        ButtonOk = Make<QPushButton>("ButtonOk", {10, 150, 75, 25});
        ButtonOk->setText("OK");
        ButtonOk->setToolTip("Accept");
        CheckBox1 = Make<QCheckBox>("CheckBox1", {10, 10, 120, 20});
        CheckBox1->setText("Create it");
        ComboBox1 = Make<QComboBox>("ComboBox1", {10, 40, 120, 22});
        ComboBox1->addItems({"North", "South", "East"});
        Edit1 = Make<QLineEdit>("Edit1", {140, 40, 100, 22});
        Edit1->setText("typed by the user");
        Edit1->setToolTip("Folder");
        LabelPath = Make<QLabel>("LabelPath", {10, 70, 39, 16});
        LabelPath->setText("Path :");
        LabelPath->setProperty("autoSize", true);
        Image1 = Make<TImage>("Image1", {200, 10, 16, 16});
        Panel1 = Make<QFrame>("Panel1", {0, 100, 300, 40});
        File1 = new QAction("Files", this);
        File1->setObjectName("File1");
        Unnamed = new QAction("No name", this);
        // The translator is given its components through SetOwnedComponents, itself included;
        // Unnamed keeps an empty object name, which is how the tests check that a nameless menu
        // item gets no row.
        Translator->SetOwnedComponents({Translator, ButtonOk, CheckBox1, ComboBox1, Edit1,
                                        LabelPath, Image1, Panel1, File1, Unnamed});
    }

    template <class W>
    W* Make(const char* name, QRect geometry) {
        auto* widget = new W(this);
        widget->setObjectName(name);
        widget->setGeometry(geometry);
        return widget;
    }

    TTranslator* Translator;
    QPushButton* ButtonOk;
    QCheckBox* CheckBox1;
    QComboBox* ComboBox1;
    QLineEdit* Edit1;
    QLabel* LabelPath;
    TImage* Image1;
    QFrame* Panel1;
    QAction* File1;
    QAction* Unnamed;
};

// The rows the translator builds from this form come in name order, not in the order the
// components were listed; each combo item gets its own numbered row, while Image1, Panel1, the
// translator and Unnamed get none.
const TStrings kRows = {"ButtonOk",
                        "CheckBox1",
                        "ComboBox1->Item000",
                        "ComboBox1->Item001",
                        "ComboBox1->Item002",
                        "Edit1",
                        "File1",
                        "LabelPath",
                        "TestForm"};

// Stored data as the form was designed: English first, French second.
void StoreDesign(TTranslator& t) {
    // Index i of every list below belongs to kRows[i], so each list must keep these nine entries
    // in this order.
    t.ComponentName = kRows;
    t.CaptionFirstLang = {"OK",  "Create it", "North",  "South",    "East",
                          "N/A", "Files",     "Path :", "Test form"};
    t.CaptionSecondLang = {"OK",        "Le créer", "Nord",     "Sud",
                           "Est",       "N/A",      "Fichiers", "Chemin d'accès complet :",
                           "Formulaire"};
    // Combo items hold "N/A" for hints, while the other rows with no hint hold an empty string.
    t.HintFirstLang = {"Accept", "", "N/A", "N/A", "N/A", "Folder", "", "", ""};
    t.HintSecondLang = {"Accepter", "", "N/A", "N/A", "N/A", "Répertoire", "", "", ""};
    // Top and left are "N/A" for the combo items, the menu item and the form; the form keeps only
    // its width and height, 300x200 in English and 320x210 in French.
    t.TopFirstLang = {"150", "10", "N/A", "N/A", "N/A", "40", "N/A", "70", "N/A"};
    t.TopSecondLang = {"152", "12", "N/A", "N/A", "N/A", "42", "N/A", "72", "N/A"};
    t.LeftFirstLang = {"10", "10", "N/A", "N/A", "N/A", "140", "N/A", "10", "N/A"};
    t.LeftSecondLang = {"20", "20", "N/A", "N/A", "N/A", "160", "N/A", "20", "N/A"};
    t.WidthFirstLang = {"75", "120", "N/A", "N/A", "N/A", "100", "N/A", "39", "300"};
    t.WidthSecondLang = {"85", "140", "N/A", "N/A", "N/A", "110", "N/A", "53", "320"};
    t.HeightFirstLang = {"25", "20", "N/A", "N/A", "N/A", "22", "N/A", "16", "200"};
    t.HeightSecondLang = {"26", "21", "N/A", "N/A", "N/A", "23", "N/A", "17", "210"};
}

// Everything the translator may change, as text, keyed by component.
std::map<std::string, std::string> Shown(const TestForm& f) {
    auto geometry = [](const QWidget* w) {
        return std::to_string(w->x()) + "," + std::to_string(w->y()) + "," +
               std::to_string(w->width()) + "x" + std::to_string(w->height());
    };
    std::map<std::string, std::string> shown;
    shown["form"] = f.windowTitle().toStdString() + "|" + std::to_string(f.width()) + "x" +
                    std::to_string(f.height());
    shown["ok"] = f.ButtonOk->text().toStdString() + "|" + f.ButtonOk->toolTip().toStdString() +
                  "|" + geometry(f.ButtonOk);
    shown["check"] = f.CheckBox1->text().toStdString() + "|" + geometry(f.CheckBox1);
    shown["combo"] =
        (f.ComboBox1->itemText(0) + f.ComboBox1->itemText(1) + f.ComboBox1->itemText(2))
            .toStdString();
    shown["edit"] = f.Edit1->text().toStdString() + "|" + f.Edit1->toolTip().toStdString() + "|" +
                    geometry(f.Edit1);
    shown["label"] = f.LabelPath->text().toStdString() + "|" + geometry(f.LabelPath);
    shown["menu"] = f.File1->text().toStdString() + "|" + f.File1->statusTip().toStdString();
    shown["unnamed"] = f.Unnamed->text().toStdString();
    shown["image"] = geometry(f.Image1);
    shown["panel"] = geometry(f.Panel1);
    return shown;
}

TEST(Translator, FrenchThenEnglishRestoresEverythingShownBefore) {
    TestForm form;
    StoreDesign(*form.Translator);
    // The switch records the shown caption, so coming back to English restores "OK!" rather than
    // the stored "OK"; LabelPath's auto size is turned off so that its stored width applies.
    form.ButtonOk->setText("OK!");  // set by code before the first switch
    form.LabelPath->setProperty("autoSize", false);
    const auto english = Shown(form);
    int events = 0;
    form.Translator->OnLanguageChange = [&](QObject* sender) {
        EXPECT_EQ(sender, form.Translator);
        ++events;
    };

    // One Translate call fires OnLanguageChange once, with the translator as sender.
    form.Translator->Translate(kv::lgFrench);
    EXPECT_EQ(form.Translator->GetLanguage(), kv::lgFrench);
    EXPECT_EQ(form.windowTitle(), "Formulaire");
    EXPECT_EQ(form.ButtonOk->text(), "OK");
    EXPECT_EQ(form.ButtonOk->toolTip(), "Accepter");
    // Left 20, top 152, width 85 and height 26 come from the French lists; QRect takes left, top,
    // width, height.
    EXPECT_EQ(form.ButtonOk->geometry(), QRect(20, 152, 85, 26));
    EXPECT_EQ(form.CheckBox1->text(), "Le créer");
    EXPECT_EQ(form.ComboBox1->itemText(1), "Sud");
    EXPECT_EQ(form.Edit1->text(), "typed by the user");  // an edit's text is not translated
    EXPECT_EQ(form.Edit1->toolTip(), "Répertoire");
    EXPECT_EQ(form.Edit1->geometry(), QRect(160, 42, 110, 23));
    EXPECT_EQ(form.LabelPath->geometry(), QRect(20, 72, 53, 17));
    EXPECT_EQ(form.File1->text(), "Fichiers");
    EXPECT_EQ(form.Unnamed->text(), "No name");  // a menu item without a name has no row
    EXPECT_EQ(form.Translator->CaptionSecondLang[0], "OK!");  // what was shown is recorded
    EXPECT_EQ(events, 1);

    // Back in English, every text, tip and geometry compares equal, including the form's size and
    // the untouched image and panel, and the row list is unchanged.
    form.Translator->Translate(kv::lgEnglish);
    EXPECT_EQ(Shown(form), english);
    EXPECT_EQ(events, 2);
    EXPECT_EQ(form.Translator->ComponentName, kRows);
}

TEST(Translator, SwitchingToTheLanguageShownChangesNothing) {
    TestForm form;
    StoreDesign(*form.Translator);
    const auto shown = Shown(form);
    const TStrings captions = form.Translator->CaptionFirstLang;
    int events = 0;
    form.Translator->OnLanguageChange = [&](QObject*) { ++events; };
    // Translate and SetLanguage with the language already shown neither apply anything, record the
    // form into the lists, nor fire the event.
    form.Translator->Translate(kv::lgEnglish);
    form.Translator->SetLanguage(kv::lgEnglish);
    EXPECT_EQ(Shown(form), shown);
    EXPECT_EQ(form.Translator->CaptionFirstLang, captions);
    EXPECT_EQ(events, 0);
}

TEST(Translator, SetLanguageSwitchesEachTimeItIsCalled) {
    TestForm form;
    StoreDesign(*form.Translator);
    form.LabelPath->setProperty("autoSize", false);  // the stored width, not the text's
    const auto english = Shown(form);
    int events = 0;
    form.Translator->OnLanguageChange = [&](QObject*) { ++events; };
    // Each round makes two real changes, so the count grows by two per round and the English form
    // comes back intact every time.
    for (int round = 1; round <= 2; ++round) {
        form.Translator->SetLanguage(kv::lgFrench);
        EXPECT_EQ(form.Translator->GetLanguage(), kv::lgFrench);
        EXPECT_EQ(form.ButtonOk->toolTip(), "Accepter");
        EXPECT_EQ(form.CheckBox1->text(), "Le créer");
        form.Translator->SetLanguage(kv::lgEnglish);
        EXPECT_EQ(Shown(form), english);
        EXPECT_EQ(events, 2 * round);
    }
}

TEST(Translator, WithoutStoredRowsSetLanguageOnlyRemembersTheLanguage) {
    TestForm form;
    const auto shown = Shown(form);
    int events = 0;
    form.Translator->OnLanguageChange = [&](QObject*) { ++events; };
    // With ComponentName empty, SetLanguage builds no rows and changes nothing on screen, yet
    // GetLanguage reports French; Translate in RowsAndCapturedValuesFollowTheKinds builds rows
    // from the form instead.
    form.Translator->SetLanguage(kv::lgFrench);
    EXPECT_EQ(form.Translator->GetLanguage(), kv::lgFrench);
    EXPECT_TRUE(form.Translator->ComponentName.empty());
    EXPECT_EQ(Shown(form), shown);
    EXPECT_EQ(events, 0);
}

TEST(Translator, RowsFollowComponentsAddedAndRemovedSinceTheDataWasStored) {
    TestForm form;
    TTranslator& t = *form.Translator;
    StoreDesign(t);
    // Stored before CheckBox1 existed and while a ButtonGone still did.
    TStrings* lists[] = {&t.ComponentName,   &t.CaptionFirstLang, &t.CaptionSecondLang,
                         &t.HintFirstLang,   &t.HintSecondLang,   &t.TopFirstLang,
                         &t.TopSecondLang,   &t.LeftFirstLang,    &t.LeftSecondLang,
                         &t.WidthFirstLang,  &t.WidthSecondLang,  &t.HeightFirstLang,
                         &t.HeightSecondLang};
    // Each list loses the CheckBox1 entry at index 1 and gets a stale entry in its place, so the
    // stored rows no longer match the form's components.
    for (TStrings* list : lists) {
        list->erase(list->begin() + 1);  // CheckBox1
        list->insert(list->begin() + 1, list == &t.ComponentName ? "ButtonGone" : "gone");
    }
    // The switch drops the ButtonGone row from every list in step and adds a CheckBox1 row,
    // leaving nine aligned entries named as in kRows.
    t.Translate(kv::lgFrench);
    EXPECT_EQ(t.ComponentName, kRows);
    for (TStrings* list : lists) {
        EXPECT_EQ(list->size(), kRows.size());
        EXPECT_EQ(std::count(list->begin(), list->end(), "gone"), 0);
    }
    EXPECT_EQ(form.CheckBox1->text(), "");  // new component: no French text yet
    EXPECT_EQ(form.CheckBox1->geometry(), QRect(10, 10, 120, 20));  // geometry kept
    EXPECT_EQ(form.ButtonOk->text(), "OK");
    EXPECT_EQ(form.ButtonOk->toolTip(), "Accepter");  // other rows keep both languages
    EXPECT_EQ(form.ComboBox1->itemText(2), "Est");
    // The new row holds the captured "Create it", because the switch to French recorded it before
    // leaving English.
    t.Translate(kv::lgEnglish);
    EXPECT_EQ(form.CheckBox1->text(), "Create it");
    EXPECT_EQ(form.ButtonOk->toolTip(), "Accept");
}

TEST(Translator, AutoSizeLabelsAreRefittedAndTheirWidthRecorded) {
    TestForm form;
    StoreDesign(*form.Translator);
    form.Translator->Translate(kv::lgFrench);
    // A plain label with the same text and font, fitted by adjustSize, gives the width an
    // auto-size label should take for the French caption; that width exceeds the stored 53, so the
    // stored width is not what applies.
    QLabel probe("Chemin d'accès complet :");
    probe.setFont(form.LabelPath->font());
    probe.adjustSize();
    EXPECT_EQ(form.LabelPath->width(), probe.width());
    EXPECT_GT(form.LabelPath->width(), 53);
    EXPECT_EQ(form.LabelPath->height(), 17);  // the stored height is applied after the fit
    // LabelPath is row 7; after the switch the first lists belong to French, so the fitted width
    // is recorded there.
    const auto row = std::find(kRows.begin(), kRows.end(), "LabelPath") - kRows.begin();
    EXPECT_EQ(form.Translator->WidthFirstLang[row], std::to_string(probe.width()));
}

TEST(Translator, AMalformedGeometryValueStopsTheSwitchWithAConversionError) {
    TestForm form;
    StoreDesign(*form.Translator);
    form.Translator->TopSecondLang[5] = "4O";  // Edit1; rows before it are already applied
    // The exception leaves a half-switched form: ButtonOk (row 0) and CheckBox1 (row 1) already
    // show French when the Edit1 row (row 5), whose top has the letter O in place of a zero,
    // throws, and Edit1 keeps its English geometry.
    EXPECT_THROW(form.Translator->Translate(kv::lgFrench), kv::EConvertError);
    EXPECT_EQ(form.ButtonOk->text(), "OK");
    EXPECT_EQ(form.CheckBox1->text(), "Le créer");
    EXPECT_EQ(form.Edit1->geometry(), QRect(140, 40, 100, 22));
}

TEST(Translator, TheApplicationStringManagerSwitchesWithAnyForm) {
    TestForm form;
    StoreDesign(*form.Translator);
    form.Translator->Translate(kv::lgFrench);  // no main form: no error
    QObject mainForm;
    auto* strings = new TStringManager(&mainForm);
    int events = 0;
    strings->OnLanguageChange = [&](QObject*) { ++events; };
    // Once the main form is set, a TStringManager child of it follows every Translate of a form's
    // translator, in both directions.
    SetApplicationMainForm(&mainForm);
    form.Translator->Translate(kv::lgEnglish);
    EXPECT_EQ(strings->GetLanguage(), kv::lgEnglish);
    form.Translator->Translate(kv::lgFrench);
    EXPECT_EQ(strings->GetLanguage(), kv::lgFrench);
    EXPECT_EQ(events, 0);  // switched without its own event
    // Cleared because mainForm is destroyed at the end of this test.
    SetApplicationMainForm(nullptr);
}

TEST(TranslatorManager, KindsComeFromTheClassAncestry) {
    TestForm form;
    QSpinBox spin;
    QAction named("x");
    named.setObjectName("Exit1");
    QAction blank("y");
    blank.setObjectName("  ");
    TStringManager strings;
    // Kinds come from the class: a spin box counts as an edit like QLineEdit, an image and a plain
    // frame are unknown, a menu item needs a name that is not only spaces, and a string manager or
    // null is unknown.
    const std::pair<const QObject*, TComponentType> cases[] = {
        {&form, ctForm},
        {form.ButtonOk, ctCaptionControl},
        {form.CheckBox1, ctCaptionControl},
        {form.ComboBox1, ctComboBox},
        {form.Edit1, ctEdit},
        {&spin, ctEdit},
        {form.LabelPath, ctLabel},
        {form.Image1, ctUnknown},
        {form.Panel1, ctUnknown},
        {&named, ctMenuItem},
        {&blank, ctUnknown},
        {form.Translator, ctTranslator},
        {&strings, ctUnknown},
        {nullptr, ctUnknown},
    };
    for (const auto& [component, kind] : cases) {
        EXPECT_EQ(TTranslatorManager::getComponentType(component), kind)
            << (component ? component->metaObject()->className() : "null");
    }
    // GetTTranslatorOwner returns the translator's owner and reports the owner's kind through the
    // reference argument.
    TComponentType ownerKind = ctUnknown;
    EXPECT_EQ(form.Translator->GetTranslatorManager()->GetTTranslatorOwner(ownerKind), &form);
    EXPECT_EQ(ownerKind, ctForm);
}

TEST(TranslatorManager, NumbersItemRowsWithAtLeastThreeDigits) {
    const std::pair<int, const char*> cases[] = {{0, "000"},  {7, "007"},   {12, "012"},
                                                 {99, "099"}, {123, "123"}, {1000, "1000"}};
    // Numbers below 100 are zero-padded to three digits, as in the ComboBox1->Item000 row names,
    // while 1000 keeps all four digits.
    for (const auto& [number, text] : cases) {
        EXPECT_EQ(TTranslatorManager::SetNumber(number), text);
    }
}

TEST(TranslatorManager, RowsAndCapturedValuesFollowTheKinds) {
    TestForm form;
    TTranslator& t = *form.Translator;
    t.Translate(kv::lgFrench);  // nothing stored: rows are made from the form
    EXPECT_EQ(t.ComponentName, kRows);
    // After the switch the second lists hold what was captured, the first the (empty) French.
    const TStrings top = {"150", "10", "N/A", "N/A", "N/A", "40", "N/A", "70", "N/A"};
    EXPECT_EQ(t.TopSecondLang, top);
    EXPECT_EQ(t.CaptionSecondLang[5], "N/A");  // an edit has no caption
    EXPECT_EQ(t.HintSecondLang[5], "Folder");
    EXPECT_EQ(t.CaptionSecondLang[6], "Files");
    EXPECT_EQ(t.WidthSecondLang[8], "300");  // the form: size but no position
    // Captions in the new language start empty, except Edit1's, which has no caption and so keeps
    // "N/A".
    EXPECT_EQ(t.CaptionFirstLang, TStrings({"", "", "", "", "", "N/A", "", "", ""}));
    EXPECT_EQ(t.TopFirstLang, top);  // geometry copied into the new language
}

TEST(TranslatorManager, TheEditorGridShowsAndEditsOnePropertyInBothLanguages) {
    TestForm form;
    StoreDesign(*form.Translator);
    TTranslatorManager& manager = *form.Translator->GetTranslatorManager();
    QTableWidget grid;
    auto cell = [&](int row, int column) { return grid.item(row, column)->text().toStdString(); };
    // The three fills write a header in grid row 0 and one row per list entry, so grid row i + 1
    // shows kRows[i]; row 2 is CheckBox1.
    manager.FillStringGridComponentsName(&grid);
    manager.FillStringGridCaptionFirstLang(&grid);
    manager.FillStringGridCaptionSecondLang(&grid);
    ASSERT_EQ(grid.rowCount(), static_cast<int>(kRows.size()) + 1);
    EXPECT_EQ(cell(0, 0) + "|" + cell(0, 1) + "|" + cell(0, 2), "Components Name|English|French");
    EXPECT_EQ(cell(2, 0) + "|" + cell(2, 1) + "|" + cell(2, 2), "CheckBox1|Create it|Le créer");

    manager.SelectedProperty = 4;  // width
    // LoadNewStringGrid refills columns 1 and 2 with the selected property; row 8 is LabelPath,
    // with width 39 in English and 53 in French.
    manager.LoadNewStringGrid(&grid);
    EXPECT_EQ(cell(8, 1) + "|" + cell(8, 2), "39|53");
    grid.item(8, 2)->setText("60");
    // An edited cell reaches the lists only through SaveCurrentPropertyInStringLists; column 2
    // writes the second list and leaves the first alone.
    manager.SaveCurrentPropertyInStringLists(&grid);
    EXPECT_EQ(form.Translator->WidthSecondLang[7], "60");
    EXPECT_EQ(form.Translator->WidthFirstLang[7], "39");

    manager.SwitchLanguage(&grid, kv::lgFrench);  // columns and lists swap; the language stays
    EXPECT_EQ(cell(0, 1) + "|" + cell(8, 1), "French|60");
    // After the swap, the edited 60 sits in the first list and column 1 shows it under the French
    // header, while the translator stays in English.
    EXPECT_EQ(form.Translator->WidthFirstLang[7], "60");
    EXPECT_EQ(form.Translator->GetLanguage(), kv::lgEnglish);
    manager.SwitchLanguage(&grid, kv::lgEnglish);  // the language shown: nothing happens
    EXPECT_EQ(cell(0, 1), "French");
}

TEST(StoredForm, WritingAndReadingGivesTheSameLanguageAndLists) {
    TestForm form;
    TTranslator& t = *form.Translator;
    StoreDesign(t);
    // Blank entries in the middle of the lists must come back at the same index.
    t.HintSecondLang[3] = "";
    t.CaptionFirstLang[2] = "";
    t.LeftSecondLang.clear();  // an empty list is stored as zero bytes
    const std::string bytes = t.WriteData();
    TestForm other;
    other.Translator->ReadData(bytes);
    EXPECT_EQ(other.Translator->GetLanguage(), kv::lgEnglish);
    // Reading and then writing gives identical bytes, so reading loses nothing the writer
    // produced.
    EXPECT_EQ(other.Translator->WriteData(), bytes);
    EXPECT_EQ(other.Translator->CaptionFirstLang, t.CaptionFirstLang);
    EXPECT_EQ(other.Translator->HintSecondLang, t.HintSecondLang);
    EXPECT_TRUE(other.Translator->LeftSecondLang.empty());
    EXPECT_EQ(other.Translator->CaptionSecondLang[7], "Chemin d'accès complet :");
    // Data one byte short makes ReadData throw a kv::Exception.
    EXPECT_THROW(other.Translator->ReadData(bytes.substr(0, bytes.size() - 1)), kv::Exception);
}

TEST(StoredForm, TheChangeDirectoryExampleHasTheDocumentedBytes) {
    // A translator with no owner is enough for WriteData; only the names and the French captions
    // and hints are filled.
    TTranslator t(nullptr);
    t.ComponentName = {"ButtonBrowse", "ButtonCancel", "ButtonOk", "ChangePathForm", "LabelPath"};
    t.CaptionSecondLang = {"Parcourir", "Annuler", "OK", "Changer le répertoire :", "Chemin :"};
    t.HintSecondLang = {"", "", "", "", ""};
    const std::string bytes = t.WriteData();
    const std::string language = "\x08Language\x07\x09lgEnglish";
    // The language entry comes first and holds the current language, lgEnglish for a new
    // translator.
    EXPECT_EQ(bytes.substr(0, language.size()), language);
    const std::string names =
        "\x0D"
        "ComponentName\x0A" +
        std::string("\x41\0\0\0", 4) +
        "ButtonBrowse\r\nButtonCancel\r\nButtonOk\r\nChangePathForm\r\n"
        "LabelPath\r\n";
    // ComponentName follows directly, with each name written in order and ended by CR LF.
    EXPECT_EQ(bytes.substr(language.size(), names.size()), names);
    EXPECT_NE(bytes.find("Changer le r\xE9pertoire :\r\n"), std::string::npos);  // code page 1252
    const std::string hints =
        "\x0EHintSecondLang\x0A" + std::string("\x0A\0\0\0", 4) + "\r\n\r\n\r\n\r\n\r\n";
    // Five empty hints are stored as five bare CR LF pairs after the list header.
    EXPECT_NE(bytes.find(hints), std::string::npos);
}

TEST(StoredForm, ListLinesMayEndWithCrLfCrOrLf) {
    // Line ends may be mixed within one input, and the last line needs no terminator.
    EXPECT_EQ(kv::BytesToStrings("a\r\nb\rc\nd"), TStrings({"a", "b", "c", "d"}));
    // A terminator at the very end adds no empty line, so two CR LF pairs give exactly two empty
    // entries.
    EXPECT_EQ(kv::BytesToStrings("\r\n\r\n"), TStrings({"", ""}));
    EXPECT_EQ(kv::BytesToStrings(""), TStrings());
    // Writing ends every line with CR LF, the last one included, and turns É and é into single
    // bytes.
    EXPECT_EQ(kv::StringsToBytes({"", "\u00C9t\u00E9"}), "\r\n\xC9t\xE9\r\n");
}

}  // namespace
