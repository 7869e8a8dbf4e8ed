#include "app/Tformupdatezelbabout.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "translate/Timage.h"

namespace kv {
namespace {

// The banner: the program's name on a band of the broadcast blue.
QPixmap Banner() {
    QPixmap pixmap(147, 19);
    pixmap.fill(QColor(20, 60, 120));
    QPainter painter(&pixmap);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(13);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, "Velmora");
    return pixmap;
}

}  // namespace

TFormUpdateZelbAbout::TFormUpdateZelbAbout(QWidget* owner) : QDialog(owner) {
    setObjectName("FormUpdateZelbAbout");
    setFixedSize(176, 114);
    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(4, 4, 168, 78);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setAutoFillBackground(true);
    Panel1->setBackgroundRole(QPalette::Base);
    ProgramIcon = new TImage(Panel1);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setGeometry(10, 4, 147, 19);
    ProgramIcon->setPixmap(Banner());
    auto label = [&](const char* name, int top) {
        auto* item = new QLabel(Panel1);
        item->setObjectName(name);
        item->setGeometry(2, top, 164, 16);
        item->setAlignment(Qt::AlignCenter);
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
        return item;
    };
    LabelProductName = label("LabelProductName", 25);
    LabelVersion = label("LabelVersion", 41);
    LabelCopyright = label("LabelCopyright", 57);
    ButtonOk = new QPushButton("OK", this);
    ButtonOk->setObjectName("ButtonOk");
    ButtonOk->setGeometry(50, 86, 75, 25);
    ButtonOk->setDefault(true);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace kv
