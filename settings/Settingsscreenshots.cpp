// Renders the settings dialog and the proxy dialog, in English and in French, into PNG files:
//
//   settings_screenshots FOLDER
//
// writes FOLDER/settings-dialog-en.png, settings-dialog-fr.png, proxy-dialog-en.png and
// proxy-dialog-fr.png. It needs no display and never reads nor writes the registry.

#include <QApplication>
#include <QLocale>
#include <cstdlib>
#include <iostream>

#include "settings/Tformproxysettings.h"
#include "settings/Tformupdatezelboptions.h"

namespace {

bool Save(QWidget& dialog, const std::string& file) {
    dialog.show();
    QApplication::processEvents();
    const bool saved = dialog.grab().save(QString::fromStdString(file));
    dialog.hide();
    if (!saved) {
        std::cerr << "settings_screenshots: cannot write " << file << '\n';
    }
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: settings_screenshots FOLDER\n";
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Velmora");
    const std::string folder = std::string(argv[1]) + "/";
    bool ok = true;
    for (const kv::TLanguage language : {kv::lgEnglish, kv::lgFrench}) {
        const std::string suffix = language == kv::lgEnglish ? "en" : "fr";
        // Numbers are shown as a user of that language would see them.
        QLocale::setDefault(QLocale(language == kv::lgEnglish ? "en_CA" : "fr_CA"));
        kv::TUpdateZelbOptions options;  // defaults only: the registry is not read
        options.Language = language;
        options.DatabaseDir = "/home/engineer/broadcast/";
        // A sample publisher's key, made by `minisign -G`.
        options.UpdatePublicKey = "RWTBtGLnrsUsQx4r41aubTUBDJsPY/krhoLT3l+Z09YA+MSSJa97ZbBz";
        kv::TFormUpdateZelbOptions settings(nullptr, options);
        ok = Save(settings, folder + "settings-dialog-" + suffix + ".png") && ok;
        kv::TFormProxySettings proxy(nullptr, true, "proxy.orvant.example", 8080, language);
        proxy.SetCredentials("jtremblay", "sample");  // the password shows as dots
        ok = Save(proxy, folder + "proxy-dialog-" + suffix + ".png") && ok;
    }
    return ok ? 0 : 1;
}
