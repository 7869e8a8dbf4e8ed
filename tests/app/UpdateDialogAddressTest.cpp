// The update dialog shows the download address without the password it may carry, and keeps
// the address as typed for the download and the settings.

#include <gtest/gtest.h>

#include <QLabel>

#include "app/Tformupdatezelb.h"
#include "common/Registry.h"
#include "support/ScopedRegistry.h"

namespace {

TEST(UpdateDialogAddress, APasswordInTheAddressIsShownMasked) {
    kvtest::ScopedRegistry registry{"dialogaddress"};
    const std::string typed = "http://reader:s3cret@127.0.0.1:8080/baserad.zip";
    {
        kv::TRegistry reg;
        reg.OpenKey("Software\\Orvant\\Velmora", true);
        reg.WriteString("UpdateWebAddress", typed);
    }
    kv::TFormUpdateZelb dialog(nullptr, VELMORA_EXE);
    EXPECT_EQ(dialog.LabelAddress->text().toStdString(),
              "http://reader:***@127.0.0.1:8080/baserad.zip");
    EXPECT_EQ(dialog.LabelAddress->toolTip().toStdString().find("s3cret"), std::string::npos);
    EXPECT_EQ(dialog.Options().UpdateWebAddress, typed);
}

}  // namespace
